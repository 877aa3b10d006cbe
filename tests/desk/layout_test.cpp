// The desk's rectangles, the model framing and the count text.
#include <gtest/gtest.h>

#include <cmath>

#include "editor/desk/desk_layout.h"
#include "editor/desk/shelf.h"
#include "editor/viewport/framing.h"
#include "editor/viewport/orbit_viewport.h"

namespace kubra::editor {
namespace {

// Pins the desk's layout to exact pixels, checks how the orbit view is fitted to a model, and
// covers two small text helpers. The layout tests feed studioBounds into deskBounds and compare
// whole rectangles, given as left, top, right and bottom. The framing tests fill a block of cells
// with box, run fitModel on a view, and compare the focus and span with homeFit or with the
// model's projection measured by spread.
Rect R(int x0, int y0, int x1, int y1) { return MakeRect(x0, y0, x1, y1); }

TEST(DeskLayout, DockSplitsIntoShelfAndInfoAt1440x900) {
    const studioLayout l = studioBounds(1440, 900, 0);
    // The stage and dock are asserted first because the desk's rectangles are worked out from
    // them; a failure here points at studioBounds rather than deskBounds.
    ASSERT_EQ(l.stage, R(20, 116, 1420, 723));
    ASSERT_EQ(l.dock, R(20, 735, 1420, 872));
    const deskLayout d = deskBounds(l, false);
    EXPECT_EQ(d.shelf, R(34, 779, 986, 858));
    EXPECT_EQ(d.info, R(1014, 745, 1406, 862));
    EXPECT_EQ(d.status, R(0, 872, 1440, 900));
    EXPECT_EQ(d.shader, R(1158, 72, 1302, 104));
    EXPECT_EQ(d.compare, R(978, 72, 1054, 104));
    EXPECT_EQ(d.projection, R(674, 72, 760, 104)) << "the desk buttons line up left of the look controls";
}

TEST(DeskLayout, SlotsAreCappedAndSixPixelsApart) {
    const deskLayout d = deskBounds(studioBounds(1440, 900, 0), false);
    struct Case {
        int count, index, x0, x1;
    };
    // A slot's pitch is the shelf width divided by the count, at most 244, and the slot is 6
    // pixels narrower than its pitch. With three slots 952 ÷ 3 is about 317, so 244 applies and
    // the last slot starts at 34 + 488.
    const Case cases[] = {
        {4, 0, 34, 266},  {4, 3, 34 + 3 * 238, 34 + 4 * 238 - 6},  // 952 ÷ 4 = 238
        {3, 0, 34, 272},  {3, 2, 34 + 488, 34 + 732 - 6},          // capped at 244
        {1, 0, 34, 272},
    };
    for (const auto& c : cases) {
        const Rect r = d.slot(c.index, c.count);
        EXPECT_EQ(r, R(c.x0, 779, c.x1, 858)) << c.index << " of " << c.count;
    }
    deskLayout narrow = d;
    // Replacing the shelf on a copy is enough, as slot works from the shelf rectangle: 600 ÷ 2 =
    // 300 is cut to 244, and 100 + 244 = 344.
    narrow.shelf = R(100, 0, 700, 80);
    EXPECT_EQ(narrow.slot(1, 2).Min.X, 344) << "a 600-pixel shelf gives two slots of the 244 cap";
}

TEST(DeskLayout, CompactMonitorInTheStageCorner) {
    studioLayout l = studioBounds(1440, 900, 0);
    // Just the stage is narrowed; the dock keeps its place, which is harmless here because the
    // compact monitor and its controls sit in the stage.
    l.stage = R(20, 116, 1020, 723);  // a stage 1000 wide
    const deskLayout d = deskBounds(l, false);
    EXPECT_EQ(d.player.Dx(), 310);
    EXPECT_EQ(d.player.Dy(), 174);
    // The player ends 26 pixels from the stage's right edge, and the monitor's frame leaves 8
    // pixels on either side of it. The play and loop buttons line up with the player's left and
    // right edges.
    EXPECT_EQ(d.player, R(1020 - 336, 170, 994, 344));
    EXPECT_EQ(d.monitor, R(1020 - 344, 134, 1002, 386));
    EXPECT_EQ(d.play, R(684, 349, 720, 381));
    EXPECT_EQ(d.loop, R(958, 349, 994, 381));
    EXPECT_EQ(d.track, R(830, 349, 948, 381));
}

TEST(DeskLayout, ExpandedMonitorFillsTheStageWithTheTransportInTheDock) {
    const studioLayout l = studioBounds(1440, 900, 0);
    const deskLayout d = deskBounds(l, true);
    EXPECT_EQ(d.monitor, l.stage);
    EXPECT_EQ(d.expand, R(1372, 122, 1414, 158));
    // The monitor covers the whole stage, the expand button included, so the picture must be kept
    // out from under the button.
    EXPECT_TRUE(d.expand.Intersect(d.player).Empty()) << "the player is refitted clear of the expand button";
    // The controls leave the monitor for a row at the top of the dock, which starts at 735.
    EXPECT_EQ(d.play, R(34, 746, 126, 778));
    EXPECT_EQ(d.loop, R(1322, 746, 1406, 778));
    EXPECT_EQ(d.track, R(34 + 374, 746, 1322 - 18, 778));
}

// Both ends of each range are filled, so a range of 2 to 5 is four cells. The document is 16 cells
// a side, so coordinates run from 0 to 15.
voxel::Document box(int64_t x0, int64_t x1, int64_t y0, int64_t y1, int64_t z0, int64_t z1) {
    voxel::Document d = *voxel::New(16, 16, 16);
    for (int64_t x = x0; x <= x1; ++x)
        for (int64_t y = y0; y <= y1; ++y)
            for (int64_t z = z0; z <= z1; ++z) d.Cells.set({x, y, z}, 1);
    return d;
}

TEST(ModelFraming, HomeFitCoversTheOccupiedBounds) {
    const modelFit fit = homeFit(box(2, 5, 0, 0, 3, 4));
    EXPECT_EQ(fit.centre[0], 4) << "cells 2–5 run from 2 to 6";
    EXPECT_EQ(fit.centre[1], 0.5);
    EXPECT_EQ(fit.centre[2], 4);
    // The span is the diagonal of the occupied bounds, whose sides here are 4, 1 and 2.
    EXPECT_DOUBLE_EQ(fit.span, std::sqrt(16.0 + 1 + 4));
    EXPECT_EQ(homeFit(*voxel::New(4, 4, 4)).span, 0);
}

TEST(ModelFraming, PerspectiveOnlyCentresOnTheBounds) {
    orbitViewport v;
    v.look = 1;
    // Starts away from 1 so that the reset of the zoom can be seen.
    v.zoom = 2.5;
    const voxel::Document doc = box(2, 5, 1, 9, 0, 3);
    fitModel(v, doc, R(0, 0, 800, 400), 800);
    const modelFit fit = homeFit(doc);
    EXPECT_EQ(v.focus, fit.centre);
    EXPECT_EQ(v.fitSpan, fit.span);
    EXPECT_EQ(v.zoom, 1);
}

// The spread of the cell centres along an axis, as (lowest, highest) offsets from the focus.
std::pair<double, double> spread(const orbitViewport& v, const voxel::Document& doc, std::array<double, 3> axis) {
    // Opposite infinities let the first cell set both ends; a document without cells would return
    // them unchanged.
    double lo = INFINITY, hi = -INFINITY;
    for (const auto& [p, c] : doc.Cells) {
        // The half cell moves from a cell's corner to its centre; the sum is the dot product of
        // its offset from the focus with the axis.
        const double d = (p.X + 0.5 - v.focus[0]) * axis[0] + (p.Y + 0.5 - v.focus[1]) * axis[1] +
                         (p.Z + 0.5 - v.focus[2]) * axis[2];
        lo = std::min(lo, d);
        hi = std::max(hi, d);
    }
    return {lo, hi};
}

TEST(ModelFraming, OrthographicCentresTheProjectedModelAndFitsItsHeight) {
    orbitViewport v;
    v.look = 7;  // orthographic
    v.yaw = -2.19;
    v.pitch = 0.58;
    const voxel::Document doc = box(0, 3, 0, 11, 0, 7);  // a lopsided box
    fitModel(v, doc, R(0, 0, 600, 600), 600);
    // The screen's right and up directions for this yaw and pitch, both of length 1 and at right
    // angles to each other, so offsets along them are in cells.
    const std::array<double, 3> right{-std::sin(v.yaw), std::cos(v.yaw), 0};
    const std::array<double, 3> up{-std::sin(v.pitch) * std::cos(v.yaw), -std::sin(v.pitch) * std::sin(v.yaw),
                                   std::cos(v.pitch)};
    for (const auto& axis : {right, up}) {
        const auto [lo, hi] = spread(v, doc, axis);
        EXPECT_NEAR(lo, -hi, 1e-9) << "the projected model sits in the middle";
    }
    // The view height at zoom 1 is 1.066 × span; the model takes at most 79 % of it, and
    // on a square view of its own width the 84 % width rule is the only other bound.
    const auto [ulo, uhi] = spread(v, doc, up);
    // The spread runs between cell centres, so half a cell is missing at each end. Together that
    // is one whole cell projected on the up axis, the sum of the axis's absolute components.
    const double h = uhi - ulo + std::abs(up[0]) + std::abs(up[1]) + std::abs(up[2]);
    EXPECT_GE(1.066 * v.fitSpan * 0.79 + 1e-9, h);

    orbitViewport wide = v, tall = v;
    // The view is as large as before but the reference width is a quarter, so the span must grow
    // for the model to fit that width.
    fitModel(wide, doc, R(0, 0, 600, 600), 150);  // a narrow reference width governs
    EXPECT_GT(wide.fitSpan, v.fitSpan);
    fitModel(tall, doc, R(0, 0, 300, 600), 600);
    orbitViewport square = v;
    fitModel(square, doc, R(0, 0, 600, 600), 600);
    // Both views have the same height and reference width. At 300 × 600 the ratio H ÷ W is 2,
    // which halves the span.
    EXPECT_NEAR(tall.fitSpan, square.fitSpan / 2, 1e-9) << "a portrait view divides by H ÷ W";
}

TEST(ModelFraming, EmptyModelOrRectangleStopsAfterCentring) {
    orbitViewport v;
    v.look = 7;
    fitModel(v, *voxel::New(4, 4, 4), R(0, 0, 100, 100), 100);
    EXPECT_EQ(v.fitSpan, 0);
    const voxel::Document doc = box(0, 1, 0, 1, 0, 1);
    // An empty rectangle has no usable ratio of height to width, so the span stays the plain
    // diagonal from homeFit.
    fitModel(v, doc, Rect{}, 100);
    EXPECT_EQ(v.fitSpan, homeFit(doc).span);
}

TEST(CountText, ThousandsSeparators) {
    // 1020 and 1000000 check that zeros inside a group are kept: 1,020 and not 1,20.
    const std::pair<int64_t, const char*> cases[] = {
        {0, "0"}, {999, "999"}, {1000, "1,000"}, {1020, "1,020"}, {1234567, "1,234,567"}, {1000000, "1,000,000"}};
    for (auto [n, want] : cases) EXPECT_EQ(countText(n), want) << n;
}

TEST(AssetDimensions, EmptyForAZeroSize) {
    EXPECT_EQ(assetDimensions({16, 24, 8}), "16 × 24 × 8");
    EXPECT_EQ(assetDimensions({0, 0, 0}), "");
}

}  // namespace
}  // namespace kubra::editor
