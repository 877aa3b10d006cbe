// The header's rectangles at the three widths that matter, its labels, and which of its
// controls answer a click.
#include "editor/shell/header.h"

#include <gtest/gtest.h>

#include <cmath>

#include "editor/shell/studio.h"
#include "editor/shell/workbench.h"

namespace kubra::editor {
namespace {

// Checks the header and the edit toolbar by geometry and by simulated clicks. The layout tests
// compare header and lookControls with exact rectangles, and the label test reads the text derived
// from the active asset, scene and mode. The click tests build an input frame with the pointer at
// one spot, let chrome or editToolbar fill in its action and hint, and run the action where an
// effect is wanted. The layout must be set before a click, since the controls are placed from it.
struct span {
    int x0, x1;
};

TEST(Header, TabsAndButtonsAtWideNarrowAndSmallestWindows) {
    // The rows pin both sides of the breakpoint and the smallest width. At 1440 the first tab is
    // 534 - 446 = 88 wide, at 1339 and 1140 it is 66; the save button keeps 86 and ends 20 short
    // of the right edge in all three.
    const struct {
        int w;
        span tabs[6];
        Rect projects, agent, undo, exportMenu, save;
    } cases[] = {
        {1440,
         {{446, 534}, {538, 640}, {644, 760}, {780, 864}, {868, 952}, {956, 1014}},
         MakeRect(166, 13, 392, 47), MakeRect(1064, 13, 1165, 47), MakeRect(1169, 13, 1205, 47),
         MakeRect(1215, 13, 1323, 47), MakeRect(1334, 13, 1420, 47)},
        // Just below 1340 the narrow widths apply and the assistant button shrinks.
        {1339,
         {{443, 509}, {513, 591}, {595, 685}, {705, 781}, {785, 861}, {865, 915}},
         MakeRect(166, 13, 392, 47), MakeRect(1028, 13, 1064, 47), MakeRect(1068, 13, 1104, 47),
         MakeRect(1114, 13, 1222, 47), MakeRect(1233, 13, 1319, 47)},
        {1140,
         {{344, 410}, {414, 492}, {496, 586}, {606, 682}, {686, 762}, {766, 816}},
         MakeRect(166, 13, 332, 47), MakeRect(829, 13, 865, 47), MakeRect(869, 13, 905, 47),
         MakeRect(915, 13, 1023, 47), MakeRect(1034, 13, 1120, 47)},
    };
    for (const auto& c : cases) {
        // Only the width varies; height and mode stay fixed, so a difference between rows comes
        // from the width alone.
        const studioHeader h = header(studioBounds(c.w, 900, 0));
        // The order must match the tabs column of the table, which runs from left to right on
        // screen.
        const Rect tabs[] = {h.model, h.diorama, h.motion, h.game, h.edit, h.review};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(tabs[i], MakeRect(c.tabs[i].x0, 12, c.tabs[i].x1, 48)) << c.w << " tab " << i;
        EXPECT_EQ(h.brand, MakeRect(12, 8, 151, 52));
        EXPECT_EQ(h.projects, c.projects) << c.w;
        EXPECT_EQ(h.agent, c.agent) << c.w;
        EXPECT_EQ(h.undo, c.undo) << c.w;
        EXPECT_EQ(h.exportMenu, c.exportMenu) << c.w;
        EXPECT_EQ(h.save, c.save) << c.w;
    }
    const auto [look, finish] = lookControls(studioBounds(1440, 900, 1));
    EXPECT_EQ(look, MakeRect(1158, 72, 1302, 104));
    EXPECT_EQ(finish, MakeRect(1310, 72, 1420, 104));
}

TEST(Header, LabelsNameWhereTheModelLives) {
    const struct {
        const char* name;
        std::string scope, project, scene;
        int mode;
        std::string label, scopeText, main;
    } cases[] = {
        {"project asset", "project", "Harbor Lab", "", 0, "Harbor Lab", "Harbor Lab", "Main  /  Harbor Lab"},
        {"pack asset", "pack", "", "", 1, "パック  /  読み取り専用", "パック  /  読み取り専用",
         "Main  /  パック  /  読み取り専用"},
        {"library asset", "library", "", "", 1, "ライブラリ", "ライブラリ", "Main  /  ライブラリ"},
        {"scene", "", "", "hero", 1, "hero・コピー", "シーンのコピー", "Main  /  シーンのコピー"},
        {"local file", "", "", "", 1, "ローカルファイル", "ローカルファイル", "Main  /  ローカルファイル"},
        {"motion", "", "", "", 3, "ローカルファイル", "ローカルファイル", "Main  /  モーション対象"},
    };
    for (const auto& c : cases) {
        auto s = std::move(*newStudio(""));
        // Rows without a scope leave the active asset at its default, which is how the scene and
        // local file labels are reached.
        if (!c.scope.empty()) s->workspace.active = {.ID = "a", .Name = "cat", .Scope = c.scope, .Project = c.project};
        s->model.sceneName = c.scene;
        s->bench.mode = c.mode;
        EXPECT_EQ(activeProjectLabel(*s), c.label) << c.name;
        EXPECT_EQ(scopeName(*s), c.scopeText) << c.name;
        EXPECT_EQ(mainScope(*s), c.main) << c.name;
    }
}

// The input pass of the header with the pointer at p: whether a click there runs something.
bool clickable(studio& s, Point p, std::string* hint = nullptr) {
    // The frame has no image to draw on and no press, so this pass only finds what lies under the
    // pointer. The action is looked at but not run, and the studio's popup and mode stay as they
    // were for the next probe.
    uiFrame f = newFrame(s.ui, nullptr, p, false);
    chrome(s, f);
    if (hint) *hint = f.hint;
    return f.over && f.action;
}

TEST(Header, OnlyControlsWithATargetAnswer) {
    auto s = std::move(*newStudio(""));
    // Places the controls for a 1440x900 window. The header rectangles below are taken from this
    // same layout, so their centres match what chrome tests against.
    layoutStudio(*s, 1440, 900);
    const studioHeader h = header(s->layout);
    auto centre = [](const Rect& r) { return Point{(r.Min.X + r.Max.X) / 2, (r.Min.Y + r.Max.Y) / 2}; };
    std::string hint;
    EXPECT_TRUE(clickable(*s, centre(h.edit), &hint));
    EXPECT_EQ(hint, "Main のセルを編集    ·    ⌘ / Ctrl 2");
    // These four tabs have nothing to open on a fresh studio without a GPU viewport, so they must
    // offer no action at all.
    for (const Rect& r : {h.diorama, h.motion, h.game, h.review}) EXPECT_FALSE(clickable(*s, centre(r))) << r.Min.X;
    // The brand, the project switcher and the save button open their menus.
    EXPECT_TRUE(clickable(*s, {40, 30}, &hint));
    EXPECT_EQ(hint, "制作ツールと履歴");
    EXPECT_TRUE(clickable(*s, centre(h.projects), &hint));
    EXPECT_EQ(hint, "プロジェクトを切り替え  ·  ローカルファイル");
    EXPECT_TRUE(clickable(*s, centre(h.save), &hint));
    EXPECT_EQ(hint, "モデルまたはシーン一式を保存");
    // Two clicks on the same spot: the first opens the popup and the second, with it open, closes
    // it. A new frame is built for each because the action depends on the state at that moment.
    for (const char* want : {"tools", ""}) {
        uiFrame f = newFrame(s->ui, nullptr, {40, 30}, false);
        chrome(*s, f);
        f.action();
        EXPECT_EQ(s->bench.popup, want);
    }
    for (const char* want : {"save", ""}) {
        uiFrame f = newFrame(s->ui, nullptr, centre(h.save), false);
        chrome(*s, f);
        f.action();
        EXPECT_EQ(s->bench.popup, want);
    }
    EXPECT_TRUE(clickable(*s, centre(h.agent), &hint));
    EXPECT_EQ(hint, "エージェントに依頼");
    EXPECT_TRUE(clickable(*s, centre(h.exportMenu)));
    EXPECT_FALSE(clickable(*s, centre(h.undo))) << "nothing to undo";
    // The snapshot and its label are pushed as a pair so the two undo lists stay the same length.
    s->model.undo.push_back(std::make_shared<voxel::Document>(s->model.doc->Clone()));
    s->model.undoLabels.push_back("彩色");
    EXPECT_TRUE(clickable(*s, centre(h.undo), &hint));
    EXPECT_EQ(hint, "Main を元に戻す  ·  ⌘ / Ctrl Z");

    // The edit tab's click switches to the slice editor; the model tab's back to the desk.
    uiFrame f = newFrame(s->ui, nullptr, centre(h.edit), false);
    chrome(*s, f);
    f.action();
    EXPECT_EQ(s->bench.mode, 1);
    // A popup is left open on purpose, so that going back to the model tab has to close it as well
    // as change the mode.
    s->bench.popup = "looks";
    f = newFrame(s->ui, nullptr, centre(h.model), false);
    chrome(*s, f);
    f.action();
    EXPECT_EQ(s->bench.mode, 0);
    EXPECT_EQ(s->bench.popup, "");

    // Export toggles its popup.
    for (const char* want : {"export", ""}) {
        f = newFrame(s->ui, nullptr, centre(h.exportMenu), false);
        chrome(*s, f);
        f.action();
        EXPECT_EQ(s->bench.popup, want);
    }
    // A newer release puts its notice beside the brand; the notice toggles the updates popup.
    const Point notice{134, 30};
    EXPECT_TRUE(clickable(*s, notice, &hint));
    EXPECT_EQ(hint, "制作ツールと履歴") << "without a notice the brand answers there";
    // Setting this string is what makes the notice appear; the hint then quotes it.
    s->updatePanel.latest = "0.2.4";
    EXPECT_TRUE(clickable(*s, notice, &hint));
    EXPECT_EQ(hint, "新版 0.2.4 を確認");
    for (const char* want : {"updates", ""}) {
        f = newFrame(s->ui, nullptr, notice, false);
        chrome(*s, f);
        f.action();
        EXPECT_EQ(s->bench.popup, want);
    }
}

// Runs what a click at p runs in the edit toolbar's input pass; false when nothing.
bool clickToolbar(studio& s, Point p) {
    // A fresh frame per click means the toolbar is hit-tested against the state the previous click
    // left behind.
    uiFrame f = newFrame(s.ui, nullptr, p, false);
    editToolbar(s, f);
    if (!f.action) return false;
    f.action();
    return true;
}

TEST(EditToolbar, ViewButtonsTurnRefitAndSwitchTheViewport) {
    auto s = std::move(*newStudio(""));
    s->bench.mode = 1;
    layoutStudio(*s, 1440, 900);
    // Without a GPU viewport only the quarter turn stands at the right edge.
    const int turn = s->stage.turn;
    EXPECT_TRUE(clickToolbar(*s, {1400, 90}));
    EXPECT_EQ(s->stage.turn, (turn + 1) % 4);
    // The same spot answers further down, once a viewport exists; without one there is no look
    // picker to hit.
    EXPECT_FALSE(clickToolbar(*s, {1200, 90}));

    // From here the toolbar lays itself out for a viewport, which moves the quarter turn from the
    // right edge to 766–834.
    s->orbit = std::make_unique<orbitViewport>();
    orbitViewport& v = *s->orbit;
    // Values that differ from what the front and fit buttons set, so that a button doing nothing
    // would be noticed.
    v.yaw = 1;
    v.pitch = 0.5;
    v.zoom = 2.5;
    // Both toggles are compared with their starting values, which keeps the checks independent of
    // the defaults.
    const bool ortho = v.orthographic(), natural = v.natural;
    // The look picker spans 1158–1302: "正面" 838–898, "全体" 902–968, the projection
    // 972–1052, the backdrop 1056–1150, the quarter turn 766–834.
    ASSERT_TRUE(clickToolbar(*s, {850, 90}));
    EXPECT_DOUBLE_EQ(v.yaw, -M_PI / 2);
    EXPECT_EQ(v.pitch, 0);
    ASSERT_TRUE(clickToolbar(*s, {910, 90}));
    EXPECT_EQ(v.zoom, 1);
    EXPECT_GT(v.fitSpan, 0);
    ASSERT_TRUE(clickToolbar(*s, {1000, 90}));
    EXPECT_NE(v.orthographic(), ortho);
    EXPECT_TRUE(v.manualProjection);
    ASSERT_TRUE(clickToolbar(*s, {1100, 90}));
    EXPECT_NE(v.natural, natural);
    // Read again because the front button has changed it to -π/2 since; the quarter turn therefore
    // brings it to 0, which needs no wrapping.
    const double yaw = v.yaw;
    ASSERT_TRUE(clickToolbar(*s, {800, 90}));
    EXPECT_DOUBLE_EQ(v.yaw, yaw + M_PI / 2);
    ASSERT_TRUE(clickToolbar(*s, {1200, 90}));
    EXPECT_EQ(s->bench.popup, "looks");
    ASSERT_TRUE(clickToolbar(*s, {1360, 90}));
    EXPECT_EQ(s->bench.popup, "finish");
}

}  // namespace
}  // namespace kubra::editor
