/*
 * Places the open model's cells in a rectangle, turns pointer positions into cells and paints them
 * into a cached picture. Cell size and origin come from grid(), which drawing, hit testing,
 * panning and zooming share, so they agree on where a cell lies. drawGrid calls redrawGrid when
 * the state in s.editing no longer matches the cached picture, then draws the hint and hover
 * outlines on top. The caches compare document pointers, so code that changes a model in place
 * must reset gridDocument, layersDoc and frontDoc, as studio::dropDerived does.
 */
#include "editor/shell/slice_grid.h"

#include <algorithm>

#include "editor/shell/studio.h"
#include "editor/ui/motion.h"
#include "editor/ui/palette.h"
#include "engine/input.h"

namespace kubra::editor {
namespace {

constexpr base::RGBA kCheckerDark{0x19, 0x1b, 0x1e, 255};
// A strip segment whose layer holds at least one cell, while it is neither current nor hovered.
constexpr base::RGBA kLayerFilled{0x73, 0x5a, 0x40, 255};

// Rounds towards negative infinity, where C++ division truncates towards zero: floorDiv(-7, 2) is
// -4, not -3. The divisor must not be zero.
int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Rows run along z in the front view and along y in a slice. The model is dereferenced unchecked,
// so callers test for it first.
int64_t rowsOf(const studio& s) { return s.editing.frontPaint ? s.model.doc->Size[2] : s.model.doc->Size[1]; }

// The origin on one axis: centred while the grid fits, else moved by the pan but never
// uncovering the rectangle.
int axisOrigin(int min, int size, int64_t count, int cell, int pan) {
    const int64_t slack = int64_t(size) - count * cell;
    if (slack >= 0) return int(min + slack / 2);
    // For 40 cells of 24 pixels in 600, slack is -360. Without pan the grid starts at -180,
    // centred; a pan of 500 stops at 0, where the first cell meets the edge, and the other limit
    // is -360.
    return int(min + std::max<int64_t>(slack, std::min<int64_t>(pan + slack / 2, 0)));
}

// The colour a cell is shown in; nothing for an index outside the palette.
std::optional<base::RGBA> displayColor(const voxel::Document& d, int64_t index) {
    if (index < 0 || size_t(index) >= d.Palette.size()) return std::nullopt;
    const voxel::RGB c = d.Palette[size_t(index)];
    return voxelColor(c.R, c.G, c.B, 1.0);
}

// Where the draft and the model differ at a cell: filled in one only, another index, or
// the same index carrying another material.
bool draftDiffers(const voxel::Document& doc, const voxel::Document& draft, voxel::Pos p) {
    // An index compares equal in both documents before the materials are looked up, but each
    // document has its own Materials, so the same index can still differ. Materials must have an
    // entry for each index in use.
    const auto a = doc.Cells.get(p), b = draft.Cells.get(p);
    if (a.has_value() != b.has_value()) return true;
    if (!a) return false;
    if (*a != *b) return true;
    return doc.Materials[size_t(*a)] != draft.Materials[size_t(*b)];
}

// Works in coordinates relative to the rectangle, so drawGrid can move the finished picture into
// place. The cache must already have the rectangle's size.
void redrawGrid(studio& s, const engine::Rect& rect, const gridPlace& g, const voxel::Document* draft) {
    const voxel::Document& d = *s.model.doc;
    const int W = rect.Dx(), H = rect.Dy();
    base::Image px(W, H, uiShade);
    const int64_t cols = d.Size[0], rows = rowsOf(s);
    const int ox = g.x - rect.Min.X, oy = g.y - rect.Min.Y, c = g.cell;
    // Only the cells that intersect the rectangle.
    const int64_t c0 = std::max<int64_t>(0, floorDiv(-ox, c)), c1 = std::min<int64_t>(cols - 1, floorDiv(W - 1 - ox, c));
    // With oy = -100, cells of 24 and a height of 600, rows 4 to 29 are drawn, partly visible ones
    // included. A positive offset gives a negative first row, which the clamp raises to 0.
    const int64_t r0 = std::max<int64_t>(0, floorDiv(-oy, c)), r1 = std::min<int64_t>(rows - 1, floorDiv(H - 1 - oy, c));
    if (s.editing.frontPaint) ensureFrontFace(s);
    const int64_t z = s.editing.z;
    for (int64_t sr = r0; sr <= r1; ++sr) {
        // The front view has z pointing up, so screen row 0 is the highest z.
        const int64_t row = s.editing.frontPaint ? rows - 1 - sr : sr;
        for (int64_t col = c0; col <= c1; ++col) {
            const int x = int(ox + col * c), y = int(oy + sr * c);
            base::RGBA bg = (col + row) % 2 == 0 ? kCheckerDark : uiWell;
            std::optional<base::RGBA> cell;
            if (s.editing.frontPaint) {
                // A value of -1 marks a column without cells. Any other y must still name a filled
                // cell, because the lookup below is dereferenced unchecked; this is why frontDoc
                // has to be reset after an in-place change.
                const int64_t fy = s.editing.frontFace[size_t(col + cols * row)];
                if (fy >= 0) cell = displayColor(d, *d.Cells.get({col, fy, row}));
            } else {
                // The layer below tints just the background, so it shows where the current layer
                // is empty. Layer 0 has nothing below it.
                if (z > 0)
                    if (auto below = d.Cells.get({col, row, z - 1}))
                        if (auto ghost = displayColor(d, *below)) bg = mixUI(uiWell, *ghost, 0.28);
                if (auto here = d.Cells.get({col, row, z})) cell = displayColor(d, *here);
            }
            // Where the draft differs, the cell shows the draft: its colour where it fills,
            // the empty background where it removes.
            const bool differs = draft && draftDiffers(d, *draft, {col, row, z});
            // Stays empty when the draft removes the cell, which selects the red border and bar
            // below instead of the green border.
            std::optional<int64_t> fills;
            if (differs) {
                fills = draft->Cells.get({col, row, z});
                cell = fills ? displayColor(*draft, *fills) : std::nullopt;
            }
            px.fillRect(x, y, x + c, y + c, cell ? *cell : bg);
            // Each cell draws its top and left edge, so neighbours share a line. At 6 pixels the
            // two edges would cover 11 of a cell's 36 pixels, so small cells go without.
            if (c > 6) {
                px.fillRect(x, y, x + c, y + 1, uiLine);
                px.fillRect(x, y, x + 1, y + c, uiLine);
            }
            if (differs && fills) {
                border(px, uiGreen, x, y, c, c);
            } else if (differs) {
                border(px, uiRed, x, y, c, c);
                px.fillRect(x, y + c / 2, x + c, y + c / 2 + 1, uiRed);
            }
        }
    }
    s.editing.gridCache.WritePixels(px);
}

}  // namespace

void ensureFrontFace(studio& s) {
    // The test is on identity: an edit that keeps the same document object is not noticed until
    // frontDoc is reset.
    if (s.editing.frontDoc == s.model.doc) return;
    const voxel::Document& d = *s.model.doc;
    const int64_t X = d.Size[0], Z = d.Size[2];
    s.editing.frontFace.assign(size_t(X * Z), -1);
    // Canonical order visits y upwards within each z, so the first cell of a column is the
    // frontmost one.
    for (const auto& [p, c] : d.Cells) {
        int64_t& y = s.editing.frontFace[size_t(p.X + X * p.Z)];
        // A column with cells at y = 2 and y = 5 stores 2 first, and the 5 is then skipped because
        // the entry is no longer negative.
        if (y < 0) y = p.Y;
    }
    s.editing.frontDoc = s.model.doc;
}

engine::Rect gridBounds(const studio& s) {
    if (!s.layout.grid.Empty()) return s.layout.grid;
    return studioBounds(1440, 900, 1).grid;
}

gridPlace grid(const studio& s) {
    const engine::Rect r = gridBounds(s);
    if (!s.model.doc) return {r.Min.X, r.Min.Y, 1};
    const int64_t cols = s.model.doc->Size[0], rows = rowsOf(s);
    // The largest whole cell size that fits both ways, and at least 1 for a model with more cells
    // than pixels. A 600 × 480 rectangle with 32 columns and 24 rows gives min(20, 18) = 18; zoom
    // level 2 makes that 72.
    const int64_t base = std::max<int64_t>(1, std::min<int64_t>(r.Dy() / rows, r.Dx() / cols));
    const int cell = int(base << std::clamp(s.editing.slice.level, 0, 3));
    return {axisOrigin(r.Min.X, r.Dx(), cols, cell, s.editing.slice.pan.X),
            axisOrigin(r.Min.Y, r.Dy(), rows, cell, s.editing.slice.pan.Y), cell};
}

gridHit gridCell(const studio& s, int px, int py) {
    if (!s.model.doc || !gridBounds(s).Contains({px, py})) return {};
    const gridPlace g = grid(s);
    const int64_t cols = s.model.doc->Size[0], rows = rowsOf(s);
    // Must come before the division, which truncates towards zero and would put a point just left
    // of the grid into column 0.
    if (px < g.x || py < g.y || px >= g.x + cols * g.cell || py >= g.y + rows * g.cell) return {};
    const int64_t column = (px - g.x) / g.cell, screenRow = (py - g.y) / g.cell;
    return {column, s.editing.frontPaint ? rows - 1 - screenRow : screenRow, true};
}

void positionGrid(studio& s, int x, int y) {
    sliceCamera& cam = s.editing.slice;
    // Clearing the pan first yields the centred origin, from which the wanted pan is measured. If
    // that origin is -180 and x = 50 is asked for, the pan becomes 230, the clamp stops the origin
    // at 0, and 180 is kept. A drag back then moves the grid at once.
    cam.pan = {};
    const gridPlace o0 = grid(s);
    cam.pan = {x - o0.x, y - o0.y};
    const gridPlace o1 = grid(s);
    // The pan keeps only what the clamps let through.
    cam.pan = {o1.x - o0.x, o1.y - o0.y};
    s.editing.gridDocument.reset();
}

void zoomGrid(studio& s, int delta, engine::Point anchor) {
    sliceCamera& cam = s.editing.slice;
    const int level = std::clamp(cam.level + delta, 0, 3);
    if (level == cam.level) return;
    const gridPlace o = grid(s);
    cam.level = level;
    const int64_t c2 = grid(s).cell;
    // With origin 100, cell 10 and anchor 150, the anchor is 50 pixels in. At cell 20 that becomes
    // 100, so the origin moves to 50 and the same point stays under the anchor, unless the clamps
    // intervene.
    positionGrid(s, int(anchor.X - floorDiv(c2 * (anchor.X - o.x), o.cell)),
                 int(anchor.Y - floorDiv(c2 * (anchor.Y - o.y), o.cell)));
}

void resetSliceCamera(sliceEditing& e) { e.slice = {}; }

void focusCell(studio& s, int64_t column, int64_t row) {
    resetSliceCamera(s.editing);
    sliceCamera& cam = s.editing.slice;
    while (grid(s).cell < 12 && cam.level < 3) ++cam.level;
    if (!s.model.doc) return;
    const engine::Rect r = gridBounds(s);
    const int64_t cell = grid(s).cell;
    // The row as gridCell gives it; in the front view the screen counts from the top.
    const int64_t screenRow = s.editing.frontPaint ? rowsOf(s) - 1 - row : row;
    // In a 600 pixel width with cells of 20, column 7 needs the origin 300 - 10 - 140 = 150, so it
    // spans 290 to 310. Near the model's edge the clamps can keep it off centre.
    positionGrid(s, int(r.Min.X + r.Dx() / 2 - cell / 2 - column * cell),
                 int(r.Min.Y + r.Dy() / 2 - cell / 2 - screenRow * cell));
}

bool navigateGrid(studio& s, engine::Point point) {
    sliceCamera& cam = s.editing.slice;
    // Handled before the bounds test, so a drag goes on when the pointer leaves the rectangle. The
    // tick of the release is still taken, which keeps it from painting.
    if (cam.dragging) {
        if (!engine::IsMouseButtonPressed(engine::MouseButton::Left)) {
            cam.dragging = false;
            return true;
        }
        // An unmoved pointer skips positionGrid, which would force a redraw each tick.
        if (point == cam.last) return true;
        const gridPlace g = grid(s);
        positionGrid(s, g.x + point.X - cam.last.X, g.y + point.Y - cam.last.Y);
        cam.last = point;
        return true;
    }
    if (!s.model.doc || !gridBounds(s).Contains(point)) return false;
    if (engine::IsKeyPressed(engine::Key::Space) && engine::IsMouseButtonJustPressed(engine::MouseButton::Left)) {
        s.editing.stopGesture();
        cam.dragging = true;
        cam.last = point;
        return true;
    }
    const double wheel = engine::Wheel().second;
    if (wheel == 0) return false;
    s.editing.stopGesture();
    // Just the wheel's sign counts, so a tick moves one layer or one zoom level however far the
    // wheel turned.
    const int d = wheel > 0 ? 1 : -1;
    if (s.editing.frontPaint || engine::ControlHeld() || engine::MetaHeld()) zoomGrid(s, d, point);
    else s.slice(s.editing.z + d);
    return true;
}

void drawGrid(studio& s, engine::Image& dst, const kubra::studio::Brief& brief) {
    if (!s.model.doc) return;
    const engine::Rect rect = gridBounds(s);
    if (rect.Empty()) return;
    std::shared_ptr<const voxel::Document> draft;
    // The draft is left out of the front view, because redrawGrid looks it up at the current
    // slice's z.
    if (!s.editing.frontPaint && validDraft(s.workspace, s.model, brief)) draft = brief.Preview;

    const engine::Point size{rect.Dx(), rect.Dy()};
    bool stale = false;
    if (!s.editing.gridCache || s.editing.gridSize != size) {
        s.editing.gridCache = engine::Image::New(size.X, size.Y);
        s.editing.gridSize = size;
        stale = true;
    }
    const gridPlace g = grid(s);
    // These fields are the key of the cached picture; anything new that redrawGrid depends on has
    // to be compared here and stored below.
    if (stale || s.editing.gridDocument != s.model.doc || s.editing.gridSlice != s.editing.z || s.editing.gridFront != s.editing.frontPaint ||
        s.editing.gridDraft != draft || s.editing.gridAt != g) {
        redrawGrid(s, rect, g, draft.get());
        s.editing.gridDocument = s.model.doc;
        s.editing.gridSlice = s.editing.z;
        s.editing.gridFront = s.editing.frontPaint;
        s.editing.gridDraft = draft;
        s.editing.gridAt = g;
    }
    engine::DrawImageOptions op;
    op.Geo.Translate(rect.Min.X, rect.Min.Y);
    op.Sampling = engine::Filter::Nearest;
    dst.DrawImage(s.editing.gridCache, op);
    outlineRect(dst, rect, uiLine);

    const int64_t rows = rowsOf(s);
    if (!s.editing.frontPaint && s.editing.hint && s.editing.hint->At[2] == s.editing.z) {
        const auto& at = s.editing.hint->At;
        const int x = int(g.x + at[0] * g.cell), y = int(g.y + at[1] * g.cell), c = g.cell;
        outlineRect(dst, MakeRect(x - 2, y - 2, x + c + 2, y + c + 2), uiShade);
        outlineRect(dst, MakeRect(x - 1, y - 1, x + c + 1, y + c + 1), uiAmber);
        outlineRect(dst, MakeRect(x - 5, y - 5, x + c + 5, y + c + 5), uiAmber);
    }
    if (!s.outputs.batch && s.workspace.view.empty() && s.bench.popup.empty()) {
        const engine::Point p = engine::CursorPosition();
        const gridHit h = gridCell(s, p.X, p.Y);
        if (h.ok) {
            // gridCell returned a model row, so the front view turns it back into a screen row.
            const int64_t screenRow = s.editing.frontPaint ? rows - 1 - h.row : h.row;
            const int x = int(g.x + h.column * g.cell), y = int(g.y + screenRow * g.cell);
            outlineRect(dst, MakeRect(x, y, x + g.cell, y + g.cell), uiAmber);
        }
    }
}

void layerStrip(studio& s, uiFrame& f, const engine::Rect& r, const kubra::studio::Brief& brief) {
    if (!s.model.doc || r.Empty()) return;
    const voxel::Document& d = *s.model.doc;
    const int64_t Z = d.Size[2];
    if (s.editing.layersDoc != s.model.doc) {
        s.editing.layers.assign(size_t(Z), 0);
        for (const auto& [p, c] : d.Cells) ++s.editing.layers[size_t(p.Z)];
        s.editing.layersDoc = s.model.doc;
    }
    const std::vector<engine::Rect>& changed = changedLayers(s.editing, s.workspace, s.model, brief);
    const int w = r.Dx();
    for (int64_t z = 0; z < Z; ++z) {
        // Multiplying before dividing makes each segment end where the next begins: with a width
        // of 100 and 7 layers, layer 3 spans 42 to 57 and layer 4 starts at 57. Segments wider
        // than 4 pixels then give up one as a gap.
        const int x0 = int(r.Min.X + w * z / Z);
        int x1 = int(r.Min.X + w * (z + 1) / Z);
        if (x1 - x0 > 4) --x1;
        const engine::Rect seg = MakeRect(x0, r.Min.Y, x1, r.Max.Y);
        const bool front = s.editing.frontPaint;
        const bool hovered = f.hit(seg, true, [&s, z, front] {
            if (!front) s.slice(z);
        });
        // The hit above is registered in both passes; without a target there is nothing more to
        // do.
        if (!f.dst) continue;
        const bool current = z == s.editing.z;
        const int h = current || hovered ? 17 : 10;
        const base::RGBA color = current ? uiAmber : hovered ? uiMark : s.editing.layers[size_t(z)] > 0 ? kLayerFilled : uiControl;
        fill(f, MakeRect(x0, r.Max.Y - h, x1, r.Max.Y), color);
        if (size_t(z) < changed.size() && !changed[size_t(z)].Empty())
            fill(f, MakeRect(x0, r.Min.Y, x1, r.Min.Y + 4), uiGreen);
    }
}

}  // namespace kubra::editor
