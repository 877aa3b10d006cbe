// A whole editing session in the running studio, driven only by mouse and key events:
// choose a colour, paint a stroke on the grid, erase, undo, save; then a save against a
// file another program changed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../engine/headless.h"
#include "editor/shell/footer.h"
#include "editor/shell/frame_loop.h"
#include "editor/shell/paint.h"
#include "editor/shell/slice_grid.h"
#include "editor/shell/workbench.h"
#include "support/input_script.h"
#include "support/scratch_dir.h"
#include "voxel/model_file.h"

namespace kubra::editor {
namespace {

namespace fs = std::filesystem;
using kubra::testing::key;
using kubra::testing::mouseButton;
using kubra::testing::moveMouse;
using kubra::testing::scriptedGame;
using step = scriptedGame::step;

// The stream is binary and read through raw buffer iterators, so whitespace and line ends come
// back unchanged and two results can be compared byte for byte. A file that cannot be opened reads
// as an empty string, not as an error.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// An empty 16-cube with the sample's palette, in a file.
fs::path emptyModel(const fs::path& dir) {
    voxel::Document doc = voxel::Sample();
    doc.Cells = voxel::New(16, 16, 16)->Cells;
    const fs::path path = dir / "blank.kubra";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before its path is handed to a studio.
    std::ofstream(path, std::ios::binary) << *doc.Encode();
    return path;
}

// Owns the studio for one test. The tests keep a reference to *s, so the session has to outlive
// every step and every check made through that reference.
struct session {
    std::unique_ptr<studio> s;

    explicit session(const fs::path& file) {
        testing::requireGraphics();
        s = std::move(*newStudio(file.string()));
        auto orbit = newOrbit();
        EXPECT_TRUE(orbit) << orbit.error().message();
        s->orbit = std::make_unique<orbitViewport>(std::move(*orbit));
        // This is the same size as the window play opens. The tests work out their points from
        // this layout while they build their step lists, before that window runs, so the two sizes
        // have to agree.
        EXPECT_TRUE(startWorkbench(*s, "edit", "1440x900"));
    }

    // Gives the middle of a grid cell in window pixels, so rounding cannot put the pointer in a
    // neighbour. With cells 20 pixels wide, x = 3 lands at g.x + 70.
    Point cell(int x, int y) const {
        const gridPlace g = grid(*s);
        return {g.x + g.cell * x + g.cell / 2, g.y + g.cell * y + g.cell / 2};
    }
    // Swatches count from zero, six to a row, and p is the pitch after 24 pixels of margin. Swatch
    // 3 is column 3 of row 0; swatch 7 would be column 1 of row 1.
    Point swatch(int i) const {
        const Rect L = s->layout.left;
        const int p = (L.Dx() - 24) / 6;
        return {L.Min.X + 14 + p * (i % 6) + p / 2, s->layout.h - 145 + p * (i / 6) + p / 2};
    }

    // Runs the steps against the real studioGame in a hidden window and returns when the run ends,
    // so values the steps collect may be read only afterwards. A failed ASSERT here leaves play
    // alone; the calling test goes on to its own checks.
    void play(std::vector<step> steps) {
        steps.push_back([] {});
        engine::SetWindowClosingHandled(true);
        studioGame game(*s);
        scriptedGame script(game, std::move(steps));
        auto r = engine::RunGame(script, {.Title = "test", .Width = 1440, .Height = 900, .Hidden = true});
        ASSERT_TRUE(r) << r.error().message();
    }
};

std::vector<step> click(Point p) {
    return {[p] { moveMouse(p.X, p.Y); }, [p] { mouseButton(p.X, p.Y, true); }, [p] { mouseButton(p.X, p.Y, false); }};
}

// The pointer jumps from one end to the other in a single move, so the editor has to fill in the
// cells between. Equal ends make a stroke of one cell. The steps copy the points because they run
// after this function has returned.
std::vector<step> drag(Point from, Point to, uint8_t button = 1) {
    return {[=] { moveMouse(from.X, from.Y); }, [=] { mouseButton(from.X, from.Y, true, button); },
            [=] { moveMouse(to.X, to.Y); }, [=] { mouseButton(to.X, to.Y, false, button); }};
}

void append(std::vector<step>& all, std::vector<step> more) {
    for (auto& m : more) all.push_back(std::move(m));
}

// The modifier goes down before the key and comes up after it, so it is held for both of the key's
// events.
std::vector<step> chord(SDL_Scancode modifier, SDL_Scancode k) {
    return {[=] { key(modifier, true); }, [=] { key(k, true); }, [=] { key(k, false); }, [=] { key(modifier, false); }};
}

TEST(EditSession, PaintEraseUndoAndSaveThroughTheWindow) {
    const fs::path dir = kubra::testing::FreshDir("edit-session");
    const fs::path file = emptyModel(dir);
    session run(file);
    studio& s = *run.s;
    ASSERT_EQ(s.bench.mode, 1);
    const int64_t z = s.editing.z;
    std::vector<step> steps;
    append(steps, click(run.swatch(3)));
    append(steps, drag(run.cell(0, 0), run.cell(3, 1)));                   // one stroke, four cells
    // Shift is pressed in a step of its own, not through chord, because it has to stay down over a
    // whole drag.
    append(steps, {[] { key(SDL_SCANCODE_LSHIFT, true); }});
    append(steps, drag(run.cell(0, 0), run.cell(0, 0)));                   // Shift erases
    append(steps, {[] { key(SDL_SCANCODE_LSHIFT, false); }});
    append(steps, drag(run.cell(5, 5), run.cell(5, 5), SDL_BUTTON_RIGHT));  // nothing there to erase
    size_t undoDepth = 0;
    // The depth is sampled inside the script, between the erase and the undo. After the run the
    // stack is one shorter, so the 2 could no longer be seen.
    append(steps, {[&] { undoDepth = s.model.undo.size(); }});
    append(steps, chord(SDL_SCANCODE_LCTRL, SDL_SCANCODE_Z));             // takes the erase back
    append(steps, chord(SDL_SCANCODE_LCTRL, SDL_SCANCODE_S));
    run.play(std::move(steps));

    EXPECT_EQ(s.editing.swatch, 3);
    EXPECT_EQ(undoDepth, 2u) << "the stroke and the erase; the empty right-button stroke pushed nothing";
    EXPECT_EQ(s.model.undo.size(), 1u);
    EXPECT_EQ(s.bench.status, "保存しました");
    auto saved = voxel::Decode(slurp(file));
    ASSERT_TRUE(saved) << saved.error().message();
    // The line from (0,0) to (3,1) rises one row over three columns: y is 0, 1/3, 2/3 and 1, which
    // rounds to 0, 0, 1 and 1. Cell (0,0) is in the list because the undo brought it back.
    const std::vector<voxel::Pos> want = {{0, 0, z}, {1, 0, z}, {2, 1, z}, {3, 1, z}};
    EXPECT_EQ(saved->SortedPositions(), want);
    for (const auto& p : want) EXPECT_EQ(saved->Cells.get(p), 3);
    EXPECT_EQ(saved->Revision(), s.model.base);
    EXPECT_FALSE(s.model.dirty());
}

// The order matters: the studio opens the file first, the file is then replaced, and only after
// that does the script edit and save. The save therefore meets a revision other than the one the
// studio loaded.
TEST(EditSession, SavingOverAFileChangedElsewhereShowsTheConflictAndKeepsTheFile) {
    const fs::path dir = kubra::testing::FreshDir("edit-session");
    const fs::path file = emptyModel(dir);
    session run(file);
    studio& s = *run.s;
    // Another program writes the file after the editor opened it.
    voxel::Document other = *voxel::Decode(slurp(file));
    ASSERT_TRUE(other.Apply(std::vector<voxel::Op>{{.Kind = "set", .At = {7, 7, 7}, .Color = 1}}));
    const std::string newer = *other.Encode();
    std::ofstream(file, std::ios::binary | std::ios::trunc) << newer;

    std::vector<step> steps = drag(run.cell(2, 2), run.cell(2, 2));
    append(steps, chord(SDL_SCANCODE_LCTRL, SDL_SCANCODE_S));
    std::string footerLine;
    // Builds a frame and takes the footer's text as the last action of the script, after the
    // failed save, so the text can be compared with the status once the run is over.
    steps.push_back([&] {
        uiFrame f = studioFrame(s, nullptr);
        footerLine = footerText(s, f);
    });
    run.play(std::move(steps));

    EXPECT_TRUE(s.bench.status.starts_with("保存できませんでした  ")) << s.bench.status;
    EXPECT_NE(s.bench.status.find("revision conflict"), std::string::npos) << s.bench.status;
    EXPECT_EQ(footerLine, s.bench.status) << "the status line shows it";
    EXPECT_EQ(slurp(file), newer);
    EXPECT_TRUE(s.model.dirty()) << "the edit is kept for another try";
}

std::vector<step> tap(SDL_Scancode k) { return {[=] { key(k, true); }, [=] { key(k, false); }}; }

// The materials go matte, metal, cloth, back to metal by undo, then matte and glow by Shift+M. The
// last step wraps below zero: 0 - 1 modulo 6 is 5, which is glow. Messages count colours from one,
// so swatch 2 is 色 3 in the text and Materials[2] in the document.
TEST(EditSession, MaterialKeysStepTheSwatchsMaterialWithUndoAndSave) {
    const fs::path dir = kubra::testing::FreshDir("edit-session");
    const fs::path file = emptyModel(dir);
    session run(file);
    studio& s = *run.s;
    s.orbit->setLook(3);
    std::vector<std::string> statuses;
    std::vector<int> looks;
    // Called after each material change and after the undo, but not after the save, which is why
    // five entries are expected and none of them is the save message.
    const auto note = [&] {
        statuses.push_back(s.bench.status);
        looks.push_back(s.orbit->look);
    };
    std::vector<step> steps;
    append(steps, click(run.swatch(2)));
    append(steps, tap(SDL_SCANCODE_M));                                  // matte → metal
    append(steps, {note});
    append(steps, tap(SDL_SCANCODE_M));                                  // metal → cloth
    append(steps, {note});
    append(steps, chord(SDL_SCANCODE_LCTRL, SDL_SCANCODE_S));
    // The file is read right after the save, while cloth is the current material. The later undo
    // and Shift+M steps change only the open document.
    std::string savedWithCloth;
    append(steps, {[&] { savedWithCloth = slurp(file); }});
    append(steps, chord(SDL_SCANCODE_LCTRL, SDL_SCANCODE_Z));            // back to metal
    append(steps, {note});
    append(steps, chord(SDL_SCANCODE_LSHIFT, SDL_SCANCODE_M));           // metal → matte
    append(steps, {note});
    append(steps, chord(SDL_SCANCODE_LSHIFT, SDL_SCANCODE_M));           // matte → glow, modulo 6
    append(steps, {note});
    run.play(std::move(steps));

    ASSERT_EQ(statuses.size(), 5u);
    EXPECT_EQ(statuses[0], "色 3 の材質を metal に変更しました   ·   保存形式 kubra/v2");
    EXPECT_EQ(looks[0], 7) << "a look without materials gives way to Quarter";
    EXPECT_EQ(statuses[1], "色 3 の材質を cloth に変更しました   ·   保存形式 kubra/v2");
    EXPECT_EQ(statuses[2], "材質を変更 を元に戻しました");
    EXPECT_EQ(statuses[3], "すべての材質を matte に戻しました   ·   保存形式 kubra/v1");
    EXPECT_EQ(statuses[4], "色 3 の材質を glow に変更しました   ·   保存形式 kubra/v2");
    EXPECT_EQ(s.model.doc->Materials[2], voxel::Material::Glow);
    EXPECT_EQ(s.model.undoLabels.back(), "材質を変更");
    EXPECT_TRUE(bool(s.orbit->materialAtlas)) << "the viewport took the changed model";

    auto saved = voxel::Decode(savedWithCloth);
    ASSERT_TRUE(saved) << saved.error().message();
    EXPECT_NE(savedWithCloth.find("\"schema\":\"kubra/v2\""), std::string::npos);
    EXPECT_EQ(saved->Materials[2], voxel::Material::Cloth);
    EXPECT_EQ(saved->Materials[0], voxel::Material::Matte);
}

// The first half sends the key through the window in mode 0. The second half returns to mode 1,
// marks the active asset as a pack's and calls changeMaterial directly, so there the refusal comes
// from that function and not from the key handling.
TEST(EditSession, MaterialKeyDoesNothingInTheModelModeNorOnAPackAsset) {
    const fs::path dir = kubra::testing::FreshDir("edit-session");
    session run(emptyModel(dir));
    studio& s = *run.s;
    const std::string before = s.model.doc->Revision();
    std::vector<step> steps = {[&] { setMode(s, 0); }};
    append(steps, tap(SDL_SCANCODE_M));
    run.play(std::move(steps));
    EXPECT_EQ(s.model.doc->Revision(), before);
    EXPECT_TRUE(s.model.undo.empty());

    setMode(s, 1);
    s.workspace.active.ID = "0123456789abcdef0123456789abcdef";
    s.workspace.active.Scope = "pack";
    changeMaterial(s, 1);
    EXPECT_EQ(s.bench.status, "パックの素材をプロジェクトに複製してから編集してください");
    EXPECT_EQ(s.model.doc->Revision(), before);
    EXPECT_TRUE(s.model.undo.empty());
}

}  // namespace
}  // namespace kubra::editor
