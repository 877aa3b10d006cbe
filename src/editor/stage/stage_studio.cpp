// The desk's studio view names kubra::studio, so it comes before the window's studio record.
#include "editor/motion/motion_studio.h"
#include "editor/stage/stage_studio.h"

#include "editor/scene/scene_studio.h"
#include "editor/shell/stage.h"
#include "editor/shell/studio.h"
#include "editor/stage/motion_example.h"
#include "editor/stage/stage_compose.h"

namespace kubra::editor {

motionCast castOf(const studio& s) {
    motionCast cast;
    if (!s.game) return cast;
    const gameView& g = *s.game;
    for (const auto& l : g.layers)
        if (l.view == g.main) cast.actors.push_back({l.role, s.doc ? s.doc->Size : std::array<int64_t, 3>{}, title(s)});
    if (cast.actors.empty()) cast.actors.push_back({});
    for (const auto& l : g.layers)
        if (l.view != g.main && l.view != g.stage && l.doc) cast.actors.push_back({l.role, l.doc->Size, l.name});
    return cast;
}

base::Result<void> selectPlay(studio& s, int64_t id, int64_t tick) {
    if (!s.game || !s.game->motion.book) {
        if (id > 0) return base::Error("unknown --play-id");
        return base::Error("empty animation or --play-tick out of range");
    }
    if (!s.stageRender) s.stageRender = std::make_shared<motionStage>();
    motionDesk& desk = s.stageRender->desk;
    desk = motionDesk{};
    desk.book = std::make_shared<const animation::Library>(*s.game->motion.book);
    const motionCast cast = castOf(s);
    desk.normalize(cast);
    bool playing = false;
    motionStudio view{.desk = desk, .cast = cast, .status = s.status, .playing = playing, .popup = s.bench.popup};
    return view.playSelection(id, tick);
}

bool composeMotion(studio& s) {
    if (!s.stageRender || !s.game || !s.stageRender->desk.book) return false;
    motionStage& st = *s.stageRender;
    const motionDesk& desk = st.desk;
    const stageSource src{.game = s.game.get(), .edited = s.doc, .edges = s.edges.settings, .book = desk.book};
    if (desk.selection.page == pageSequences)
        if (const animation::Sequence* seq = desk.selectedSequence()) {
            composeSequence(st.renderer, src, *seq, desk.selection.tick);
            return true;
        }
    // A start-up selection shows as the motion pages would: a model motion alone.
    const int64_t isolated = desk.selection.page == pageMotions && !desk.inSet ? desk.selection.role : 0;
    composeTimeline(st.renderer, src, desk.samples(), isolated, nullptr, 0);
    return true;
}

void drawMotionSet(studio& s, engine::Image& dst, engine::Rect rect) {
    if (!s.game) return;
    if (!composeMotion(s)) return;
    drawScaled(dst, s.game->background(), rect, 0);
    drawScaled(dst, s.game->scene, rect, 0);
}

void openMotionExample(studio& s) {
    s.bench.popup.clear();
    auto scene = motionExample();
    if (!scene) {
        s.status = scene.error().message();
        return;
    }
    offerScene(s, std::move(*scene), "燐光の一撃", "", false, true, false);
}

}  // namespace kubra::editor
