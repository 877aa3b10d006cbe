/*
 * Treats a model as a height field seen from negative Y and derives other models from it.
 * frontDepths reduces the occupied cells to one Y per column, and the other functions start from
 * that table instead of searching the cells themselves. FlattenFront and SoftenFront leave the
 * given document unchanged: they write to a new or cloned one, and return an error when an
 * argument is out of range, the front is empty or the result would hold too many cells.
 */
#include "voxel/relief.h"

#include <algorithm>

namespace kubra::voxel {

std::vector<int16_t> frontDepths(const Document& doc) {
    const int64_t sx = doc.Size[0], sy = doc.Size[1];
    std::vector<int16_t> front(size_t(sx * doc.Size[2]), -1);
    const CellMap& cells = doc.Cells;
    const size_t volume = cells.volume();
    // Canonical order walks each column's Y upwards, so the first cell met is its front.
    for (size_t i = cells.nextOccupied(0); i < volume; i = cells.nextOccupied(i + 1)) {
        const int64_t li = int64_t(i);
        // The linear index is x + sx * (y + sy * z), taken apart here. With sx = 4 and sy = 3,
        // index 17 gives x = 1, y = 4 % 3 = 1 and z = 17 / 12 = 1.
        const int64_t x = li % sx, y = (li / sx) % sy, z = li / (sx * sy);
        int16_t& f = front[size_t(x + sx * z)];
        if (f < 0) f = int16_t(y);
    }
    return front;
}

std::map<std::pair<int64_t, int64_t>, Pos> FrontSurface(const Document& doc) {
    std::map<std::pair<int64_t, int64_t>, Pos> out;
    const auto front = frontDepths(doc);
    const int64_t sx = doc.Size[0];
    for (int64_t z = 0; z < doc.Size[2]; ++z)
        for (int64_t x = 0; x < sx; ++x)
            if (const int16_t y = front[size_t(x + sx * z)]; y >= 0) out.emplace(std::pair{x, z}, Pos{x, y, z});
    return out;
}

Result<Document> FlattenFront(const Document& doc, int64_t depth) {
    if (depth < 1 || depth > kMaxDimension) return base::errorf("depth must be 1..{} voxels", kMaxDimension);
    const auto front = frontDepths(doc);
    const int64_t entries = std::count_if(front.begin(), front.end(), [](int16_t y) { return y >= 0; });
    if (entries == 0) return Error("no visible voxels to copy");
    // Each counted column receives exactly depth cells, so the product is the final cell count and
    // can be tested before anything is built.
    if (depth * entries > int64_t(kMaxCells))
        return base::errorf("flat model would exceed {} occupied voxels", kMaxCells);
    Document flat = TRY(New(doc.Size[0], depth, doc.Size[2]));
    flat.Palette = doc.Palette;
    flat.Materials = doc.Materials;
    const int64_t sx = doc.Size[0];
    for (int64_t z = 0; z < doc.Size[2]; ++z)
        for (int64_t x = 0; x < sx; ++x) {
            const int16_t fy = front[size_t(x + sx * z)];
            if (fy < 0) continue;
            // A table entry of 0 or more is the Y of an occupied cell, so the lookup has a value
            // to dereference. The index keeps its meaning in the copy because the palette was
            // carried over.
            const int64_t color = *doc.Cells.get({x, fy, z});
            for (int64_t y = 0; y < depth; ++y) flat.Cells.set({x, y, z}, color);
        }
    return flat;
}

Result<std::pair<Document, int64_t>> SoftenFront(const Document& doc, int64_t strength) {
    if (strength != 1 && strength != 2) return Error("softening strength must be 1 or 2 voxels");
    const auto front = frontDepths(doc);
    if (std::none_of(front.begin(), front.end(), [](int16_t y) { return y >= 0; }))
        return Error("no visible voxels to adjust");
    const int64_t sx = doc.Size[0], sy = doc.Size[1], sz = doc.Size[2];
    auto frontAt = [&](int64_t x, int64_t z) -> int {
        if (x < 0 || z < 0 || x >= sx || z >= sz) return -1;
        return front[size_t(x + sx * z)];
    };
    // Decisions read doc and front while only out is written, so an adjusted column does not
    // influence its neighbours and the visiting order does not matter.
    Document out = doc.Clone();
    int64_t adjusted = 0;
    for (int64_t z = 0; z < sz; ++z) {
        for (int64_t x = 0; x < sx; ++x) {
            const int e = frontAt(x, z);
            if (e < 0) continue;
            int present = 0;
            std::array<int, kMaxDimension> perDepth{};
            for (int64_t dz = -1; dz <= 1; ++dz)
                for (int64_t dx = -1; dx <= 1; ++dx) {
                    if (dx == 0 && dz == 0) continue;
                    const int n = frontAt(x + dx, z + dz);
                    if (n < 0) continue;
                    ++present;
                    ++perDepth[size_t(n)];
                }
            // All eight neighbours need a front cell, which leaves out columns on the model's edge
            // and those beside an empty column.
            if (present < 8) continue;
            int64_t j = e;
            const int64_t lo = std::max<int64_t>(e - strength, 0), hi = std::min<int64_t>(e + strength, sy - 1);
            // Six of eight neighbours can agree on one depth at most, so the first hit is the only
            // one. With e = 5 and strength 2, Y 3 to 7 are tried; without a hit j stays e and the
            // column is kept.
            for (int64_t y = lo; y <= hi; ++y)
                if (perDepth[size_t(y)] >= 6) {
                    j = y;
                    break;
                }
            const int64_t color = *doc.Cells.get({x, e, z});
            // With e = 5 and j = 3, the cells at Y 3 and 4 are filled in the front colour and the
            // old front cell stays behind them.
            if (j < e) {
                // The column's front lies behind its neighbours: bring it forward.
                for (int64_t y = j; y < e; ++y) out.Cells.set({x, y, z}, color);
                ++adjusted;
            } else if (j > e) {
                // It stands out: push it back, but only where the column is solid behind it.
                bool solid = true;
                // With e = 2 and j = 4, cells 2, 3 and 4 must all exist; then 2 and 3 are removed
                // and 4 takes over the front colour.
                for (int64_t y = e; y <= j && solid; ++y) solid = doc.Cells.contains({x, y, z});
                if (!solid) continue;
                for (int64_t y = e; y < j; ++y) out.Cells.erase({x, y, z});
                out.Cells.set({x, j, z}, color);
                ++adjusted;
            }
        }
    }
    if (out.Cells.size() > kMaxCells)
        return base::errorf("softened model would exceed {} occupied voxels", kMaxCells);
    return std::pair{std::move(out), adjusted};
}

}  // namespace kubra::voxel
