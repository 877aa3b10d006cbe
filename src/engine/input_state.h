#pragma once
// The loop's side of input: events are gathered at the start of each tick. Internal.

namespace kubra::engine::detail {

// Maps window coordinates to logical pixels of the layout.
struct ScreenMapping {
    double scale = 1, offsetX = 0, offsetY = 0;
};

// Reads the pending events into the state of a new tick. Returns false when the user
// asked to close the window and closing is not handled by the game.
bool beginTick(const ScreenMapping& m);
bool closingHandled();

}  // namespace kubra::engine::detail
