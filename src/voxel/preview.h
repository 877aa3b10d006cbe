#pragma once
#include <array>
#include <cstdint>
#include <ostream>

#include "base/image.h"
#include "voxel/document.h"

namespace kubra::voxel {

// One face of a cell: the direction of the neighbour it faces and its corners as offsets
// from the cell's minimum corner, counter-clockwise seen from outside.
struct CellFace {
    std::array<int, 3> Dir;
    std::array<std::array<int, 3>, 4> Corners;
};

inline constexpr std::array<CellFace, 6> kCellFaces = {{
    {{1, 0, 0}, {{{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}}}},    // +X
    {{-1, 0, 0}, {{{0, 0, 1}, {0, 1, 1}, {0, 1, 0}, {0, 0, 0}}}},   // -X
    {{0, 1, 0}, {{{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}}}},    // +Y
    {{0, -1, 0}, {{{0, 0, 1}, {0, 0, 0}, {1, 0, 0}, {1, 0, 1}}}},   // -Y
    {{0, 0, 1}, {{{1, 0, 1}, {1, 1, 1}, {0, 1, 1}, {0, 0, 1}}}},    // +Z
    {{0, 0, -1}, {{{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}}},   // -Z
}};

inline constexpr int kPreviewSize = 512;

// The model in an isometric view, turned about the vertical axis by step / 32 of a turn,
// centred over a dark vertical gradient in a 512 × 512 image.
base::Image OrbitPreview(const Document& doc, int64_t step);

// The unturned picture.
base::Image PreviewImage(const Document& doc);

// The unturned picture as PNG, written to w.
Result<void> Preview(const Document& doc, std::ostream& w);

}  // namespace kubra::voxel
