// The stage's title and model pair, the compare divider's rules, and copying the open model
// into the workspace.
#include "editor/shell/stage.h"

#include <gtest/gtest.h>

#include "../engine/headless.h"
#include "editor/workspace/open_asset.h"
#include "editor/shell/studio.h"
#include "editor/shell/workbench.h"
#include "support/scratch_dir.h"

namespace kubra::editor {
namespace {

namespace fs = std::filesystem;

TEST(Title, NamesTheModelByAssetSceneOrFile) {
    // The first two rows also fill the sources of lower rank, so they prove the order and not just
    // that each source works. The extension is cut from the file name alone: cat.big.kubra loses
    // .kubra, while the dot in /my.models/cat belongs to the folder and nothing is cut.
    const struct {
        const char* name;
        std::string asset, scene, path, want;
    } cases[] = {
        {"asset first", "Harbor Cat", "hero", "/m/a.kubra", "Harbor Cat"},
        {"then the scene", "", "hero", "/m/a.kubra", "hero"},
        {"no file", "", "", "", "新規モデル"},
        {"only the last extension goes", "", "", "/models/cat.big.kubra", "cat.big"},
        {"a dot in a folder is no extension", "", "", "/my.models/cat", "cat"},
    };
    for (const auto& c : cases) {
        auto s = std::move(*newStudio(""));
        if (!c.asset.empty()) {
            s->workspace.active.ID = "a";
            s->workspace.active.Name = c.asset;
        }
        s->model.sceneName = c.scene;
        s->model.path = c.path;
        EXPECT_EQ(title(s->workspace, s->model), c.want) << c.name;
    }
}

// A studio on a workspace asset, with a brief that proposes a change of it.
struct Draft : ::testing::Test {
    // Puts a model into a fresh workspace, opens it from there, and builds a draft on top of it.
    // The brief comes last because it needs the asset's ID and the base revision that loading
    // sets.
    void SetUp() override {
        dir = kubra::testing::FreshDir("stage");
        auto ws = kubra::studio::Workspace::Open((dir / "ws").string());
        ASSERT_TRUE(ws) << ws.error().message();
        s = std::move(*newStudio(""));
        s->workspace.store = *ws;
        auto bytes = s->model.doc->Encode();
        auto asset = (*ws)->ImportProjectAsset("Harbor Lab", "box", *bytes);
        ASSERT_TRUE(asset) << asset.error().message();
        s->outputs.batch = true;
        loadAsset(*s, *asset);
        ASSERT_EQ(s->workspace.active.ID, asset->ID);
        // Cloned after loadAsset, so the draft differs from the open model in cell (0, 0, 0) alone
        // and not by accident of which model was open before.
        auto proposal = std::make_shared<voxel::Document>(s->model.doc->Clone());
        proposal->Cells.set({0, 0, 0}, 1);
        brief = {.ID = "b1", .AssetID = asset->ID, .Base = s->model.base, .Status = "proposed", .Preview = proposal};
    }
    fs::path dir;
    std::unique_ptr<studio> s;
    kubra::studio::Brief brief;
};

TEST_F(Draft, ThePairFollowsProposalEditsAndHistory) {
    auto p = pair(*s, brief);
    // These compare pointers: pair hands out the documents themselves, not copies of them.
    EXPECT_EQ(p.before, s->model.saved);
    EXPECT_EQ(p.after, brief.Preview);
    EXPECT_EQ(p.beforeLabel + "/" + p.afterLabel, "保存済み/提案後");
    EXPECT_FALSE(p.plain);

    // A proposal for another asset, or based on another revision, is not shown.
    for (auto change : {+[](kubra::studio::Brief& b) { b.AssetID = "other"; },
                        +[](kubra::studio::Brief& b) { b.Base = "stale"; },
                        +[](kubra::studio::Brief& b) { b.Status = "queued"; }}) {
        // Each pass spoils one of the three conditions on a fresh copy of the brief, so failing
        // any one of asset, base or status is enough to drop the proposal.
        kubra::studio::Brief other = brief;
        change(other);
        p = pair(*s, other);
        // With no proposal and no edits there is nothing to compare, so both sides are the same
        // document. The plain flag is what tells them apart: the earlier side shows the original
        // colours, the later one the finished look.
        EXPECT_EQ(p.before, s->model.doc);
        EXPECT_EQ(p.after, s->model.doc);
        EXPECT_EQ(p.beforeLabel + "/" + p.afterLabel, "元の配色/仕上がり");
        EXPECT_TRUE(p.plain);
    }

    // Unsaved edits: the saved copy against Main; the proposal no longer counts.
    s->model.undo.push_back(std::make_shared<voxel::Document>(s->model.doc->Clone()));
    s->model.undoLabels.push_back("彩色");
    s->model.doc->Cells.set({1, 1, 1}, 2);
    s->invalidateModel();
    p = pair(*s, brief);
    // The brief still names the right asset and base; the unsaved edit alone makes the pair pass
    // over it.
    EXPECT_EQ(p.before, s->model.saved);
    EXPECT_EQ(p.after, s->model.doc);
    EXPECT_EQ(p.beforeLabel + "/" + p.afterLabel, "保存済み/編集中");

    // A history entry: that snapshot against Main; one past the end is no choice.
    s->stage.history = 0;
    // The index counts from 0 but the label from 1, so entry 0 reads 履歴 1. A chosen entry comes
    // before the unsaved edits.
    p = pair(*s, brief);
    EXPECT_EQ(p.before, s->model.undo[0]);
    EXPECT_EQ(p.beforeLabel + "/" + p.afterLabel, "履歴 1/現在");
    s->stage.history = 1;
    // There is one snapshot, so index 1 is out of range and the pair falls back to saved against
    // edited.
    EXPECT_EQ(pair(*s, brief).afterLabel, "編集中");
}

// Draws the stage once into a fresh picture of the window.
void drawOnce(studio& s, const kubra::studio::Brief& brief) {
    engine::Image screen = engine::Image::New(s.layout.w, s.layout.h);
    // The pointer at (-1, -1) lies outside the window, so nothing is hovered. The picture takes
    // its size from the layout, which has to be set before the call.
    uiFrame f = newFrame(s.ui, &screen, {-1, -1}, false);
    drawStage(s, f, brief);
}

// No orbit viewport is set, so the stage is drawn without one. The mark is not cleared between the
// draws, so the two that must not set it come first and the one that must comes last.
TEST_F(Draft, TheCPUStageMarksTheProposalReviewedOnlyWhenItShowedIt) {
    testing::requireGraphics();
    s->layout = studioBounds(1140, 760, 1);
    kubra::studio::Brief other = brief;
    other.AssetID = "other";
    drawOnce(*s, other);
    EXPECT_EQ(s->stage.reviewed, "") << "a proposal for another asset";
    s->bench.popup = "looks";
    drawOnce(*s, brief);
    EXPECT_EQ(s->stage.reviewed, "") << "a popup lay over the stage";
    s->bench.popup.clear();
    drawOnce(*s, brief);
    EXPECT_EQ(s->stage.reviewed, "b1");
    EXPECT_EQ(s->stage.currentDoc, brief.Preview.get()) << "the stage drew the proposal";
}

// The later side lies right of the divider, and the stage runs from x 300 to 500. A divider at 440
// leaves the proposal 60 of 200 pixels, which is too little; 400 leaves exactly 100, and half is
// enough.
TEST_F(Draft, InTheComparisonTheProposalMustCoverHalfTheStage) {
    testing::requireGraphics();
    auto orbit = newOrbit();
    ASSERT_TRUE(orbit) << orbit.error().message();
    s->orbit = std::make_unique<orbitViewport>(std::move(*orbit));
    // A small stage keeps the renders short.
    s->layout = studioBounds(1140, 760, 1);
    s->layout.stage = MakeRect(300, 200, 500, 300);
    setVersion(*s, 2);
    const struct {
        int x;
        bool reviewed;
    } cases[] = {{440, false}, {400, true}, {330, true}};
    for (const auto& c : cases) {
        // Without this, the mark set at 400 would still be there at 330 and the last case would
        // pass whatever the stage drew.
        s->stage.reviewed.clear();
        s->stage.wipe.setAt(s->layout.stage, c.x);
        drawOnce(*s, brief);
        EXPECT_EQ(s->stage.reviewed == "b1", c.reviewed) << "divider at " << c.x;
    }
    EXPECT_EQ(s->stage.wipe.baseDoc, s->model.saved.get()) << "the base viewport drew the saved copy";
}

// The document object stays the same while its cells change, so comparing pointers cannot reveal
// the change. The redraw has to follow from invalidateModel.
TEST(Stage, TheEarlierSideRedrawsAfterMainChangedInPlace) {
    testing::requireGraphics();
    auto s = std::move(*newStudio(""));
    auto orbit = newOrbit();
    ASSERT_TRUE(orbit) << orbit.error().message();
    s->orbit = std::make_unique<orbitViewport>(std::move(*orbit));
    s->layout = studioBounds(1140, 760, 1);
    s->layout.stage = MakeRect(300, 200, 460, 300);
    auto earlierSide = [&] {
        // Version 1 shows the earlier side alone. The lambda returns the pixels of the stage and
        // leaves out the rest of the window, so a change elsewhere cannot satisfy the check.
        setVersion(*s, 1);
        engine::Image screen = engine::Image::New(s->layout.w, s->layout.h);
        uiFrame f = newFrame(s->ui, &screen, {-1, -1}, false);
        drawStage(*s, f, {});
        return screen.SubImage(s->layout.stage).ReadPixels().Pix;
    };
    const auto before = earlierSide();
    // Every cell recoloured in place and saved: the pair is Main against itself again.
    std::vector<voxel::Pos> cells;
    // The positions are gathered first so that the cells are not modified while they are being
    // walked.
    for (const auto& [p, c] : s->model.doc->Cells) cells.push_back(p);
    // Each colour index moves up by one and the last wraps to 0, so every cell changes and stays
    // within the palette.
    for (const auto& p : cells) s->model.doc->Cells.set(p, (*s->model.doc->Cells.get(p) + 1) % int64_t(s->model.doc->Palette.size()));
    // Saving the recoloured cells removes the unsaved edit. Otherwise the earlier side would be
    // the old saved copy and would rightly keep the old colours.
    s->model.saved = std::make_shared<voxel::Document>(s->model.doc->Clone());
    s->invalidateModel();
    EXPECT_NE(earlierSide(), before) << "the earlier side kept the old colours";
}

TEST(StageWipe, TheDividerStandsInTheMiddleUntilPlaced) {
    const Rect S = MakeRect(20, 116, 1420, 723);
    stageWipe w;
    EXPECT_EQ(w.dividerX(S), 720);
    const struct {
        int x;
        double ratio;
        int divider;
    } cases[] = {{20, 0, 20}, {1420, 1, 1420}, {-500, 0, 20}, {5000, 1, 1420}, {371, 351.0 / 1400, 371}};
    for (const auto& c : cases) {
        w.setAt(S, c.x);
        EXPECT_TRUE(w.hasRatio);
        EXPECT_DOUBLE_EQ(w.ratio, c.ratio) << c.x;
        EXPECT_EQ(w.dividerX(S), c.divider) << c.x;
    }
    // A stage without width or height leaves the divider alone.
    stageWipe idle;
    // The first rectangle has no width and the second no height. Both calls must leave the ratio
    // unset, since a share of a zero width has no meaning.
    idle.setAt(MakeRect(5, 5, 5, 50), 5);
    idle.setAt(MakeRect(5, 5, 50, 5), 9);
    EXPECT_FALSE(idle.hasRatio);
    w.reset();
    EXPECT_EQ(w.dividerX(S), 720);
}

TEST(StageWipe, TheLineAndTheHandleGrabWithinTheirReach) {
    // The line is grabbed up to 11 pixels to either side. Around the handle's centre the reach is
    // wider: (259, 116), which is 19 beside and 16 below, is a hit, while 20 beside or 17 below is
    // not.
    const Rect S = MakeRect(0, 0, 480, 200);  // handle centre (240, 100)
    const struct {
        const char* name;
        Rect stage;
        int x, px, py;
        bool hit;
    } cases[] = {
        {"on the line", S, 240, 240, 5, true},
        {"11 beside the line", S, 240, 251, 5, true},
        {"12 beside, above the handle", S, 240, 252, 5, false},
        {"12 beside, in the handle's reach", S, 240, 252, 110, true},
        {"19 beside the handle", S, 240, 259, 116, true},
        {"20 beside the handle", S, 240, 260, 100, false},
        {"17 below the handle", S, 240, 255, 117, false},
        {"outside the stage", S, 240, 240, 200, false},
        {"handle kept inside at the left edge", S, 0, 30, 100, true},
        {"narrow stage: reach is half the width", MakeRect(0, 0, 30, 200), 15, 29, 100, true},
    };
    for (const auto& c : cases) EXPECT_EQ(wipeHit(c.stage, c.x, c.px, c.py), c.hit) << c.name;
    // The divider is at 0, but the handle's centre is moved inwards to stay inside the stage. On a
    // stage 30 wide it can go no further than the middle, 15.
    EXPECT_EQ(wipeHandle(MakeRect(0, 0, 30, 200), 0).X, 15);
    // A divider beyond the right edge counts as standing on it: the earlier side gets the whole
    // stage and the later side an empty rectangle.
    const auto [left, right] = wipeClipRects(S, 600);
    EXPECT_EQ(left, S);
    EXPECT_TRUE(right.Empty());
}

// The last two arguments of pointer are whether the button went down just now and whether it is
// held. True with true is a press, false with true a drag, and false with false a release or a
// plain move.
TEST(StageWipe, DraggingAndKeysMoveTheDividerWithinTheStage) {
    const Rect S = MakeRect(0, 0, 480, 200);
    stageWipe w;
    EXPECT_FALSE(w.pointer(S, 100, 100, true, true)) << "a press off the divider";
    EXPECT_TRUE(w.pointer(S, 245, 20, true, true));
    EXPECT_TRUE(w.dragging && w.focused);
    // The press at 245 is 5 right of the divider at 240. The offset is taken off later positions,
    // so 105 puts the divider at 100 and it does not jump under the pointer.
    EXPECT_EQ(w.grabOffset, 5);
    EXPECT_TRUE(w.pointer(S, 105, 20, false, true));
    EXPECT_EQ(w.dividerX(S), 100);
    EXPECT_TRUE(w.pointer(S, -300, 20, false, false)) << "the release ends the drag";
    EXPECT_FALSE(w.dragging);
    EXPECT_DOUBLE_EQ(w.ratio, 0);
    EXPECT_FALSE(w.pointer(S, 300, 20, false, false));

    const struct {
        const char* name;
        wipeKeys keys;
        bool handled;
        // The steps build on each other, starting at 0 with the focus left by the press. An arrow
        // moves 480 / 50 = 9 whole pixels and with Shift 480 / 10 = 48, so 9 + 48 = 57 and 57 - 9
        // = 48. A key that cannot move the divider further, such as right at 480, still counts as
        // handled.
        int divider;
    } steps[] = {
        {"right", {.right = true}, true, 9},
        {"shift right", {.right = true, .shift = true}, true, 57},
        {"left", {.left = true}, true, 48},
        {"end", {.end = true}, true, 480},
        {"right at the edge", {.right = true}, true, 480},
        {"home", {.home = true}, true, 0},
        {"escape unfocuses", {.escape = true}, true, 0},
        {"arrows need focus", {.right = true}, false, 0},
        {"tab focuses", {.tab = true}, true, 0},
        {"right again", {.right = true}, true, 9},
        {"other keys pass", {}, false, 9},
    };
    for (const auto& c : steps) {
        EXPECT_EQ(w.keys(S, c.keys), c.handled) << c.name;
        EXPECT_EQ(w.dividerX(S), c.divider) << c.name;
        EXPECT_GE(w.ratio, 0);
        EXPECT_LE(w.ratio, 1);
    }
    // A press elsewhere ends the focus.
    w.pointer(S, 400, 20, true, true);
    EXPECT_FALSE(w.focused);
}

// The input pass of the history bar with the pointer at p; runs what a click there runs.
bool clickHistory(studio& s, Point p, int D) {
    uiFrame f = newFrame(s.ui, nullptr, p, false);
    historyBar(s, f, D);
    if (!f.action) return false;
    f.action();
    return true;
}

TEST(HistoryBar, ChipsOfTheLastFourSnapshotsChooseAndUnchoose) {
    auto s = std::move(*newStudio(""));
    s->orbit = std::make_unique<orbitViewport>();
    layoutStudio(*s, 1440, 900);
    const int D = 700;
    // This point would lie on the first chip if there were one.
    EXPECT_FALSE(clickHistory(*s, {150, D + 30}, D)) << "no snapshots, no chips";
    for (int i = 0; i < 6; ++i) {
        s->model.undo.push_back(std::make_shared<voxel::Document>(s->model.doc->Clone()));
        s->model.undoLabels.push_back("彩色");
    }
    // Chip k covers x 112 + 175k .. +168: the first shows snapshot 3 (index 2).
    ASSERT_TRUE(clickHistory(*s, {112, D + 11}, D));
    EXPECT_EQ(s->stage.history, 2);
    // Choosing a snapshot also switches to the comparison, and clearing the choice below switches
    // back.
    EXPECT_EQ(s->stage.version, 2);
    // The first chip ends at 279 and the next begins at 287, so 281 is in the gap.
    EXPECT_FALSE(clickHistory(*s, {281, D + 30}, D)) << "between chips";
    // x is 112 + 525 + 167 = 804, the last pixel of the fourth chip.
    ASSERT_TRUE(clickHistory(*s, {112 + 3 * 175 + 167, D + 50}, D));
    EXPECT_EQ(s->stage.history, 5);
    ASSERT_TRUE(clickHistory(*s, {112 + 3 * 175 + 10, D + 30}, D));
    EXPECT_EQ(s->stage.history, -1) << "a click on the chosen chip clears the choice";
    EXPECT_EQ(s->stage.version, 0);
}

TEST(VersionSwitch, SegmentsSetTheVersionAndEndTheDivider) {
    auto s = std::move(*newStudio(""));
    layoutStudio(*s, 1440, 900);
    const Point min{1128, 713}, max{1420, 749};  // segments 96 wide from x 1130
    auto click = [&](int x) {
        uiFrame f = newFrame(s->ui, nullptr, {x, 730}, false);
        versionSwitch(*s, f, min, max, {});
        if (f.action) f.action();
        // The action has already run; the result says whether the click hit a segment at all.
        return bool(f.action);
    };
    EXPECT_FALSE(click(1140)) << "no switch without a GPU viewport";
    s->orbit = std::make_unique<orbitViewport>();
    // The segments do not follow the order of the version numbers. They begin at 1130, 1226 and
    // 1322 and stand for versions 1, 0 and 2.
    const struct {
        int x, version;
    } cases[] = {{1140, 1}, {1240, 0}, {1330, 2}, {1140, 1}};
    for (const auto& c : cases) {
        // Both flags are set again for each click, so each segment must end the drag and the
        // stroke by itself.
        s->stage.wipe.dragging = true;
        s->editing.stroke = true;
        ASSERT_TRUE(click(c.x)) << c.x;
        EXPECT_EQ(s->stage.version, c.version) << c.x;
        EXPECT_FALSE(s->stage.wipe.dragging);
        EXPECT_FALSE(s->editing.stroke);
    }
}

TEST_F(Draft, ImportingCopiesTheModelOrSaysWhyNot) {
    s->model.doc->Cells.set({2, 2, 2}, 1);
    s->invalidateModel();
    importActive(*s);
    // The open asset has an unsaved edit, so the import is refused with a request to save first.
    EXPECT_EQ(s->bench.status, "現在の編集を保存してから取り込んでください");
    const size_t assets = s->workspace.store->List().size();

    // A scene's model becomes an asset of the current project, edits and all.
    s->model.sceneName = "hero";
    // With no active asset and a scene name set, the same unsaved edit no longer stands in the
    // way; it goes into the new copy.
    s->workspace.active = {};
    importActive(*s);
    EXPECT_EQ(s->bench.status, "プロジェクトに独立したコピーを作成しました");
    EXPECT_EQ(s->workspace.store->List().size(), assets + 1);
    EXPECT_EQ(s->workspace.active.Name, "hero");
    // The active asset was cleared above, so the project name cannot have come from there.
    EXPECT_EQ(s->workspace.active.Project, "Harbor Lab");
    // After the import the model belongs to the new asset: the scene name is gone, the model
    // counts as saved, and its base is the revision just stored.
    EXPECT_TRUE(s->model.sceneName.empty());
    EXPECT_FALSE(s->model.dirty());
    EXPECT_EQ(s->model.base, s->model.doc->Revision());
    // If both pointers named one document, later edits would change the saved side too and never
    // count as unsaved.
    EXPECT_NE(s->model.saved, s->model.doc) << "the saved copy is a copy";

    // A model that does not encode is refused with the encoder's message.
    s->model.doc->Palette.clear();
    // The saved copy is made to match, so that the refusal for unsaved edits does not come first
    // and the import gets as far as encoding.
    s->model.saved = std::make_shared<voxel::Document>(s->model.doc->Clone());
    s->invalidateModel();
    importActive(*s);
    EXPECT_NE(s->bench.status, "プロジェクトに独立したコピーを作成しました");
    // The count is still one above the start: the failed import left nothing behind in the
    // workspace's list.
    EXPECT_EQ(s->workspace.store->List().size(), assets + 1);
}

}  // namespace
}  // namespace kubra::editor
