/*
 * Checks font loading, text measuring and drawing against one Noto CJK font installed on the
 * machine. The regular face is parsed once and shared by the tests, and a Face pairs it with a
 * size for Metrics, Advance and DrawText. Drawn text is judged from the pixels it leaves. Two
 * tests compare the number of live font faces before and after, so they depend on the shared face
 * being loaded already.
 */
#include "engine/text.h"

#include <fstream>

#include "engine/game.h"
#include "headless.h"

namespace kubra::engine {
namespace {

// The static is set on the first call and keeps the source alive for the rest of the run. If the
// font cannot be parsed the result is null, and it stays null for later calls.
std::shared_ptr<FontSource> notoSans() {
    static std::shared_ptr<FontSource> src = [] {
        std::ifstream in("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        auto s = FontSource::Parse(std::move(bytes), 0, "Test Family");
        return s ? *s : nullptr;
    }();
    return src;
}

struct TextTest : ::testing::Test {
    void SetUp() override {
        kubra::testing::requireGraphics();
        // Besides stopping a test without a font, this loads the shared face before the body runs.
        // Its face is then part of any count taken as the starting point.
        ASSERT_TRUE(notoSans());
    }
};

TEST_F(TextTest, ParseRefusesBytesThatAreNoFont) {
    const ResourceCounts before = LiveResources();
    auto src = FontSource::Parse("not a font at all", 0);
    ASSERT_FALSE(src);
    EXPECT_EQ(src.error().message(), "unparsable font");
    EXPECT_EQ(LiveResources().FontFaces, before.FontFaces);
}

TEST_F(TextTest, SourceReportsFamilyWeightAndMetrics) {
    EXPECT_EQ(notoSans()->Family(), "Test Family");
    EXPECT_EQ(notoSans()->Weight(), 400);
    const FaceMetrics m = Metrics(Face{notoSans(), 20});
    // The font's units are 1000 to the em, so at size 20 the ascent is 1160 × 20 / 1000 = 23.2
    // pixels.
    EXPECT_DOUBLE_EQ(m.Ascent, 1160 * 20 / 1000.0);
    EXPECT_DOUBLE_EQ(m.Descent, 288 * 20 / 1000.0);
    EXPECT_DOUBLE_EQ(m.CapHeight, 733 * 20 / 1000.0);
    EXPECT_DOUBLE_EQ(m.XHeight, 543 * 20 / 1000.0);
}

TEST_F(TextTest, AdvanceFollowsTheFontsWidths) {
    const Face f{notoSans(), 14};
    EXPECT_EQ(Advance("", f), 0);
    // Full-width characters are one em wide.
    EXPECT_NEAR(Advance("保存", f), 28, 0.05);
    EXPECT_NEAR(Advance("保存", Face{notoSans(), 21}), 42, 0.05);
    // Latin text measures as the sum of its parts, at any size.
    const double ab = Advance("Voxel", f);
    EXPECT_GT(ab, 20);
    // Twice the size gives twice the width, so the advance must not be rounded to whole pixels at
    // either size.
    EXPECT_NEAR(Advance("Voxel", Face{notoSans(), 28}), 2 * ab, 0.1);
    EXPECT_NEAR(Advance("Voxel 保存", f), ab + Advance(" ", f) + 28, 0.1);
}

TEST_F(TextTest, DrawTextPutsTheBaselineAtTopPlusAscent) {
    Image img = Image::New(80, 40);
    const Face f{notoSans(), 20};
    DrawText(img, "HH", f, 10, 5, ColorScale{1, 1, 1, 1});
    const base::Image px = img.ReadPixels();
    // The starting values lie outside the 80 × 40 image, so the first solid pixel replaces them.
    // The threshold of 128 leaves faint edge pixels out of the box.
    int top = 99, bottom = -1, left = 99, right = -1;
    for (int y = 0; y < px.Height; ++y)
        for (int x = 0; x < px.Width; ++x)
            if (px.at(x, y).A > 128) {
                top = std::min(top, y); bottom = std::max(bottom, y);
                left = std::min(left, x); right = std::max(right, x);
            }
    const int baseline = 5 + 23;  // 5 + 1.16 × 20, rounded
    // The baseline is at 28, and row 27 is the last one above it. H has no part below the
    // baseline, so its lowest row is that one.
    EXPECT_EQ(bottom, baseline - 1);
    EXPECT_NEAR(baseline - top, 0.733 * 20, 1.0);  // cap height
    EXPECT_GE(left, 10);
    EXPECT_LE(right, 10 + int(Advance("HH", f)));
    // The colour scales white glyphs: a red text has no green.
    Image red = Image::New(80, 40);
    DrawText(red, "HH", f, 10, 5, ColorScale{1, 0, 0, 1});
    const base::Image rp = red.ReadPixels();
    // The box found in white is used again here: one column in from its left side and 5 rows above
    // the baseline is inside the first stem of the H.
    EXPECT_EQ(rp.at(left + 1, baseline - 5).G, 0);
    EXPECT_GT(rp.at(left + 1, baseline - 5).R, 128);
}

TEST_F(TextTest, TextIsClippedToASubImage) {
    Image img = Image::New(60, 30);
    Image view = img.SubImage(MakeRect(0, 0, 20, 30));
    // Four characters of 20 pixels reach from 2 to about 82, well past the view's right side at
    // 20. The parent is read, so a single faint pixel beyond it fails the test.
    DrawText(view, "保存保存", Face{notoSans(), 20}, 2, 2, ColorScale{1, 1, 1, 1});
    const base::Image px = img.ReadPixels();
    int inside = 0, outside = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 60; ++x) (x < 20 ? inside : outside) += px.at(x, y).A > 0;
    EXPECT_GT(inside, 20);
    EXPECT_EQ(outside, 0);
}

TEST_F(TextTest, DroppedSourcesReleaseTheirFaces) {
    const int before = LiveFontFaces();
    {
        std::ifstream in("/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        auto src = FontSource::Parse(std::move(bytes), 0);
        ASSERT_TRUE(src);
        EXPECT_EQ((*src)->Weight(), 700);
        // Parsing adds one face. The block then drops the source and the image that used it, and
        // the count after the closing brace must be the old one, even though text was drawn with
        // the face.
        EXPECT_EQ(LiveFontFaces(), before + 1);
        Image img = Image::New(40, 20);
        DrawText(img, "Bold", Face{*src, 12}, 0, 0, ColorScale{});
        Finish();
    }
    EXPECT_EQ(LiveFontFaces(), before);
}

}  // namespace
}  // namespace kubra::engine
