#pragma once
// Small models built in code for the tests of the analysis and output tools.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "voxel/document.h"

namespace kubra::voxel::fixtures {

inline Op Set(std::array<int64_t, 3> at, int64_t color) {
    return {.Material = "", .Kind = "set", .At = at, .To = {}, .Color = color};
}
inline Op Fill(std::array<int64_t, 3> at, std::array<int64_t, 3> to, int64_t color) {
    return {.Material = "", .Kind = "fill", .At = at, .To = to, .Color = color};
}
inline Op Erase(std::array<int64_t, 3> at) { return {.Material = "", .Kind = "erase", .At = at, .To = {}, .Color = 0}; }
inline Op MaterialOf(int64_t slot, std::string name) {
    return {.Material = std::move(name), .Kind = "material", .At = {}, .To = {}, .Color = slot};
}

// A new document of the size with the batch applied; aborts on a bad fixture.
inline Document Model(std::array<int64_t, 3> size, const std::vector<Op>& ops) {
    auto d = New(size[0], size[1], size[2]);
    if (!d) std::abort();
    if (!ops.empty() && !d->Apply(ops)) std::abort();
    return *d;
}

// 128 × 128 × 12 filled in four colours, minus eight cells: 196,600 cells, at the limits of
// size per axis and of occupied cells.
inline Document LimitModel() {
    std::vector<Op> ops;
    for (int64_t z = 0; z < 12; ++z) ops.push_back(Fill({0, 0, z}, {127, 127, z}, z % 4));
    for (int64_t i = 0; i < 8; ++i) ops.push_back(Erase({i * 9 + 3, i * 7 + 5, 11}));
    return Model({128, 128, 12}, ops);
}

}  // namespace kubra::voxel::fixtures
