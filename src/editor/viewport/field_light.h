#pragma once
// The light that travels over a stage between two actors: its timing over the pose cues,
// and the export of the stage's cells and heights for lighting outside the editor.
#include <array>
#include <span>

#include "base/image.h"
#include "editor/scene/scene_manifest.h"
#include "voxel/document.h"

namespace kubra::editor {

// The side of the canvas and of the field export image.
inline constexpr int kFieldWidth = 480, kFieldHeight = 270, kFieldExportHeight = 398;

// How far the light has travelled from the feet to the goal (0–1), and its strength.
struct lightPulse {
    double travel = 0;
    double power = 0;
};

// The pulse at a point of a pose list: index is the current pose (0 the main model), count
// the number of poses with the main model, fraction the progress through the current pose's
// hold. A frame's hold counts at least 1; frames past the list hold 1 without a cue.
lightPulse pulse(std::span<const poseCue> frames, int64_t index, int64_t count, double fraction);

// The field export: rows 0–269 the hit map as read back, rows 270–397 the height map, in
// which pixel (x, 270 + y) has red 1 + the highest z of the stage's column (x, y) and alpha
// 255, and stays transparent where the column is empty.
base::Image fieldImage(const base::Image& hits, const voxel::Document& stage);

// The light's hues: ice, and fire for the glow mode 2.
inline constexpr std::array<double, 3> kIceHue = {0.19, 0.84, 1.0}, kFireHue = {1.0, 0.39, 0.08};

}  // namespace kubra::editor
