// The CPU picture of the stage: the polygon fill and the painter's isometric drawing.
#include "editor/shell/iso_preview.h"

#include <gtest/gtest.h>

#include <cmath>

#include "editor/shell/studio.h"

namespace kubra::editor {
namespace {

using base::PointF;
using base::RGBA;

// Checks the software drawing of the stage by measuring pixels. The first part fills polygons with
// quad and compares coverage with the exact area. The second draws small models with drawIso and
// counts pixels of the exact shade a face should have, so a visible or hidden face shows up as a
// count above or equal to zero. The last part turns the preview and checks the turn and the flags
// that ask for a new picture.
size_t count(const base::Image& img, RGBA c) {
    size_t n = 0;
    for (int y = 0; y < img.Height; ++y)
        for (int x = 0; x < img.Width; ++x)
            if (img.at(x, y) == c) ++n;
    return n;
}

// Sums alpha as a fraction of a pixel, so two half-covered pixels count as one. This only measures
// area on an image that started transparent and received one polygon.
double coveredArea(const base::Image& img) {
    double a = 0;
    for (int y = 0; y < img.Height; ++y)
        for (int x = 0; x < img.Width; ++x) a += img.at(x, y).A / 255.0;
    return a;
}

TEST(Quad, CoversEachPixelByItsAreaInsideThePolygon) {
    const RGBA red{200, 10, 10, 255};
    {
        // A square on pixel edges: whole pixels in, nothing beside them.
        base::Image img(10, 10);
        const PointF sq[] = {{2, 2}, {6, 2}, {6, 6}, {2, 6}};
        // The square is 4 by 4, so 16 pixels are full and the other 100 - 16 = 84 stay untouched,
        // with no fringe.
        quad(img, red, sq);
        EXPECT_EQ(count(img, red), 16u);
        EXPECT_EQ(count(img, RGBA{}), 84u);
    }
    {
        // Shifted by half a pixel: the edge pixels are half covered, the corners a quarter.
        base::Image img(10, 10);
        const PointF sq[] = {{2.5, 2.5}, {6.5, 2.5}, {6.5, 6.5}, {2.5, 6.5}};
        quad(img, red, sq);
        // Only the inner 3 by 3 pixels are full. An edge pixel gets 0.5 x 255 = 127.5 and a corner
        // 0.25 x 255 = 63.75; the tolerance of 1 leaves the rounding open.
        EXPECT_EQ(count(img, red), 9u);
        EXPECT_NEAR(img.at(2, 4).A, 128, 1);
        EXPECT_NEAR(img.at(2, 2).A, 64, 1);
        EXPECT_EQ(img.at(4, 4), red);
    }
    // Slanted polygons in either winding, and one reaching past the image's edges: the
    // covered area is the polygon's area inside the image.
    const struct {
        const char* name;
        std::vector<PointF> points;
        double area;
    } cases[] = {
        {"triangle", {{1.3, 1.7}, {17.8, 4.1}, {6.2, 15.9}}, 0.5 * std::fabs((17.8 - 1.3) * (15.9 - 1.7) - (6.2 - 1.3) * (4.1 - 1.7))},
        {"reversed", {{6.2, 15.9}, {17.8, 4.1}, {1.3, 1.7}}, 0.5 * std::fabs((17.8 - 1.3) * (15.9 - 1.7) - (6.2 - 1.3) * (4.1 - 1.7))},
        {"diamond", {{10, 0.5}, {19.5, 10}, {10, 19.5}, {0.5, 10}}, 2 * 9.5 * 9.5},
        {"past the edges", {{-10, -10}, {30, -10}, {30, 10}, {-10, 10}}, 20 * 10},
    };
    for (const auto& c : cases) {
        base::Image img(20, 20);
        quad(img, red, c.points);
        // The tolerance is 2 percent of the expected area, about 2.2 pixels for the triangle's
        // 111.3. The polygon past the edges counts only its part inside the image, 20 x 10 = 200.
        EXPECT_NEAR(coveredArea(img), c.area, 0.02 * c.area) << c.name;
    }
    base::Image img(20, 20);
    // One corner that is not a number spoils the whole polygon: nothing may be drawn, not even the
    // part between the good corners.
    const PointF broken[] = {{0, 0}, {NAN, 3}, {5, 5}};
    quad(img, red, broken);
    EXPECT_EQ(count(img, RGBA{}), 400u) << "a polygon with a NaN corner drew something";
}

// The sizes given must be ones voxel::New accepts, because its result is used without a check.
// Cells refer to the palette by index, so the order of the colours matters to the callers.
voxel::Document model(int64_t x, int64_t y, int64_t z, std::vector<voxel::RGB> palette) {
    voxel::Document d = *voxel::New(x, y, z);
    d.Palette = std::move(palette);
    return d;
}

// Goes through the same voxelColor as the product code, so the counts can ask for an exact colour.
// In the tests below 1.07 stands for the top face, 0.61 for +X and 0.77 for +Y.
RGBA shade(voxel::RGB c, double f) { return voxelColor(c.R, c.G, c.B, f); }

constexpr voxel::RGB kOrange{200, 120, 40}, kBlue{40, 90, 210};
constexpr RGBA kFloor{0x35, 0x37, 0x3a, 255};

TEST(DrawIso, ACellShowsItsThreeVisibleFacesOverTheFloor) {
    voxel::Document d = model(1, 1, 1, {kOrange});
    d.Cells.set({0, 0, 0}, 0);
    base::Image img(200, 200);
    drawIso(img, d, 0);
    // Faces are large here; their insides carry the shades exactly.
    for (double f : {1.07, 0.61, 0.77}) EXPECT_GT(count(img, shade(kOrange, f)), 500u) << f;
    // 200 x 1.07 = 214, 120 x 1.07 = 128.4 and 40 x 1.07 = 42.8; the fractions are dropped, so the
    // last gives 42 and not 43.
    EXPECT_EQ(shade(kOrange, 1.07), (RGBA{214, 128, 42, 255})) << "the top's shade is capped and truncated";
    EXPECT_GT(count(img, kFloor), 100u);
    EXPECT_EQ(img.at(0, 0), RGBA{}) << "the picture's corners stay transparent";
}

TEST(DrawIso, ACellOnTopHidesTheTopFaceBelowIt) {
    voxel::Document d = model(1, 1, 2, {kOrange, kBlue});
    d.Cells.set({0, 0, 0}, 0);
    d.Cells.set({0, 0, 1}, 1);
    base::Image img(200, 300);
    drawIso(img, d, 0);
    // Exactly zero: the covered top must not even show through as a thin line between the two
    // cells, while the lower cell's side faces remain visible.
    EXPECT_EQ(count(img, shade(kOrange, 1.07)), 0u);
    EXPECT_GT(count(img, shade(kOrange, 0.61)), 100u);
    EXPECT_GT(count(img, shade(kOrange, 0.77)), 100u);
    EXPECT_GT(count(img, shade(kBlue, 1.07)), 100u);
}

TEST(DrawIso, AnEmptyModelAndCellsOutsideThePaletteDrawOnlyTheFloor) {
    voxel::Document empty = model(3, 2, 2, {kOrange});
    base::Image floorOnly(160, 120);
    drawIso(floorOnly, empty, 0);
    EXPECT_GT(count(floorOnly, kFloor), 100u);
    for (int y = 0; y < floorOnly.Height; ++y)
        for (int x = 0; x < floorOnly.Width; ++x) {
            // Pixels on the floor's edge are only partly opaque, so alpha is replaced by 255
            // before comparing; what must match is the colour itself.
            const RGBA p = floorOnly.at(x, y);
            if (p.A) {
                ASSERT_EQ((RGBA{p.R, p.G, p.B, 255}), kFloor) << x << "," << y;
            }
        }
    voxel::Document stray = empty;
    // The palette has a single colour, so index 7 points past its end. Such a cell is skipped, and
    // the picture has to equal the empty one byte for byte.
    stray.Cells.set({1, 1, 0}, 7);
    base::Image img(160, 120);
    drawIso(img, stray, 0);
    EXPECT_EQ(img.Pix, floorOnly.Pix);
}

TEST(DrawIso, QuarterTurnsMoveTheCellsAroundTheVerticalAxis) {
    // Orange at x 0, blue at x 1: which side faces show tells where each cell went.
    voxel::Document d = model(2, 1, 1, {kOrange, kBlue});
    d.Cells.set({0, 0, 0}, 0);
    d.Cells.set({1, 0, 0}, 1);
    const struct {
        int turn;
        // A field left as {} is black, which matches neither cell and so means that no face in
        // that direction is hidden.
        voxel::RGB hiddenX, hiddenY;  // the cell whose +X (+Y) face the other one covers
    } cases[] = {
        {0, kOrange, {}},
        {1, {}, kOrange},
        {2, kBlue, {}},
        {3, {}, kBlue},
    };
    for (const auto& c : cases) {
        base::Image img(240, 200);
        drawIso(img, d, c.turn);
        for (voxel::RGB cell : {kOrange, kBlue}) {
            // At turn 0 orange sits at x 0 with blue beside it at x 1, so orange's +X face is
            // covered. A half turn swaps their places and blue's +X face is covered instead; the
            // odd turns do the same along Y.
            const bool xHidden = cell == c.hiddenX, yHidden = cell == c.hiddenY;
            EXPECT_EQ(count(img, shade(cell, 0.61)) == 0, xHidden) << "turn " << c.turn << " +X of " << int(cell.R);
            EXPECT_EQ(count(img, shade(cell, 0.77)) == 0, yHidden) << "turn " << c.turn << " +Y of " << int(cell.R);
        }
    }
    base::Image start(240, 200), round(240, 200);
    drawIso(start, d, 0);
    // Turn 4 is passed straight to drawIso, so the function itself has to treat it as turn 0
    // rather than rely on its caller to wrap.
    drawIso(round, d, 4);
    EXPECT_EQ(start.Pix, round.Pix);
}

TEST(RotatePreview, FourTurnsComeBackAndEachAsksForANewPicture) {
    auto s = std::move(*newStudio(""));
    const int first = s->stage.turn;
    for (int i = 0; i < 4; ++i) {
        // Cleared on each round so that the check sees the flag set by this very call and not left
        // over from an earlier one.
        s->stage.previewDirty = false;
        rotatePreview(*s);
        EXPECT_TRUE(s->stage.previewDirty);
        EXPECT_EQ(s->stage.turn, (first + i + 1) % 4);
    }
    EXPECT_EQ(s->stage.turn, first);

    // With a GPU viewport its camera turns a quarter instead, kept within −π..π.
    s->orbit = std::make_unique<orbitViewport>();
    // Close enough to π that a quarter turn crosses it: 3.0 + 1.571 = 4.571, which wraps to 4.571
    // - 6.283 = -1.712.
    s->orbit->yaw = 3.0;
    s->orbit->dirty = false;
    s->stage.previewDirty = false;
    rotatePreview(*s);
    EXPECT_NEAR(s->orbit->yaw, 3.0 + M_PI / 2 - 2 * M_PI, 1e-12);
    EXPECT_TRUE(s->orbit->dirty);
    // With a viewport the work goes to its own dirty flag, and the CPU preview is not asked to
    // redraw.
    EXPECT_FALSE(s->stage.previewDirty);
    // The stage's turn still advances by one although the camera did the turning, so the two keep
    // in step.
    EXPECT_EQ(s->stage.turn, (first + 1) % 4);
}

}  // namespace
}  // namespace kubra::editor
