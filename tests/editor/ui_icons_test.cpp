// The icon strip carried in the program, and the icons drawn from it.
#include <gtest/gtest.h>

#include <set>

#include "../engine/headless.h"
#include "base/png.h"
#include "editor/ui/icons.h"
#include "editor/ui/palette.h"

namespace kubra::editor {
namespace {

// The helper returns a value, so it cannot use ASSERT. On a decoding failure it returns an empty
// image, and the width check in the caller ends the test.
base::Image strip() {
    const auto bytes = iconStripPNG();
    auto png = base::DecodePNG(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    EXPECT_TRUE(png) << png.error().message();
    return png ? *png : base::Image{};
}

TEST(Icons, TheStripHoldsThirtyThreeWhiteIcons) {
    const base::Image img = strip();
    // 33 cells of 72 pixels make 2376.
    ASSERT_EQ(img.Width, 2376);
    ASSERT_EQ(img.Height, 72);
    auto cells = splitIconStrip(img);
    ASSERT_TRUE(cells) << cells.error().message();
    std::set<std::vector<uint8_t>> distinct;
    for (size_t i = 0; i < cells->size(); ++i) {
        const base::Image& c = (*cells)[i];
        size_t solid = 0;
        for (int y = 0; y < 72; ++y)
            for (int x = 0; x < 72; ++x) {
                const auto p = c.at(x, y);
                if (p.A == 0) continue;
                // The sum reaches 765 only when all three channels are 255. Fully transparent
                // pixels were skipped above, so their colour is free.
                ASSERT_EQ(p.R + p.G + p.B, 3 * 255) << kIconNames[i] << " is not white at " << x << "," << y;
                if (p.A == 255) ++solid;
            }
        EXPECT_GT(solid, 150u) << kIconNames[i] << " is nearly empty";
        // Equal pixel data collapses to one entry in the set, so a size of 33 shows both that
        // there are enough icons and that no two match.
        distinct.insert(c.Pix);
    }
    EXPECT_EQ(distinct.size(), 33u) << "two icons are the same picture";
    // The strip must have the exact size: one column or one row less is refused.
    EXPECT_FALSE(splitIconStrip(base::Image(2375, 72)));
    EXPECT_FALSE(splitIconStrip(base::Image(2376, 71)));
}

TEST(Icons, AnIconIsTintedAndAButtonShowsItsState) {
    testing::requireGraphics();
    engine::Image target = engine::Image::New(60, 40);
    uiStudio s;
    uiFrame f = newFrame(s, &target, {-1, -1}, false);
    icon(f, "Check", 2, 2, 36, {200, 40, 40, 255});
    // An unknown name must not fail, and the red icon under it has to survive for the count below.
    icon(f, "NoSuchIcon", 2, 2, 36, uiText);
    const base::Image px = target.ReadPixels();
    size_t red = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) {
            const auto p = px.at(x, y);
            // Edge pixels are partly transparent, so the tint is compared exactly where alpha is
            // full.
            if (p.A == 255 && p.R == 200 && p.G == 40 && p.B == 40) ++red;
            // The icon starts at 2 and is 36 wide, so column 38 is the first one past it.
            if (x >= 38) EXPECT_EQ(p.A, 0) << "drawn past the icon's size at " << x;
        }
    EXPECT_GT(red, 20u);

    // In the input pass a disabled button takes no click and leaves the hint alone.
    int clicks = 0;
    const Rect r = MakeRect(0, 0, 36, 34);
    uiFrame in = newFrame(s, nullptr, {10, 10}, false);
    EXPECT_TRUE(iconButton(in, r, "Undo2", "戻す", uiTextSoft, true, [&] { ++clicks; }));
    EXPECT_EQ(in.hint, "戻す");
    ASSERT_TRUE(in.action);
    in.action();
    // A new frame is needed, since the first still holds its hint and action.
    uiFrame off = newFrame(s, nullptr, {10, 10}, false);
    EXPECT_FALSE(iconButton(off, r, "Undo2", "戻す", uiTextSoft, false, [&] { ++clicks; }));
    EXPECT_EQ(off.hint, "");
    EXPECT_FALSE(off.action);
    EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace kubra::editor
