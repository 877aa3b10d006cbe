// The focus sheet: change maps, peaks and the zoomed panels of paired renders.
#include "studio/focus_sheet.h"

#include <gtest/gtest.h>

#include <fstream>

#include "base/png.h"

namespace kubra::studio {
namespace {

constexpr base::RGBA kUnder{29, 37, 49, 255};

std::string png(const base::Image& img) { return *base::EncodePNG(img); }

base::Image scene() {
    base::Image img(480, 270);  // transparent, so it flattens onto the dark blue
    img.fillRect(200, 100, 280, 180, {90, 140, 200, 255});
    return img;
}

bool hasColour(const base::Image& img, int x0, int y0, int x1, int y1, base::RGBA c) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (img.at(x, y) == c) return true;
    return false;
}

TEST(FocusSheet, IdenticalImagesShowNoChange) {
    auto r = focusSheet({3}, {png(scene()), png(scene())});
    ASSERT_TRUE(r) << r.error().message();
    ASSERT_EQ(r->second.size(), 1u);
    EXPECT_EQ(r->second[0].Direction, 3);
    EXPECT_EQ(r->second[0].ChangedPixels, 0);
    EXPECT_EQ(r->second[0].MaxChannelDelta, 0);
    EXPECT_TRUE(r->second[0].PeakXY.empty());
    auto sheet = base::DecodePNG(r->first);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->Width, 1144);
    EXPECT_EQ(sheet->Height, 274);
    EXPECT_EQ(sheet->at(0, 0), kUnder);  // the flattened second image
    EXPECT_EQ(sheet->at(240, 140), (base::RGBA{90, 140, 200, 255}));
    EXPECT_EQ(sheet->at(1100, 200), (base::RGBA{15, 20, 29, 255}));
    // The no-change line sits on its baseline; no zoomed panels are drawn.
    EXPECT_TRUE(hasColour(*sheet, 498, 124, 498 + 30 * 7, 137, {231, 237, 245, 255}));
    EXPECT_FALSE(hasColour(*sheet, 498, 56, 1144, 120, {231, 237, 245, 255}));
}

TEST(FocusSheet, ChangesAreColouredByTheirLargestChannelAndThePeakIsZoomed) {
    struct Case {
        int delta;
        base::RGBA colour;
    };
    const Case cases[] = {{44, {255, 255, 66, 255}}, {1, {255, 84, 66, 255}}, {10, {255, 120, 66, 255}}};
    for (const auto& c : cases) {
        base::Image second = scene();
        // Two changed pixels: the larger change is the peak; a tie goes to the first in row order.
        second.set(220, 120, {uint8_t(90 + c.delta), 140, 200, 255});
        second.set(230, 110, {90, 140, uint8_t(200 - c.delta), 255});
        second.set(210, 150, {90, uint8_t(141), 200, 255});
        auto r = focusSheet({0, 4}, {png(scene()), png(second), png(scene()), png(scene())});
        ASSERT_TRUE(r) << r.error().message();
        const viewChange& v = r->second[0];
        EXPECT_EQ(v.ChangedPixels, 3);
        EXPECT_EQ(v.MaxChannelDelta, c.delta);
        EXPECT_EQ(v.PeakXY, (std::vector<int64_t>{230, 110})) << c.delta;
        EXPECT_EQ(r->second[1].ChangedPixels, 0);
        EXPECT_EQ(r->second[1].Direction, 4);

        auto sheet = base::DecodePNG(r->first);
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->Height, 548);
        const base::RGBA accent{120, 233, 216, 255};
        // The frame around the peak on the copied image, its corners at (x−13, y−13) and (x+13, y+13).
        EXPECT_EQ(sheet->at(217, 97), accent);
        EXPECT_EQ(sheet->at(243, 123), accent);
        EXPECT_NE(sheet->at(218, 98), accent);
        // The changed panel's block of the peak: pixel (x, y) is m = l = 12.
        const int bx = 498 + 432 + 8 * 12, by = 56 + 8 * 12;
        EXPECT_EQ(sheet->at(bx, by), c.colour) << c.delta;
        EXPECT_EQ(sheet->at(bx + 7, by + 7), c.colour);
        // Unchanged neighbours in the changed panel keep the dark blue; the before panel
        // shows the first image, the after panel the second.
        EXPECT_EQ(sheet->at(bx + 8, by), kUnder);
        EXPECT_EQ(sheet->at(498 + 8 * 12, by), (base::RGBA{90, 140, 200, 255}));
        EXPECT_EQ(sheet->at(498 + 216 + 8 * 12, by), (base::RGBA{90, 140, uint8_t(200 - c.delta), 255}));
        if (c.delta == 44) std::ofstream("/tmp/focus-sheet.png", std::ios::binary) << r->first;
    }
}

TEST(FocusSheet, PeakNearTheCornerCutsTheFrameAndSkipsOutsidePixels) {
    base::Image second = scene();
    second.set(2, 1, {255, 0, 0, 255});
    auto r = focusSheet({1}, {png(scene()), png(second)});
    ASSERT_TRUE(r) << r.error().message();
    auto sheet = base::DecodePNG(r->first);
    const base::RGBA accent{120, 233, 216, 255};
    EXPECT_EQ(sheet->at(0, 0), accent);    // the cut square starts at the image corner
    EXPECT_EQ(sheet->at(15, 5), accent);   // and ends before (x+14, y+14)
    EXPECT_EQ(sheet->at(5, 14), accent);
    EXPECT_NE(sheet->at(16, 5), accent);
    EXPECT_NE(sheet->at(1, 1), accent);
    // Pixels left of the image are skipped: the sheet's own colour stays there.
    EXPECT_EQ(sheet->at(498, 56), (base::RGBA{15, 20, 29, 255}));
}

TEST(FocusSheet, RefusesImagesOfAnotherSize) {
    const std::string small = png(base::Image(479, 270));
    for (const auto& pair : {std::vector<std::string>{png(scene()), small}, {small, png(scene())},
                             {png(scene()), "not a png"}}) {
        auto r = focusSheet({0}, pair);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), "比較画像の寸法または形式が不正です");
    }
}

}  // namespace
}  // namespace kubra::studio
