/*
 * Renders small models to 512 × 512 images and checks colours, positions and whole pictures. The
 * helpers first separate the model from the background: gradientOf() gives the bare colour of a
 * row, and drawnColours() collects the pixels that differ from it. Single properties such as
 * shading, axes and turning are tested on one or two cells. Whole pictures are compared by digest,
 * both with pinned values and with paintedBackToFront(), a simple second renderer that repeats the
 * projection and overpaints from far to near. A change to projection, shades or background
 * therefore has to be made in the helpers as well.
 */
#include "voxel/preview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <sstream>

#include "base/digest.h"
#include "base/draw.h"
#include "base/png.h"
#include "voxel_fixtures.h"

namespace kubra::voxel {
namespace {

using namespace fixtures;

// Depends on the row only, with integer division making bands. Row 511 gives 511/42 + 14 = 26,
// 511/30 + 23 = 40 and 511/24 + 33 = 54, the corner colour expected below.
base::RGBA gradientOf(int y) { return {uint8_t(y / 42 + 14), uint8_t(y / 30 + 23), uint8_t(y / 24 + 33), 255}; }

// Hashes the pixel bytes without width or height, so equal digests mean equal pictures only for
// images of the same size.
std::string pixelDigest(const base::Image& img) {
    return base::Sha256Hex(std::string_view(reinterpret_cast<const char*>(img.Pix.data()), img.Pix.size()));
}

// The colours drawn over the gradient, with the mean position of each.
struct Blob {
    int64_t count = 0;
    double x = 0, y = 0;
};
std::map<std::tuple<int, int, int>, Blob> drawnColours(const base::Image& img) {
    std::map<std::tuple<int, int, int>, Blob> out;
    for (int y = 0; y < img.Height; ++y)
        for (int x = 0; x < img.Width; ++x) {
            const auto c = img.at(x, y);
            // A model pixel that happens to equal the background of its row is skipped too, so
            // test palettes need colours away from the gradient.
            if (c == gradientOf(y)) continue;
            Blob& b = out[{c.R, c.G, c.B}];
            ++b.count;
            b.x += x;
            b.y += y;
        }
    // Entries are created only when a pixel is found, so the count is at least 1 and the division
    // is defined.
    for (auto& [c, b] : out) {
        b.x /= double(b.count);
        b.y /= double(b.count);
    }
    return out;
}

TEST(Preview, EmptyModelIsTheBareGradient) {
    // The smallest and the largest cube: without cells there are no bounds to scale to, and the
    // grid size must not show in the picture.
    for (const auto size : {std::array<int64_t, 3>{1, 1, 1}, {128, 128, 128}}) {
        const base::Image img = OrbitPreview(*New(size[0], size[1], size[2]), 3);
        ASSERT_EQ(img.Width, 512);
        ASSERT_EQ(img.Height, 512);
        EXPECT_EQ(img.at(0, 0), (base::RGBA{14, 23, 33, 255}));
        EXPECT_EQ(img.at(511, 511), (base::RGBA{26, 40, 54, 255}));
        EXPECT_EQ(img.at(300, 41), (base::RGBA{14, 24, 34, 255}));
        // Between rows 41 and 42 only red steps up, since 42/42 = 1 while 42/30 and 42/24 are
        // still 1, as for row 41.
        EXPECT_EQ(img.at(300, 42), (base::RGBA{15, 24, 34, 255}));
        EXPECT_TRUE(drawnColours(img).empty());
    }
}

TEST(Preview, SingleCellShowsTopRightAndFrontShades) {
    Document d = Model({1, 1, 1}, {Set({0, 0, 0}, 0)});
    d.Palette[0] = {200, 100, 50};
    const auto colours = drawnColours(PreviewImage(d));
    std::set<std::tuple<int, int, int>> seen;
    for (const auto& [c, b] : colours) seen.insert(c);
    // Three faces show: the top in the full colour, one side at 0.74 (200 becomes 148) and one at
    // 0.86 (200 becomes 172).
    EXPECT_EQ(seen, (std::set<std::tuple<int, int, int>>{{200, 100, 50}, {148, 74, 37}, {172, 86, 43}}));
    // The top lies above both sides; the +X side is to the right of the -Y side.
    const Blob top = colours.at({200, 100, 50}), right = colours.at({148, 74, 37}), front = colours.at({172, 86, 43});
    EXPECT_LT(top.y, right.y);
    EXPECT_LT(top.y, front.y);
    EXPECT_GT(right.x, front.x);
    // The model fits a 432-pixel square about the centre.
    const base::Image img = PreviewImage(d);
    // The square reaches from 256 - 216 = 40 to 256 + 216 = 472; the check allows one more pixel
    // on the low side.
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x)
            if (x < 39 || x > 472 || y < 39 || y > 472) ASSERT_EQ(img.at(x, y), gradientOf(y)) << x << "," << y;
}

TEST(Preview, LastOfAFullPalette) {
    Document d = Model({1, 1, 1}, {});
    // Slot 255 is the last index of 256 entries. The others are black, which is not a gradient
    // colour, so a wrong slot would not yield the expected one.
    d.Palette.resize(256, RGB{0, 0, 0});
    d.Palette[255] = {100, 200, 50};
    d.Cells.set({0, 0, 0}, 255);
    EXPECT_TRUE(drawnColours(PreviewImage(d)).contains({100, 200, 50}));
}

TEST(Preview, OppositeCornersOfTheLargestGrid) {
    Document d = *New(128, 128, 128);
    d.Cells.set({0, 0, 0}, 3);
    d.Cells.set({127, 127, 127}, 9);
    // By the formulas of paintedBackToFront(), step 0 spans 0.866 × 256 = 221.7 units, so a cell
    // gets about 432 / 221.7 = 1.95 pixels per unit. Its top is then some three pixels wide and
    // two high, yet must not vanish.
    for (const int64_t step : {0, 5, 13, -7}) {
        const auto colours = drawnColours(OrbitPreview(d, step));
        EXPECT_TRUE(colours.contains({37, 56, 69})) << step;      // slot 3's top
        EXPECT_TRUE(colours.contains({229, 233, 235})) << step;   // slot 9's top
    }
}

TEST(Preview, AxesRunAsTheViewerSeesThem) {
    // Step 0: X to the lower right, Y to the upper right, Z up.
    struct Case {
        const char* name;
        std::array<int64_t, 3> second;
        int dx, dy;  // expected signs of the second cell's offset on the image
    };
    // Image y grows downwards, so 1 means lower and -1 higher.
    const Case cases[] = {{"X", {1, 0, 0}, 1, 1}, {"Y", {0, 1, 0}, 1, -1}, {"Z", {0, 0, 1}, 0, -1}};
    for (const auto& c : cases) {
        Document d = Model({2, 2, 2}, {Set({0, 0, 0}, 0), Set(c.second, 1)});
        d.Palette[0] = {250, 0, 0};
        d.Palette[1] = {0, 0, 250};
        // Every shade of one cell's colour counts for that cell.
        Blob a, b;
        // Red and blue are pure, so shading keeps the blue part of the first cell at zero and that
        // part tells the cells apart. Inside this loop c is a colour and hides the case.
        for (const auto& [c, blob] : drawnColours(PreviewImage(d))) {
            Blob& to = std::get<2>(c) == 0 ? a : b;
            // Merges means weighted by pixel count: 100 pixels at 10 and 300 at 20 give 17.5. The
            // count is raised last because both lines need its old value.
            to.x = (to.x * double(to.count) + blob.x * double(blob.count)) / double(to.count + blob.count);
            to.y = (to.y * double(to.count) + blob.y * double(blob.count)) / double(to.count + blob.count);
            to.count += blob.count;
        }
        ASSERT_GT(a.count, 0) << c.name;
        ASSERT_GT(b.count, 0) << c.name;
        // Differences of up to 2 pixels count as none, so rounding at the edges does not turn into
        // a direction.
        auto sign = [](double v) { return v > 2 ? 1 : v < -2 ? -1 : 0; };
        EXPECT_EQ(sign(b.x - a.x), c.dx) << c.name;
        EXPECT_EQ(sign(b.y - a.y), c.dy) << c.name;
    }
}

TEST(Preview, TurnsInThirtySecondsOfATurn) {
    const Document s = Sample();
    EXPECT_EQ(OrbitPreview(s, 32).Pix, OrbitPreview(s, 0).Pix);
    EXPECT_EQ(OrbitPreview(s, 37).Pix, OrbitPreview(s, 5).Pix);
    EXPECT_NE(OrbitPreview(s, 1).Pix, OrbitPreview(s, 0).Pix);

    // Two cells side by side along X: a quarter turn one way shows the +X side of the blue
    // one, the other way the -X side of the red one (0.74 of each colour).
    Document d = Model({2, 1, 1}, {Set({0, 0, 0}, 0), Set({1, 0, 0}, 1)});
    d.Palette[0] = {200, 0, 0};
    d.Palette[1] = {0, 0, 200};
    const auto plus = drawnColours(OrbitPreview(d, 8)), minus = drawnColours(OrbitPreview(d, -8));
    EXPECT_TRUE(plus.contains({0, 0, 148}));
    // The red cell's +X side touches the blue cell, so it is covered and its shade must not
    // appear.
    EXPECT_FALSE(plus.contains({148, 0, 0}));
    EXPECT_TRUE(minus.contains({148, 0, 0}));
    EXPECT_FALSE(minus.contains({0, 0, 148}));
    EXPECT_EQ(OrbitPreview(d, -8).Pix, OrbitPreview(d, -40).Pix);
}

TEST(Preview, PNGMatchesTheImageAndIsStable) {
    const Document s = Sample();
    std::ostringstream a, b;
    ASSERT_TRUE(Preview(s, a));
    ASSERT_TRUE(Preview(s, b));
    EXPECT_EQ(a.str(), b.str());
    auto decoded = base::DecodePNG(a.str());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->Pix, PreviewImage(s).Pix);

    // Pinned after looking at the pictures: the sample at rest and after five steps.
    EXPECT_EQ(pixelDigest(PreviewImage(s)), "51ee906a4b21f6ee57fbe125a8e98583c1a2a1fa3e0026b14cb4c03012a66111");
    EXPECT_EQ(pixelDigest(OrbitPreview(s, 5)), "722489ec22e7c94f3dfacb19e2f4de174f58341ca18b6c9d52dee1b3a87154b6");
}

// The picture painted back to front, every open face over what is already drawn: what the
// preview must show, however it draws.
base::Image paintedBackToFront(const Document& doc, int64_t step) {
    base::Image img(512, 512);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) img.set(x, y, gradientOf(y));
    // Each step is π/16, so step 8 is a quarter turn. The remainder keeps its sign for negative
    // steps, which sine and cosine accept.
    const double theta = double(step % 32) * std::numbers::pi * 0.0625;
    // p and q weigh X and Y in both the screen position and the nearness to the viewer. At step 0
    // they are 1 and -1, so one step along X moves 0.866 right and 0.5 down.
    const double p = std::cos(theta) + std::sin(theta), q = std::sin(theta) - std::cos(theta);
    auto sx = [&](double x, double y) { return 0.866 * (p * y - q * x); };
    auto sy = [&](double x, double y, double z) { return 0.5 * (p * x + q * y) - z; };
    std::vector<std::pair<double, Pos>> cells;
    double minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
    for (const Pos& at : doc.SortedPositions()) {
        // The bits of k pick a corner: k = 5 is x + 1, y, z + 1. Bounds come from the occupied
        // cells, not from the grid size.
        for (int k = 0; k < 8; ++k) {
            const double x = double(at.X + (k & 1)), y = double(at.Y + ((k >> 1) & 1)), z = double(at.Z + (k >> 2));
            minX = std::min(minX, sx(x, y)), maxX = std::max(maxX, sx(x, y));
            minY = std::min(minY, sy(x, y, z)), maxY = std::max(maxY, sy(x, y, z));
        }
        cells.push_back({p * double(at.X) + q * double(at.Y) + double(at.Z), at});
    }
    // A larger key is nearer to the viewer, so ascending order lets near cells cover far ones. The
    // stable sort keeps ties in the order of SortedPositions().
    std::stable_sort(cells.begin(), cells.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // The tighter direction sets the scale. A single cell at step 0 is 1.732 wide and 2 high, so
    // the factor is 432 / 2 = 216.
    const double g = std::min(432 / (maxX - minX), 432 / (maxY - minY));
    // The top, then one of each pair of opposite sides by the sign of p and q; step 0 gives +X and
    // -Y. The shades below follow the same order.
    const int faces[3] = {4, p >= 0 ? 0 : 1, q >= 0 ? 2 : 3};
    const double shades[3] = {1.0, 0.74, 0.86};
    for (const auto& [key, at] : cells) {
        const RGB rgb = doc.Palette[size_t(*doc.Cells.get(at))];
        for (int k = 0; k < 3; ++k) {
            const auto& face = kCellFaces[size_t(faces[k])];
            // A face against another cell cannot be seen; leaving it out matches what the preview
            // shows.
            if (doc.Cells.contains({at.X + face.Dir[0], at.Y + face.Dir[1], at.Z + face.Dir[2]})) continue;
            std::array<base::PointF, 4> pts;
            for (size_t n = 0; n < 4; ++n) {
                const double x = double(at.X + face.Corners[n][0]), y = double(at.Y + face.Corners[n][1]);
                const double z = double(at.Z + face.Corners[n][2]);
                // Puts the middle of the bounds at pixel 256 on both axes.
                pts[n] = {g * (sx(x, y) - (minX + maxX) / 2) + 256, g * (sy(x, y, z) - (minY + maxY) / 2) + 256};
            }
            // The cast cuts off the fraction: 69 × 0.86 = 59.34 becomes 59. Rounding here could
            // change digests.
            auto sh = [&](uint8_t c) { return uint8_t(double(c) * shades[k]); };
            base::FillQuad(img, {sh(rgb.R), sh(rgb.G), sh(rgb.B), 255}, pts);
        }
    }
    return img;
}

TEST(Preview, EqualsTheFacesPaintedBackToFront) {
    // Sparse noise in many colours, a checkerboard whose every face shows, thin and tall
    // models, and the sample; at turns that put each side in front.
    Document noise = *New(13, 11, 9);
    uint32_t r = 5;
    for (int64_t z = 0; z < 9; ++z)
        for (int64_t y = 0; y < 11; ++y)
            for (int64_t x = 0; x < 13; ++x)
                if (r = r * 1664525u + 1013904223u; (r >> 24) % 5 < 2) noise.Cells.set({x, y, z}, (r >> 8) % 12);
    Document checker = *New(24, 20, 6);
    for (int64_t z = 0; z < 6; ++z)
        for (int64_t y = 0; y < 20; ++y)
            for (int64_t x = (y + z) % 2; x < 24; x += 2) checker.Cells.set({x, y, z}, (x + y) % 12);
    Document tower = *New(2, 2, 40);
    // Alternating X makes successive cells meet only along an edge, which leaves their tops open
    // and tests the drawing order.
    for (int64_t z = 0; z < 40; ++z) tower.Cells.set({z % 2, 0, z}, z % 7);
    Document plate = *New(60, 1, 1);
    for (int64_t x = 0; x < 60; x += 3) plate.Cells.set({x, 0, 0}, 4);
    const std::pair<const char*, const Document*> models[] = {
        {"noise", &noise}, {"checker", &checker}, {"tower", &tower}, {"plate", &plate}};
    const Document sample = Sample();
    for (const auto& [name, doc] : models)
        for (const int64_t step : {0, 3, 8, 13, 16, 24, 29, -5})
            ASSERT_EQ(pixelDigest(OrbitPreview(*doc, step)), pixelDigest(paintedBackToFront(*doc, step))) << name << " step " << step;
    for (const int64_t step : {0, 11, 19})
        EXPECT_EQ(pixelDigest(OrbitPreview(sample, step)), pixelDigest(paintedBackToFront(sample, step))) << "sample step " << step;
}

TEST(Preview, FailingStreamIsAnError) {
    std::ostringstream w;
    // The stream is broken before the call, so the first write already fails.
    w.setstate(std::ios::badbit);
    EXPECT_FALSE(Preview(Sample(), w));
}

TEST(Preview, LimitModelDrawsItsTopAndSides) {
    const Document big = LimitModel();
    const base::Image img = PreviewImage(big);
    const auto colours = drawnColours(img);
    // The top layer (colour 3), and the layer colours on the two visible sides.
    EXPECT_TRUE(colours.contains({37, 56, 69}));
    EXPECT_TRUE(colours.contains({151, 91, 60}));  // slot 1 × 0.74
    EXPECT_EQ(pixelDigest(img), pixelDigest(OrbitPreview(big, 32)));
}

}  // namespace
}  // namespace kubra::voxel
