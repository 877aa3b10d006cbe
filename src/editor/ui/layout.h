#pragma once
#include <string_view>
#include <utility>

#include "base/result.h"
#include "engine/geometry.h"

namespace kubra::editor {

using engine::Point;
using engine::Rect;
using engine::MakeRect;

// A rectangle from two corners, swapped where an edge would cross its opposite.
Rect normRect(int x0, int y0, int x1, int y1);
// The rectangle moved in by d on every side (out for a negative d).
Rect inset(const Rect& r, int d);

// The workbench rectangles for a logical window size and mode (0 model, 1 edit, 2 game,
// 3 motion, 4 review). Rectangles a mode does not use are empty.
struct studioLayout {
    int w = 0, h = 0;
    Rect stage, grid, left, right, dock, prompt, player;
};

studioLayout studioBounds(int w, int h, int mode);

// The header's rectangles, recomputed from the layout each time.
struct studioHeader {
    Rect brand, projects;
    Rect model, diorama, motion, game, edit, review;  // the six tabs
    Rect agent, undo;
    Rect exportMenu;  // the export menu's button
    Rect save;
};

// The 480 × 270 stage picture fitted and centred in a rectangle; whole scales are kept
// when the fit is just over one (pixel-exact doubling).
Rect fitPlayer(Point min, Point max);

// Reads a window size written "1140x760".
base::Result<std::pair<int, int>> parseWindow(std::string_view text);

}  // namespace kubra::editor
