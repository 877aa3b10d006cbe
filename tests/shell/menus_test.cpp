// The header's menus: which rows answer, what they do, the project menu's pages and set
// buttons, the save menu's first entry, the history popup, and the menus through the real
// loop with scripted input.
#include "editor/shell/menus.h"

#include <gtest/gtest.h>

#include "../engine/headless.h"
#include "editor/desk/desk_layout.h"
#include "editor/desk/desk_view.h"
#include "editor/desk/shelf.h"
#include "editor/shell/stage.h"
#include "editor/shell/close_flow.h"
#include "editor/shell/footer.h"
#include "editor/shell/header.h"
#include "editor/shell/shortcuts.h"
#include "editor/shell/studio.h"
#include "editor/shell/workbench.h"
#include "editor/stage/motion_example.h"
#include "editor/workspace/modal.h"
#include "editor/workspace/open_asset.h"
#include "editor/workspace/workspace_ui.h"
#include "support/input_script.h"
#include "support/scratch_dir.h"
#include "support/studio_script.h"
#include "tick_input.h"

namespace kubra::editor {
namespace {

using kubra::testing::mouseButton;
using kubra::testing::moveMouse;

// A studio on a fresh workspace, opened on its starter asset, at 1440 × 900.
std::unique_ptr<studio> workspaceStudio(const std::string& name) {
    auto s = std::move(*newStudio(""));
    const auto root = kubra::testing::FreshDir(name);
    EXPECT_TRUE(openWorkspace(s->workspace, (root / "ws").string()));
    EXPECT_TRUE(startupAsset(*s));
    EXPECT_TRUE(startWorkbench(*s, "", "1440x900"));
    return s;
}

// Changes one cell of Main.
void touch(studio& s) {
    auto& cells = s.model.doc->Cells;
    if (cells.contains({0, 0, 0})) cells.erase({0, 0, 0});
    else cells.set({0, 0, 0}, 0);
    s.invalidateModel();
}

// One hit-testing pass of the open popup with the pointer at p.
uiFrame pass(studio& s, Point p) {
    uiFrame f = newFrame(s.ui, nullptr, p, false);
    popupPanel(s, f);
    return f;
}

// Clicks at p in the open popup; false when nothing answers there.
bool click(studio& s, Point p) {
    uiFrame f = pass(s, p);
    if (!f.action) return false;
    f.action();
    return true;
}

TEST(ToolsMenu, RowsWithoutTheirTargetOrViewportAreGreyAndGapsDoNothing) {
    auto s = std::move(*newStudio(""));
    ASSERT_TRUE(startWorkbench(*s, "", "1440x900"));
    ASSERT_FALSE(s->orbit);
    popup(*s, "tools");
    EXPECT_EQ(toolsMenuBounds(*s), MakeRect(12, 53, 312, 586));
    // Row i spans y 61 + 37i … 97 + 37i.
    const struct {
        int row;
        bool enabled;
        const char* what;
    } rows[] = {
        {0, true, "brief"},       {1, true, "workspace"},   {2, true, "slice editor"},
        {3, false, "set"},        {4, false, "motion"},     {5, false, "review"},
        {6, false, "example"},    {7, false, "finish"},     {8, false, "undo, nothing to undo"},
        {9, true, "history"},     {10, true, "save menu"},  {11, true, "export"},
        {12, false, "sources"},   {13, true, "publishing"},
    };
    for (const auto& r : rows) {
        for (int y : {61 + 37 * r.row, 96 + 37 * r.row}) {
            uiFrame f = pass(*s, {150, y});
            EXPECT_TRUE(f.over) << r.what;
            EXPECT_EQ(bool(f.action), r.enabled) << r.what << " at y " << y;
        }
    }
    // Between two rows and in the panel's margins: nothing, and the click stays in the menu.
    for (Point p : {Point{150, 97}, Point{150, 134}, Point{14, 200}, Point{150, 580}}) {
        uiFrame f = pass(*s, p);
        EXPECT_TRUE(f.over) << p.X << "," << p.Y;
        EXPECT_FALSE(f.action) << p.X << "," << p.Y;
    }
    EXPECT_FALSE(pass(*s, {150, 586}).over);
    // The undo row answers once there is something to undo.
    s->model.undo.push_back(std::make_shared<voxel::Document>(s->model.doc->Clone()));
    s->model.undoLabels.push_back("彩色");
    ASSERT_TRUE(click(*s, {150, 61 + 37 * 8 + 10}));
    EXPECT_TRUE(s->model.undo.empty());
    EXPECT_EQ(s->bench.popup, "");
}

TEST(ToolsMenu, EachRowClosesTheMenuAndGoesWhereItSays) {
    auto s = workspaceStudio("tools-menu");
    const struct {
        int row;
        int mode;
        const char* popup;
        const char* view;
    } rows[] = {
        {2, 1, "", ""},           // the slice editor
        {9, 0, "history", ""},    // the history over the dock, back on the desk
        {10, 0, "save", ""},      // the save menu
        {11, 0, "export", ""},    // the export menu
        {1, 0, "", "workspace"},  // the workspace window
    };
    for (const auto& r : rows) {
        popup(*s, "tools");
        ASSERT_TRUE(click(*s, {150, 61 + 37 * r.row + 18})) << r.row;
        EXPECT_EQ(s->bench.mode, r.mode) << r.row;
        EXPECT_EQ(s->bench.popup, r.popup) << r.row;
        EXPECT_EQ(s->workspace.view, r.view) << r.row;
    }
}

TEST(ProjectsMenu, PagesEightProjectsAtATime) {
    auto s = workspaceStudio("projects-pages");
    auto& store = *s->workspace.store;
    for (int i = 2; i <= 9; ++i) ASSERT_TRUE(store.CreateProject("Project " + std::to_string(i)));
    openProjects(*s);
    ASSERT_EQ(s->bench.popup, "projects");
    ASSERT_EQ(s->workspace.projects.size(), 9u);
    const int x0 = 166;
    EXPECT_EQ(projectsMenuBounds(*s), MakeRect(x0, 53, x0 + 340, 315 + 40 * 8));
    // The left chevron is grey on the first page; the right one goes on.
    uiFrame left = pass(*s, {x0 + 232, 75});
    EXPECT_TRUE(left.over);
    EXPECT_FALSE(left.action);
    ASSERT_TRUE(click(*s, {x0 + 313, 75}));
    EXPECT_EQ(s->desk.projectPage, 1);
    EXPECT_EQ(s->bench.popup, "projects");
    EXPECT_EQ(projectsMenuBounds(*s), MakeRect(x0, 53, x0 + 340, 355));
    EXPECT_FALSE(pass(*s, {x0 + 313, 75}).action) << "no page after the last";
    // The ninth project has no assets: choosing it opens the workspace window on it.
    ASSERT_TRUE(click(*s, {x0 + 100, 110}));
    EXPECT_EQ(s->bench.popup, "");
    EXPECT_EQ(s->workspace.view, "workspace");
    EXPECT_EQ(s->workspace.projectName, "Project 9");
    EXPECT_EQ(s->workspace.message, "最初の素材を作成するか、.kubra をドロップしてください");
    // Reopened, the menu starts on the page of the active asset's project.
    s->workspace.view.clear();
    openProjects(*s);
    EXPECT_EQ(s->desk.projectPage, 0);
}

TEST(ProjectsMenu, RowsBelowTheProjectsAndASetNarrowingTheRows) {
    auto s = workspaceStudio("projects-sets");
    const int x0 = 166;
    openProjects(*s);
    // One project: its row, then the demo and the motion example (grey without a viewport),
    // the separator and the two workspace rows.
    EXPECT_EQ(projectsMenuBounds(*s), MakeRect(x0, 53, x0 + 340, 355));
    EXPECT_TRUE(pass(*s, {x0 + 300, 110}).action) << "the row reaches x0 + 332 without a set";
    EXPECT_FALSE(pass(*s, {x0 + 100, 150}).action) << "demo";
    EXPECT_FALSE(pass(*s, {x0 + 100, 190}).action) << "motion example";
    const uiFrame separator = pass(*s, {x0 + 100, 223});
    EXPECT_TRUE(separator.over);
    EXPECT_FALSE(separator.action);
    ASSERT_TRUE(click(*s, {x0 + 100, 290}));
    EXPECT_EQ(s->workspace.view, "workspace");
    EXPECT_EQ(s->workspace.form, "project") << "新規プロジェクト starts the new-project form";

    s->workspace.view.clear();
    ASSERT_TRUE(s->workspace.store->RememberSet("Harbor Lab", "stage-20260101-101010.000.kubscene"));
    openProjects(*s);
    // The set button takes the row's right end; without a viewport it is grey.
    const uiFrame set = pass(*s, {x0 + 300, 110});
    EXPECT_TRUE(set.over);
    EXPECT_FALSE(set.action);
    EXPECT_FALSE(pass(*s, {x0 + 250, 110}).action) << "the gap between row and button";
    EXPECT_TRUE(pass(*s, {x0 + 240, 110}).action);
}

TEST(SaveMenu, TheFirstEntryFollowsWhatIsOpen) {
    // The sample has no file and no workspace asset: nothing to save it to.
    auto s = std::move(*newStudio(""));
    ASSERT_TRUE(startWorkbench(*s, "", "1440x900"));
    popup(*s, "save");
    EXPECT_EQ(saveMenuBounds(*s), MakeRect(1066, 53, 1420, 235));
    for (Point p : {Point{1200, 100}, Point{1200, 190}}) {
        uiFrame f = pass(*s, p);
        EXPECT_TRUE(f.over);
        EXPECT_FALSE(f.action) << p.Y;
    }
    EXPECT_FALSE(pass(*s, {1200, 144}).action) << "the separator";

    // On a workspace asset the first entry saves it and closes the menu.
    auto w = workspaceStudio("save-menu");
    popup(*w, "save");
    touch(*w);
    ASSERT_TRUE(w->model.dirty());
    ASSERT_TRUE(click(*w, {1200, 100}));
    EXPECT_EQ(w->bench.popup, "");
    EXPECT_FALSE(w->model.dirty()) << w->bench.status;
}

TEST(HistoryPopup, CoversTheDockAndCloses) {
    auto s = std::move(*newStudio(""));
    ASSERT_TRUE(startWorkbench(*s, "", "1440x900"));
    popup(*s, "history");
    const Rect d = s->layout.dock;
    // The dock absorbs the pointer; its close button ends the popup.
    const uiFrame inside = pass(*s, {d.Min.X + 300, d.Max.Y - 8});
    EXPECT_TRUE(inside.over);
    EXPECT_FALSE(inside.action);
    ASSERT_TRUE(click(*s, {1440 - 80, d.Max.Y - 30}));
    EXPECT_EQ(s->bench.popup, "");
    // A snapshot chip picks the earlier model for comparison.
    s->model.undo.push_back(std::make_shared<voxel::Document>(s->model.doc->Clone()));
    s->model.undoLabels.push_back("彩色");
    popup(*s, "history");
    ASSERT_TRUE(click(*s, {112 + 80, d.Min.Y + 30}));
    EXPECT_EQ(s->stage.history, 0);
}

// Runs what a click at p runs in the desk's input pass; false when nothing answers.
bool deskClick(studio& s, Point p) {
    uiFrame f = newFrame(s.ui, nullptr, p, false);
    deskPass(s, f, {});
    if (!f.action) return false;
    f.action();
    return true;
}

Point centre(const Rect& r) { return {(r.Min.X + r.Max.X) / 2, (r.Min.Y + r.Max.Y) / 2}; }

std::unique_ptr<studio> gpuStudio() {
    kubra::testing::requireGraphics();
    auto s = std::move(*newStudio(""));
    auto orbit = newOrbit();
    EXPECT_TRUE(orbit) << orbit.error().message();
    if (orbit) s->orbit = std::make_unique<orbitViewport>(std::move(*orbit));
    EXPECT_TRUE(startWorkbench(*s, "", "1440x900"));
    return s;
}

TEST(ToolsMenu, TheBattleExampleOpensAsAnUntitledCopy) {
    auto s = gpuStudio();
    auto example = motionExample();
    ASSERT_TRUE(example) << example.error().message();
    popup(*s, "tools");
    ASSERT_TRUE(click(*s, {150, 61 + 37 * 6 + 18}));
    ASSERT_TRUE(s->game) << s->bench.status;
    EXPECT_EQ(s->game->layers.size(), example->layers.size());
    EXPECT_EQ(s->desk.origin.title, "");
    EXPECT_FALSE(s->desk.origin.motion);
    EXPECT_EQ(s->desk.origin.project, "");
    EXPECT_EQ(s->bench.popup, "");
}

TEST(ModelTools, EachButtonOfTheDeskRowActs) {
    auto s = gpuStudio();
    ASSERT_TRUE(s->orbit);
    orbitViewport& v = *s->orbit;
    const deskLayout d = deskBounds(s->layout, false);
    const int turn = s->stage.turn;
    ASSERT_TRUE(deskClick(*s, centre(d.rotate)));
    EXPECT_EQ(s->stage.turn, (turn + 1) % 4);
    const bool ortho = v.orthographic();
    ASSERT_TRUE(deskClick(*s, centre(d.projection)));
    EXPECT_NE(v.orthographic(), ortho);
    EXPECT_TRUE(v.manualProjection);
    const bool hidden = v.hideGrid;
    ASSERT_TRUE(deskClick(*s, centre(d.grid)));
    EXPECT_NE(v.hideGrid, hidden);
    ASSERT_TRUE(deskClick(*s, centre(d.compare)));
    EXPECT_EQ(s->stage.version, 2);
    ASSERT_TRUE(deskClick(*s, centre(d.compare)));
    EXPECT_EQ(s->stage.version, 0);
    // The look in use is the adopted one: nothing to adopt until the look changes.
    ASSERT_EQ(v.look, s->desk.acceptedLook);
    EXPECT_FALSE(deskClick(*s, centre(d.apply)));
    v.setLook(9);
    ASSERT_TRUE(deskClick(*s, centre(d.apply)));
    EXPECT_EQ(s->desk.acceptedLook, 9);
    EXPECT_FALSE(deskClick(*s, centre(d.apply)));
    ASSERT_TRUE(deskClick(*s, centre(d.shader)));
    EXPECT_EQ(s->bench.popup, "looks");
}

TEST(ModelTools, WithoutAViewportOnlyTheTurnRemains) {
    auto s = std::move(*newStudio(""));
    ASSERT_TRUE(startWorkbench(*s, "", "1440x900"));
    const deskLayout d = deskBounds(s->layout, false);
    for (const Rect& r : {d.projection, d.grid, d.fit, d.compare, d.shader, d.apply})
        EXPECT_FALSE(deskClick(*s, centre(r))) << r.Min.X;
    const int turn = s->stage.turn;
    ASSERT_TRUE(deskClick(*s, centre(d.rotate)));
    EXPECT_EQ(s->stage.turn, (turn + 1) % 4);
    EXPECT_TRUE(s->stage.previewDirty);
}

// Brings the set's actor other than Main into focus on the desk; its name, or empty when
// the set has none.
std::string focusOtherActor(studio& s) {
    const auto items = modelItems(s);
    for (const auto& i : items)
        if (i.layer && i.layer != s.game->stage.get() && i.layer != s.game->main.get()) {
            const std::string name = i.name;
            chooseModel(s, i);
            return name;
        }
    return {};
}

TEST(DeskLayerFocus, SaveAndUndoPointToMainAndTheMenusFollow) {
    auto s = gpuStudio();
    openDemo(*s);
    ASSERT_TRUE(s->game) << s->bench.status;
    // Bring the other actor into focus.
    ASSERT_FALSE(focusOtherActor(*s).empty());
    ASSERT_TRUE(focusedModel(*s).layer);
    s->model.undo.push_back(std::make_shared<voxel::Document>(s->model.doc->Clone()));
    s->model.undoLabels.push_back("彩色");

    kubra::testing::tickInput in;
    in.keyDown(SDL_SCANCODE_LCTRL);
    in.keyDown(SDL_SCANCODE_Z);
    in.tick();
    EXPECT_TRUE(shortcut(*s));
    EXPECT_EQ(s->bench.status,
              "元に戻す操作は Main が対象です。下の一覧で " + title(s->workspace, s->model) + " を選択してください");
    EXPECT_EQ(s->model.undo.size(), 1u) << "Main keeps its history";
    in.keyUp(SDL_SCANCODE_Z);
    in.keyDown(SDL_SCANCODE_S);
    in.tick();
    EXPECT_TRUE(shortcut(*s));
    EXPECT_EQ(s->bench.popup, "save");
    in.keyUp(SDL_SCANCODE_S);
    in.keyUp(SDL_SCANCODE_LCTRL);
    in.tick();

    // The save menu offers the copy of the layer and the scene.
    EXPECT_EQ(saveMenuBounds(*s), MakeRect(1066, 53, 1420, 281));
    EXPECT_TRUE(pass(*s, {1200, 100}).action) << "選択素材を複製";
    EXPECT_TRUE(pass(*s, {1200, 190}).action) << "シーン一式を保存";
    // The tools menu's undo row is grey while a layer is in focus.
    popup(*s, "tools");
    EXPECT_FALSE(pass(*s, {150, 61 + 37 * 8 + 18}).action);
    // The history row brings Main back into focus.
    ASSERT_TRUE(click(*s, {150, 61 + 37 * 9 + 18}));
    EXPECT_FALSE(focusedModel(*s).layer);
    EXPECT_EQ(s->bench.popup, "history");
}

TEST(DeskLayerFocus, TheHeadersUndoWaitsForMainInFocus) {
    auto s = gpuStudio();
    openDemo(*s);
    ASSERT_TRUE(s->game) << s->bench.status;
    ASSERT_FALSE(focusOtherActor(*s).empty());
    const auto before = s->model.doc;
    s->model.undo.push_back(std::make_shared<voxel::Document>(s->model.doc->Clone()));
    s->model.undoLabels.push_back("彩色");
    const studioHeader h = header(s->layout);
    const Point undo{(h.undo.Min.X + h.undo.Max.X) / 2, (h.undo.Min.Y + h.undo.Max.Y) / 2};
    kubra::testing::playStudio(*s, kubra::testing::clickSteps(undo.X, undo.Y));
    EXPECT_EQ(s->model.undo.size(), 1u) << "a layer in focus: Main's history is not what the user sees";
    EXPECT_EQ(s->model.doc, before);
    chooseModel(*s, modelItem{title(s->workspace, s->model), s->model.doc, nullptr, s->workspace.active});
    kubra::testing::playStudio(*s, kubra::testing::clickSteps(undo.X, undo.Y));
    EXPECT_TRUE(s->model.undo.empty()) << "with Main in focus the button undoes";
    EXPECT_NE(s->model.doc, before);
}

TEST(DeskLayerFocus, TheSaveMenuCopiesTheFocusedLayerIntoTheProject) {
    kubra::testing::requireGraphics();
    auto s = workspaceStudio("menus-copy-layer");
    auto orbit = newOrbit();
    ASSERT_TRUE(orbit) << orbit.error().message();
    s->orbit = std::make_unique<orbitViewport>(std::move(*orbit));
    openDemo(*s);
    ASSERT_TRUE(s->game) << s->bench.status;
    const std::string name = focusOtherActor(*s);
    ASSERT_FALSE(name.empty());
    switchTab(s->workspace, "project");
    const size_t before = refreshContent(s->workspace).size();
    popup(*s, "save");
    ASSERT_TRUE(click(*s, {1200, 100}));
    EXPECT_EQ(s->bench.status, currentProject(s->workspace) + " に " + name + " を複製しました");
    const auto after = refreshContent(s->workspace);
    ASSERT_EQ(after.size(), before + 1);
    EXPECT_TRUE(std::ranges::any_of(after, [&](const auto& a) { return a.Name == name; }));
}

TEST(ScreenKeys, DigitsAndGGoToTheirScreens) {
    auto s = gpuStudio();
    openDemo(*s);
    ASSERT_TRUE(s->game) << s->bench.status;
    kubra::testing::tickInput in;
    auto press = [&](SDL_Scancode key, bool command) {
        if (command) in.keyDown(SDL_SCANCODE_LCTRL);
        in.keyDown(key);
        in.tick();
        EXPECT_TRUE(shortcut(*s));
        in.keyUp(key);
        if (command) in.keyUp(SDL_SCANCODE_LCTRL);
        in.tick();
    };
    const struct {
        SDL_Scancode key;
        bool command;
        int mode;
    } steps[] = {
        {SDL_SCANCODE_3, true, 2}, {SDL_SCANCODE_5, true, 4}, {SDL_SCANCODE_4, true, 3}, {SDL_SCANCODE_2, true, 1},
        {SDL_SCANCODE_G, false, 2}, {SDL_SCANCODE_G, false, 0}, {SDL_SCANCODE_G, false, 2},
    };
    for (const auto& step : steps) {
        press(step.key, step.command);
        EXPECT_EQ(s->bench.mode, step.mode) << SDL_GetScancodeName(step.key);
    }
}

TEST(FooterHelp, TheDeskNamesTheDioramaWhileASetIsOpen) {
    const std::string desk = "ドラッグで回転    ·    スクロールで拡大縮小    ·    F  全体表示";
    const struct {
        const char* name;
        bool gpu, demo;
        int version;
        std::string help;
    } cases[] = {
        {"a set on the GPU viewport", true, true, 0, desk + "    ·    小窓をクリックでジオラマを拡大"},
        {"no set", true, false, 0, desk},
        {"comparing", true, true, 2, "境界をドラッグして比較    ·    ←  →  微調整    ·    Esc  戻る"},
        {"no GPU viewport", false, false, 0, desk},
    };
    for (const auto& c : cases) {
        auto s = c.gpu ? gpuStudio() : std::move(*newStudio(""));
        if (!c.gpu) ASSERT_TRUE(startWorkbench(*s, "", "1440x900"));
        if (c.demo) {
            openDemo(*s);
            ASSERT_TRUE(s->game) << s->bench.status;
        }
        s->stage.version = c.version;
        s->bench.status.clear();
        ASSERT_EQ(s->bench.mode, 0) << c.name;
        EXPECT_EQ(footerText(*s, newFrame(s->ui, nullptr, {600, 893}, false)), c.help) << c.name;
    }
}

TEST(FooterLight, UnsavedWorkLeadsToTheSaveMenu) {
    auto s = std::move(*newStudio(""));
    ASSERT_TRUE(startWorkbench(*s, "", "1440x900"));
    touch(*s);
    uiFrame f = newFrame(s->ui, nullptr, {1300, 887}, false);
    footer(*s, f, {});
    ASSERT_TRUE(f.action);
    f.action();
    EXPECT_EQ(s->bench.popup, "save");
}

TEST(MenusInput, TheHeaderOpensEachMenuAndARowActs) {
    kubra::testing::requireGraphics();
    auto s = workspaceStudio("menus-loop");
    std::vector<std::string> popups;
    auto note = [&] { popups.push_back(s->bench.popup); };
    auto at = [](int x, int y) {
        return std::vector<kubra::testing::scriptedGame::step>{
            [x, y] { moveMouse(x, y); }, [x, y] { mouseButton(x, y, true); }, [x, y] { mouseButton(x, y, false); }};
    };
    std::vector<kubra::testing::scriptedGame::step> steps;
    auto add = [&](std::vector<kubra::testing::scriptedGame::step> more) {
        for (auto& m : more) steps.push_back(std::move(m));
        steps.push_back(note);
    };
    add(at(40, 30));                // the brand opens the tools menu
    add(at(150, 97));               // between two rows: nothing
    add(at(150, 61 + 37 * 10 + 18));  // 保存先を選ぶ: the save menu
    add(at(700, 500));              // outside: closed
    add(at(250, 30));               // the project switcher
    add(at(1377, 30));              // the save button
    add(at(1377, 30));              // again: closed
    kubra::testing::playStudio(*s, std::move(steps));
    const std::vector<std::string> want = {"tools", "tools", "save", "", "projects", "save", ""};
    EXPECT_EQ(popups, want);
}

}  // namespace
}  // namespace kubra::editor
