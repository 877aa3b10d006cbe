/*
 * Computes the window's rectangles from its size and mode, and parses a window size. studioBounds
 * sets a default stage and dock, lets the mode replace or add rectangles, and then derives the
 * prompt from the dock and the player from the stage, so those two must be final by that point.
 */
#include "editor/ui/layout.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace kubra::editor {

Rect normRect(int x0, int y0, int x1, int y1) {
    return Rect{{std::min(x0, x1), std::min(y0, y1)}, {std::max(x0, x1), std::max(y0, y1)}};
}

// A d above half the size swaps the edges instead of giving an empty rectangle: width 10 with d =
// 8 gives width 6.
Rect inset(const Rect& r, int d) { return normRect(r.Min.X + d, r.Min.Y + d, r.Max.X - d, r.Max.Y - d); }

Rect fitPlayer(Point min, Point max) {
    const Rect r = normRect(min.X, min.Y, max.X, max.Y);
    const int w = r.Dx(), h = r.Dy();
    double scale = std::min(double(w) / 480, double(h) / 270);
    // An area of 1100 × 700 fits at 2.29, which drops to 2 and gives 960 × 540; a fit of 2.5 stays
    // as it is.
    if (scale >= 1 && scale - std::floor(scale) < 0.35) scale = std::floor(scale);
    const int pw = int(scale * 480), ph = int(scale * 270);
    const int x = r.Min.X + (w - pw) / 2, y = r.Min.Y + (h - ph) / 2;
    return normRect(x, y, x + pw, y + ph);
}

studioLayout studioBounds(int w, int h, int mode) {
    studioLayout l;
    l.w = w;
    l.h = h;
    l.stage = normRect(20, 116, w - 20, h - 192);
    l.dock = normRect(20, h - 130, w - 20, h - 28);
    switch (mode) {
    case 0:
        l.stage = normRect(20, 116, w - 20, h - 177);
        l.dock = normRect(20, h - 165, w - 20, h - 28);
        break;
    case 2:
        l.stage = normRect(20, 116, w - 302, h - 40);
        l.dock = {};
        l.right = normRect(w - 290, l.stage.Min.Y, w - 20, l.stage.Max.Y);
        break;
    case 3:
        l.stage = normRect(20, 116, w - 302, h - 177);
        l.dock = normRect(20, h - 165, w - 20, h - 28);
        l.right = normRect(w - 290, l.stage.Min.Y, w - 20, l.stage.Max.Y);
        break;
    case 4:
        l.stage = normRect(20, 116, w - 302, h - 142);
        l.right = normRect(w - 290, l.stage.Min.Y, w - 20, l.stage.Max.Y);
        break;
    case 1: {
        const int R = std::max(std::min(w / 4, 368), 312);
        const int L = 20 + std::max(std::min(w / 6, 238), 210);
        // The grid is square, limited by height or panel width: at 1440 × 900, R is 360 and G is
        // min(404, 328) = 328, centred with 16 pixels on each side.
        const int G = std::min(h - 496, R - 32);
        l.left = normRect(20, 116, L, h - 28);
        l.right = normRect(w - R - 20, 116, w - 20, h - 28);
        l.stage = normRect(L + 12, 116, l.right.Min.X - 12, h - 151);
        l.dock = normRect(l.stage.Min.X, h - 139, l.stage.Max.X, h - 28);
        const int gx = l.right.Min.X + (R - G) / 2;
        l.grid = normRect(gx, 170, gx + G, 170 + G);
        break;
    }
    default: break;
    }
    // Mode 2 has an empty dock, from which normRect would make a non-empty prompt by swapping the
    // corners.
    if (mode != 2 && mode != 3)
        l.prompt = normRect(l.dock.Min.X + 12, l.dock.Max.Y - 54, l.dock.Max.X - 154, l.dock.Max.Y - 12);
    if (mode == 0 || mode == 2 || mode == 3) {
        const Rect s = inset(l.stage, 12);
        l.player = fitPlayer(s.Min, s.Max);
    }
    return l;
}

base::Result<std::pair<int, int>> parseWindow(std::string_view text) {
    const base::Error bad("expected --smoke-size 1140x760 .. 2560x1600");
    const size_t x = text.find('x');
    if (x == std::string_view::npos) return bad;
    auto number = [](std::string_view s, int& out) {
        // Nine digits at most fit an int, so the conversion below cannot overflow.
        if (s.empty() || s.size() > 9) return false;
        for (char c : s)
            if (c < '0' || c > '9') return false;
        std::from_chars(s.data(), s.data() + s.size(), out);
        return true;
    };
    int w = 0, h = 0;
    if (!number(text.substr(0, x), w) || !number(text.substr(x + 1), h)) return bad;
    if (w < 1140 || w > 2560 || h < 760 || h > 1600) return bad;
    return std::pair{w, h};
}

}  // namespace kubra::editor
