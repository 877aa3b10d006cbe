// The desk's studio view names kubra::studio, so it comes before the window's studio record.
#include "editor/game/set_motion.h"
#include "editor/stage/stage_studio.h"

#include "editor/game/exports.h"
#include "editor/scene/scene_studio.h"
#include "editor/shell/stage.h"
#include "editor/shell/studio.h"
#include "editor/stage/motion_example.h"
#include "editor/stage/stage_compose.h"

namespace kubra::editor {

base::Result<void> selectPlay(studio& s, int64_t id, int64_t tick) {
    if (!s.game || !s.game->motion.book) {
        if (id > 0) return base::Error("unknown --play-id");
        return base::Error("empty animation or --play-tick out of range");
    }
    if (!s.stageRender) s.stageRender = std::make_shared<motionStage>();
    s.stageRender->chosen = true;
    return motionView(s).playSelection(id, tick);
}

namespace {

// What the desk shows at its tick: a sequence's whole stage, or the samples of a clip, its
// actor alone when `alone` and the model-motions page shows it outside the set.
void composeDesk(studio& s, bool alone) {
    if (!s.stageRender) s.stageRender = std::make_shared<motionStage>();
    motionStage& st = *s.stageRender;
    const motionDesk& desk = s.game->motion;
    const stageSource src{.game = s.game.get(), .edited = s.model.doc, .edges = s.edges.settings, .book = desk.book};
    if (desk.selection.page == pageSequences)
        if (const animation::Sequence* seq = desk.selectedSequence()) {
            composeSequence(st.renderer, src, *seq, desk.selection.tick);
            return;
        }
    const int64_t isolated = alone && desk.selection.page == pageMotions && !desk.inSet ? desk.selection.role : 0;
    composeTimeline(st.renderer, src, desk.samples(), isolated, nullptr, 0);
}

}  // namespace

bool composeMotion(studio& s) {
    if (!s.stageRender || !s.stageRender->chosen || !s.game || !s.game->motion.book) return false;
    // A start-up selection shows as the motion pages would: a model motion alone.
    composeDesk(s, true);
    return true;
}

bool composeShown(studio& s) {
    if (!s.game || !s.game->motion.book || s.game->motion.selection.page == pageNone) return false;
    composeDesk(s, s.bench.mode == 3);
    return true;
}

bool drawMotionSet(studio& s, engine::Image& dst, engine::Rect rect) {
    if (!s.game || !composeMotion(s)) return false;
    // An image export queued from the page writes this frame's picture, as the set's does.
    flushGameExport(s);
    drawScaled(dst, s.game->background(), rect, 0);
    drawScaled(dst, s.game->scene, rect, 0);
    return true;
}

void openMotionExample(studio& s) {
    s.bench.popup.clear();
    auto scene = motionExample();
    if (!scene) {
        s.bench.status = scene.error().message();
        return;
    }
    offerScene(s, std::move(*scene), "燐光の一撃", "", false, true, false);
}

}  // namespace kubra::editor
