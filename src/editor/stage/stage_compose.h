#pragma once
// One picture of the stage for the samples of one moment, into the set's scene image.
#include <vector>

#include "animation/library.h"
#include "editor/stage/actor_frame.h"

namespace kubra::editor {

// Draws the samples into the set's scene image and returns the isolated actor's frame (an
// all-zero frame for the whole stage). With an isolated role the actor stands alone at a
// fixed scale on a transparent picture: no stage, shadow, light, camera or cut-in.
motionFrame composeTimeline(motionRenderer& r, const stageSource& src, const std::vector<animation::Sample>& samples,
                            int64_t isolatedRole, const animation::Sequence* sequence, int64_t tick);

// The whole stage of a sequence at a tick.
motionFrame composeSequence(motionRenderer& r, const stageSource& src, const animation::Sequence& sequence,
                            int64_t tick);

}  // namespace kubra::editor
