#pragma once
// Small models for the motion tests.
#include <memory>

#include "voxel/document.h"

namespace kubra::animation::testing {

inline voxel::Document Model(int64_t x, int64_t y, int64_t z) { return *voxel::New(x, y, z); }

inline void Box(voxel::Document& d, int64_t x0, int64_t x1, int64_t y0, int64_t y1, int64_t z0, int64_t z1,
                int64_t c) {
    for (int64_t z = z0; z <= z1; ++z)
        for (int64_t y = y0; y <= y1; ++y)
            for (int64_t x = x0; x <= x1; ++x) d.Cells.set({x, y, z}, c);
}

inline std::shared_ptr<const voxel::Document> Share(voxel::Document d) {
    return std::make_shared<const voxel::Document>(std::move(d));
}

// A standing figure: two legs, a torso, arms out along Y, a head; 6×10×12.
inline voxel::Document Biped() {
    auto d = Model(6, 10, 12);
    Box(d, 2, 3, 2, 3, 0, 3, 1);
    Box(d, 2, 3, 6, 7, 0, 3, 1);
    Box(d, 2, 3, 2, 7, 4, 8, 2);
    Box(d, 2, 3, 0, 1, 5, 7, 3);
    Box(d, 2, 3, 8, 9, 5, 7, 3);
    Box(d, 2, 3, 3, 6, 9, 10, 4);
    return d;
}

// A filled block of the given size, all one colour.
inline voxel::Document Block(int64_t x, int64_t y, int64_t z, int64_t gridZ) {
    auto d = Model(x, y, gridZ);
    Box(d, 0, x - 1, 0, y - 1, 0, z - 1, 1);
    return d;
}

}  // namespace kubra::animation::testing
