#pragma once
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/image.h"
#include "base/result.h"
#include "editor/desk/flipbook.h"
#include "editor/desk/main_model.h"
#include "editor/desk/model_desk.h"
#include "editor/desk/pose_list.h"
#include "editor/viewport/edge_settings.h"
#include "editor/viewport/look_menu.h"
#include "editor/game/batch_outputs.h"
#include "editor/game/game_view.h"
#include "editor/scene/scene_archive.h"
#include "editor/scene/review_panel.h"
#include "editor/scene/scene_sources.h"
#include "editor/scene/scene_switch.h"
#include "editor/viewport/stage_state.h"
#include "editor/slice/slice_editing.h"
#include "editor/workspace/workspace_ui.h"
#include "editor/game/game_shot.h"
#include "editor/ui/frame.h"
#include "editor/ui/layout.h"
#include "editor/updates/update_panel.h"
#include "editor/viewport/orbit_viewport.h"
#include "studio/agent.h"
#include "studio/workspace.h"
#include "voxel/document.h"
#include "voxel/surface.h"

namespace kubra::editor {

// The looks menu's rows as last drawn, with the place, look and hovered row they show.
// The interface state of the workbench inside the studio.
struct workbench {
    int mode = 0;                 // 0 model, 1 edit, 2 game, 3 motion, 4 review
    std::pair<int, int> window{};  // logical window size of batch runs and at start-up
    std::string popup;            // the open popup; empty when none
    std::string status;           // the status line
    bool quit = false;            // the loop ends after this tick
    bool quitScene = false;
};

// A scene or asset waiting to replace the open set until the "scene" popup is answered.
// The editor's whole state. Only the engine's loop touches it.
struct motionStage;    // editor/stage/stage_studio.h
struct frameExport;    // editor/game/frame_export.h
struct motionGallery;  // editor/motion/gallery.h
struct productionCatalog;  // editor/produce/production_catalog.h

struct studio {
    workbench bench;
    stageState stage;
    studioLayout layout;
    uiStudio ui;                           // hover fading and batch flag of the interface
    workspaceUI workspace;
    mainModel model;                       // Main, its saved copy and its undo
    poseList flipbook;                     // the poses after Main and their playback
    editor::updatePanel updatePanel;       // interactive runs only
    batchOutputs outputs;                  // the batch run's files and progress
    std::unique_ptr<orbitViewport> orbit;  // the GPU viewport; absent without a GPU
    edgeInspector edges;                   // the painted-edge preview
    std::unique_ptr<gameView> game;  // the set; absent until needed
    std::shared_ptr<motionStage> stageRender;  // the motion stage's renderer and selection; absent until needed
    std::shared_ptr<frameExport> frames;       // the running frame archive or game pack; none when idle
    std::shared_ptr<motionGallery> gallery;    // the motion gallery's renderer and state; absent until opened
    sceneSwitch pending;             // a scene or asset waiting for the user's answer to unsaved edits
    sourcePanel sources;             // the "sources" popup
    modelReview review;              // the review mode (4)
    // The results of one produce output folder; made with the studio.
    std::shared_ptr<productionCatalog> catalog;
    modelDesk desk;                  // the model desk (mode 0)
    lookMenuPicture lookMenu;        // the looks popup's kept picture

    // Drops what was derived from Main after it changed.
    void invalidateModel();
    // The same after a paint stroke changed these cells of Main: the viewport may take just
    // those cells when painting is all that changed since it last received Main.
    void invalidatePainted(std::span<const voxel::Op> painted);
    // Chooses a slice level, clamped, and ends the stroke.
    void slice(int64_t level);
    // Moves the palette page by step entries (±12), kept within the pages the palette has.
    void pagePalette(int64_t step);

    // ---- slice grid and painting: the level, swatch and stroke, and the grid caches ----
    sliceEditing editing;
    // --- assistant previews (editor/shell/game_request.h)
    // Pictures that tool threads ask of the window loop; unbuffered, so a shot is taken only
    // by a frame ready to draw it. Shared with the agent's render hook, which may outlive
    // the studio by a call.
    std::shared_ptr<shotChannel> agentShots = std::make_shared<shotChannel>();

private:
    // Drops what was derived from Main, except the record of painted cells.
    void dropDerived();
};

// What the stage and the set show of Main changed: each takes it again when next drawn.
void previewChanged(stageState& stage, gameView* game);

// A studio over the model file at path, or over the sample when path is empty.
base::Result<std::unique_ptr<studio>> newStudio(const std::string& path);

// The viewport the look picker, the looks and finish popups and the look keys show and set:
// on the set and motion pages the set's Main viewport, else the studio's own; none without
// a GPU viewport.
orbitViewport* viewportInUse(studio& s);

// The Z level at which the slice editor opens: the level with the most distinct colours,
// the cell count breaking ties, the lowest level on a full tie; 0 for an empty model.
int64_t initialSlice(const voxel::Document& doc);

// A one-pixel frame drawn inside the rectangle.
void border(base::Image& img, base::RGBA c, int x, int y, int w, int h);
// Each channel times the shade, capped at 255 and truncated; opaque.
base::RGBA voxelColor(uint8_t r, uint8_t g, uint8_t b, double shade);

}  // namespace kubra::editor
