/*
 * Builds models in code: blank sets up grid and palette, then box fills ranges through put, which
 * does the clipping.
 */
#include "voxel/model_blocks.h"

namespace kubra::voxel::blocks {

Document blank(int64_t x, int64_t y, int64_t z, std::initializer_list<slot> palette) {
    Document d;
    d.Size = {x, y, z};
    d.Cells = CellMap(d.Size);
    for (const auto& s : palette) {
        // Palette.size() is the index of the slot about to be added, so the material goes first.
        d.Materials[d.Palette.size()] = s.material;
        d.Palette.push_back(s.color);
    }
    return d;
}

void put(Document& d, int64_t x, int64_t y, int64_t z, int64_t c) {
    const Pos p{x, y, z};
    if (d.Cells.inside(p)) d.Cells.set(p, c);
}

void box(Document& d, std::array<int64_t, 3> lo, std::array<int64_t, 3> hi, int64_t c) {
    for (int64_t z = lo[2]; z <= hi[2]; ++z)
        for (int64_t y = lo[1]; y <= hi[1]; ++y)
            for (int64_t x = lo[0]; x <= hi[0]; ++x) put(d, x, y, z, c);
}

}  // namespace kubra::voxel::blocks
