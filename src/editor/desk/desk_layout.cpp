/*
 * Computes the desk's geometry from the studio layout as plain integer rectangles and keeps
 * nothing between calls. The header and look controls come first, because the button row is
 * chained leftwards from them, each button placed from the one before. The dock is then split into
 * shelf and info, and the player and transport are placed either over the stage or in its corner.
 */
#include "editor/desk/desk_layout.h"

#include <algorithm>
#include <tuple>

#include "editor/shell/header.h"

namespace kubra::editor {

Rect deskLayout::slot(int index, int count) const {
    // The width here includes the 6 pixel gap: a shelf 1000 wide with 5 slots gives 200 each, so
    // slot 2 covers 400 to 594 from the shelf's left edge.
    const int width = std::min(shelf.Dx() / std::max(count, 1), 244);
    const int x = shelf.Min.X + index * width;
    return normRect(x, shelf.Min.Y, x + width - 6, shelf.Max.Y);
}

std::pair<Rect, Rect> transportBounds(const Rect& r) {
    return {normRect(r.Min.X + 14, r.Min.Y + 11, r.Min.X + 106, r.Min.Y + 43),
            normRect(r.Max.X - 98, r.Min.Y + 11, r.Max.X - 14, r.Min.Y + 43)};
}

deskLayout deskBounds(const studioLayout& l, bool expanded) {
    deskLayout d;
    d.header = header(l);
    std::tie(d.shader, d.apply) = lookControls(l);
    auto row = [](int x0, int x1) { return normRect(x0, 72, x1, 104); };
    d.compare = row(d.shader.Min.X - 180, d.shader.Min.X - 104);
    d.fit = row(d.compare.Min.X - 90, d.compare.Min.X - 12);
    d.rotate = row(d.fit.Min.X - 82, d.fit.Min.X - 4);
    d.grid = row(d.rotate.Min.X - 42, d.rotate.Min.X - 4);
    d.projection = row(d.grid.Min.X - 90, d.grid.Min.X - 4);

    const Rect& dock = l.dock;
    const Rect& stage = l.stage;
    const int s = dock.Max.X - std::min(30 * dock.Dx() / 100, 420);
    d.shelf = normRect(dock.Min.X + 14, dock.Min.Y + 44, s - 14, dock.Max.Y - 14);
    d.info = normRect(s + 14, dock.Min.Y + 10, dock.Max.X - 14, dock.Max.Y - 10);
    d.status = normRect(0, dock.Max.Y, l.w, l.h);

    if (expanded) {
        d.monitor = stage;
        d.player = l.player;
        d.expand = normRect(stage.Max.X - 48, stage.Min.Y + 6, stage.Max.X - 6, stage.Min.Y + 42);
        // When the expand button would cover the picture, the player is refitted between bounds 52
        // pixels inside the stage's sides, clear of a button that reaches 48 pixels in.
        if (!d.expand.Intersect(d.player).Empty()) {
            const Rect in = inset(stage, 12);
            d.player = fitPlayer({in.Min.X + 40, in.Min.Y}, {in.Max.X - 40, in.Max.Y});
        }
        std::tie(d.play, d.loop) = transportBounds(dock);
        d.track = normRect(d.play.Min.X + 374, d.play.Min.Y, d.loop.Min.X - 18, d.play.Max.Y);
        return d;
    }
    // The height follows the width at 480 to 270: a stage 1000 wide gives a player of 310 by 174.
    const int m = std::min(31 * stage.Dx() / 100, 480);
    d.player = normRect(stage.Max.X - m - 26, stage.Min.Y + 54, stage.Max.X - 26, stage.Min.Y + 54 + 270 * m / 480);
    d.monitor = normRect(stage.Max.X - m - 34, stage.Min.Y + 18, stage.Max.X - 18, d.player.Max.Y + 42);
    d.expand = normRect(d.monitor.Max.X - 42, stage.Min.Y + 18, d.monitor.Max.X - 2, stage.Min.Y + 54);
    d.play = normRect(d.player.Min.X, d.player.Max.Y + 5, d.player.Min.X + 36, d.player.Max.Y + 37);
    d.loop = normRect(d.player.Max.X - 36, d.player.Max.Y + 5, d.player.Max.X, d.player.Max.Y + 37);
    d.track = normRect(d.play.Max.X + 110, d.play.Min.Y, d.loop.Min.X - 10, d.play.Max.Y);
    return d;
}

}  // namespace kubra::editor
