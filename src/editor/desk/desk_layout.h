#pragma once
// The rectangles of the model desk: the look and desk buttons under the header, the
// diorama's card with its transport, the shelf and the palette part of the dock.
#include "editor/ui/layout.h"

namespace kubra::editor {

struct deskLayout {
    studioHeader header;
    Rect monitor, player, play, track, loop, expand, shelf, info, grid, rotate, fit, projection, compare, shader, apply,
        status;

    // Shelf slot `index` of `count` (count at least 1): at most 244 wide, 6 pixels apart.
    Rect slot(int index, int count) const;
};

// The play control and loop switch of a transport row laid over the rectangle.
std::pair<Rect, Rect> transportBounds(const Rect& r);

// The desk's rectangles for the studio layout; expanded, the diorama fills the stage.
deskLayout deskBounds(const studioLayout& l, bool expanded);

}  // namespace kubra::editor
