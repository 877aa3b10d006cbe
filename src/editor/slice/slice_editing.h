#pragma once
// The slice editor's painting state: the level and swatch it paints with, the stroke under
// way, the grid's zoom and pan, and the caches of the drawn grid, of its layer strip and of
// the front surface it paints on.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/geometry.h"
#include "engine/image.h"
#include "voxel/cell_map.h"
#include "voxel/document.h"
#include "voxel/surface.h"

namespace kubra::editor {

// Where cell (0, 0) starts on screen and the size of one cell.
struct gridPlace {
    int x = 0, y = 0, cell = 1;
    friend bool operator==(const gridPlace&, const gridPlace&) = default;
};

// Zoom and pan of the grid.
struct sliceCamera {
    int level = 0;          // 0..3; the cell size doubles per level
    engine::Point pan;      // pixel offset, used only on an axis where the grid outgrows its rectangle
    engine::Point last;     // pointer position of a pan drag
    bool dragging = false;  // a pan drag (Space + drag) is under way
};

// The Z layers in which a proposal differs from the saved model: one rectangle of X and Y
// cells per layer, empty where nothing changed. Kept for one pair of models.
struct proposalLayers {
    std::shared_ptr<const voxel::Document> before;  // the saved model the regions were computed from
    std::shared_ptr<const voxel::Document> after;   // the proposal's model
    std::vector<engine::Rect> regions;
};

struct sliceEditing {
    int64_t z = 0;                         // slice level, 0..depth-1
    int64_t swatch = 0;
    int64_t paletteFirst = 0;              // a multiple of 12
    bool stroke = false, pointerStroke = false, erase = false;
    voxel::Pos last{};
    bool lastValid = false;
    bool frontPaint = false;               // painting applies to the front surface

    // ---- slice grid and painting ----
    // The drawn grid and what it was drawn from (documents by identity).
    engine::Image gridCache;
    std::shared_ptr<const voxel::Document> gridDocument;
    int64_t gridSlice = -1;
    bool gridFront = false;
    gridPlace gridAt;                                     // origin and cell size of the drawing
    // The front surface: per column x + X·z the y of its frontmost cell, -1 when empty.
    std::shared_ptr<const voxel::Document> frontDoc;
    std::vector<int64_t> frontFace;
    // The cells painted since the viewport last received Main, and whether painting is all
    // that changed Main since then (see uploadMain).
    std::vector<voxel::Pos> paintedCells;
    bool paintedOnly = false;

    // ---- slice grid ----
    sliceCamera slice;
    engine::Point gridSize;                               // size of the grid cache image
    std::shared_ptr<const voxel::Document> gridDraft;     // the draft the grid cache shows
    std::vector<int64_t> layers;                          // cells per Z level of layersDoc
    std::shared_ptr<const voxel::Document> layersDoc;
    std::optional<voxel::SurfaceHint> hint;               // the surface cell to point out
    proposalLayers changes;                               // layers a pending proposal changes

    // Ends every gesture in progress.
    void stopGesture() {
        stroke = false;
        pointerStroke = false;
        lastValid = false;
        slice.dragging = false;
    }
};

}  // namespace kubra::editor
