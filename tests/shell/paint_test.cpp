/*
 * Checks cell painting, from direct paint() calls and from pointer input through updatePaint(),
 * and then what follows an edit: undo, saving and the viewport upload. Most checks compare the
 * complete cell list, the undo stack and the status line, so an unwanted side effect shows as well
 * as a missing one. The calls are tied together by the studio's editing state: while its stroke
 * flag stays set, successive paint() calls share one undo snapshot, and a test that wants separate
 * steps clears the flag or releases the button. Saving depends on model.base, the revision that
 * the next save is checked against.
 */
#include "editor/shell/paint.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/files.h"
#include "editor/shell/slice_grid.h"
#include "editor/shell/studio.h"
#include "tick_input.h"
#include "support/scratch_dir.h"
#include "voxel/model_file.h"

namespace fs = std::filesystem;

namespace kubra::editor {
namespace {

using engine::MakeRect;
using engine::Point;
using Cells = std::vector<std::pair<voxel::Pos, int64_t>>;

// A studio over an empty 8 × 8 × 4 model whose grid has 20-pixel cells from (10, 10).
std::unique_ptr<studio> blank() {
    auto s = std::move(*newStudio(""));
    s->model.doc = std::make_shared<voxel::Document>(*voxel::New(8, 8, 4));
    // A separate clone, so that painting doc leaves the saved side as it was.
    s->model.saved = std::make_shared<voxel::Document>(s->model.doc->Clone());
    // Layers count from 0 here and from 1 on the status line: layer 1 is reported as "Z 2".
    s->editing.z = 1;
    s->editing.swatch = 3;
    // 160 pixels for 8 columns and 8 rows, which gives the 20 pixels per cell that screen() relies
    // on. Change both together.
    s->layout.grid = MakeRect(10, 10, 170, 170);
    s->bench.mode = 1;
    return s;
}

// The centre of a cell, away from its edges: column 2, row 3 gives (10 + 40 + 10, 10 + 60 + 10) =
// (60, 80).
Point screen(int column, int row) { return {10 + 20 * column + 10, 10 + 20 * row + 10}; }

// Keeps the container's own order, so expected lists must be written by z, then y, then x: (1,5,0)
// comes before (1,2,2).
Cells cellsOf(const voxel::Document& d) {
    Cells out;
    for (const auto& c : d.Cells) out.push_back(c);
    return out;
}

TEST(Paint, LinesFollowBresenhamWithBothEnds) {
    struct Case {
        Point from, to;
        std::vector<Point> want;  // in canonical order (y, then x)
    };
    // The longer axis advances one cell per step and the other is rounded. From (0,0) to (3,1), y
    // is 0.33 at x = 1 and 0.67 at x = 2, so the line moves to row 1 at x = 2. The second case
    // draws it backwards and must give the same cells.
    const Case cases[] = {
        {{0, 0}, {3, 1}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {{3, 1}, {0, 0}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {{1, 0}, {0, 3}, {{1, 0}, {1, 1}, {0, 2}, {0, 3}}},
        {{2, 2}, {2, 2}, {{2, 2}}},
        {{0, 5}, {4, 5}, {{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}}},
    };
    for (const auto& c : cases) {
        auto s = blank();
        paint(*s, c.from, c.to);
        Cells want;
        for (Point p : c.want) want.push_back({{p.X, p.Y, 1}, 3});
        EXPECT_EQ(cellsOf(*s->model.doc), want) << c.from.X << "," << c.from.Y << " -> " << c.to.X << "," << c.to.Y;
        EXPECT_EQ(s->model.undo.size(), 1u);
        EXPECT_EQ(s->bench.status, "Z 2 を彩色");
    }
}

TEST(Paint, ChangesNothingPushesNothing) {
    auto s = blank();
    // Written straight into the cells, past paint(), so the undo stack is still empty when the
    // test begins.
    s->model.doc->Cells.set({2, 2, 1}, 3);
    s->bench.status = "before";
    paint(*s, {2, 2}, {2, 2});
    EXPECT_TRUE(s->model.undo.empty()) << "the cell already had the colour";
    EXPECT_EQ(s->bench.status, "before");
    s->editing.erase = true;
    paint(*s, {5, 5}, {6, 5});
    EXPECT_TRUE(s->model.undo.empty()) << "erasing empty cells";

    // A stroke whose first batch changed nothing takes its snapshot with the first change.
    s->editing.erase = false;
    paint(*s, {2, 2}, {2, 2});
    // Covers (2,2) again and adds (3,2) and (4,2). The snapshot must hold the model from before
    // those two cells, which is the single cell set at the start.
    paint(*s, {2, 2}, {4, 2});
    ASSERT_EQ(s->model.undo.size(), 1u);
    EXPECT_EQ(cellsOf(*s->model.undo.back()), (Cells{{{2, 2, 1}, 3}}));
    // Back to one cell, which the size check after the failed batch counts on. Clearing the stroke
    // flag then makes the failing call a stroke of its own.
    undoEdit(*s);
    s->editing.stroke = false;

    // A failed batch changes nothing, records nothing and says why.
    s->editing.erase = false;
    s->editing.swatch = 99;
    paint(*s, {0, 0}, {1, 0});
    EXPECT_TRUE(s->model.undo.empty());
    EXPECT_EQ(s->model.doc->Cells.size(), 1u);
    EXPECT_TRUE(s->bench.status.starts_with("編集できませんでした  ")) << s->bench.status;
    // Longer than the bare prefix, so some reason follows it.
    EXPECT_GT(s->bench.status.size(), std::string("編集できませんでした  ").size());
}

TEST(Paint, UndoKeepsTheLast24Strokes) {
    auto s = blank();
    // One new cell per stroke, as a stroke that changes nothing would add no snapshot: i = 7
    // paints (7,0), i = 8 paints (0,1) and i = 24 paints (0,3).
    for (int i = 0; i < 25; ++i) {
        s->editing.stroke = false;  // a new stroke each time
        paint(*s, {i % 8, i / 8}, {i % 8, i / 8});
    }
    ASSERT_EQ(s->model.undo.size(), 24u);
    ASSERT_EQ(s->model.undoLabels.size(), 24u);
    // More undos than the 24 snapshots. The surplus calls must leave both the model and the status
    // of the last real undo alone. The oldest snapshot left was taken before the second stroke, so
    // the first stroke's cell remains.
    for (int i = 0; i < 30; ++i) undoEdit(*s);
    EXPECT_EQ(cellsOf(*s->model.doc), (Cells{{{0, 0, 1}, 3}})) << "the first stroke's snapshot was dropped";
    EXPECT_EQ(s->bench.status, "Z 2 を彩色 を元に戻しました");
}

TEST(Paint, PackAssetsAreReadOnly) {
    auto s = blank();
    s->workspace.active = {.ID = std::string(32, 'c'), .Name = "rock", .Scope = "pack"};
    paint(*s, {0, 0}, {3, 0});
    EXPECT_TRUE(s->model.doc->Cells.empty());
    EXPECT_EQ(s->bench.status, "パック原本は読み取り専用です。制作かライブラリに複製してください");
}

TEST(Paint, FrontPaintRecoloursTheFrontmostCellOnly) {
    struct Case {
        const char* name;
        bool erase;
        Point from, to;  // columns (x, z)
        Cells want;
        size_t undos;
    };
    // Column (1,2) holds cells at y = 2 and y = 6, and the lower y is the front. The layer being
    // edited is 1, yet the cells changed lie on layers 0 and 2: front painting takes z from the
    // point, not from editing.z.
    const Cells start{{{1, 5, 0}, 1}, {{1, 2, 2}, 1}, {{1, 6, 2}, 1}};
    const Case cases[] = {
        {"front cell of the column", false, {1, 2}, {1, 2}, {{{1, 5, 0}, 1}, {{1, 2, 2}, 3}, {{1, 6, 2}, 1}}, 1},
        {"a line over empty columns", false, {0, 0}, {2, 0}, {{{1, 5, 0}, 3}, {{1, 2, 2}, 1}, {{1, 6, 2}, 1}}, 1},
        {"an empty column", false, {4, 1}, {4, 1}, start, 0},
        {"erasing does nothing", true, {1, 2}, {1, 2}, start, 0},
    };
    for (const auto& c : cases) {
        auto s = blank();
        for (auto [p, v] : start) s->model.doc->Cells.set(p, v);
        s->editing.frontPaint = true;
        s->editing.erase = c.erase;
        paint(*s, c.from, c.to);
        EXPECT_EQ(cellsOf(*s->model.doc), c.want) << c.name;
        EXPECT_EQ(s->model.undo.size(), c.undos) << c.name;
        // Without a change there is no painting message to expect.
        if (c.undos) {
            EXPECT_EQ(s->bench.status, "正面を彩色") << c.name;
        }
    }
}

// ---- strokes from the pointer ----

struct Stroke : ::testing::Test {
    kubra::testing::tickInput input;
    std::unique_ptr<studio> s = blank();
    // Input goes first: updatePaint() has to see the moves and presses queued since the last tick.
    void tick() {
        input.tick();
        updatePaint(*s);
    }
};

TEST_F(Stroke, ButtonsAndShiftChooseBetweenPaintAndErase) {
    struct Case {
        const char* name;
        uint8_t button;
        bool shift;
        bool erases;
    };
    const Case cases[] = {
        {"left paints", SDL_BUTTON_LEFT, false, false},
        {"left with Shift erases", SDL_BUTTON_LEFT, true, true},
        {"right erases", SDL_BUTTON_RIGHT, false, true},
        {"right with Shift erases", SDL_BUTTON_RIGHT, true, true},
    };
    for (const auto& c : cases) {
        s = blank();
        // Colour 5 differs from swatch 3, so painting and erasing both leave a visible change.
        s->model.doc->Cells.set({2, 3, 1}, 5);
        const Point p = screen(2, 3);
        input.move(p.X, p.Y);
        if (c.shift) input.keyDown(SDL_SCANCODE_LSHIFT);
        input.press(c.button);
        tick();
        EXPECT_EQ(s->model.doc->Cells.get({2, 3, 1}), c.erases ? std::nullopt : std::optional<int64_t>(3)) << c.name;
        EXPECT_EQ(s->bench.status, c.erases ? "Z 2 を消去" : "Z 2 を彩色") << c.name;
        // The input object outlives the case while the studio is replaced, so the button and Shift
        // must be up before the next case begins.
        input.release(c.button);
        if (c.shift) input.keyUp(SDL_SCANCODE_LSHIFT);
        tick();
        EXPECT_FALSE(s->editing.stroke || s->editing.pointerStroke || s->editing.lastValid) << c.name << ": the release ends the stroke";
    }
}

TEST_F(Stroke, ADragIsOneUndoStepAndShiftLaterDoesNotTurnItIntoErasing) {
    // Lies beside the path of the drag. It must survive the stroke and be all that is left after
    // the undo.
    s->model.doc->Cells.set({4, 0, 1}, 2);
    input.move(screen(0, 0).X, screen(0, 0).Y);
    input.press();
    tick();
    // A jump of several cells within one tick: the gap is filled with (1,0) and (2,1) on the way
    // to (3,1). Shift goes down in the same tick, but the press has already decided that this
    // stroke paints.
    input.move(screen(3, 1).X, screen(3, 1).Y);
    input.keyDown(SDL_SCANCODE_LSHIFT);
    tick();
    EXPECT_EQ(cellsOf(*s->model.doc), (Cells{{{0, 0, 1}, 3}, {{1, 0, 1}, 3}, {{4, 0, 1}, 2}, {{2, 1, 1}, 3}, {{3, 1, 1}, 3}}))
        << "the line from the last cell, painted, not erased";
    // Off the grid and back: the line starts again where the pointer returns.
    input.move(300, 300);
    tick();
    input.move(screen(5, 6).X, screen(5, 6).Y);
    tick();
    EXPECT_EQ(s->model.doc->Cells.get({5, 6, 1}), 3);
    // A line from (3,1) to (5,6) would pass row 4 at x = 3 + 3 × 2/5 = 4.2, hence through (4,4).
    EXPECT_FALSE(s->model.doc->Cells.contains({4, 4, 1})) << "no line across the gap";
    tick();  // the same cell again paints nothing
    input.release();
    input.keyUp(SDL_SCANCODE_LSHIFT);
    tick();
    ASSERT_EQ(s->model.undo.size(), 1u) << "one stroke, one snapshot";
    undoEdit(*s);
    EXPECT_EQ(cellsOf(*s->model.doc), (Cells{{{4, 0, 1}, 2}}));
    EXPECT_EQ(s->bench.status, "Z 2 を彩色 を元に戻しました");
}

TEST_F(Stroke, UndoEndsAHeldStroke) {
    input.move(screen(1, 1).X, screen(1, 1).Y);
    input.press();
    tick();
    ASSERT_TRUE(s->model.doc->Cells.contains({1, 1, 1}));
    undoEdit(*s);
    EXPECT_TRUE(s->model.doc->Cells.empty());
    // Were the stroke still alive, this move would paint the line from (1,1) to (4,1).
    input.move(screen(4, 1).X, screen(4, 1).Y);
    tick();
    EXPECT_TRUE(s->model.doc->Cells.empty()) << "the button is still down, but the stroke is over";
    // The release gets a tick of its own, so that the following press is seen as a new one.
    input.release();
    tick();
    input.press();
    tick();
    EXPECT_TRUE(s->model.doc->Cells.contains({4, 1, 1})) << "a new press paints again";
}

// The place of the press decides. A drag begun on the grid may leave and come back, but a button
// already down when the pointer arrives starts nothing.
TEST_F(Stroke, APressOffTheGridNeverPaints) {
    input.move(300, 300);
    input.press();
    tick();
    input.move(screen(2, 2).X, screen(2, 2).Y);
    tick();
    EXPECT_TRUE(s->model.doc->Cells.empty());
}

// ---- saving ----

class Save : public ::testing::Test {
protected:
    void SetUp() override { dir = kubra::testing::FreshDir("kubra-save"); }
    void TearDown() override { fs::remove_all(dir); }

    // A studio over a saved file with one painted cell pending.
    std::unique_ptr<studio> opened(const fs::path& file) {
        // Goes through the disk, so the studio's path and base revision come from a real file.
        // That file has one cell; the painted (5,5,0) exists in memory alone until save().
        voxel::Document d = *voxel::New(8, 8, 4);
        d.Cells.set({0, 0, 0}, 1);
        EXPECT_TRUE(d.Save(file.string()));
        auto s = newStudio(file.string());
        EXPECT_TRUE(s) << s.error().message();
        (*s)->layout.grid = MakeRect(10, 10, 170, 170);
        (*s)->editing.swatch = 2;
        paint(**s, {5, 5}, {5, 5});
        return std::move(*s);
    }
    static std::string bytes(const fs::path& p) { return *base::ReadFileLimited(p.string(), 1 << 20); }

    fs::path dir;
};

TEST_F(Save, WritesTheFileAndMovesTheBaseRevision) {
    const fs::path file = dir / "m.kubra";
    auto s = opened(file);
    save(*s);
    EXPECT_EQ(s->bench.status, "保存しました");
    auto back = voxel::Load(file.string());
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(cellsOf(*back), (Cells{{{0, 0, 0}, 1}, {{5, 5, 0}, 2}}));
    // The base has to follow each successful save. With the old revision kept, the second save
    // below would end as a conflict with the studio's own file.
    EXPECT_EQ(s->model.base, back->Revision());
    EXPECT_FALSE(s->model.dirty());
    // The next save is made against the new revision.
    paint(*s, {6, 5}, {6, 5});
    save(*s);
    EXPECT_EQ(s->bench.status, "保存しました");
    EXPECT_EQ(voxel::Load(file.string())->Cells.size(), 3u);
}

TEST_F(Save, ALockLeftByAKilledSaveIsNamedOnTheStatusLineAndStandardError) {
    const fs::path file = dir / "m.kubra";
    auto s = opened(file);
    const std::string before = bytes(file);
    const std::string lock = file.string() + ".kubra-lock";
    { std::ofstream{lock}; }
    paint(*s, {6, 5}, {6, 5});
    ::testing::internal::CaptureStderr();
    save(*s);
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string advice = "; if no other save of this file is running, remove " + lock;
    EXPECT_TRUE(s->bench.status.starts_with("保存できませんでした  lock ")) << s->bench.status;
    EXPECT_TRUE(s->bench.status.ends_with(advice)) << s->bench.status;
    // The same text must reach both places, since standard error remains readable when the status
    // line has moved on.
    EXPECT_NE(err.find(s->bench.status), std::string::npos) << err;
    EXPECT_EQ(bytes(file), before);
    EXPECT_TRUE(fs::exists(lock)) << "the lock is never ours to remove";
    fs::remove(lock);
    // The refused save kept the pending cells and the base revision, so the same studio can save
    // as soon as the lock is gone.
    save(*s);
    EXPECT_EQ(s->bench.status, "保存しました");
}

TEST_F(Save, AFileChangedOnDiskIsNotOverwritten) {
    const fs::path file = dir / "m.kubra";
    auto s = opened(file);
    voxel::Document other = *voxel::New(8, 8, 4);
    other.Cells.set({7, 7, 3}, 4);
    // Written behind the studio's back: the revision on disk no longer equals model.base.
    ASSERT_TRUE(other.Save(file.string()));
    const std::string newer = bytes(file);
    const std::string base = s->model.base;
    save(*s);
    EXPECT_EQ(s->bench.status, "保存できませんでした  revision conflict; re-inspect before applying");
    EXPECT_EQ(bytes(file), newer) << "the other program's file stays";
    // A failed save must not adopt the newer revision, or simply saving again would overwrite the
    // other program's work.
    EXPECT_EQ(s->model.base, base);
    EXPECT_TRUE(s->model.dirty());
}

TEST_F(Save, AFileSwappedForALinkIsNotWritten) {
    struct Case {
        const char* name;
        bool moveFile;  // the file moved away and a link put in its place, else a link to another file
    };
    for (const Case c : {Case{"moved behind a link", true}, Case{"replaced by a link", false}}) {
        const fs::path file = dir / "m.kubra", elsewhere = dir / "elsewhere.kubra";
        // Both cases use the same paths. Removing a link removes the link itself and not its
        // target, so each file is cleared separately.
        fs::remove(file);
        fs::remove(elsewhere);
        auto s = opened(file);
        if (c.moveFile) {
            // The content behind the link is still what was opened, so comparing revisions would
            // find no conflict; the refusal has to come from the path.
            fs::rename(file, elsewhere);
        } else {
            ASSERT_TRUE(voxel::New(2, 2, 2)->Save(elsewhere.string()));
            fs::remove(file);
        }
        fs::create_symlink(elsewhere, file);
        const std::string before = bytes(elsewhere);
        save(*s);
        EXPECT_EQ(s->bench.status, "開いたファイルと保存先が一致しないため保存を中止しました") << c.name;
        EXPECT_EQ(bytes(elsewhere), before) << c.name;
        // Saving by renaming a new file into place would have turned the link into a regular file.
        EXPECT_TRUE(fs::is_symlink(file)) << c.name;
    }
}

TEST_F(Save, TheSampleWritesNothingAndASceneModelBecomesAWorkspaceCopy) {
    auto sample = std::move(*newStudio(""));
    sample->layout.grid = MakeRect(10, 10, 170, 170);
    paint(*sample, {0, 0}, {1, 0});
    save(*sample);
    EXPECT_EQ(sample->bench.status, "サンプルをプロジェクトに取り込んでから保存してください");
    EXPECT_TRUE(sample->model.dirty());

    const fs::path file = dir / "m.kubra";
    auto s = opened(file);
    const std::string before = bytes(file);
    auto ws = kubra::studio::Workspace::Open((dir / "ws").string());
    ASSERT_TRUE(ws) << ws.error().message();
    s->workspace.store = *ws;
    // The scene name takes precedence over model.path, which still points to m.kubra, and becomes
    // the name of the copy.
    s->model.sceneName = "hero";
    paint(*s, {0, 0}, {1, 0});
    save(*s);
    EXPECT_EQ(s->bench.status, "プロジェクトに独立したコピーを作成しました");
    EXPECT_EQ(bytes(file), before) << "the scene's model went to its old file";
    EXPECT_FALSE(s->model.dirty()) << "the copy is what Main was saved as";
    EXPECT_EQ(s->workspace.active.Name, "hero");
    auto copy = (*ws)->Load(s->workspace.active.ID);
    ASSERT_TRUE(copy) << copy.error().message();
    EXPECT_EQ(copy->Revision(), s->model.doc->Revision());
}

TEST_F(Save, WorkspaceAssetsSaveIntoTheWorkspace) {
    auto ws = kubra::studio::Workspace::Open((dir / "ws").string());
    ASSERT_TRUE(ws) << ws.error().message();
    voxel::Document d = *voxel::New(8, 8, 4);
    auto bytesOf = d.Encode();
    auto asset = (*ws)->ImportProjectAsset("Harbor Lab", "box", *bytesOf);
    ASSERT_TRUE(asset) << asset.error().message();

    auto s = blank();
    s->workspace.store = *ws;
    s->workspace.active = *asset;
    s->model.path = (dir / "unused.kubra").string();  // never written for an asset
    s->model.doc = std::make_shared<voxel::Document>(*(*ws)->Load(asset->ID));
    // Saving an asset is checked against its revision in the store, so the base must come from the
    // loaded document.
    s->model.base = s->model.doc->Revision();
    s->model.saved = std::make_shared<voxel::Document>(s->model.doc->Clone());
    paint(*s, {2, 2}, {3, 2});
    save(*s);
    EXPECT_EQ(s->bench.status, "保存しました");
    EXPECT_EQ((*ws)->Load(asset->ID)->Cells.size(), 2u);
    EXPECT_EQ(s->model.base, (*ws)->Load(asset->ID)->Revision());
    EXPECT_FALSE(fs::exists(dir / "unused.kubra"));

    // Another writer saved the asset meanwhile: the store's revision conflict.
    voxel::Document other = *voxel::New(8, 8, 4);
    // Made against the current base, so it succeeds and leaves the studio's base out of date for
    // the save that follows.
    ASSERT_TRUE((*ws)->Save(asset->ID, other, s->model.base));
    paint(*s, {4, 4}, {4, 4});
    save(*s);
    EXPECT_EQ(s->bench.status, "保存できませんでした  revision conflict; re-inspect before applying");
    EXPECT_TRUE((*ws)->Load(asset->ID)->Cells.empty());

    // The base is still out of date here, yet the read-only message is expected: the scope is
    // checked before the revision.
    s->workspace.active.Scope = "pack";
    save(*s);
    EXPECT_EQ(s->bench.status, "パック原本は読み取り専用です。制作かライブラリに複製してください");
}

// ---- the viewport after painting ----

TEST(UploadMain, PaintedCellsGiveTheSameAtlasesAsAFullUpload) {
    kubra::testing::requireGraphics();
    auto s = blank();
    voxel::Document& d = *s->model.doc;
    for (int64_t x = 0; x < 8; ++x) d.Cells.set({x, 3, 2}, 1);
    // The one cell at y = 7 and the one glowing cell. Erasing it later lowers the highest filled y
    // to 3, while (1,1,3), painted afterwards, keeps z = 3 filled and moves the glow.
    d.Cells.set({7, 7, 3}, 2);
    d.Materials[2] = voxel::Material::Glow;
    orbitViewport v;
    uploadMain(*s, v);
    // Paint and erase, including the cell that alone holds the filled box's far corner.
    s->editing.z = 0;
    paint(*s, {0, 0}, {5, 2});
    s->editing.z = 3;
    s->editing.erase = true;
    s->editing.stroke = false;
    paint(*s, {7, 7}, {7, 7});
    s->editing.erase = false;
    s->editing.swatch = 2;
    paint(*s, {1, 1}, {1, 1});
    // Says that nothing but painting has touched Main since the first upload, which lets the
    // second one work from the painted cells.
    ASSERT_TRUE(s->editing.paintedOnly);
    uploadMain(*s, v);

    orbitViewport full;
    full.upload(d);
    EXPECT_EQ(v.atlas.ReadPixels().Pix, full.atlas.ReadPixels().Pix);
    ASSERT_TRUE(v.materialAtlas);
    EXPECT_EQ(v.materialAtlas.ReadPixels().Pix, full.materialAtlas.ReadPixels().Pix);
    EXPECT_EQ(v.filledMin, full.filledMin);
    EXPECT_EQ(v.filledMax, full.filledMax);

    // Equal content is not enough: a list of changed cells has meaning only for the document that
    // was uploaded before.
    const voxel::Document copy = d.Clone();
    EXPECT_FALSE(v.uploadChanged(copy, s->editing.paintedCells)) << "cells alone never stand in for another model";

    // Any other change of Main takes the whole model again.
    d.Materials[2] = voxel::Material::Matte;
    // The material was changed directly, without paint(), so the shortcut has to be cancelled by
    // hand or the upload would work from painted cells only.
    s->invalidateModel();
    EXPECT_FALSE(s->editing.paintedOnly);
    uploadMain(*s, v);
    EXPECT_FALSE(v.materialAtlas) << "all matte again: no material atlas";
}

}  // namespace
}  // namespace kubra::editor
