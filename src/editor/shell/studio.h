#pragma once
#include <memory>
#include <string>
#include <vector>

#include "base/image.h"
#include "base/result.h"
#include "editor/shell/game_shot.h"
#include "editor/ui/frame.h"
#include "editor/ui/layout.h"
#include "editor/viewport/orbit_viewport.h"
#include "studio/agent.h"
#include "studio/workspace.h"
#include "voxel/document.h"

namespace kubra::editor {

// The interface state of the workbench inside the studio.
struct workbench {
    int mode = 0;                 // 0 model, 1 edit, 2 game, 3 motion, 4 review
    std::pair<int, int> window{};  // logical window size of batch runs and at start-up
    std::string popup;            // the open popup; empty when none
    int version = 0;              // what the stage shows: 0 current, 1 earlier, 2 both
    int history = -1;             // undo snapshot chosen in the history bar, -1 none
    std::string sceneName;        // Main's layer name while a scene is open
    bool quit = false;            // the loop ends after this tick
    bool quitScene = false;
};

// The window's side of the workspace: the store, the assistant link and the asset the
// editor holds.
struct workspaceUI {
    std::shared_ptr<studio::Workspace> store;
    std::shared_ptr<studio::Agent> agent;
    studio::Asset active;           // empty identifier when none
    std::string tab = "project";    // the modal's tab: project, library or pack
    std::string projectName;        // chosen in the modal; empty means the active asset's project
    std::string view;               // the open modal: empty, "workspace" or "agent"
    std::string message;            // the modal's message line
};

// The editor's whole state. Only the engine's loop touches it.
struct studio {
    workbench bench;
    studioLayout layout;
    uiStudio ui;                           // hover fading and batch flag of the interface
    workspaceUI workspace;
    std::vector<std::string> undoLabels;
    std::vector<std::shared_ptr<voxel::Document>> poses;
    std::shared_ptr<voxel::Document> doc;  // Main
    int64_t z = 0;                         // slice level, 0..depth-1
    int64_t swatch = 0;
    int64_t paletteFirst = 0;              // a multiple of 12
    int turn = 0;                          // quarter turns of the CPU preview
    std::vector<std::shared_ptr<voxel::Document>> undo;  // oldest first, at most 24
    std::string path;                      // Main's resolved file; empty for the sample, assets and scenes
    std::string base;                      // Main's revision when opened or last saved
    std::shared_ptr<voxel::Document> saved;  // deep copy of Main as opened or last saved
    std::string status;
    bool stroke = false, pointerStroke = false, erase = false;
    voxel::Pos last{};
    bool lastValid = false;
    std::string smoke;                     // smoke-png path
    std::string playZip;                   // animation-zip, actions-zip or game-zip
    bool allActions = false, gamePack = false;
    int64_t gameRole = 0, directions = 1;  // the game pack's selection
    std::string scenePNG, sheetPNG, motionPNG, sceneOut, fieldPNG, timingOut;
    bool batch = false;                    // a batch run: outputs on the second frame, then the end
    std::unique_ptr<orbitViewport> orbit;  // the GPU viewport; absent without a GPU
    bool frontPaint = false;               // painting applies to the front surface
    int frame = 0;                         // frames drawn in a batch run, up to 2
    bool previewDirty = false;
    int64_t poseFPS = 10, poseTick = 0, poseIndex = 0;
    bool playing = false;

    // True when Main differs from its saved copy.
    bool dirty();
    // Drops what was derived from Main after it changed.
    void invalidateModel();
    // Ends every gesture in progress.
    void stopGesture();
    // Chooses a slice level, clamped, and ends the stroke.
    void slice(int64_t level);

    // --- assistant previews (editor/shell/game_request.h)
    // Pictures that tool threads ask of the window loop; unbuffered, so a shot is taken only
    // by a frame ready to draw it. Shared with the agent's render hook, which may outlive
    // the studio by a call.
    std::shared_ptr<shotChannel> agentShots = std::make_shared<shotChannel>();

private:
    // The cell comparison of dirty(), cached for one pair of documents.
    const voxel::Document* dirtyDoc_ = nullptr;
    const voxel::Document* dirtySaved_ = nullptr;
    bool localEdits_ = false;
};

// A studio over the model file at path, or over the sample when path is empty.
base::Result<std::unique_ptr<studio>> newStudio(const std::string& path);

// The Z level at which the slice editor opens: the level with the most distinct colours,
// the cell count breaking ties, the lowest level on a full tie; 0 for an empty model.
int64_t initialSlice(const voxel::Document& doc);

// A one-pixel frame drawn inside the rectangle.
void border(base::Image& img, base::RGBA c, int x, int y, int w, int h);
// Each channel times the shade, capped at 255 and truncated; opaque.
base::RGBA voxelColor(uint8_t r, uint8_t g, uint8_t b, double shade);

}  // namespace kubra::editor
