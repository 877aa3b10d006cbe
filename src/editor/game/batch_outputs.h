#pragma once
// What a batch run was asked to write, and how far it is: the files of the command line's
// output flags, written by the frame loop once the second frame is drawn.
#include <cstdint>
#include <string>

namespace kubra::editor {

struct batchOutputs {
    std::string smoke;                     // smoke-png path
    std::string playZip;                   // animation-zip, actions-zip or game-zip
    bool allActions = false, gamePack = false;
    int64_t gameRole = 0, directions = 1;  // the game pack's selection
    std::string scenePNG, sheetPNG, motionPNG, sceneOut, fieldPNG, timingOut;
    bool batch = false;                    // a batch run: outputs on the second frame, then the end
    int frame = 0;                         // frames drawn in a batch run, up to 2
};

}  // namespace kubra::editor
