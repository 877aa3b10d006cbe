// Adding workspace assets to the set from the modal, and the copies of set layers: the add
// buttons of the set's modes in the running window, the rules of their labels, the copies
// made for a brief, and the scene popup's line about what a switch replaces.
#include <gtest/gtest.h>

#include "editor/desk/shelf.h"
#include "editor/scene/scene_studio.h"
#include "editor/workspace/agent_dock.h"
#include "editor/workspace/modal.h"
#include "fixture.h"
#include "window_session.h"

namespace kubra::editor {
namespace {

using testing::workspaceStudio;

// Window coordinates at 1440 × 900.
constexpr Point kFirstRowAdd{698, 333};      // the add button of the modal's first row
constexpr Point kModelDockMain{1343, 839};   // the model mode's dock, over the shelf in the brief's popup: main button
constexpr Point kHeaderAgent{1114, 30};      // the header's "依頼する", which opens the brief on the desk
constexpr Point kSwitchWithoutSaving{684, 498};  // "保存せず開く" in the scene popup

// Main and one prop, without a viewport; the prop can be brought into the desk's focus.
void giveSet(workspaceStudio& w) {
    auto g = std::make_unique<gameView>();
    g->main = std::make_shared<orbitViewport>();
    g->layers.push_back({.role = 1, .asset = w.s->workspace.active.ID, .name = "Main", .view = g->main});
    g->layers.push_back({.role = 2,
                         .doc = std::make_shared<voxel::Document>(w.s->model.doc->Clone()),
                         .name = "crate",
                         .view = std::make_shared<orbitViewport>()});
    w.s->game = std::move(g);
}

const kubra::studio::Asset* assetNamed(workspaceStudio& w, const std::string& name) {
    static kubra::studio::Asset found;
    for (const auto& a : w.store().List())
        if (a.Name == name) return &(found = a);
    return nullptr;
}

TEST(ModalAdd, TheFirstRowsButtonAddsALayerBoundToTheProjectAsset) {
    windowSession run;
    studio& s = run.s;
    ensurePreviewSet(s);
    setMode(s, 2);
    ASSERT_TRUE(s.game);
    const size_t before = s.game->layers.size();
    std::vector<step> steps;
    steps.push_back([&s] { openModal(s, "workspace"); });
    steps.push_back([] {});
    click(steps, kFirstRowAdd);
    run.play(std::move(steps));

    ASSERT_FALSE(s.workspace.assets.empty());
    const kubra::studio::Asset row = s.workspace.assets.front();
    ASSERT_EQ(s.game->layers.size(), before + 1);
    const gameLayer& added = s.game->layers[s.game->selected];
    EXPECT_EQ(added.name, row.Name);
    EXPECT_EQ(added.asset, row.ID);
    ASSERT_TRUE(added.source);
    EXPECT_EQ(added.source->Asset, row.ID);
    EXPECT_EQ(added.source->Model, added.doc->Revision());
    EXPECT_TRUE(s.workspace.view.empty()) << "the modal closes";
    EXPECT_EQ(s.bench.status, row.Name + " をレイヤーに追加しました");
}

TEST(ModalAdd, TheMotionModeAddsAPoseOnceTheIconGivesTheSize) {
    windowSession run;
    studio& s = run.s;
    ensurePreviewSet(s);
    setMode(s, 3);
    ASSERT_EQ(s.bench.mode, 3);
    s.game->motion.selection.page = pageNone;  // the pose strip, not a motion page
    std::vector<step> open;
    open.push_back([&s] { openModal(s, "workspace"); });
    run.play(std::move(open));
    ASSERT_FALSE(s.workspace.assets.empty());
    const kubra::studio::Asset row = s.workspace.assets.front();
    // The button waits for the row's icon, loaded in the background.
    run.playUntil([&] { return s.desk.icons.items.contains(row.ID); });
    ASSERT_TRUE(s.desk.icons.items.contains(row.ID));
    ASSERT_EQ(addChoiceOf(s, row, s.desk.icons.items[row.ID].size).label, "ポーズ追加");

    std::vector<step> steps;
    click(steps, kFirstRowAdd);
    run.play(std::move(steps));
    ASSERT_EQ(s.flipbook.poses.size(), 1u);
    EXPECT_EQ(s.flipbook.poses[0]->Revision(), s.workspace.store->Load(row.ID)->Revision());
    EXPECT_EQ(s.bench.status, row.Name + " をポーズに追加しました");
    EXPECT_TRUE(s.workspace.view.empty());
}

TEST(ModalAdd, AFullSetRefusesAndALibraryAssetIsAddedUnbound) {
    windowSession run;
    studio& s = run.s;
    ensurePreviewSet(s);
    setMode(s, 2);
    auto library = s.workspace.store->Copy(s.workspace.active.ID, "library", "");
    ASSERT_TRUE(library);
    openModal(s, "workspace");
    addFromWorkspace(s, *library);
    const gameLayer& added = s.game->layers[s.game->selected];
    EXPECT_EQ(added.name, library->Name);
    EXPECT_TRUE(added.asset.empty());
    EXPECT_FALSE(added.source);

    while (s.game->layers.size() < kMaxSetLayers) ASSERT_TRUE(s.game->add("prop", *s.model.doc));
    const addChoice full = addChoiceOf(s, *library, {});
    EXPECT_EQ(full.label, "レイヤー追加");
    EXPECT_FALSE(full.enabled);
    openModal(s, "workspace");
    s.bench.status.clear();
    addFromWorkspace(s, *library);
    EXPECT_EQ(s.game->layers.size(), kMaxSetLayers);
    EXPECT_EQ(s.workspace.message, "Main を含めて最大 4 レイヤーです");
    EXPECT_EQ(s.workspace.view, "workspace") << "a refusal keeps the modal open";
    EXPECT_TRUE(s.bench.status.empty());
}

TEST(ModalAdd, ThePoseButtonFollowsTheFramesTheIconAndTheSize) {
    workspaceStudio w("modal-add");
    studio& s = *w.s;
    const kubra::studio::Asset cat = s.workspace.active;
    const std::array<int64_t, 3> size = s.model.doc->Size;
    const std::array<int64_t, 3> other{size[0] + 1, size[1], size[2]};
    struct Case {
        const char* name;
        std::function<void()> arrange;
        kubra::studio::Asset asset;
        std::array<int64_t, 3> size;
        const char* label;
        bool enabled;
    };
    auto poses = [&s](size_t n) {
        return [&s, n] {
            s.flipbook.poses.clear();
            for (size_t i = 0; i < n; ++i) s.flipbook.poses.push_back(std::make_shared<voxel::Document>(s.model.doc->Clone()));
        };
    };
    auto iconFailed = [&s, cat] { s.desk.icons.items[cat.ID] = {}; };
    auto motionPage = [&s] {
        s.game->motion.selection.page = pageMotions;
        s.game->motion.selection.role = 1;
    };
    const Case cases[] = {
        {"same size", nullptr, cat, size, "ポーズ追加", true},
        {"another size", nullptr, cat, other, "寸法が違います", false},
        {"icon still loading", nullptr, cat, {}, "読込中", false},
        {"icon that could not load", iconFailed, cat, {}, "読込不可", false},
        {"30 poses and Main", poses(30), cat, size, "ポーズ追加", true},
        {"31 poses and Main", poses(31), cat, size, "上限 32 コマ", false},
        // On a motion page the frames are the selected clip's keys: none selected counts one.
        {"a motion page without a clip", [=] { poses(31)(); motionPage(); }, cat, size, "ポーズ追加", true},
    };
    for (const auto& c : cases) {
        giveSet(w);
        s.bench.mode = 3;
        s.flipbook.poses.clear();
        s.desk.icons.items.clear();
        if (c.arrange) c.arrange();
        const addChoice got = addChoiceOf(s, c.asset, c.size);
        EXPECT_EQ(got.label, c.label) << c.name;
        EXPECT_EQ(got.enabled, c.enabled) << c.name;
    }
}

TEST(ModalAdd, OnAMotionPageThePoseGoesToTheMotionEditor) {
    workspaceStudio w("modal-add");
    studio& s = *w.s;
    giveSet(w);
    s.bench.mode = 3;
    s.game->motion.selection.page = pageEffects;
    openModal(s, "workspace");
    addFromWorkspace(s, s.workspace.active);
    EXPECT_EQ(s.workspace.message, "「動作」で対象を選んでポーズを追加してください");
    EXPECT_TRUE(s.flipbook.poses.empty()) << "not added to the pose strip instead";
    EXPECT_EQ(s.workspace.view, "workspace");
}

TEST(CopyForBrief, ACopyOfTheFocusedLayerOpensAsAProjectAsset) {
    workspaceStudio w("copy-for-brief");
    studio& s = *w.s;
    giveSet(w);
    s.bench.mode = 0;
    s.game->saved = savedSet{sceneManifestOf(s), ""};  // nothing to ask about
    orbitViewport* crate = s.game->layers[1].view.get();
    const modelItem item{.name = "crate", .doc = s.game->layers[1].doc, .layer = crate};
    const size_t assets = w.store().List().size();

    // Not in focus, or a Main with unsaved edits: nothing is copied.
    copyForBrief(s, item);
    EXPECT_EQ(w.store().List().size(), assets);
    s.desk.focus = crate;
    w.edit();
    copyForBrief(s, item);
    EXPECT_EQ(w.store().List().size(), assets);
    s.model.doc = std::make_shared<voxel::Document>(s.model.saved->Clone());
    s.invalidateModel();

    copyForBrief(s, item);
    const kubra::studio::Asset* copy = assetNamed(w, "crate");
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->Scope, "project");
    EXPECT_EQ(copy->Project, "Harbor Lab");
    EXPECT_EQ(s.workspace.active.ID, copy->ID);
    EXPECT_EQ(s.bench.popup, "brief");
    EXPECT_EQ(s.bench.status, "crate を Harbor Lab に複製しました");
}

TEST(CopyForBrief, ASetWithChangesAsksBeforeOpeningTheCopy) {
    workspaceStudio w("copy-for-brief");
    studio& s = *w.s;
    giveSet(w);
    s.bench.mode = 0;
    s.desk.focus = s.game->layers[1].view.get();
    const std::string before = s.workspace.active.ID;
    copyForBrief(s, {.name = "crate", .doc = s.game->layers[1].doc, .layer = s.desk.focus});
    ASSERT_TRUE(assetNamed(w, "crate")) << "the copy is made";
    EXPECT_EQ(s.bench.popup, "scene");
    ASSERT_TRUE(s.pending.asset);
    EXPECT_EQ(s.pending.asset->Name, "crate");
    EXPECT_EQ(s.workspace.active.ID, before);
    EXPECT_NE(s.bench.status, "crate を Harbor Lab に複製しました");
}

TEST(CopyForBrief, TheModelDocksButtonCopiesTheLayerInFocus) {
    windowSession run;
    studio& s = run.s;
    ensurePreviewSet(s);
    setMode(s, 2);
    ASSERT_TRUE(s.game->add("crate", *s.model.doc));
    const orbitViewport* crate = s.game->layers[s.game->selected].view.get();
    setMode(s, 0);
    std::vector<step> steps;
    steps.push_back([&s, crate] { s.desk.focus = const_cast<orbitViewport*>(crate); });
    steps.push_back([] {});
    click(steps, kHeaderAgent);  // the brief's popup shows the dock over the shelf
    click(steps, kModelDockMain);
    steps.push_back([] {});
    click(steps, kSwitchWithoutSaving);
    run.play(std::move(steps));
    const kubra::studio::Asset* copy = assetNamed(run.w, "crate");
    ASSERT_TRUE(copy);
    EXPECT_EQ(s.workspace.active.ID, copy->ID);
}

TEST(CopySelectedLayer, TheSetPanelsButtonCopiesTheSelectedLayer) {
    windowSession run;
    studio& s = run.s;
    ensurePreviewSet(s);
    ASSERT_TRUE(s.game);
    ASSERT_TRUE(s.game->add("slime <b>", s.model.doc->Clone()));
    setMode(s, 2);
    const size_t assets = run.w.store().List().size();
    std::vector<step> steps;
    // "素材に複製" beside the panel's title, right of the canvas.
    const Rect R = s.layout.right;
    click(steps, {R.Max.X - 14 - 84, R.Min.Y + 14 + 14});
    run.play(std::move(steps));
    EXPECT_EQ(run.w.store().List().size(), assets + 1);
    const kubra::studio::Asset* copy = assetNamed(run.w, "slime <b>");
    ASSERT_TRUE(copy) << s.bench.status;
    EXPECT_EQ(copy->Project, "Harbor Lab");
    EXPECT_EQ(s.bench.status, "Harbor Lab に slime <b> を複製しました");
}

TEST(CopySelectedLayer, CopiesAPropButNeverMain) {
    workspaceStudio w("copy-layer");
    studio& s = *w.s;
    giveSet(w);
    const size_t assets = w.store().List().size();
    s.game->selected = 0;
    copySelectedLayer(s.game.get(), s.workspace, s.bench.status);
    EXPECT_EQ(w.store().List().size(), assets);
    s.game->selected = 1;
    s.workspace.tab = "library";
    copySelectedLayer(s.game.get(), s.workspace, s.bench.status);
    const kubra::studio::Asset* copy = assetNamed(w, "crate");
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->Project, "Harbor Lab");
    EXPECT_EQ(w.store().Load(copy->ID)->Revision(), s.game->layers[1].doc->Revision());
    EXPECT_EQ(s.workspace.tab, "project");
    EXPECT_EQ(s.bench.status, "Harbor Lab に crate を複製しました");
}

TEST(ScenePopup, SaysWhenAnAssetTakesMainsPlaceInTheSet) {
    workspaceStudio w("scene-line");
    studio& s = *w.s;
    ASSERT_TRUE(w.store().CreateProject("Other"));
    auto same = w.store().Copy(s.workspace.active.ID, "project", "Harbor Lab");
    auto other = w.store().Copy(s.workspace.active.ID, "project", "Other");
    ASSERT_TRUE(same && other);
    giveSet(w);
    s.bench.mode = 1;
    for (int i = 0; i < 2; ++i) s.flipbook.poses.push_back(std::make_shared<voxel::Document>(s.model.doc->Clone()));

    s.pending = {};
    s.pending.asset = *same;
    EXPECT_EQ(sceneSwitchLine(s), "主役を入れ替え、現在の 3 ポーズと合図を解除します。");
    s.pending.asset = *other;
    EXPECT_EQ(sceneSwitchLine(s), "現在の画面のレイヤーとポーズを入れ替えます。");
    s.pending = {};
    s.pending.archive = sceneArchive{};
    EXPECT_EQ(sceneSwitchLine(s), "現在の画面のレイヤーとポーズを入れ替えます。");
}

}  // namespace
}  // namespace kubra::editor
