#pragma once
// What the stage keeps between frames: the compare view's divider, the brief whose proposal
// it has shown, its CPU picture, the version and history snapshot it shows and the document
// its viewport holds.
#include <string>

#include "editor/viewport/stage_wipe.h"
#include "engine/image.h"
#include "voxel/document.h"

namespace kubra::editor {

// The stage's own state inside the studio.
struct stageState {
    stageWipe wipe;          // the divider of the compare view and its base viewport
    std::string reviewed;    // the brief whose proposal the stage has actually shown
    engine::Image preview;   // the CPU picture of the stage, stage-sized
    int version = 0;         // what the stage shows: 0 current, 1 earlier, 2 both
    int history = -1;        // undo snapshot chosen in the history bar, -1 none
    int turn = 0;            // quarter turns of the CPU preview
    bool previewDirty = false;  // what the stage shows changed since it last took it
    const voxel::Document* currentDoc = nullptr;  // the document the stage's viewport holds
};

}  // namespace kubra::editor
