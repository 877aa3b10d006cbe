#pragma once
// What the samples of one moment ask of the whole stage besides the actors' own poses: which
// sample each actor plays, where the camera pushes in and shakes, the effects to draw and
// the cut-in to lay over the picture.
#include <map>
#include <optional>
#include <vector>

#include "animation/library.h"
#include "editor/stage/motion_frame.h"
#include "engine/geometry.h"

namespace kubra::editor {

// The sample each actor role plays at this moment; of several on one role the last wins.
std::map<int64_t, animation::Sample> actorSamples(const std::vector<animation::Sample>& samples);

struct stageDirection {
    engine::GeoM camera;  // applied to the world image as it goes onto the scene
    std::vector<animation::Sample> effects;  // in list order, camera and cut-in clips left out
    std::optional<animation::Sample> cutin;  // the last cut-in sample
};

// Visits the samples in list order: zooms and shakes extend the camera, the last cut-in is
// kept, everything else is drawn as an effect. Frames are by role (missing: all zero).
stageDirection directStage(const std::vector<animation::Sample>& samples, const std::map<int64_t, motionFrame>& frames);

}  // namespace kubra::editor
