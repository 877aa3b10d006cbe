// The looks menu, the shape presets and the finish controls: their frames and rows, the
// slider's snapping, and the light and toon controls, by hit-testing passes and by the real
// loop with scripted input.
#include "editor/shell/popups.h"

#include <gtest/gtest.h>

#include "../engine/headless.h"
#include "editor/shell/footer.h"
#include "editor/shell/frame_loop.h"
#include "editor/shell/studio.h"
#include "editor/shell/workbench.h"
#include "editor/shell/close_flow.h"
#include "editor/workspace/open_asset.h"
#include "editor/workspace/workspace_ui.h"
#include "editor/ui/palette.h"
#include "support/input_script.h"
#include "support/studio_script.h"
#include "support/scratch_dir.h"

namespace kubra::editor {
namespace {

using kubra::testing::mouseButton;
using kubra::testing::moveMouse;
using kubra::testing::scriptedGame;

std::unique_ptr<studio> gpuStudio(std::string_view view = "") {
    kubra::testing::requireGraphics();
    auto s = std::move(*newStudio(""));
    auto orbit = newOrbit();
    EXPECT_TRUE(orbit) << orbit.error().message();
    if (orbit) s->orbit = std::make_unique<orbitViewport>(std::move(*orbit));
    EXPECT_TRUE(startWorkbench(*s, view, "1440x900"));
    return s;
}

// One hit-testing pass of the finish controls with the pointer at (x, y); the click there.
std::function<void()> finishClick(studio& s, Point min, Point max, bool compact, int x, int y) {
    uiFrame f = newFrame(s.ui, nullptr, {x, y}, false);
    finishControls(s, f, min, max, compact);
    return f.action;
}

TEST(LooksMenu, RowsAreThirtyOnePixelsFromEightBelowTheTop) {
    const Rect r = lookMenuBounds(1440);
    EXPECT_EQ(r, MakeRect(952, 109, 1302, 621));
    const struct {
        int x, y;
        bool ok;
        int row;
    } cases[] = {
        {960, 117, true, 0},  {1293, 147, true, 0}, {960, 148, true, 1},  {1100, 612, true, 15},
        {959, 130, false, 0}, {1294, 130, false, 0}, {1000, 116, false, 0}, {1000, 613, false, 0},
        {900, 300, false, 0},
    };
    for (const auto& c : cases) {
        const auto [row, ok] = lookAt(r, c.x, c.y);
        EXPECT_EQ(ok, c.ok) << c.x << "," << c.y;
        if (c.ok) {
            EXPECT_EQ(row, c.row) << c.x << "," << c.y;
        }
    }
}

// The looks menu drawn over the window's canvas with the pointer at p: its pixels, shadow included.
base::Image looksMenuPixels(studio& s, Point p) {
    engine::Image screen = engine::Image::New(s.layout.w, s.layout.h);
    screen.Fill(uiCanvas);
    uiFrame f = newFrame(s.ui, &screen, p, false);
    popupPanel(s, f);
    const Rect r = lookMenuBounds(s.layout.w);
    return screen.SubImage(MakeRect(r.Min.X - 6, r.Min.Y - 6, r.Max.X + 6, r.Max.Y + 6)).ReadPixels();
}

TEST(LooksMenu, KeptRowsShowWhatAFreshDrawingShows) {
    auto s = gpuStudio();
    ASSERT_TRUE(s->orbit);
    s->bench.popup = "looks";
    const Rect r = lookMenuBounds(s->layout.w);
    const Point off{r.Min.X - 40, r.Min.Y + 40};
    const struct {
        const char* what;
        int look;
        Point pointer;
    } steps[] = {
        {"first drawing", 1, off},
        {"drawn again", 1, off},
        {"another look", 9, off},
        {"a row under the pointer", 9, {r.Min.X + 60, r.Min.Y + 8 + 31 * 3 + 10}},
        {"the pointer on the next row", 9, {r.Min.X + 60, r.Min.Y + 8 + 31 * 4 + 10}},
        {"the pointer gone", 9, off},
        {"back to the first look", 1, off},
    };
    base::Image previous;
    for (const auto& c : steps) {
        s->orbit->setLook(c.look);
        const base::Image kept = looksMenuPixels(*s, c.pointer);
        s->lookMenu = {};
        const base::Image fresh = looksMenuPixels(*s, c.pointer);
        EXPECT_TRUE(kept.Pix == fresh.Pix) << c.what;
        // Each step changes what the menu shows, except drawing the same again.
        if (!previous.Pix.empty() && std::string_view(c.what) != "drawn again")
            EXPECT_FALSE(kept.Pix == previous.Pix) << c.what;
        previous = kept;
    }
}

TEST(ArtMenu, EndsThirtyNinePixelsAboveTheBottomAtTheLatest) {
    // At 1440×900 the menu is raised by 7; on a short window it keeps its height.
    EXPECT_EQ(artMenuBounds(1440, 900, studioBounds(1440, 900, 1).grid), MakeRect(1070, 595, 1420, 861));
    const Rect shortMenu = artMenuBounds(1140, 760, studioBounds(1140, 760, 1).grid);
    EXPECT_EQ(shortMenu.Dy(), 266);
    EXPECT_EQ(shortMenu.Max.Y, 760 - 39);
    EXPECT_EQ(shortMenu.Min.X, 1140 - 370);
    // Where there is room it stays 104 below the grid.
    const Rect grid = MakeRect(0, 0, 10, 100);
    EXPECT_EQ(artMenuBounds(1440, 900, grid), MakeRect(1070, 204, 1420, 470));
}

TEST(FinishControls, SlidersSnapToTheirSteps) {
    auto s = gpuStudio();
    ASSERT_TRUE(s->orbit);
    s->edges.slider = MakeRect(100, 0, 232, 29);  // 132 wide: one step a pixel
    const struct {
        int kind, x, want;
    } cases[] = {
        {3, 100, 0}, {3, 232, 100}, {3, 166, 50}, {3, 40, 0}, {3, 400, 100},
        {4, 100, 0}, {4, 232, 100}, {4, 166, 50},
        {2, 100, 0}, {2, 108, 0}, {2, 109, 1}, {2, 166, 4}, {2, 232, 8},
        {1, 100, 0}, {1, 103, 0}, {1, 104, 5}, {1, 166, 50}, {1, 232, 100},
    };
    for (const auto& c : cases) {
        s->edges.drag = c.kind;
        dragSetting(*s, c.x);
        const int got = c.kind == 1   ? s->edges.settings.tint
                        : c.kind == 2 ? s->orbit->inkWidth
                        : c.kind == 3 ? s->orbit->toonMix
                                      : s->orbit->toonCut;
        EXPECT_EQ(got, c.want) << "kind " << c.kind << " at " << c.x;
    }
    // Only a change marks the picture for drawing again.
    s->orbit->dirty = false;
    s->edges.drag = 3;
    s->edges.slider = MakeRect(100, 0, 232, 29);
    dragSetting(*s, 232);
    EXPECT_FALSE(s->orbit->dirty);
}

TEST(FinishControls, LightAndFinishMoveOtherLooksToQuarter) {
    auto s = gpuStudio();
    ASSERT_TRUE(s->orbit);
    orbitViewport& v = *s->orbit;
    const Point min{1094, 165}, max{1404, 425};  // the finish popup's controls at 1440
    const struct {
        int look, x;  // x on the light (left) or finish (right) button
        int wantLook, wantLight, wantFinish;
    } cases[] = {
        {0, 1100, 7, 1, 2}, {6, 1100, 7, 1, 2}, {9, 1100, 9, 1, 2}, {15, 1100, 15, 1, 2},
        {1, 1300, 7, 0, 0}, {12, 1300, 12, 0, 0},
    };
    for (const auto& c : cases) {
        v.look = uint8_t(c.look);
        v.light = 0;
        v.finish = 2;
        auto act = finishClick(*s, min, max, false, c.x, min.Y + 10);
        ASSERT_TRUE(act) << c.look;
        act();
        EXPECT_EQ(v.look, c.wantLook) << c.look;
        EXPECT_EQ(v.light, c.wantLight) << c.look;
        EXPECT_EQ(v.finish, c.wantFinish) << c.look;
    }
}

TEST(FinishControls, ToonSlidersOnlyForToonLooksAndNeverInTheRail) {
    auto s = gpuStudio();
    ASSERT_TRUE(s->orbit);
    const Point min{1094, 165}, max{1404, 425};
    const int third = min.Y + 2 * 37 + 10;  // the third row of the full controls
    const struct {
        int look;
        bool compact;
        bool toon;
    } cases[] = {{8, false, true}, {9, false, true}, {7, false, false}, {1, false, false}, {8, true, false},
                 {9, true, false}};
    for (const auto& c : cases) {
        s->orbit->look = uint8_t(c.look);
        s->edges = {};
        const int y = c.compact ? min.Y + 2 * 34 + 10 : third;
        auto act = finishClick(*s, min, max, c.compact, 1300, y);
        ASSERT_TRUE(act) << c.look;
        act();
        EXPECT_EQ(s->edges.drag == 3, c.toon) << "look " << c.look << (c.compact ? " compact" : "");
    }
}

TEST(FinishControls, PaintedEdgesOnALookWithoutInkShowPixelFlat) {
    auto s = gpuStudio();
    ASSERT_TRUE(s->orbit);
    s->orbit->look = 1;  // Studio draws no ink of its own
    s->orbit->line = 0;
    const Point min{1094, 165}, max{1404, 425};
    auto on = finishClick(*s, min, max, false, 1300, min.Y + 2 * 37 + 10);
    ASSERT_TRUE(on);
    on();
    EXPECT_TRUE(s->edges.settings.painted);
    EXPECT_EQ(s->orbit->look, 6);
    EXPECT_TRUE(s->stage.previewDirty);
    // With edges on, the tint slider and the bevel follow; the bevel toggles.
    auto bevel = finishClick(*s, min, max, false, 1100, min.Y + 4 * 37 + 10);
    ASSERT_TRUE(bevel);
    bevel();
    EXPECT_TRUE(s->edges.settings.bevel);
    // A look with ink of its own keeps its look.
    s->edges.settings = {};
    s->orbit->look = 3;
    auto again = finishClick(*s, min, max, false, 1300, min.Y + 2 * 37 + 10);
    ASSERT_TRUE(again);
    again();
    EXPECT_EQ(s->orbit->look, 3);
}

TEST(ArtMenuPresets, FlatCopyAndPresetButtonsActAndClose) {
    const auto root = kubra::testing::FreshDir("art-menu");
    auto s = std::move(*newStudio(""));
    ASSERT_TRUE(openWorkspace(s->workspace, (root / "ws").string()));
    ASSERT_TRUE(startupAsset(*s));
    ASSERT_TRUE(startWorkbench(*s, "art", "1440x900"));
    ASSERT_EQ(s->bench.mode, 1);
    auto click = [&](Point p) {
        uiFrame f = newFrame(s->ui, nullptr, p, false);
        popupPanel(*s, f);
        EXPECT_TRUE(f.over);
        if (f.action) f.action();
        return bool(f.action);
    };
    // Between the buttons: nothing, and the menu stays.
    EXPECT_FALSE(click({1160, 745}));
    EXPECT_EQ(s->bench.popup, "art");
    // "2 層" at (1167, 767)–(1242, 797): a flat copy two layers deep, opened.
    ASSERT_TRUE(click({1200, 780}));
    EXPECT_EQ(s->bench.popup, "");
    bool found = false;
    for (const auto& a : s->workspace.store->List())
        if (a.Name == "Harbor Cat - Flat 2v") {
            found = true;
            EXPECT_EQ(a.Scope, "project");
            EXPECT_EQ(a.Project, "Harbor Lab");
            EXPECT_EQ(s->workspace.active.ID, a.ID);
        }
    EXPECT_TRUE(found);
    EXPECT_EQ(s->model.doc->Size[1], 2);
    // The first preset, stored for the open copy.
    popup(*s, "art");
    ASSERT_TRUE(click({1200, 595 + 50}));
    EXPECT_EQ(s->workspace.artMode, "character");
    EXPECT_EQ(s->bench.popup, "");
}

TEST(FooterLight, AnswersThePointerOverItsArea) {
    auto s = std::move(*newStudio(""));
    ASSERT_TRUE(startWorkbench(*s, "", "1440x900"));
    auto pass = [&](Point p, bool blocked = false) {
        uiFrame f = newFrame(s->ui, nullptr, p, false);
        f.blocked = blocked;
        footer(*s, f, {});
        return f;
    };
    // The area is (1244, 874)–(1420, 900).
    for (const Point p : {Point{1244, 874}, Point{1419, 899}, Point{1300, 887}}) {
        uiFrame f = pass(p);
        EXPECT_TRUE(f.over) << p.X << "," << p.Y;
        ASSERT_TRUE(f.action) << p.X << "," << p.Y;
    }
    for (const Point p : {Point{1243, 887}, Point{1420, 887}, Point{1300, 873}}) EXPECT_FALSE(pass(p).over) << p.X << "," << p.Y;
    EXPECT_FALSE(pass({1300, 887}, true).over) << "a popup over the footer";
    // With the assistant idle the click opens the brief over the dock.
    pass({1300, 887}).action();
    EXPECT_EQ(s->bench.popup, "brief");
}

const auto play = kubra::testing::playStudio;

TEST(LooksMenuInput, PickerOpensTheMenuAndARowSetsTheLook) {
    auto s = gpuStudio("edit");
    ASSERT_TRUE(s->orbit);
    std::vector<std::string> popups;
    std::vector<int> looks;
    auto note = [&] {
        popups.push_back(s->bench.popup);
        looks.push_back(s->orbit->look);
    };
    play(*s, {
                 [] { moveMouse(1200, 88); },
                 [] { mouseButton(1200, 88, true); },
                 [] { mouseButton(1200, 88, false); },
                 note,  // the picker opened the menu
                 [] { moveMouse(1000, 116); },
                 [] { mouseButton(1000, 116, true); },
                 [] { mouseButton(1000, 116, false); },
                 note,  // the menu's border: nothing, the menu stays
                 [] { moveMouse(1000, 117 + 31 * 9 + 4); },
                 [] { mouseButton(1000, 117 + 31 * 9 + 4, true); },
                 [] { mouseButton(1000, 117 + 31 * 9 + 4, false); },
                 note,  // row 9: Toon Ink, the menu closed
             });
    ASSERT_EQ(popups.size(), 3u);
    EXPECT_EQ(popups[0], "looks");
    EXPECT_EQ(popups[1], "looks");
    EXPECT_EQ(looks[1], 1);
    EXPECT_EQ(popups[2], "");
    EXPECT_EQ(looks[2], 9);
}

TEST(FinishInput, DraggingTheInkSliderFollowsThePointerUntilRelease) {
    auto s = gpuStudio("finish");
    ASSERT_TRUE(s->orbit);
    s->orbit->line = 1;  // ink on, so the slider answers
    // The ink slider of the popup's second row: x 1257 … 1353 (track from 1257 + 4 to 1404 − 51).
    const int y = 165 + 37 + 14;
    std::vector<int> widths;
    auto note = [&] { widths.push_back(s->orbit->inkWidth); };
    play(*s, {
                 [y] { moveMouse(1261, y); },
                 [y] { mouseButton(1261, y, true); },
                 note,  // pressed at the track's start: 0
                 [y] { moveMouse(1353, y); },
                 note,  // dragged to its end: 8
                 [y] { moveMouse(1307, y + 60); },
                 note,  // halfway, the pointer off the row: 4
                 [y] { mouseButton(1307, y + 60, false); },
                 [y] { moveMouse(1261, y); },
                 note,  // released: the slider no longer follows
             });
    ASSERT_EQ(widths.size(), 4u);
    EXPECT_EQ(widths[0], 0);
    EXPECT_EQ(widths[1], 8);
    EXPECT_EQ(widths[2], 4);
    EXPECT_EQ(widths[3], 4);
    EXPECT_EQ(s->edges.drag, 0);
}

}  // namespace
}  // namespace kubra::editor
