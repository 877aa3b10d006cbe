/*
 * Each case builds a uiFrame with a chosen pointer position, calls widgets on it and reads what
 * they left there, such as over, action, field and bounds. A widget under the pointer stores its
 * action in the frame, and nothing runs until the test calls f.action(). The FrameTest cases pass
 * a null target and look at that state or at the lines fieldLines returns. The PassTest cases draw
 * into small images and judge the pixels read back, so their setup needs graphics, the interface
 * font and an empty mask cache first.
 */
#include "../engine/headless.h"
#include "editor/ui/frame.h"
#include "editor/ui/interface_font.h"
#include "editor/ui/palette.h"

namespace kubra::editor {
namespace {

// googletest builds a new fixture for each test, so s.batch set in one test and the click counts
// never carry over into the next.
struct FrameTest : ::testing::Test {
    uiStudio s;
    int clicks[3] = {0, 0, 0};
    // The returned closure keeps a pointer to the fixture, so it must not outlive the test. The
    // frames that store it are locals of the test body.
    std::function<void()> count(int i) {
        return [this, i] { ++clicks[i]; };
    }
};

TEST_F(FrameTest, HitRuleIncludesMinAndExcludesMax) {
    const Rect r = MakeRect(10, 20, 50, 40);
    struct Case { Point p; bool hot; };
    // The rectangle covers columns 10 to 49 and rows 20 to 39. Each near miss fails on a single
    // axis: (50, 30) is wrong only in x and (30, 40) only in y, so one broken edge cannot hide
    // behind another.
    const Case cases[] = {
        {{10, 20}, true}, {{49, 39}, true}, {{50, 30}, false}, {{30, 40}, false},
        {{9, 30}, false}, {{30, 19}, false}, {{-1, -1}, false},
    };
    for (const auto& c : cases) {
        // A new frame for each case keeps the over and action of one hit from showing up in the
        // next.
        uiFrame f = newFrame(s, nullptr, c.p, false);
        EXPECT_EQ(button(f, r, "OK", controlStandard, true, count(0)), c.hot) << c.p.X << "," << c.p.Y;
        EXPECT_EQ(f.over, c.hot);
        EXPECT_EQ(bool(f.action), c.hot);
    }
    EXPECT_EQ(clicks[0], 0) << "a pass never runs an action";
}

TEST_F(FrameTest, LaterWidgetOnTopTakesTheClick) {
    uiFrame f = newFrame(s, nullptr, {25, 25}, false);
    button(f, MakeRect(0, 0, 50, 50), "under", controlStandard, true, count(0));
    button(f, MakeRect(20, 20, 40, 40), "over", controlStandard, true, count(1));
    button(f, MakeRect(60, 60, 80, 80), "elsewhere", controlStandard, true, count(2));
    // The point (25, 25) lies in the first two buttons, and the later call replaces the stored
    // action. The third button misses, and a miss must leave the action already stored in place.
    ASSERT_TRUE(f.action);
    f.action();
    EXPECT_EQ(clicks[0], 0);
    EXPECT_EQ(clicks[1], 1);
    EXPECT_EQ(clicks[2], 0);
}

TEST_F(FrameTest, DisabledWidgetSwallowsTheClick) {
    uiFrame f = newFrame(s, nullptr, {25, 25}, false);
    button(f, MakeRect(0, 0, 50, 50), "view", controlStandard, true, count(0));
    // The disabled button is hit at (25, 25), so it has to clear the action "view" has just stored
    // while over stays true.
    const bool hot = button(f, MakeRect(20, 20, 40, 40), "off", controlStandard, false, count(1));
    EXPECT_FALSE(hot);
    EXPECT_TRUE(f.over) << "the click does not reach what lies below";
    EXPECT_FALSE(f.action);
}

TEST_F(FrameTest, BlockedFrameHasNothingHot) {
    uiFrame f = newFrame(s, nullptr, {25, 25}, false);
    // The flag goes in after newFrame and before the widgets, which look at it as they are called.
    f.blocked = true;
    EXPECT_FALSE(button(f, MakeRect(0, 0, 50, 50), "OK", controlStandard, true, count(0)));
    EXPECT_FALSE(f.over);
    EXPECT_FALSE(f.action);
}

TEST_F(FrameTest, BatchRunPutsThePointerOffTheWindow) {
    // This has to come before newFrame, which replaces the given pointer position. Otherwise (25,
    // 25) would fall inside the button below.
    s.batch = true;
    uiFrame f = newFrame(s, nullptr, {25, 25}, true);
    EXPECT_EQ(f.pos, (Point{-1, -1}));
    EXPECT_FALSE(button(f, MakeRect(0, 0, 50, 50), "OK", controlStandard, true, count(0)));
}

TEST_F(FrameTest, InputRegistersOnlyAnEnabledFocusedUnblockedField) {
    engine::TextField field;
    const Rect r = MakeRect(0, 0, 200, 42);
    struct Case { bool focused, enabled, blocked, registered; };
    const Case cases[] = {
        {true, true, false, true}, {false, true, false, false}, {true, false, false, false}, {true, true, true, false},
    };
    for (const auto& c : cases) {
        if (c.focused) field.Focus();
        else field.Blur();
        // The pointer is far outside the field, so registration depends on focus, enabled and
        // blocked alone, not on a hit.
        uiFrame f = newFrame(s, nullptr, {500, 500}, false);
        f.blocked = c.blocked;
        input(f, r, field, "名前", c.enabled);
        EXPECT_EQ(f.field == &field, c.registered);
        if (c.registered) {
            EXPECT_EQ(f.bounds, r);
        }
    }
    // A click on an unfocused field focuses it.
    field.Blur();
    // The press does not focus the field inside input(): it stores an action, and focus changes
    // when that action is called.
    uiFrame f = newFrame(s, nullptr, {10, 10}, false);
    input(f, r, field, "名前", true);
    ASSERT_TRUE(f.action);
    f.action();
    EXPECT_TRUE(field.IsFocused());
    field.Blur();
}

TEST_F(FrameTest, FieldShowsTextCaretOrPlaceholder) {
    engine::TextField field;
    const Rect oneLine = MakeRect(0, 0, 200, 42);  // (200 − 24) ÷ 8 = 22 units a line
    // The caret shows at 960 ms and is hidden at 1440 ms, an even and an odd number of 480 ms
    // steps.
    const uiTime on = 480LL * 2 * 1'000'000, off = 480LL * 3 * 1'000'000;
    struct Case { const char* name; const char* text; bool focused, enabled, caret; uiTime now;
                  std::vector<std::string> lines; base::RGBA color; };
    // The tails follow from 22 units a line. The 26 letters wrap after "v" and leave "wxyz". The
    // 14 Japanese characters take 28 units, so 11 fill the first line and three remain. A disabled
    // field shows its placeholder even when it holds text and has focus.
    const Case cases[] = {
        {"text", "voxel", false, true, true, on, {"voxel"}, uiText},
        {"caret after text", "voxel", true, true, true, on, {"voxel│"}, uiText},
        {"caret blinks off", "voxel", true, true, true, off, {"voxel"}, uiText},
        {"caret before placeholder", "", true, true, true, on, {"│ 名前"}, uiTextMuted},
        {"no caret in batch runs", "voxel", true, true, false, on, {"voxel"}, uiText},
        {"disabled shows placeholder", "voxel", true, false, true, on, {"名前"}, uiTextMuted},
        {"focused shows the tail", "abcdefghijklmnopqrstuvwxyz", true, true, true, on, {"wxyz│"}, uiText},
        {"unfocused is not wrapped", "abcdefghijklmnopqrstuvwxyz", false, true, true, on, {"abcdefghijklmnopqrstuvwxyz"}, uiText},
        {"wide characters count twice", "ボクセルのモデルを編集します", true, true, true, on, {"します│"}, uiText},
    };
    for (const auto& c : cases) {
        // The selection is at 0, yet the expected caret follows the last character, so the view
        // does not place it by the selection.
        field.SetTextAndSelection(c.text, 0, 0);
        if (c.focused) field.Focus();
        else field.Blur();
        const fieldView v = fieldLines(oneLine, field, "名前", c.enabled, c.caret, c.now);
        EXPECT_EQ(v.lines, c.lines) << c.name;
        EXPECT_EQ(v.color, c.color) << c.name;
    }
    field.Blur();
}

TEST_F(FrameTest, MultiLineFieldShowsFirstOrLastLines) {
    engine::TextField field;
    const Rect r = MakeRect(0, 0, 104, 80);  // 10 units a line, (80 − 16) ÷ 21 = 3 lines
    // The 32 characters wrap into lines of 10, 10, 10 and 2, one more than fits. Without focus the
    // last line is dropped, with focus the first.
    field.SetTextAndSelection("aaaaaaaaaabbbbbbbbbbccccccccccdd", 0, 0);
    EXPECT_EQ(fieldLines(r, field, "", true, false, 0).lines,
              (std::vector<std::string>{"aaaaaaaaaa", "bbbbbbbbbb", "cccccccccc"}));
    field.Focus();
    EXPECT_EQ(fieldLines(r, field, "", true, false, 0).lines,
              (std::vector<std::string>{"bbbbbbbbbb", "cccccccccc", "dd"}));
    field.Blur();
}

// The two passes: the input pass never draws (no target, so no masks, no hover cues);
// the draw pass never acts.
struct PassTest : ::testing::Test {
    // A fatal failure here keeps the test body from running. The mask cache is shared between
    // tests, so the size checks below mean nothing unless it starts empty.
    void SetUp() override {
        kubra::testing::requireGraphics();
        ASSERT_TRUE(loadInterfaceFont());
        clearMaskCache();
    }
};

TEST_F(PassTest, InputPassDrawsNothingAndDrawPassRunsNothing) {
    uiStudio s;
    s.uiMotion.now = 1'000'000'000;
    int ran = 0;
    engine::TextField field;
    // Both passes run this same closure, so the areas that take clicks are the areas that are
    // drawn.
    auto panel = [&](uiFrame& f) {
        fill(f, MakeRect(0, 0, 100, 100), uiPanel);
        round(f, MakeRect(5, 5, 60, 30), 4, uiRaised);
        button(f, MakeRect(10, 10, 90, 40), "保存", controlPrimary, true, [&] { ++ran; });
        input(f, MakeRect(10, 50, 90, 92), field, "名前", true);
        text(f, 0, 0, 100, 20, "label", 14, uiText);
        dot(f, 50, 50, uiGreen, 4);
    };
    uiFrame in = newFrame(s, nullptr, {20, 20}, false);
    panel(in);
    EXPECT_TRUE(in.over);
    // This check has to stay ahead of the draw pass, which fills the cache.
    EXPECT_EQ(maskCacheSize(), 0u) << "the input pass made masks";
    EXPECT_FALSE(s.uiMotion.hover) << "the input pass touched hover cues";

    engine::Image screen = engine::Image::New(100, 100);
    uiFrame out = newFrame(s, &screen, {20, 20}, true);
    panel(out);
    EXPECT_GT(maskCacheSize(), 0u);
    EXPECT_TRUE(s.uiMotion.hover);
    EXPECT_EQ(ran, 0);
    EXPECT_NE(screen.ReadPixels().at(50, 20).A, 0);
}

TEST_F(PassTest, LabelsCentreTheCapHeightBand) {
    for (int h : {24, 30, 41}) {
        engine::Image img = engine::Image::New(120, 50);
        // "HEH" has flat tops, no descenders and reads the same mirrored, so its ink box shows the
        // centring directly.
        drawControlFace(img, {0, 0}, {120, h}, "HEH", true, controlQuiet, false, false, 0);
        const base::Image px = img.ReadPixels();
        // The start values lie outside the image, so the first inked pixel replaces them. If
        // nothing is drawn, bottom stays at -1 and the assertion after the loop stops the test.
        int top = 99, bottom = -1, left = 999, right = -1;
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 120; ++x)
                if (px.at(x, y).A > 128) {
                    top = std::min(top, y); bottom = std::max(bottom, y);
                    left = std::min(left, x); right = std::max(right, x);
                }
        ASSERT_GE(bottom, 0);
        // top counts the empty rows above the ink and h - 1 - bottom those below. Ink in rows 10
        // to 19 of a 30 high face gives 10 and 10.
        EXPECT_LE(std::abs(top - (h - 1 - bottom)), 1) << "height " << h;
        EXPECT_LE(std::abs(left - (119 - right)), 2) << "centred across, height " << h;
    }
}

TEST_F(PassTest, TinyControlsDrawNothing) {
    // One size is too narrow and the other too short, so either limit alone must suppress the
    // face.
    for (Point size : {Point{9, 30}, Point{40, 11}}) {
        engine::Image img = engine::Image::New(50, 50);
        drawControlFace(img, {0, 0}, size, "OK", true, controlStandard, false, false, 0);
        const base::Image px = img.ReadPixels();
        // Pixels are four bytes each with alpha last, so the walk starts at 3.
        for (size_t i = 3; i < px.Pix.size(); i += 4) ASSERT_EQ(px.Pix[i], 0);
    }
}

TEST_F(PassTest, FaceNeverSpillsOutsideItsRectangle) {
    engine::Image img = engine::Image::New(120, 60);
    // The face is pressed with motion allowed, which moves it down a row, so the bottom edge is
    // under test as well as the overlong label.
    drawControlFace(img, {10, 10}, {60, 40}, "とても長いラベルです", true, controlPrimary, true, false, 1);
    const base::Image px = img.ReadPixels();
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 120; ++x)
            if (x < 10 || x >= 60 || y < 10 || y >= 40) {
                ASSERT_EQ(px.at(x, y).A, 0) << x << "," << y;
            }
}

TEST_F(PassTest, PressedPrimaryMovesDownUnlessMotionIsReduced) {
    auto topRow = [](bool reduce) {
        engine::Image img = engine::Image::New(100, 40);
        drawControlFace(img, {0, 0}, {100, 32}, "", true, controlPrimary, true, reduce, 0);
        return img.ReadPixels();
    };
    // The face's straight top edge at x = 50: row 0 when reduced, row 1 when it moved.
    EXPECT_EQ(topRow(true).at(50, 0).A, 255);
    EXPECT_EQ(topRow(false).at(50, 0).A, 0);
    EXPECT_EQ(topRow(false).at(50, 1).A, 255);
    // The last row is still filled, so the moved face covers rows 1 to 31 and stays within its
    // rectangle.
    EXPECT_EQ(topRow(false).at(50, 31).A, 255);
}

TEST_F(PassTest, NarrowPointingLabelsBecomeChevrons) {
    // At 30 wide ">" is a chevron: two strokes meeting at the right, symmetric about the middle.
    auto draw = [](int w, const char* lbl) {
        engine::Image img = engine::Image::New(40, 30);
        drawControlFace(img, {0, 0}, {w, 30}, lbl, true, controlQuiet, false, false, 0);
        return img.ReadPixels();
    };
    const base::Image right = draw(30, ">"), left = draw(30, "\u2039");
    int rightInk = 0, mirrored = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) {
            rightInk += right.at(x, y).A > 100;
            // Blank pixels that agree count too, so an empty image would score the full 900. The
            // ink count rules that out, and at most 11 pixels may differ.
            mirrored += (right.at(x, y).A > 100) == (left.at(29 - x, y).A > 100);
        }
    EXPECT_GT(rightInk, 8);
    EXPECT_GT(mirrored, 30 * 30 - 12) << "‹ is the mirror of >";
    // The tip is at cx + 2.6, the open ends at cx − 2.2.
    EXPECT_GT(right.at(17, 15).A, 60);
    // With cx = 15 the tip reaches 17.6, in column 17, while the open ends stop at 12.8 and leave
    // column 11 clear.
    EXPECT_EQ(right.at(11, 15).A, 0);
    // At 34 wide the character itself is drawn: a glyph, not the chevron's shape.
    const base::Image wide = draw(34, ">");
    // Both characters point right, so a shared chevron would make these images equal.
    EXPECT_NE(wide.Pix, draw(34, "\u203A").Pix);
}

}  // namespace
}  // namespace kubra::editor
