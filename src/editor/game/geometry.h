#pragma once
// The small geometry between the 480 × 270 canvas and model space: projecting a model point
// to canvas pixels, placing an actor so that its feet stand on a canvas point, and the
// slots the set's actors are arranged on.
#include <array>

#include "editor/viewport/orbit_viewport.h"

namespace kubra::editor {

// A model-space point on the canvas: its position and the canvas pixels per voxel there.
struct projected {
    double x = 0, y = 0, scale = 0;
};

// (0, 0, 0) when the point lies at or behind the camera.
projected project(const orbitViewport& v, const std::array<double, 3>& p);

// Sizes and moves the viewport's model so that its feet stand at canvas (x, y) and it is
// about `height` pixels tall.
void placeActor(orbitViewport& v, int x, int y, double radius, double height, const std::array<int64_t, 3>& dimensions,
                const std::array<double, 3>& foot);

// The canvas points where the actors of an arranged set stand, in the order they are given.
inline constexpr std::array<std::array<int, 2>, 4> kActorSlots = {{{157, 206}, {311, 165}, {337, 228}, {113, 128}}};

// Where one actor of an arranged set goes.
struct actorPlace {
    int slot = 0;
    int x = 0, y = 0;
    double height = 0;
};

// Takes the first free slot for a model of the given size (wide models try slot 1 first)
// and marks it taken; a set of a single layer stands its one actor centre front instead.
actorPlace chooseSlot(std::array<bool, 4>& taken, const std::array<int64_t, 3>& size, bool single);

}  // namespace kubra::editor
