#include "base/png.h"

#include <gtest/gtest.h>

#include "base/digest.h"
#include "base/label_font.h"

namespace kubra::base {
namespace {

TEST(Png, RoundTripsStraightAlpha) {
    Image img(3, 2, {10, 20, 30, 255});
    img.set(1, 0, {200, 100, 50, 0});   // transparent but coloured: the colour survives
    img.set(2, 1, {255, 0, 128, 77});
    auto bytes = EncodePNG(img);
    ASSERT_TRUE(bytes);
    auto back = DecodePNG(*bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Width, 3);
    EXPECT_EQ(back->Height, 2);
    EXPECT_EQ(back->Pix, img.Pix);
}

// The encoder's bytes are part of what the program writes (pictures, exports, stored test
// pictures): the same pixels always give these exact bytes.
TEST(Png, EncodesTheSameBytesAsEver) {
    Image img(97, 61);
    for (int y = 0; y < img.Height; ++y)
        for (int x = 0; x < img.Width; ++x)
            img.set(x, y, {uint8_t(x * 3), uint8_t(y * 5 + x), uint8_t(x * y), uint8_t((x + y) % 7 ? 255 : x * 11)});
    auto bytes = EncodePNG(img);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), 5639u);
    EXPECT_EQ(Sha256Hex(*bytes), "bcc5365e1973acda79f513e428758facd6ffb1f0ea95c730960cc8e5fd3d1748");
    EXPECT_EQ(DecodePNG(*bytes)->Pix, img.Pix);
}

TEST(Png, RefusesBrokenAndOversizedInput) {
    EXPECT_FALSE(DecodePNG("not a png"));
    auto bytes = *EncodePNG(Image(40, 40, {1, 2, 3, 255}));
    EXPECT_FALSE(DecodePNG(bytes.substr(0, bytes.size() / 2)));
    auto big = DecodePNG(bytes, 1000);
    ASSERT_FALSE(big);
    EXPECT_TRUE(big.error().is(ErrorKind::TooLarge));
    EXPECT_FALSE(EncodePNG(Image()));
}

TEST(LabelFont, DrawsTheFixedFont) {
    EXPECT_EQ(LabelWidth("PAGE 1"), 42);
    EXPECT_EQ(LabelWidth("猫"), 7);
    Image img(30, 16, {0, 0, 0, 255});
    DrawLabel(img, 1, 12, "K", {255, 255, 255, 255});
    // The capital stands on the baseline (row 12): 9 rows, the lowest just above it.
    const char* const k[] = {
        "#....#", "#...#.", "#..#..", "#.#...", "##....", "#.#...", "#..#..", "#...#.", "#....#",
    };
    for (int row = 0; row < 16; ++row) {
        for (int col = 0; col < 8; ++col) {
            const bool want = row >= 3 && row <= 11 && col >= 1 && col <= 6 && k[row - 3][col - 1] == '#';
            EXPECT_EQ(img.at(col, row) == (RGBA{255, 255, 255, 255}), want) << "row " << row << " col " << col;
        }
    }
    // Drawing outside the image is clipped, not a crash.
    DrawLabel(img, -20, 200, "clip", {255, 0, 0, 255});
    DrawLabel(img, 25, 5, "edge", {255, 0, 0, 128});
}

}  // namespace
}  // namespace kubra::base
