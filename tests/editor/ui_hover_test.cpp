/*
 * These tests cover the hover fades kept by interfaceMotion, the colour mixing, and the cached
 * masks behind rounded rectangles. The clock is the field m.now, set by hand, so a fade can be
 * read at an exact moment without waiting. hoverAmount both reads and updates the cue stored for a
 * rectangle, so the order of calls matters: the first hot call starts the fade that later calls
 * measure. The mask tests share one cache and clear it before each test.
 */
#include <cmath>

#include "../engine/headless.h"
#include "editor/ui/control_face.h"
#include "editor/ui/motion.h"

namespace kubra::editor {
namespace {

constexpr uiTime kMs = 1'000'000;
// At 1.7e18 the clock is past what a double holds exactly, so times have to be subtracted before
// they become a fraction.
constexpr uiTime kStart = 1'700'000'000'000 * kMs;

TEST(HoverAmount, FadesInWithCubicEaseOut) {
    interfaceMotion m;
    auto at = [&](uiTime t, bool hot) {
        m.now = kStart + t;
        return m.hoverAmount(10, 10, 80, 30, hot);
    };
    EXPECT_EQ(at(0, true), 0);
    // 35 of 105 ms is t = 1/3, and the amount is 1 - (1 - t)³ = 19/27.
    EXPECT_NEAR(at(35 * kMs, true), 1 - std::pow(2.0 / 3, 3), 1e-9);  // about 0.70
    EXPECT_EQ(at(105 * kMs, true), 1);
    EXPECT_EQ(at(400 * kMs, true), 1);
}

TEST(HoverAmount, LeavingMidFadeFallsBackFromWhereItWas) {
    interfaceMotion m;
    m.now = kStart;
    m.hoverAmount(0, 0, 50, 20, true);
    m.now = kStart + 52'500'000;
    // Half of 105 ms gives 1 - 0.5³ = 0.875. This first call that is not hot returns that value
    // and also starts the fall from it, which takes another 105 ms.
    EXPECT_NEAR(m.hoverAmount(0, 0, 50, 20, false), 0.875, 1e-9);
    m.now = kStart + 52'500'000 + 50 * kMs;
    const double mid = m.hoverAmount(0, 0, 50, 20, false);
    EXPECT_GT(mid, 0);
    EXPECT_LT(mid, 0.875);
    m.now = kStart + 52'500'000 + 105 * kMs;
    EXPECT_EQ(m.hoverAmount(0, 0, 50, 20, false), 0);
}

TEST(HoverAmount, FirstSightNotHotStoresNoCue) {
    interfaceMotion m;
    m.now = kStart;
    EXPECT_EQ(m.hoverAmount(0, 0, 10, 10, false), 0);
    // The map is created even so, but a control that was never hot adds no entry to it.
    ASSERT_TRUE(m.hover);
    EXPECT_TRUE(m.hover->empty());
}

TEST(HoverAmount, ReducedMotionIsZeroOrOne) {
    interfaceMotion m;
    m.reduce = true;
    m.now = kStart;
    EXPECT_EQ(m.hoverAmount(0, 0, 10, 10, true), 1);
    EXPECT_EQ(m.hoverAmount(0, 0, 10, 10, false), 0);
    EXPECT_FALSE(m.hover) << "no cue is touched";
}

TEST(HoverAmount, MapStartsOverPast191Cues) {
    interfaceMotion m;
    m.now = kStart;
    // Steps of 20 give 192 different rectangles.
    for (int i = 0; i < 192; ++i) m.hoverAmount(i * 20, 0, 10, 10, true);
    ASSERT_EQ(m.hover->size(), 192u);
    m.now = kStart + 50 * kMs;
    // The reset restarts the running fade of a hot control from 0.
    EXPECT_EQ(m.hoverAmount(0, 0, 10, 10, true), 0);
    // The call finds 192 cues and empties the map before looking up its own, although that
    // rectangle was known. A kept cue would have returned about 0.86 at 50 ms.
    EXPECT_EQ(m.hover->size(), 1u);
}

TEST(HoverAmount, RectanglesAreNormalisedKeys) {
    interfaceMotion m;
    m.now = kStart;
    m.hoverAmount(10, 10, 20, 20, true);
    m.now = kStart + 105 * kMs;
    // A corner at 30 with size -20 spans 10 to 30, as the first call did. A separate key would
    // start a new fade and return 0.
    EXPECT_EQ(m.hoverAmount(30, 30, -20, -20, true), 1);  // the same rectangle
}

TEST(MixUI, RoundsHalfAwayAndIsOpaque) {
    const base::RGBA black{0, 0, 0, 0}, white{255, 255, 255, 0};
    EXPECT_EQ(mixUI(black, white, 0.5), (base::RGBA{128, 128, 128, 255}));
    // Amounts outside 0 to 1 are clamped to the nearer end.
    EXPECT_EQ(mixUI(black, white, -1), (base::RGBA{0, 0, 0, 255}));
    EXPECT_EQ(mixUI(black, white, 2), (base::RGBA{255, 255, 255, 255}));
    // 10 + 10 × 0.25 = 12.5 rounds to 13, and 200 - 100 × 0.25 is exactly 175.
    EXPECT_EQ(mixUI({10, 200, 30, 255}, {20, 100, 30, 255}, 0.25), (base::RGBA{13, 175, 30, 255}));
}

struct MaskCacheTest : ::testing::Test {
    void SetUp() override {
        kubra::testing::requireGraphics();
        clearMaskCache();
    }
};

TEST_F(MaskCacheTest, EmptiesWhenANewSizeWouldPassTheLimit) {
    engine::Image target = engine::Image::New(64, 64);
    // Widths 10 to 137 make 128 different masks, which fills the cache exactly.
    for (int i = 0; i < 128; ++i) rounded(target, 0, 0, 10 + i, 12, 4, {255, 255, 255, 255});
    EXPECT_EQ(maskCacheSize(), 128u);
    rounded(target, 0, 0, 10, 12, 4, {255, 255, 255, 255});  // a size already there
    EXPECT_EQ(maskCacheSize(), 128u);
    // The 129th size clears the cache before it is stored, so it is the one mask left.
    rounded(target, 0, 0, 300, 12, 4, {255, 255, 255, 255});
    EXPECT_EQ(maskCacheSize(), 1u);
    EXPECT_TRUE(maskCached(300, 12, 4));
}

// A rounded rectangle drawn around a kept area matches the whole one outside that area and
// leaves the pixels inside it as they were.
TEST_F(MaskCacheTest, DrawnAroundAKeptAreaMatchesTheWholeOneOutsideIt) {
    // The ink is translucent, so a pixel covered twice where the pieces around the kept area meet
    // would differ from the whole one.
    const base::RGBA under{40, 60, 200, 255}, ink{250, 120, 10, 180};
    const struct {
        const char* what;
        Rect keep;
    } cases[] = {
        {"inside", MakeRect(14, 12, 40, 30)},
        {"over the left edge and a corner", MakeRect(0, 0, 20, 25)},
        {"one pixel", MakeRect(30, 20, 31, 21)},
        {"outside", MakeRect(60, 60, 64, 64)},
        {"none", Rect{}},
        {"all of it", MakeRect(0, 0, 64, 64)},
    };
    for (const auto& c : cases) {
        engine::Image whole = engine::Image::New(64, 64), around = engine::Image::New(64, 64);
        whole.Fill(under);
        around.Fill(under);
        rounded(whole, 5, 4, 50, 40, 9, ink);
        roundedAround(around, 5, 4, 50, 40, 9, ink, c.keep);
        const base::Image w = whole.ReadPixels(), a = around.ReadPixels();
        int wrong = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                if (a.at(x, y) != (c.keep.Contains({x, y}) ? under : w.at(x, y))) ++wrong;
        EXPECT_EQ(wrong, 0) << c.what;
    }
}

TEST_F(MaskCacheTest, RadiusIsClampedBeforeTheLookup) {
    engine::Image target = engine::Image::New(64, 64);
    rounded(target, 0, 0, 30, 10, 20, {255, 255, 255, 255});
    EXPECT_TRUE(maskCached(30, 10, 5));
    rounded(target, 0, 0, 30, 10, 9, {255, 255, 255, 255});
    EXPECT_EQ(maskCacheSize(), 1u) << "radii past half the short side share one mask";
    rounded(target, 0, 0, 0, 10, 3, {255, 255, 255, 255});
    // A rectangle of zero width adds no mask.
    EXPECT_EQ(maskCacheSize(), 1u);
}

TEST_F(MaskCacheTest, RoundedFillIsCoverageTimesColour) {
    engine::Image target = engine::Image::New(40, 20);
    rounded(target, 5, 2, 30, 16, 6, {200, 100, 50, 128});
    const base::Image px = target.ReadPixels();
    EXPECT_EQ(px.at(20, 10).A, 128);            // inside: the colour's alpha
    // Premultiplied red would read near 100 at alpha 128, so ReadPixels gives straight colour
    // here.
    EXPECT_NEAR(px.at(20, 10).R, 200, 2);
    EXPECT_EQ(px.at(5, 2).A, 0);                // the corner is cut
    EXPECT_EQ(px.at(4, 10).A, 0);               // outside the rectangle
    EXPECT_GT(px.at(6, 3).A, 0);                // the edge of the curve is anti-aliased
    EXPECT_LT(px.at(6, 3).A, 128);
}

}  // namespace
}  // namespace kubra::editor
