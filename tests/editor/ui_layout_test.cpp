/*
 * Checks the integer geometry of the studio window and the wrapping of text, without needing
 * graphics. studioBounds turns a window size and a mode into the rectangles of the workbench, and
 * fitPlayer places the picture within an area; the player rectangles expected of the first agree
 * with the second applied to the stage less 12 pixels on each side. The remaining tests cover
 * crossed edges, the window sizes accepted as text, and line breaks counted in display columns.
 */
#include <gtest/gtest.h>

#include "editor/ui/layout.h"
#include "editor/ui/wrap.h"

namespace kubra::editor {
namespace {

Rect R(int x0, int y0, int x1, int y1) { return MakeRect(x0, y0, x1, y1); }

TEST(StudioBounds, WorkbenchRectanglesPerMode) {
    struct Case { int w, h, mode; Rect stage, dock, prompt, player, left, right, grid; };
    const Rect none{};
    // An area that a mode does not have is expected as the empty rectangle. Where there is a dock,
    // it starts 12 pixels below the stage: 723 and 735 in the first row.
    const Case cases[] = {
        {1440, 900, 0, R(20, 116, 1420, 723), R(20, 735, 1420, 872), R(32, 818, 1266, 860), R(240, 149, 1200, 689), none, none, none},
        {1440, 900, 1, R(270, 116, 1048, 749), R(270, 761, 1048, 872), R(282, 818, 894, 860), none,
         R(20, 116, 258, 872), R(1060, 116, 1420, 872), R(1076, 170, 1404, 498)},
        {1440, 900, 2, R(20, 116, 1138, 860), none, none, R(99, 218, 1059, 758), none, R(1150, 116, 1420, 860), none},
        {1440, 900, 3, R(20, 116, 1138, 723), R(20, 735, 1420, 872), none, R(99, 149, 1059, 689), none, R(1150, 116, 1420, 723), none},
        {1440, 900, 4, R(20, 116, 1138, 758), R(20, 770, 1420, 872), R(32, 818, 1266, 860), none, none, R(1150, 116, 1420, 758), none},
        {1140, 760, 0, R(20, 116, 1120, 583), R(20, 595, 1120, 732), R(32, 678, 966, 720), R(176, 128, 963, 571), none, none, none},
    };
    for (const auto& c : cases) {
        const studioLayout l = studioBounds(c.w, c.h, c.mode);
        const std::string name = std::to_string(c.w) + "x" + std::to_string(c.h) + " mode " + std::to_string(c.mode);
        EXPECT_EQ(l.w, c.w) << name;
        EXPECT_EQ(l.stage, c.stage) << name;
        EXPECT_EQ(l.dock, c.dock) << name;
        EXPECT_EQ(l.prompt, c.prompt) << name;
        EXPECT_EQ(l.player, c.player) << name;
        EXPECT_EQ(l.left, c.left) << name;
        EXPECT_EQ(l.right, c.right) << name;
        EXPECT_EQ(l.grid, c.grid) << name;
    }
    EXPECT_EQ(studioBounds(1140, 760, 1).grid, R(832, 170, 1096, 434));
}

TEST(FitPlayer, SnapsNearWholeScalesAndCentres) {
    struct Case { Rect in, want; };
    // The unscaled picture is 480 × 270. In the first area, 1376 × 583, the height limits the
    // scale to 2.159, which snaps to 2 and gives 960 × 540. Half of the spare 416 × 43, rounded
    // down, moves the corner from (32, 128) to (240, 149). An empty area comes back unchanged.
    const Case cases[] = {
        {R(32, 128, 1408, 711), R(240, 149, 1200, 689)},  // 2.159 → 2
        {R(32, 128, 1108, 571), R(176, 128, 963, 571)},   // 1.641 kept
        {R(0, 0, 480, 270), R(0, 0, 480, 270)},
        {R(0, 0, 240, 300), R(0, 82, 240, 217)},          // 0.5, below one stays fractional
        {R(10, 10, 10, 10), R(10, 10, 10, 10)},
    };
    for (const auto& c : cases) EXPECT_EQ(fitPlayer(c.in.Min, c.in.Max), c.want);
}

TEST(NormRect, SwapsCrossedEdges) {
    // Each axis is put in order: x from 10 to 0 becomes 0 to 10, and y from 20 to 5 becomes 5 to
    // 20.
    EXPECT_EQ(normRect(10, 20, 0, 5), R(0, 5, 10, 20));
    EXPECT_EQ(normRect(0, 0, 3, 4), R(0, 0, 3, 4));
}

TEST(ParseWindow, AcceptsTheQASizesOnly) {
    struct Case { const char* text; bool ok; int w, h; };
    // Both limits are inclusive, and one pixel outside either is refused. The last number does not
    // fit a 32-bit int, so it must be refused rather than wrapped into range.
    const Case cases[] = {
        {"1140x760", true, 1140, 760},
        {"2560x1600", true, 2560, 1600},
        {"1440x900", true, 1440, 900},
        {"1139x760", false},
        {"2561x900", false},
        {"1140x1601", false},
        {"1140760", false},
        {"1140x", false},
        {"x760", false},
        {"-1140x760", false},
        {"1140x760x2", false},
        {"1140 x760", false},
        {"99999999999x760", false},
    };
    for (const auto& c : cases) {
        auto r = parseWindow(c.text);
        // Stops here on a mismatch, since the lines below read either the value or the error,
        // whichever the case expects.
        ASSERT_EQ(bool(r), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(r->first, c.w);
            EXPECT_EQ(r->second, c.h);
        } else {
            EXPECT_EQ(r.error().message(), "expected --smoke-size 1140x760 .. 2560x1600") << c.text;
        }
    }
}

TEST(WrapForDisplay, CountsWideCharactersTwice) {
    using V = std::vector<std::string>;
    EXPECT_EQ(wrapForDisplay("abcdefghij", 10), V{"abcdefghij"});
    // Five wide characters fill the 10 columns and the sixth starts a new line. The parentheses
    // around the list keep the macro from splitting it at its comma.
    EXPECT_EQ(wrapForDisplay("保存保存保存", 10), (V{"保存保存保", "存"}));
    // Empty text still gives one line, an empty one, and a line break at the end opens another.
    EXPECT_EQ(wrapForDisplay("", 10), V{""});
    EXPECT_EQ(wrapForDisplay("ab\n", 10), (V{"ab", ""}));
    EXPECT_EQ(wrapForDisplay("a\tb\rc", 10), V{"abc"});
    EXPECT_EQ(wrapForDisplay("abc", 2), (V{"ab", "c"}));
}

}  // namespace
}  // namespace kubra::editor
