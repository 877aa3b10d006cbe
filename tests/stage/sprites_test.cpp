/*
 * Pins the generated pictures, the colours and the streak geometry behind the stage's effects to
 * exact values. The halo and spark are checked at sample pixels, including their edges, and the
 * hue functions against known colours. Streaks are checked first for being drawn at all, then for
 * the eight corners and colours of their two nested quads. Everything is computed without a
 * renderer.
 */
#include "editor/stage/effect_sprites.h"

#include <gtest/gtest.h>

namespace kubra::editor {
namespace {

TEST(EffectSprites, HaloAndSparkPixelsArePinned) {
    const base::Image halo = haloPixels();
    ASSERT_EQ(halo.Width, 128);
    ASSERT_EQ(halo.Height, 128);
    const base::Image spark = sparkPixels();
    ASSERT_EQ(spark.Width, 64);
    ASSERT_EQ(spark.Height, 16);
    struct Case { const base::Image* img; int x, y; uint8_t alpha; };
    // A width of 128 has its middle between pixels 63 and 64, so no pixel lies exactly on the
    // centre.
    const Case cases[] = {
        {&halo, 63, 63, 248}, {&halo, 40, 63, 85}, {&halo, 0, 0, 0}, {&halo, 63, 0, 0}, {&halo, 127, 63, 0},
        {&spark, 32, 7, 255}, {&spark, 10, 7, 124}, {&spark, 63, 7, 2}, {&spark, 0, 7, 0}, {&spark, 32, 0, 0},
        {&spark, 20, 2, 0},
    };
    for (const auto& c : cases) {
        const base::RGBA p = c.img->at(c.x, c.y);
        EXPECT_EQ(int(p.A), int(c.alpha)) << c.x << "," << c.y;
        EXPECT_EQ(p.R, 255);  // white, straight alpha: the colour scale gives the hue
    }
}

TEST(EffectSprites, CoreColourIsANearWhiteTintOfTheHue) {
    // The order of the channels survives the tint: 154 < 181 < 255 becomes 237 < 242 < 251.
    EXPECT_EQ(coreColor(effectHues[2]), (base::RGBA{242, 237, 251, 255}));
    EXPECT_EQ(effectHue(2), (base::RGBA{181, 154, 255, 255}));
    EXPECT_EQ(effectHue(7), effectHues[0]);
}

TEST(StreakVertices, DegenerateStreaksDrawNothing) {
    struct Case { const char* name; double x1, y1, width; bool drawn; };
    // The limits themselves count as drawable: width 0.15 passes, and so does a length of 0.02,
    // while 0.005 does not.
    const Case cases[] = {
        {"no length", 10, 10, 2, false},      {"shorter than 0.01", 10.005, 10, 2, false},
        {"thinner than 0.15", 20, 10, 0.1, false}, {"zero width", 20, 10, 0, false},
        {"negative width", 20, 10, -1, false}, {"just long and wide enough", 10.02, 10, 0.15, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(streakVertices({255, 255, 255, 255}, 10, 10, c.x1, c.y1, c.width).has_value(), c.drawn) << c.name;
}

TEST(StreakVertices, InnerQuadAndFeatherAroundAHorizontalStreak) {
    const auto q = streakVertices({255, 0, 0, 255}, 10, 20, 30, 20, 3);
    ASSERT_TRUE(q);
    // Inner corners: length 20 and width 3 shrunk by one pixel; outer ones grown by one.
    const float inner[4][2] = {{10.5f, 19}, {29.5f, 19}, {29.5f, 21}, {10.5f, 21}};
    const float outer[4][2] = {{9.5f, 18}, {30.5f, 18}, {30.5f, 22}, {9.5f, 22}};
    // Vertices 0 to 3 are the inner quad and 4 to 7 the outer one. Across the streak that gives 20
    // ± (1.5 - 0.5) and 20 ± (1.5 + 0.5). Alpha falls from 1 to 0 between them, which softens the
    // edge.
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ((*q)[k].DstX, inner[k][0]) << k;
        EXPECT_FLOAT_EQ((*q)[k].DstY, inner[k][1]) << k;
        EXPECT_FLOAT_EQ((*q)[4 + k].DstX, outer[k][0]) << k;
        EXPECT_FLOAT_EQ((*q)[4 + k].DstY, outer[k][1]) << k;
        EXPECT_FLOAT_EQ((*q)[k].R, 1) << k;
        EXPECT_FLOAT_EQ((*q)[k].G, 0) << k;
        EXPECT_FLOAT_EQ((*q)[k].A, 1) << k;
        EXPECT_FLOAT_EQ((*q)[4 + k].A, 0) << k;
        EXPECT_FLOAT_EQ((*q)[k].SrcX, 1.5f);
        EXPECT_FLOAT_EQ((*q)[4 + k].SrcY, 1.5f);
    }
}

TEST(StreakVertices, ThinOrShortStreaksFadeAndColoursArePremultiplied) {
    // Half alpha premultiplies; a 0.5-wide streak keeps half of that again.
    const auto q = streakVertices({255, 128, 0, 128}, 0, 0, 0, 8, 0.5);
    ASSERT_TRUE(q);
    EXPECT_NEAR((*q)[0].A, 0.5 * 128 / 255.0, 1e-6);
    EXPECT_NEAR((*q)[0].R, 0.5 * 128 / 255.0, 1e-6);
    // The product is cut to an integer on the 16-bit scale: 128 * 257 * 128 / 255 = 16512, so G is
    // about 0.126.
    EXPECT_NEAR((*q)[0].G, 0.5 * (128 * 0x101 * 128 / 255) / 65535.0, 1e-6);
    EXPECT_FLOAT_EQ((*q)[0].B, 0);
}

}  // namespace
}  // namespace kubra::editor
