#include "engine/gpu.h"

#include <array>
#include <vector>

#include "engine/image.h"
#include "headless.h"

namespace kubra::engine::detail {
namespace {

std::vector<uint8_t> solid(int w, int h, base::RGBA c) {
    std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = c.R;
        px[i + 1] = c.G;
        px[i + 2] = c.B;
        px[i + 3] = c.A;
    }
    return px;
}

// Queues a copy of the texture's box at x, y into the same box of the target.
void copyBox(const std::shared_ptr<Texture>& from, const Image& into, int x, int y, int w, int h) {
    const float u0 = float(x) / float(from->w), v0 = float(y) / float(from->h);
    const float u1 = float(x + w) / float(from->w), v1 = float(y + h) / float(from->h);
    const float x0 = float(x), y0 = float(y), x1 = float(x + w), y1 = float(y + h);
    const BatchVertex v[4] = {{x0, y0, u0, v0, 1, 1, 1, 1, 0}, {x1, y0, u1, v0, 1, 1, 1, 1, 0},
                              {x0, y1, u0, v1, 1, 1, 1, 1, 0}, {x1, y1, u1, v1, 1, 1, 1, 1, 0}};
    const uint32_t idx[6] = {0, 1, 2, 1, 3, 2};
    queueTriangles(into.texture(), into.Bounds(), Blend::Copy, {from, Filter::Nearest}, v, 4, idx, 6);
}

// Parts staged into a texture reach the first draw that samples them, on a new texture and
// after draws have read it, however many parts a batch sends.
TEST(TextureStaging, StagedPartsReachTheDrawsThatSampleThem) {
    kubra::testing::requireGraphics();
    auto page = std::make_shared<Texture>(64, 64);  // cleared, as atlas pages are
    const base::RGBA red{255, 0, 0, 255}, grey{90, 90, 90, 255};

    Image first = Image::New(64, 64);
    page->stage(1, 1, 4, 3, solid(4, 3, red));
    copyBox(page, first, 1, 1, 4, 3);
    const base::Image a = first.ReadPixels();
    EXPECT_EQ(a.at(1, 1), red);
    EXPECT_EQ(a.at(4, 3), red);
    EXPECT_EQ(a.at(5, 1).A, 0);

    // The page has been read: later parts, more than fit one row of its width, each with
    // its own colour, one of them of mixed pixels.
    Image second = Image::New(64, 64);
    std::vector<uint8_t> mixed = solid(3, 2, grey);
    mixed[4 * 4 + 1] = 200;  // pixel (1, 1) greener
    page->stage(10, 1, 3, 2, mixed);
    const auto part = [](int k) { return std::array<int, 4>{2 + 12 * (k % 5), 20 + 20 * (k / 5), 11, 5 + k % 5}; };
    const auto colour = [](int k) { return base::RGBA{uint8_t(25 * k), 0, 255, 255}; };
    for (int k = 0; k < 10; ++k) {
        const auto [x, y, w, h] = part(k);
        page->stage(x, y, w, h, solid(w, h, colour(k)));
        copyBox(page, second, x, y, w, h);
    }
    copyBox(page, second, 1, 1, 12, 3);
    const base::Image b = second.ReadPixels();
    EXPECT_EQ(b.at(1, 1), red) << "the earlier part stays";
    EXPECT_EQ(b.at(10, 1), grey);
    EXPECT_EQ(b.at(11, 2), (base::RGBA{90, 200, 90, 255}));
    EXPECT_EQ(b.at(12, 2), grey);
    EXPECT_EQ(b.at(7, 1).A, 0) << "between the parts the page stays transparent";
    for (int k = 0; k < 10; ++k) {
        const auto [x, y, w, h] = part(k);
        EXPECT_EQ(b.at(x, y), colour(k)) << k;
        EXPECT_EQ(b.at(x + w - 1, y + h - 1), colour(k)) << k;
        EXPECT_EQ(b.at(x + w, y).A, 0) << k;
        EXPECT_EQ(b.at(x, y + h).A, 0) << k;
    }
    EXPECT_EQ(first.ReadPixels().Pix, a.Pix) << "a picture drawn before is left as it was";
}

}  // namespace
}  // namespace kubra::engine::detail
