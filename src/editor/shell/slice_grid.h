#pragma once
// The slice grid: the workbench's 2D editing surface. It shows one XY layer of Main (with a
// faint ghost of the layer below) or, in the front view, the frontmost cell of each X–Z
// column, and maps pointer positions to cells for painting.
#include <cstdint>

#include "editor/slice/slice_editing.h"
#include "engine/geometry.h"
#include "engine/image.h"

namespace kubra::studio {
struct Brief;
}

namespace kubra::editor {

struct studio;
struct uiFrame;

// The cell under a screen point: the column is x; the row is y in the slice view (top row
// y = 0) and z in the front view (bottom row z = 0).
struct gridHit {
    int64_t column = 0, row = 0;
    bool ok = false;
};

// The grid rectangle: the layout's, or the edit layout's of a 1440 × 900 window while the
// layout has none.
engine::Rect gridBounds(const studio& s);
gridPlace grid(const studio& s);
gridHit gridCell(const studio& s, int px, int py);

// Moves the grid so that its origin lies at (x, y) as far as the clamps allow.
void positionGrid(studio& s, int x, int y);
// Changes the zoom level by delta, keeping the grid point under the anchor in place.
void zoomGrid(studio& s, int delta, engine::Point anchor);
// Centres a cell (column and row as gridCell gives them) at a readable size.
void focusCell(studio& s, int64_t column, int64_t row);
// The grid's share of the pointer: pan drags with Space, the wheel for layers and zoom.
// True when it took the input, so that painting does not see it.
bool navigateGrid(studio& s, engine::Point point);

// Draws the grid, the brief's draft, the surface hint and the hovered cell.
void drawGrid(studio& s, engine::Image& dst, const kubra::studio::Brief& brief);
// The layer selector below the grid (both passes of the frame).
void layerStrip(studio& s, uiFrame& f, const engine::Rect& r, const kubra::studio::Brief& brief);

// Builds the front surface (per X–Z column the y of its frontmost cell) unless it was
// made from Main already.
void ensureFrontFace(studio& s);

// Puts the camera back to level 0 without pan or drag.
void resetSliceCamera(sliceEditing& e);

}  // namespace kubra::editor
