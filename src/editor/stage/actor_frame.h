#pragma once
// Actor frames: one actor model drawn alone in the pose its clip gives, with the screen
// points effects and placement need, kept in the renderer's frame cache.
#include <array>
#include <memory>

#include "animation/library.h"
#include "editor/game/game_view.h"
#include "editor/stage/motion_frame.h"
#include "editor/stage/motion_renderer.h"

namespace kubra::editor {

// What a stage picture reads of the studio: the set, Main's document and edge settings, and
// the library the frames are made from (by identity: a new library empties the caches).
struct stageSource {
    gameView* game = nullptr;
    std::shared_ptr<voxel::Document> edited;  // Main, as the studio edits it
    edgeSettings edges{.painted = false, .bevel = false, .tint = 0};
    std::shared_ptr<const animation::Library> book;
};

// The actor's points as its viewport shows the model; no image.
motionFrame locateActor(const voxel::Document& doc, const orbitViewport& view);
// The whole-pixel screen offset of moving a model point by travel along X and Y.
std::array<int64_t, 2> projectedTravel(const orbitViewport& view, const animation::Point& point,
                                       std::array<double, 2> travel);

// The frame of one actor layer at a sample. Scale 0 places the actor where its layer's
// viewport puts it; a positive scale centres it alone at that scale; a portrait frames its
// head on the stage centre.
motionFrame actorFrame(motionRenderer& r, const stageSource& src, const animation::Sample& sample, bool portrait,
                       const animation::Sequence* sequence, int64_t tick, double scale, const gameLayer& layer);

}  // namespace kubra::editor
