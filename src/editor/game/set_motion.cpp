/*
 * Builds what the motion operations need to know of the set: a cast with the role, size and name
 * of its actors, and a short-lived view of references and callbacks into the studio. The view
 * carries a cast built in the same call, so both describe the same layers. Its bank slots point
 * into those layers, so a view must not be kept across a change to the layer list.
 */
#include "editor/game/set_motion.h"

#include "editor/shell/stage.h"
#include "editor/shell/studio.h"

namespace kubra::editor {

motionCast castOf(const gameView* set, const mainModel& m, const workspaceUI& w) {
    motionCast cast;
    if (!set) return cast;
    const gameView& g = *set;
    for (const auto& l : g.layers)
        if (l.view == g.main)
            cast.actors.push_back({l.role, m.doc ? m.doc->Size : std::array<int64_t, 3>{}, title(w, m)});
    // Fills the first place even when no layer shows Main, so the actors added below never slide
    // into it.
    if (cast.actors.empty()) cast.actors.push_back({});
    for (const auto& l : g.layers)
        if (l.view != g.main && l.view != g.stage && l.doc) cast.actors.push_back({l.role, l.doc->Size, l.name});
    return cast;
}

motionStudio motionView(studio& s) {
    gameView& g = *s.game;
    motionPoses poses;
    poses.models.assign(s.flipbook.poses.begin(), s.flipbook.poses.end());
    poses.frames.reserve(s.flipbook.timeline.size());
    for (const poseCue& c : s.flipbook.timeline) poses.frames.push_back({c.Hold, c.Cue});
    poses.fps = s.flipbook.poseFPS;

    std::vector<bankSlot> banks;
    banks.reserve(g.layers.size());
    for (gameLayer& l : g.layers) {
        // A layer without a document takes Main's size, and with neither the size is zero on each
        // axis.
        const std::array<int64_t, 3> size =
            l.doc ? l.doc->Size : (s.model.doc ? s.model.doc->Size : std::array<int64_t, 3>{});
        banks.push_back({.role = l.role,
                         .stage = l.view == g.stage,
                         .size = size,
                         .asset = l.asset,
                         .actionRev = &l.actionRev,
                         .actionsLoaded = &l.actionsLoaded,
                         .link = l.source ? &l.source->Bank : nullptr});
    }

    return motionStudio{
        .desk = g.motion,
        .cast = castOf(s.game.get(), s.model, s.workspace),
        .status = s.bench.status,
        .playing = s.flipbook.playing,
        .popup = s.bench.popup,
        .poses = std::move(poses),
        .store = s.workspace.store,
        .banks = std::move(banks),
        .endDrags =
            [&s] {
                s.editing.stopGesture();
                if (s.orbit) s.orbit->dragging = false;
                if (!s.game) return;
                s.game->drag = 0;
                s.game->dragging = false;
                // A drag may be held by the orbit viewport, the set or a single layer's viewport,
                // so each is released.
                for (const gameLayer& l : s.game->layers) l.view->dragging = false;
            },
        .selectLayer =
            [&s](int64_t role) {
                if (!s.game) return;
                // The loop does not stop at a match, so the last layer with the role wins; an
                // unknown role leaves the selection alone.
                for (size_t i = 0; i < s.game->layers.size(); ++i)
                    if (s.game->layers[i].role == role) s.game->selected = i;
            },
        // The renderer keeps actor frames by library; a new one starts with none.
        .dropFrames = [&s] { s.stageRender.reset(); },
    };
}

}  // namespace kubra::editor
