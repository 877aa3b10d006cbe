#pragma once
// Small building blocks for models made by recipe instead of by hand: an empty grid with
// its palette, and cells or boxes of cells placed in it (anything outside the grid is skipped).
#include <array>
#include <cstdint>
#include <initializer_list>

#include "voxel/document.h"

namespace kubra::voxel::blocks {

// One palette slot: its colour and its material.
struct slot {
    RGB color;
    Material material;
};

// An empty x × y × z model whose palette holds the given slots, in order.
Document blank(int64_t x, int64_t y, int64_t z, std::initializer_list<slot> palette);

// Sets one cell to colour c; a cell outside the grid is left alone.
void put(Document& d, int64_t x, int64_t y, int64_t z, int64_t c);

// Fills the box from lo to hi (both corners included) with colour c, clipped to the grid.
void box(Document& d, std::array<int64_t, 3> lo, std::array<int64_t, 3> hi, int64_t c);

}  // namespace kubra::voxel::blocks
