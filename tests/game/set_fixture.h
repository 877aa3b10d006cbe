#pragma once
// Studios with a GPU viewport and small models for the set's tests.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../engine/headless.h"
#include "editor/game/set.h"
#include "editor/shell/studio.h"
#include "editor/shell/workbench.h"
#include "voxel/document.h"

namespace kubra::editor::testing {

// A model of the given size with a box of cells from lo to hi (inclusive) in colour 0.
inline voxel::Document Box(std::array<int64_t, 3> size, std::array<int64_t, 3> lo, std::array<int64_t, 3> hi) {
    voxel::Document d = *voxel::New(size[0], size[1], size[2]);
    for (int64_t z = lo[2]; z <= hi[2]; ++z)
        for (int64_t y = lo[1]; y <= hi[1]; ++y)
            for (int64_t x = lo[0]; x <= hi[0]; ++x) d.Cells.set({x, y, z}, 0);
    return d;
}

// A studio over the sample with a GPU viewport, started in a window of 1440 × 900.
inline std::unique_ptr<studio> WindowStudio(bool batch = true) {
    kubra::testing::requireGraphics();
    auto s = std::move(*newStudio(""));
    s->outputs.batch = batch;
    auto orbit = newOrbit();
    EXPECT_TRUE(orbit) << orbit.error().message();
    s->orbit = std::make_unique<orbitViewport>(std::move(*orbit));
    EXPECT_TRUE(startWorkbench(*s, "", "1440x900"));
    return s;
}

// A studio over the sample with a GPU viewport and the set shown.
inline std::unique_ptr<studio> SetStudio(bool batch = true) {
    auto s = WindowStudio(batch);
    toggleGame(*s);
    return s;
}

}  // namespace kubra::editor::testing
