#include "editor/game/set.h"

#include <algorithm>

#include "base/text.h"
#include "editor/game/exports.h"
#include "editor/game/geometry.h"
#include "editor/shell/edge_preview.h"
#include "editor/shell/paint.h"
#include "editor/shell/studio.h"
#include "editor/stage/stage_studio.h"
#include "engine/input.h"
#include "voxel/model_file.h"

namespace kubra::editor {

void ensureGame(studio& s) {
    if (s.game || !s.orbit) return;
    auto g = std::make_unique<gameView>();
    g->main = setViewport(*s.orbit);
    gameLayer mainLayer;
    mainLayer.name = "Main";
    mainLayer.role = 1;
    mainLayer.view = g->main;
    // A workspace asset open as Main is the layer's asset.
    mainLayer.asset = s.workspace.active.ID;
    g->layers.push_back(std::move(mainLayer));
    s.game = std::move(g);
    // A project asset open as Main is linked from the start, so its updates can be offered.
    if (s.workspace.store) projectLayer(s.game.get(), s.model, s.workspace.active);
}

void projectLayer(gameView* game, const mainModel& model, const ::kubra::studio::Asset& asset) {
    if (!game || asset.Scope != "project" || asset.ID.empty()) return;
    gameView& g = *game;
    if (g.selected >= g.layers.size()) return;
    gameLayer& l = g.layers[g.selected];
    const voxel::Document* doc = l.view == g.main ? model.doc.get() : l.doc.get();
    if (!doc) return;
    l.asset = asset.ID;
    l.source = kubra::studio::SourceLink{.Layer = 0, .Asset = asset.ID, .Model = doc->Revision(), .Bank = {}};
}

void toggleGame(studio& s) {
    if (!s.orbit) return;
    ensureGame(s);
    s.game->shown = !s.game->shown;
    s.game->dragging = false;
    s.orbit->dragging = false;
    s.game->main->dragging = false;
    previewChanged(s.stage, s.game.get());
    s.editing.stroke = false;
    s.editing.pointerStroke = false;
    s.editing.lastValid = false;
}

const voxel::Document& currentPose(const poseList& list, const mainModel& model) {
    if (list.poseIndex > 0 && size_t(list.poseIndex) <= list.poses.size()) return *list.poses[size_t(list.poseIndex - 1)];
    return *model.doc;
}

void fitActors(gameView* game, const mainModel& model, const poseList& list, std::string& status) {
    if (!game) return;
    gameView& g = *game;
    std::array<bool, 4> taken{};
    const bool single = g.layers.size() == 1;
    for (size_t i = 0; i < g.layers.size(); ++i) {
        gameLayer& l = g.layers[i];
        if (l.view == g.stage) continue;
        const bool isMain = l.view == g.main;
        const voxel::Document& doc = isMain ? *model.doc : *l.doc;
        if (isMain) g.selected = i;
        if (!isMain) l.view->syncCamera(*g.main);
        gameGeometry geo = measureGame(doc);
        // Main grows into its poses: its frame must hold the largest of them.
        if (isMain)
            for (const auto& p : list.poses) geo.radius = std::max(geo.radius, measureGame(*p).radius);
        if (geo.radius == 0) continue;
        const actorPlace place = chooseSlot(taken, doc.Size, single);
        placeActor(*l.view, place.x, place.y, geo.radius, place.height, doc.Size, geo.foot);
    }
    status = "舞台に合わせて、各モデルの足元と大きさを調整しました";
}

orbitViewport& renderMainFrame(studio& s) {
    gameView& g = *s.game;
    // At pose 0 the set shows Main as previewed: with painted edges, their variant.
    std::shared_ptr<voxel::Document> preview;
    if (s.flipbook.poseIndex == 0 || &currentPose(s.flipbook, s.model) == s.model.doc.get())
        preview = previewModel(s.edges, s.model);
    const voxel::Document& pose = preview ? *preview : currentPose(s.flipbook, s.model);
    if (g.shownDoc != &pose || g.previewDirty || g.main->atlasSide == 0) {
        if (&pose == s.model.doc.get()) {
            uploadMain(s, *g.main);
        } else {
            g.main->upload(pose);
            // Painted cells can go up alone only while a viewport holds Main itself.
            s.editing.paintedCells.clear();
            s.editing.paintedOnly = false;
        }
        // The model viewport must take Main whole again when it is next drawn.
        s.stage.currentDoc = nullptr;
        g.shownDoc = &pose;
        g.previewDirty = false;
    }
    g.main->render();
    return *g.main;
}

void composeSet(studio& s) {
    if (!s.game) return;
    // The cue light's pulse at the current pose and the progress through its hold.
    const int64_t count = int64_t(s.flipbook.poses.size()) + 1;
    const int64_t index = std::clamp<int64_t>(s.flipbook.poseIndex, 0, count - 1);
    const int64_t held = size_t(index) < s.flipbook.timeline.size() ? s.flipbook.timeline[size_t(index)].Hold : 1;
    const double hold = double(std::max<int64_t>(1, held));
    s.game->pulse = pulse(s.flipbook.timeline, index, count, std::clamp(double(s.flipbook.poseTick) / hold, 0.0, 1.0));
    // Main's frame comes from the diorama's actor cache once it exists; until then Main's
    // set viewport renders the current pose itself.
    s.game->compose(renderMainFrame(s));
    flushGameExport(s);
}

void drawSet(studio& s, engine::Image& dst, engine::Rect r) {
    if (!s.game || r.Empty()) return;
    // With a motion open the set plays it, on every view that shows the set.
    if (composeShown(s)) flushGameExport(s);
    else composeSet(s);
    drawScaled(dst, s.game->background(), r, 0);
    drawScaled(dst, s.game->scene, r, 0);
}

base::Result<std::vector<std::shared_ptr<voxel::Document>>> loadPoses(const std::vector<std::string>& paths,
                                                                        const std::array<int64_t, 3>& size) {
    if (paths.size() > 31) return base::errorf("at most {} poses including Main", 32);
    auto dims = [](const std::array<int64_t, 3>& d) { return fmt::format("[{} {} {}]", d[0], d[1], d[2]); };
    std::vector<std::shared_ptr<voxel::Document>> out;
    for (const auto& path : paths) {
        auto doc = voxel::Load(path);
        if (!doc) return base::wrap(doc.error(), fmt::format("pose {}", base::Quote(path)));
        if (doc->Size != size)
            return base::errorf("pose {}: expected grid size {}, got {}", base::Quote(path), dims(size), dims(doc->Size));
        out.push_back(std::make_shared<voxel::Document>(std::move(*doc)));
    }
    return out;
}

}  // namespace kubra::editor
