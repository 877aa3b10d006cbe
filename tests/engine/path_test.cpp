/*
 * Checks filled and stroked paths by drawing them in white on an empty image, so that the alpha of
 * a pixel is its coverage. Shapes with edges on pixel borders are compared pixel by pixel, and
 * curves by total area through covered. Both ways of drawing take a finished Path and leave its
 * building to the test, with square as the shared helper for closed rectangles.
 */
#include "engine/path.h"

#include <cmath>

#include "headless.h"

namespace kubra::engine {
namespace {

struct PathTest : ::testing::Test {
    void SetUp() override { kubra::testing::requireGraphics(); }
};

// Sum of coverage in pixels (alpha / 255 over the image).
double covered(const Image& img) {
    const base::Image px = img.ReadPixels();
    double sum = 0;
    for (int y = 0; y < px.Height; ++y)
        for (int x = 0; x < px.Width; ++x) sum += px.at(x, y).A / 255.0;
    return sum;
}

// Makes a closed rectangle from two opposite corners. The flag reverses the order of the corners
// and nothing else, so the outline is the same and just its winding changes sign, which the
// non-zero rule depends on.
Path square(float x0, float y0, float x1, float y1, bool clockwise = true) {
    Path p;
    p.MoveTo(x0, y0);
    if (clockwise) {
        p.LineTo(x1, y0); p.LineTo(x1, y1); p.LineTo(x0, y1);
    } else {
        p.LineTo(x0, y1); p.LineTo(x1, y1); p.LineTo(x1, y0);
    }
    p.Close();
    return p;
}

TEST_F(PathTest, FillCoversExactlyTheShape) {
    Image img = Image::New(20, 20);
    // The corners are whole numbers, so no pixel is partly covered and the alpha has to be exactly
    // 0 or 255.
    FillPath(img, square(2, 3, 12, 8), ColorScale{1, 1, 1, 1});
    const base::Image px = img.ReadPixels();
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            const bool inside = x >= 2 && x < 12 && y >= 3 && y < 8;
            EXPECT_EQ(px.at(x, y).A, inside ? 255 : 0) << x << "," << y;
        }
}

TEST_F(PathTest, CircleCoverageMatchesItsArea) {
    for (float r : {3.0f, 6.5f, 15.0f}) {
        Image img = Image::New(40, 40);
        Path p;
        p.Arc(20, 20, r, 0, float(2 * M_PI));
        p.Close();
        FillPath(img, p, ColorScale{1, 1, 1, 1});
        // Two percent of the area plus half a pixel: for radius 3 that is 28.3 ± 1.1 pixels, for
        // radius 15 it is 706.9 ± 14.6.
        EXPECT_NEAR(covered(img), M_PI * r * r, 0.02 * M_PI * r * r + 0.5) << r;
    }
}

TEST_F(PathTest, FillRulesTellNestedShapesApart) {
    struct Case { const char* name; FillRule rule; bool sameDirection; bool holeFilled; };
    // At the centre the winding is 2 when both squares run the same way and 0 when they run
    // against each other. Even-odd counts two crossings, which is even, so the hole stays open
    // whatever the direction.
    const Case cases[] = {
        {"non-zero, same direction", FillRule::NonZero, true, true},
        {"non-zero, opposite direction", FillRule::NonZero, false, false},
        {"even-odd", FillRule::EvenOdd, true, false},
    };
    for (const auto& c : cases) {
        Path p = square(0, 0, 20, 20);
        const Path inner = square(5, 5, 15, 15, c.sameDirection);
        // The inner square is replayed into the outer path, because the rule can only weigh the
        // two against each other within one fill. Move, Line and Close are enough for what square
        // makes.
        for (const auto& cmd : inner.Commands()) {
            if (cmd.op == Path::Op::Move) p.MoveTo(cmd.x[0], cmd.y[0]);
            else if (cmd.op == Path::Op::Line) p.LineTo(cmd.x[0], cmd.y[0]);
            else if (cmd.op == Path::Op::Close) p.Close();
        }
        Image img = Image::New(20, 20);
        FillOptions op;
        op.Rule = c.rule;
        FillPath(img, p, ColorScale{1, 1, 1, 1}, op);
        EXPECT_EQ(img.ReadPixels().at(10, 10).A, c.holeFilled ? 255 : 0) << c.name;
        EXPECT_EQ(img.ReadPixels().at(2, 2).A, 255) << c.name;
    }
}

TEST_F(PathTest, StrokeOfAnOpenLineHasNoClosingEdge) {
    Image img = Image::New(30, 30);
    Path p;
    p.MoveTo(5, 10);
    p.LineTo(25, 10);
    p.LineTo(25, 25);
    StrokeOptions op;
    op.Width = 2;
    StrokePath(img, p, ColorScale{1, 1, 1, 1}, op);
    const base::Image px = img.ReadPixels();
    EXPECT_EQ(px.at(15, 9).A, 255);   // on the first segment (rows 9 and 10)
    EXPECT_EQ(px.at(15, 10).A, 255);
    EXPECT_EQ(px.at(15, 12).A, 0);
    EXPECT_EQ(px.at(24, 20).A, 255);  // on the second
    // (15, 17.5) is the middle of the line that would close the path, so a closing edge would
    // cover this pixel.
    EXPECT_EQ(px.at(15, 17).A, 0);    // no edge back from (25, 25) to (5, 10)
    // Butt caps: nothing before the start.
    EXPECT_EQ(px.at(3, 10).A, 0);
    // Two segments of width 2 cover 40 and 30 pixels; the tolerance leaves room for the corner
    // where they meet.
    EXPECT_NEAR(covered(img), 2 * 20 + 2 * 15, 3);
}

TEST_F(PathTest, AliasedFillHasOnlyWholePixels) {
    Image img = Image::New(20, 20);
    Path p;
    p.Arc(10, 10, 6.3f, 0, float(2 * M_PI));
    FillOptions op;
    op.AntiAlias = false;
    FillPath(img, p, ColorScale{1, 1, 1, 1}, op);
    const base::Image px = img.ReadPixels();
    // Starts at the first alpha byte and steps by whole pixels. A radius of 6.3 cuts through
    // pixels, so smoothing left on would show as values in between.
    for (size_t i = 3; i < px.Pix.size(); i += 4) EXPECT_TRUE(px.Pix[i] == 0 || px.Pix[i] == 255);
}

TEST_F(PathTest, ShapesOutsideTheTargetDrawNothing) {
    Image img = Image::New(10, 10);
    FillPath(img, square(20, 20, 30, 30), ColorScale{1, 1, 1, 1});
    StrokePath(img, Path{}, ColorScale{1, 1, 1, 1});
    Path broken;
    broken.MoveTo(1, 1);
    // One point that is not a number voids the whole path. The finite points around it must not be
    // joined up into a shape.
    broken.LineTo(std::nanf(""), 5);
    broken.LineTo(5, 9);
    FillPath(img, broken, ColorScale{1, 1, 1, 1});
    EXPECT_EQ(covered(img), 0);
}

}  // namespace
}  // namespace kubra::engine
