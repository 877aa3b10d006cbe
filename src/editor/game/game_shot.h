#pragma once
// The hand-over of one game preview from a tool thread to the window loop.
#include <chrono>
#include <memory>
#include <vector>

#include "base/channel.h"
#include "base/image.h"
#include "studio/agent.h"
#include "voxel/document.h"

namespace kubra::editor {

// How long a tool waits for the window to take a shot and answer it.
inline constexpr std::chrono::milliseconds kShotLimit{5000};

// One picture asked of the window loop. The shot owns its models, so that a tool giving up
// never leaves the window drawing from freed memory: the view's Framing and Paired point
// into `models`.
struct gameShot {
    std::shared_ptr<const voxel::Document> doc;
    kubra::studio::GameView view;
    std::shared_ptr<base::Chan<base::Image>> reply;  // room for one: the window never waits on it
    std::vector<std::shared_ptr<const voxel::Document>> models;
};

using shotChannel = base::Chan<gameShot>;

}  // namespace kubra::editor
