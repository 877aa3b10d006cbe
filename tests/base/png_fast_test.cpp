#include "base/png_fast.h"

#include <cstring>

#include <gtest/gtest.h>

#include "base/png.h"

namespace kubra::base {
namespace {

TEST(PNGFast, DecodesToTheSamePixels) {
    // 300 × 201 crosses several bands and ends with a short one; the rows are cut from a
    // wider buffer, as pages are.
    constexpr int kW = 300, kH = 201, kStrideW = 320;
    std::vector<uint8_t> pix(size_t(kStrideW) * kH * 4, 0xEE);
    uint32_t s = 1;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            s = s * 1664525u + 1013904223u;
            uint8_t* p = &pix[(size_t(y) * kStrideW + size_t(x)) * 4];
            p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = uint8_t(s >> 24), p[3] = uint8_t((x * y) & 0xff);
        }
    auto png = EncodePNGFast(pix.data(), kW, kH, size_t(kStrideW) * 4);
    ASSERT_TRUE(png) << png.error().message();
    auto img = DecodePNG(*png);
    ASSERT_TRUE(img) << img.error().message();
    ASSERT_EQ(img->Width, kW);
    ASSERT_EQ(img->Height, kH);
    for (int y = 0; y < kH; ++y)
        ASSERT_EQ(0, std::memcmp(&img->Pix[size_t(y) * kW * 4], &pix[size_t(y) * kStrideW * 4], size_t(kW) * 4)) << "row " << y;
    EXPECT_EQ(*EncodePNGFast(pix.data(), kW, kH, size_t(kStrideW) * 4), *png) << "the bytes must not vary";

    auto one = EncodePNGFast(pix.data(), 1, 1, 4);
    ASSERT_TRUE(one);
    EXPECT_EQ(DecodePNG(*one)->at(0, 0), (RGBA{0, 0, uint8_t(pix[2]), 0}));
}

TEST(PNGFast, RefusesEmptyAndNarrowBuffers) {
    std::vector<uint8_t> pix(64, 0);
    EXPECT_FALSE(EncodePNGFast(pix.data(), 0, 1, 64));
    EXPECT_FALSE(EncodePNGFast(pix.data(), 4, 0, 64));
    EXPECT_FALSE(EncodePNGFast(pix.data(), 4, 1, 8));
    EXPECT_FALSE(EncodePNGFast(nullptr, 1, 1, 4));
}

}  // namespace
}  // namespace kubra::base
