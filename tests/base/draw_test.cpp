/*
 * Checks which pixels a filled quadrilateral covers. Each test draws on an opaque dark image and
 * counts the pixels that have exactly the ink colour, so a blended or missing pixel changes the
 * count.
 */
#include "base/draw.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kubra::base {
namespace {

constexpr RGBA kInk{200, 10, 10, 255};

int inked(const Image& img) {
    int n = 0;
    for (int y = 0; y < img.Height; ++y)
        for (int x = 0; x < img.Width; ++x) n += img.at(x, y) == kInk;
    return n;
}

TEST(FillQuad, CoversPixelsWhoseCentresAreInside) {
    // An axis-aligned square from (1, 1) to (4, 3): centres 1.5..3.5 by 1.5..2.5.
    for (const bool clockwise : {false, true}) {
        Image img(6, 5, {0, 0, 0, 255});
        std::array<PointF, 4> q = {{{1, 1}, {4, 1}, {4, 3}, {1, 3}}};
        // Swapping two opposite corners reverses the winding but keeps the square, so both
        // directions must fill 3 * 2 = 6 pixels.
        if (clockwise) std::swap(q[1], q[3]);
        FillQuad(img, kInk, q);
        EXPECT_EQ(inked(img), 6) << clockwise;
        EXPECT_EQ(img.at(1, 1), kInk);
        EXPECT_EQ(img.at(3, 2), kInk);
        EXPECT_NE(img.at(4, 2), kInk);
        EXPECT_NE(img.at(0, 1), kInk);
    }
}

TEST(FillQuad, EdgePixelsAreInside) {
    // A diamond whose edges pass exactly through pixel centres (2.5, 1.5) and (1.5, 2.5).
    Image img(5, 5, {0, 0, 0, 255});
    FillQuad(img, kInk, {{{2.5, 0.5}, {4.5, 2.5}, {2.5, 4.5}, {0.5, 2.5}}});
    EXPECT_EQ(img.at(2, 0), kInk);  // a corner exactly on a centre
    EXPECT_EQ(img.at(1, 1), kInk);  // on an edge
    EXPECT_EQ(img.at(2, 2), kInk);
    EXPECT_NE(img.at(0, 0), kInk);
    // The rows hold 1, 3, 5, 3 and 1 pixels. Without the edge pixels the count would be lower.
    EXPECT_EQ(inked(img), 13);
}

TEST(FillQuad, ClipsAndIgnoresNonsense) {
    Image img(4, 4, {0, 0, 0, 255});
    // The corners lie far beyond the integer range, so they must be clipped before they become
    // pixel positions.
    FillQuad(img, kInk, {{{-1e300, -1e300}, {1e300, -1e300}, {1e300, 1e300}, {-1e300, 1e300}}});
    EXPECT_EQ(inked(img), 16);
    Image blank(4, 4, {0, 0, 0, 255});
    // One NaN corner voids the whole shape.
    FillQuad(blank, kInk, {{{NAN, 0}, {3, 0}, {3, 3}, {0, 3}}});
    FillQuad(blank, kInk, {{{10, 10}, {12, 10}, {12, 12}, {10, 12}}});
    EXPECT_EQ(inked(blank), 0);
}

}  // namespace
}  // namespace kubra::base
