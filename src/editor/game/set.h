#pragma once
// The studio's side of the set: creating it, switching the studio's viewport to it,
// arranging its actors, and drawing it on the player.
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "engine/image.h"
#include "voxel/document.h"

namespace kubra::studio {
struct Asset;
}

namespace kubra::editor {

struct studio;
struct gameView;
struct orbitViewport;
struct poseList;
struct mainModel;

// Makes the set when there is none: Main alone, in a set viewport of its own.
void ensureGame(studio& s);
// Binds the selected layer to a project asset: the layer's asset, and its source link to
// the asset at the revision of the layer's model (the studio's own for Main). Assets of other
// scopes change nothing.
void projectLayer(gameView* game, const mainModel& model, const ::kubra::studio::Asset& asset);
// Switches the studio's viewport between its model viewport and the set's Main viewport.
void toggleGame(studio& s);
// Stands every actor of the set (not the stage) on its slot of the canvas, sized to fit.
void fitActors(gameView* game, const mainModel& model, const poseList& list, std::string& status);
// The model Main shows now: Main itself at pose 0, else that pose.
const voxel::Document& currentPose(const poseList& list, const mainModel& model);
// Brings Main's set viewport to the current pose and renders it: the viewport holding
// Main's current frame.
orbitViewport& renderMainFrame(studio& s);
// Composes the set's picture of this frame and writes a pending image export.
void composeSet(studio& s);
// The open motion at the desk's tick, else composeSet; then the backdrop and the set scaled
// into the rectangle.
void drawSet(studio& s, engine::Image& dst, engine::Rect r);

// The command line's pose files: models of Main's size, at most 31.
base::Result<std::vector<std::shared_ptr<voxel::Document>>> loadPoses(const std::vector<std::string>& paths,
                                                                        const std::array<int64_t, 3>& size);

}  // namespace kubra::editor
