#pragma once
// Smooth shading normals of the styled looks, estimated on the CPU from the occupancy of a
// ball of neighbours around each surface cell.
#include <cstdint>
#include <vector>

#include "voxel/document.h"

namespace kubra::editor {

// The summed weight and weighted x-offset of the set cells of one row pattern.
struct normalRowSum {
    int16_t weight = 0;
    int16_t dx = 0;
};

// One row of the kernel: its byte offset from the cell's row in the bit grid, its y and z
// offsets negated, and the pattern table of its budget.
struct row {
    int offset = 0;
    int y = 0;
    int z = 0;
    const std::vector<normalRowSum>* sums = nullptr;
};

// For a kernel radius R (2 to 5): one table per budget i = 1 … (R + 1)², at index i − 1, of
// 2^(2R + 1) entries indexed by the bit pattern of the cells x − R … x + R of a row (bit
// R + k for offset k). Each table is built once, on first use from any thread.
const std::vector<std::vector<normalRowSum>>& normalRows(int R);

// The kernel radius of a model: its largest side ÷ 24, kept within 2–5.
int normalRadius(const voxel::Document& doc);

// The normals atlas of a model: side² RGBA texels in the colour atlas's layout. A surface
// cell holds 127·n ÷ |n| + 128 per channel and alpha 255, n pointing away from the weighted
// mass of its filled neighbours; interior and empty cells are 0, 0, 0, 0.
std::vector<uint8_t> toonNormals(const voxel::Document& doc, int side);

}  // namespace kubra::editor
