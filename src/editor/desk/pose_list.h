#pragma once
// The pose list of the flip-book: the poses that follow Main, the timing and cue of each
// frame, and where playback stands.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "editor/scene/scene_manifest.h"
#include "voxel/document.h"

namespace kubra::editor {

struct poseList {
    std::vector<std::shared_ptr<voxel::Document>> poses;
    int64_t poseFPS = 10, poseTick = 0, poseIndex = 0;
    bool playing = false;
    std::array<poseCue, kMaxFrames> timeline{};  // hold and cue of each frame of the pose list
};

}  // namespace kubra::editor
