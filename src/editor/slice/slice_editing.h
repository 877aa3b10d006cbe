#pragma once
// The slice editor's painting state: the level and swatch it paints with, the stroke under
// way, and the caches of the drawn grid and of the front surface it paints on.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/image.h"
#include "voxel/cell_map.h"
#include "voxel/document.h"

namespace kubra::editor {

// Where cell (0, 0) starts on screen and the size of one cell.
struct gridPlace {
    int x = 0, y = 0, cell = 1;
    friend bool operator==(const gridPlace&, const gridPlace&) = default;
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
};

}  // namespace kubra::editor
