#pragma once
// What the stage keeps between frames: the compare view's divider, the brief whose proposal
// it has shown and its CPU picture.
#include <string>

#include "editor/viewport/stage_wipe.h"
#include "engine/image.h"

namespace kubra::editor {

// The stage's own state inside the studio.
struct stageState {
    stageWipe wipe;          // the divider of the compare view and its base viewport
    std::string reviewed;    // the brief whose proposal the stage has actually shown
    engine::Image preview;   // the CPU picture of the stage, stage-sized
};

}  // namespace kubra::editor
