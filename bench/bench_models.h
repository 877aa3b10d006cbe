#pragma once
// Models the benchmarks share.
#include "voxel/document.h"

namespace kubra::bench {

// A 128-cube whose twelve lowest layers are full: 196,608 cells, near the cell limit, in
// checkered colours.
inline voxel::Document slab() {
    voxel::Document doc = *voxel::New(128, 128, 128);
    for (int64_t z = 0; z < 12; ++z)
        for (int64_t y = 0; y < 128; ++y)
            for (int64_t x = 0; x < 128; ++x) doc.Cells.set({x, y, z}, 1 + (x / 8 + y / 8 + z) % 6);
    return doc;
}

}  // namespace kubra::bench
