/*
 * Composes one moment into the game's scene image by way of the renderer's world image. For an
 * isolated role the world takes that actor and its effect and is copied across. Otherwise the
 * frames of all actors are made first, then the layers are laid down in list order, wards are
 * marked on the frames and effects are drawn on top. The world then goes through the camera onto
 * the scene, and a cut-in follows last, so zoom and shake do not move it.
 */
#include "editor/stage/stage_compose.h"

#include <map>

#include "editor/stage/stage_direction.h"

namespace kubra::editor {

namespace {

const gameLayer* layerOfRole(const gameView& g, int64_t role) {
    for (const auto& l : g.layers)
        if (l.role == role && l.view != g.stage) return &l;
    return nullptr;
}

}  // namespace

motionFrame composeTimeline(motionRenderer& r, const stageSource& src, const std::vector<animation::Sample>& samples,
                            int64_t isolatedRole, const animation::Sequence* sequence, int64_t tick) {
    gameView& g = *src.game;
    if (!g.scene) g.scene = motionSurface(kStageHeight);
    engine::Image& world = r.worldImage();
    // A stage that lies first is copied over the whole world below, which clears it too.
    const bool stageFirst = isolatedRole == 0 && !g.layers.empty() && g.layers.front().view == g.stage;
    if (!stageFirst) world.Clear();
    if (g.main) {
        r.flow.full = g.main->flowShader;
        r.flow.trimmed = g.main->flowTrimmed;
    }
    const std::map<int64_t, animation::Sample> bySource = actorSamples(samples);
    // A role that no sample plays gets a default sample, so its actor still gets a frame.
    auto sampleOf = [&](int64_t role) {
        auto it = bySource.find(role);
        return it == bySource.end() ? animation::Sample{} : it->second;
    };

    if (isolatedRole != 0) {
        const gameLayer* layer = layerOfRole(g, isolatedRole);
        // Without a layer for the role, f stays all zero and the scene becomes the cleared world,
        // not the previous picture.
        motionFrame f;
        if (layer) {
            const animation::Sample s = sampleOf(isolatedRole);
            f = actorFrame(r, src, s, false, nullptr, 0, 0.72, *layer);
            drawFrame(world, f);
            if (s.Clip) r.drawEffect(s, true, f, f);
        }
        g.scene.DrawImage(world, {.Mode = engine::Blend::Copy});
        return f;
    }

    // The actor frames must exist before the drawing loop, since lighting a stage that lies below
    // the actors already reads them.
    std::map<int64_t, motionFrame> frames;
    for (const auto& l : g.layers) {
        if (l.view == g.stage) {
            l.view->syncCamera(*g.main);
            l.view->render();
        } else {
            frames[l.role] = actorFrame(r, src, sampleOf(l.role), false, sequence, tick, 0, l);
        }
    }
    for (size_t i = 0; i < g.layers.size(); ++i) {
        const gameLayer& l = g.layers[i];
        if (l.view == g.stage) {
            const engine::Image lit = r.lightStage(*l.view, samples, frames);
            // Over a cleared world, source-over gives exactly the lit stage itself.
            if (i == 0 && lit.Bounds() == world.Bounds()) {
                world.DrawImage(lit, {.Mode = engine::Blend::Copy});
            } else {
                // The clear skipped above is made up here, as a lit image with other bounds might
                // leave parts of the last world showing.
                if (i == 0) world.Clear();
                world.DrawImage(lit);
            }
            continue;
        }
        const motionFrame& f = frames[l.role];
        auto player = r.players.find(playerKey(l.role, false));
        if (!g.noShadow && i >= 1 && player != r.players.end() && player->second.view) {
            // The frame's shape goes into a copy, so the player's own viewport keeps its geometry.
            orbitViewport shadowed = *player->second.view;
            shadowed.geometry = f.shape;
            g.drawShadowOn(world, shadowed);
        }
        drawFrame(world, f);
    }
    // A raised ward stands at its actor's socket, so that a breath that hits it splashes there.
    for (const auto& s : samples) {
        if (!s.Clip || s.Clip->Kind != "ward") continue;
        auto f = frames.find(s.Source);
        if (f == frames.end()) continue;
        auto socket = f->second.sockets.find(s.Clip->Emit);
        if (socket != f->second.sockets.end()) f->second.ward = {socket->second, wardRadius(s, f->second)};
    }
    const stageDirection d = directStage(samples, frames);
    // A role without a frame gets an all-zero one inserted here. Both references stay valid, since
    // inserting into a std::map moves no element.
    for (const auto& s : d.effects) r.drawEffect(s, false, frames[s.Source], frames[s.Target]);
    const engine::GeoM& m = d.camera;
    // A shake whose offsets round to zero also ends up here.
    if (m.A == 1 && m.B == 0 && m.C == 0 && m.D == 1 && m.Tx == 0 && m.Ty == 0) {
        // Over a cleared scene, source-over gives exactly the world itself.
        g.scene.DrawImage(world, {.Mode = engine::Blend::Copy});
    } else {
        g.scene.Clear();
        g.scene.DrawImage(world, {.Geo = d.camera});
    }
    if (d.cutin) {
        // Without its actor a cut-in still opens: ribbon and darkening, no portrait.
        motionFrame portrait;
        if (const gameLayer* layer = layerOfRole(g, d.cutin->Source))
            portrait = actorFrame(r, src, sampleOf(d.cutin->Source), true, nullptr, 0, 0, *layer);
        r.drawPortrait(g.scene, *d.cutin, portrait);
    }
    return {};
}

motionFrame composeSequence(motionRenderer& r, const stageSource& src, const animation::Sequence& sequence,
                            int64_t tick) {
    // Without a library the scene keeps its last picture.
    if (!src.book) return {};
    return composeTimeline(r, src, src.book->At(sequence, tick), 0, &sequence, tick);
}

}  // namespace kubra::editor
