#include "base/png_fast.h"

#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/png.h"

namespace kubra::base {
namespace {

uint32_t be32(const std::string& s, size_t at) {
    return (uint32_t(uint8_t(s[at])) << 24) | (uint32_t(uint8_t(s[at + 1])) << 16) | (uint32_t(uint8_t(s[at + 2])) << 8) |
           uint32_t(uint8_t(s[at + 3]));
}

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

// A picture of many bands, different for each seed.
Image banded(int seed) {
    Image img(97 + seed * 13, 64 * 5 + seed);
    uint32_t s = uint32_t(seed) + 1;
    for (auto& b : img.Pix) {
        s = s * 1664525u + 1013904223u;
        b = uint8_t(s >> 28);
    }
    return img;
}

// The band workers outlive each picture: pictures encoded at once from several threads, and
// in a child made by fork after the workers started, get the bytes of one alone.
TEST(PNGFast, SharedWorkersGiveEveryCallerItsOwnBytes) {
    std::vector<Image> images;
    std::vector<std::string> alone;
    for (int i = 0; i < 6; ++i) {
        images.push_back(banded(i));
        const Image& img = images.back();
        alone.push_back(*EncodePNGFast(img.Pix.data(), img.Width, img.Height, size_t(img.Width) * 4));
    }
    std::vector<std::string> together(images.size());
    {
        std::vector<std::jthread> callers;
        for (size_t i = 0; i < images.size(); ++i)
            callers.emplace_back([&, i] {
                const Image& img = images[i];
                for (int round = 0; round < 20; ++round) {
                    auto png = EncodePNGFast(img.Pix.data(), img.Width, img.Height, size_t(img.Width) * 4);
                    if (!png || (round > 0 && *png != together[i])) return together[i].clear();
                    together[i] = *png;
                }
            });
    }
    EXPECT_EQ(together, alone);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(20);  // a child waiting for its parent's workers would hang here
        const Image& img = images[3];
        const auto png = EncodePNGFiltered(img);
        const auto fast = EncodePNGFast(img.Pix.data(), img.Width, img.Height, size_t(img.Width) * 4);
        ::_exit(png && fast && *fast == alone[3] ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

// The fast decoder must give what the full one gives: the same pixels, or the same error.
TEST(PNGFast, DecodesLikeTheFullDecoder) {
    Image img(173, 90);
    uint32_t s = 7;
    for (int y = 0; y < img.Height; ++y)
        for (int x = 0; x < img.Width; ++x) {
            s = s * 1664525u + 1013904223u;
            // Smooth areas and noise, so that the full encoder picks every row filter.
            const uint8_t n = y % 3 ? uint8_t(s >> 24) : uint8_t(x + y);
            img.set(x, y, {uint8_t(x * 2), n, uint8_t(y * 3), uint8_t(x % 5 ? 255 : n)});
        }
    const std::string fast = *EncodePNGFast(img.Pix.data(), img.Width, img.Height, size_t(img.Width) * 4);
    const std::string full = *EncodePNG(img);
    const std::string filtered = *EncodePNGFiltered(img);
    auto withCRC = [](std::string png, size_t at) {  // a byte of the data changed, its chunk's CRC mended
        png[at] = char(png[at] ^ 0x55);
        size_t c = 8;
        while (c + 8 + be32(png, c) < at) c += 12 + be32(png, c);
        const uint32_t len = be32(png, c);
        const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(png.data() + c + 4), uInt(len + 4));
        for (int i = 0; i < 4; ++i) png[c + 8 + len + size_t(i)] = char(crc >> (24 - 8 * i));
        return png;
    };
    auto insertBefore = [](std::string png, std::string_view type, std::string chunk) {
        png.insert(png.find(type) - 4, chunk);
        return png;
    };
    // A gAMA chunk of 1/2.2: the full decoder converts the pixels.
    const std::string gama("\0\0\0\x04gAMA\0\0\xb1\x8f\x0b\xfc\x61\x05", 16);
    struct Case {
        const char* what;
        std::string png;
        int64_t maxPixels = int64_t(16384) * 16384;
    };
    const Case cases[] = {
        {"the fast encoder's picture", fast},
        {"the full encoder's picture", full},
        {"the filtered encoder's picture", filtered},
        {"the filtered encoder's picture cut short", filtered.substr(0, filtered.size() - 20)},
        {"too many pixels", fast, 1000},
        {"truncated", fast.substr(0, fast.size() / 2)},
        {"a data byte changed", [&] { std::string p = fast; p[fast.size() / 2] ^= 0x10; return p; }()},
        {"compressed data damaged behind a good CRC", withCRC(fast, fast.size() / 2)},
        {"a bad row filter behind a good CRC", withCRC(full, full.find("IDAT") + 6)},
        {"bytes after the end", fast + "junk"},
        {"a gamma chunk", insertBefore(full, "IDAT", gama)},
        {"not a picture", "\x89PNG\r\n\x1a\nnothing"},
    };
    for (const Case& c : cases) {
        auto want = DecodePNG(c.png, c.maxPixels);
        auto got = DecodePNGFast(c.png, c.maxPixels);
        ASSERT_EQ(bool(got), bool(want)) << c.what << ": " << (want ? got.error().message() : want.error().message());
        if (want) {
            EXPECT_EQ(got->Width, want->Width) << c.what;
            EXPECT_EQ(got->Height, want->Height) << c.what;
            EXPECT_EQ(got->Pix, want->Pix) << c.what;
        } else {
            EXPECT_EQ(got.error().message(), want.error().message()) << c.what;
            EXPECT_EQ(got.error().kind(), want.error().kind()) << c.what;
        }
    }
    EXPECT_EQ(DecodePNGFast(full)->Pix, img.Pix);
}

// A picture like the window's: flat panels, lines of small text, and a smooth shaded area.
Image interfaceLike() {
    Image img(640, 400, {0x14, 0x15, 0x16, 255});
    uint32_t s = 3;
    for (int y = 0; y < img.Height; ++y)
        for (int x = 0; x < img.Width; ++x) {
            if (x < 160) img.set(x, y, {0x20, 0x22, 0x25, 255});
            if (x < 150 && y % 18 < 11 && x % 7 < 5) {
                s = s * 1664525u + 1013904223u;
                if (s >> 30) img.set(x, y, {0xd8, 0xda, 0xdc, uint8_t(255)});
            }
            if (x > 240 && x < 560 && y > 60 && y < 340) img.set(x, y, {uint8_t(x / 3), uint8_t(y / 2), 0x90, 255});
        }
    return img;
}

TEST(PNGFast, FilteredEncoderKeepsEveryPixel) {
    Image odd(3, 2, {10, 20, 30, 255});
    odd.set(1, 0, {200, 100, 50, 0});  // transparent but coloured: the colour survives
    odd.set(2, 1, {255, 0, 128, 77});
    for (const Image& img : {interfaceLike(), odd, Image(1, 1, {1, 2, 3, 4})}) {
        auto png = EncodePNGFiltered(img);
        ASSERT_TRUE(png) << png.error().message();
        auto back = DecodePNG(*png);
        ASSERT_TRUE(back) << back.error().message();
        EXPECT_EQ(back->Width, img.Width);
        EXPECT_EQ(back->Height, img.Height);
        EXPECT_EQ(back->Pix, img.Pix);
        EXPECT_EQ(*EncodePNGFiltered(img), *png) << "the bytes must not vary";
    }
    EXPECT_FALSE(EncodePNGFiltered(Image()));
    Image torn(4, 4);
    torn.Pix.resize(10);
    EXPECT_FALSE(EncodePNGFiltered(torn));
}

// The window's picture trades the full encoder's bytes for speed, and at most a tenth of its size.
TEST(PNGFast, FilteredEncoderIsLittleLargerOnTheInterface) {
    const Image img = interfaceLike();
    const size_t filtered = EncodePNGFiltered(img)->size(), full = EncodePNG(img)->size();
    EXPECT_LE(filtered * 10, full * 11) << filtered << " bytes against " << full;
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
