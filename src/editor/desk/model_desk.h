#pragma once
// The model desk: which model of the project or of the open set is in focus, how the
// camera is fitted to the stage, the shelf of models to switch between with their
// thumbnails, and the flip-book's strip and diorama caches.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "editor/desk/asset_icons.h"
#include "editor/desk/desk_layout.h"
#include "editor/viewport/edge_settings.h"
#include "editor/viewport/orbit_viewport.h"
#include "engine/image.h"
#include "studio/workspace.h"
#include "voxel/document.h"

namespace kubra::editor {

struct studio;
struct orbitViewport;

// One entry of the shelf: an open model (Main or a set layer) or an asset not open.
struct modelItem {
    std::string name;
    std::shared_ptr<const voxel::Document> doc;  // none for an asset that is not open
    orbitViewport* layer = nullptr;              // the set layer's viewport; none otherwise
    kubra::studio::Asset asset;                  // empty for set layers
};

// A shelf slot's picture and the model it shows (by identity).
struct deskThumb {
    std::shared_ptr<const voxel::Document> doc;
    engine::Image image;  // 160 × 128
    bool drawn = false;   // doc is the model of the last call

    // The model's picture in the desk's cinematic look; none without a viewport or cells.
    // The same model twice is drawn once.
    const engine::Image* render(const orbitViewport* v, const std::shared_ptr<const voxel::Document>& model);
};

// What the strip's thumbnails were made with; a change rebuilds them all.
struct stripLook {
    int outline = 0, ink = 0, light = 0, finish = 0, look = 0, toonMix = 0, toonCut = 0;
    double yaw = 0, pitch = 0;
    bool ortho = false;
    edgeSettings edges;
    friend bool operator==(const stripLook&, const stripLook&) = default;
};

// The strip's thumbnail cache, one per flip-book frame, keyed by the frame's model.
struct filmstrip {
    std::array<std::shared_ptr<const voxel::Document>, 32> docs;
    std::array<engine::Image, 32> images;
    stripLook view;
    bool valid = false;  // view holds the settings of the images
};

// A flip-book frame rendered for the diorama, kept while the frame's model and the look stay.
struct actorFrame {
    std::shared_ptr<const voxel::Document> source;
    engine::Image surface;  // 480 × 270
};

// The painted-edge variant of a pose, kept so the same pose gives the same model.
struct poseVariant {
    const voxel::Document* source = nullptr;
    edgeSettings settings;
    std::shared_ptr<voxel::Document> variant;
};

// Where the open set came from: its title and project, and whether it is the demo, the
// motion example or a production result.
struct setOrigin {
    std::string title, project;
    bool demo = false, motion = false, production = false;
};

struct modelDesk {
    orbitViewport* focus = nullptr;               // the set layer in focus; none for Main
    Rect frame;                                   // the stage of the last camera fit
    std::shared_ptr<const voxel::Document> source;  // the model of the last fit; none forces a fit
    int fitWidth = 0;
    bool expanded = false;   // the diorama is shown
    bool scrubbing = false;  // the seek bar is dragged
    bool once = false;       // play the flip-book once instead of looping
    int projectPage = 0;
    setOrigin origin;
    int shelfPage = 0;
    std::map<std::string, int> counts;  // project assets per project
    std::vector<modelItem> items;       // the active project's assets, in index order
    int activeIndex = -1;               // the active asset's place in items
    int acceptedLook = 1;               // the desk's look last accepted
    std::array<deskThumb, 4> thumbs;    // one per visible shelf slot
    assetIcons icons;
    filmstrip strip;
    std::array<actorFrame, 32> actors;
    stripLook actorLook;                // what the actor frames were rendered with
    std::vector<poseVariant> poseEdges;
    std::unique_ptr<orbitViewport> actorView;  // renders the diorama's frames

    // Forgets what was made from Main: the fit, its thumbnails and its actor frame.
    void dropMain();
};

}  // namespace kubra::editor
