// The pose list's pictures, written by the built editor as a batch run.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/png.h"
#include "editor/game/exports.h"
#include "editor/motion/motion_sheets.h"
#include "editor/shell/studio.h"
#include "game/set_fixture.h"
#include "scene/fixtures.h"
#include "support/editor_process.h"
#include "support/scratch_dir.h"

namespace kubra::editor {
namespace {

namespace fs = std::filesystem;
using kubra::testing::EditorResult;
using namespace kubra::editor::testing;

// A file that cannot be opened reads as an empty string, so a missing picture shows up later as a
// failed decode or comparison. Binary mode keeps the PNG bytes unchanged on every platform.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Whether any pixel of the rectangle is not fully transparent.
bool drawn(const base::Image& img, int x0, int y0, int w, int h) {
    // The rectangle is half-open and is not clipped to the picture, so callers assert the
    // picture's size before they ask about a cell.
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            if (img.at(x, y).A != 0) return true;
    return false;
}

// Gives each test a fresh directory holding main.kubra and 32 pose files on the same 4 by 4 by 6
// grid. The editor is run on that directory, so the arguments can use bare file names.
struct sheetFixture : ::testing::Test {
    fs::path dir = kubra::testing::FreshDir("motion-sheets");
    std::vector<std::string> poses;

    void SetUp() override {
        write("main.kubra", Model(4, 4, 6, {{1, 1, 0}, {1, 1, 1}, {1, 1, 2}, {2, 2, 3}}, 1));
        // Each pose moves the top cell, so no two frames are the same picture.
        for (int i = 0; i < 32; ++i) {
            const std::string name = "pose" + std::to_string(i) + ".kubra";
            // The index picks the top cell's column: pose0 to pose3 step x from 0 to 3 at y = 0,
            // and pose5 has it at (1, 1, 5). The grid has to equal Main's, because a pose of
            // another size is refused.
            write(name.c_str(), Model(4, 4, 6, {{1, 1, 0}, {1, 1, 1}, {int64_t(i % 4), int64_t(i / 4 % 4), 5}}, 2));
            poses.push_back(name);
        }
    }
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the editor is started.
    void write(const char* name, const voxel::Document& doc) { std::ofstream(dir / name, std::ios::binary) << *doc.Encode(); }
    // Adds the first k poses as --pose pairs and puts the model last. k may not exceed the 32
    // names in poses, since the index is not checked.
    std::vector<std::string> withPoses(std::vector<std::string> args, size_t k) {
        for (size_t i = 0; i < k; ++i) {
            args.push_back("--pose");
            args.push_back(poses[i]);
        }
        args.push_back("main.kubra");
        return args;
    }
    // Uses EXPECT because a fatal assertion cannot be used in a function that returns a value.
    // After a failed decode the caller gets a default image and goes on to its own size checks.
    base::Image picture(const char* name) {
        auto img = base::DecodePNG(slurp(dir / name));
        EXPECT_TRUE(img) << name;
        return img ? *img : base::Image();
    }
};

TEST_F(sheetFixture, EightDirectionsOfMainAndEachPose) {
    const EditorResult r = kubra::testing::runEditor(dir, withPoses({"--sheet-png", "sheet.png"}, 2));
    ASSERT_EQ(r.status, 0) << r.err;
    const base::Image img = picture("sheet.png");
    ASSERT_EQ(img.Width, 1920);
    // A frame takes two rows of four 480 by 270 cells, so it is 1920 by 540, and Main with two
    // poses needs 1620 lines.
    ASSERT_EQ(img.Height, 540 * 3);
    // Frames are stacked downwards and the views run left to right. View 5 of frame 2, for
    // example, starts at x = 480 * 1 and y = 1080 + 270 = 1350.
    for (int k = 0; k < 3; ++k)
        for (int view = 0; view < 8; ++view)
            EXPECT_TRUE(drawn(img, 480 * (view % 4), 540 * k + 270 * (view / 4), 480, 270)) << "frame " << k << " view " << view;
}

TEST_F(sheetFixture, WithoutPosesTheSetsOwnSheet) {
    const EditorResult r = kubra::testing::runEditor(dir, withPoses({"--sheet-png", "sheet.png"}, 0));
    ASSERT_EQ(r.status, 0) << r.err;
    const base::Image img = picture("sheet.png");
    EXPECT_EQ(img.Width, 1920);
    // Main alone is a single frame, so the height is one block of 540.
    EXPECT_EQ(img.Height, 540);
}

TEST_F(sheetFixture, FourFramesToARow) {
    const EditorResult r = kubra::testing::runEditor(dir, withPoses({"--motion-png", "strip.png"}, 4));
    ASSERT_EQ(r.status, 0) << r.err;
    const base::Image img = picture("strip.png");
    ASSERT_EQ(img.Width, 1920);
    // Main and four poses are five frames, and at four to a row they need two rows of 270.
    ASSERT_EQ(img.Height, 540) << "the fifth frame starts the second row";
    // Cells 5 to 7 of the second row have no frame and must stay fully transparent, so a stray or
    // repeated frame fails here too.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(drawn(img, 480 * (i % 4), 270 * (i / 4), 480, 270), i < 5) << "cell " << i;
    // Frames differ where the poses do.
    std::vector<uint8_t> first, second;
    for (int y = 0; y < 270; ++y) {
        // A cell's lines are not contiguous in Pix, so both cells are gathered line by line at
        // four bytes a pixel: columns 0 to 479 are Main, 480 to 959 the first pose.
        first.insert(first.end(), img.Pix.begin() + (y * 1920) * 4, img.Pix.begin() + (y * 1920 + 480) * 4);
        second.insert(second.end(), img.Pix.begin() + (y * 1920 + 480) * 4, img.Pix.begin() + (y * 1920 + 960) * 4);
    }
    EXPECT_NE(first, second) << "the first pose was drawn as Main";
}

TEST_F(sheetFixture, RefusedBeforeAnythingIsWritten) {
    std::ofstream(dir / "taken.png") << "keep me";
    write("wide.kubra", Model(5, 4, 6, {{0, 0, 0}}));
    sceneArchive still = MinimalScene();
    ASSERT_TRUE(writeNewScene((dir / "still.kubscene").string(), still));
    sceneArchive crowded = MinimalScene();
    // Eight poses and Main make nine frames, one more than a sheet holds. The manifest gets nine
    // frame entries to match.
    crowded.poses.assign(8, voxel::Sample());
    crowded.manifest.Motion.Frames.assign(9, {1, ""});
    ASSERT_TRUE(writeNewScene((dir / "crowded.kubscene").string(), crowded));
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {withPoses({"--motion-png", "out.png"}, 32), "at most 32 poses including Main"},
        {{"--motion-png", "out.png", "--pose", "wide.kubra", "main.kubra"},
         "pose \"wide.kubra\": expected grid size [4 4 6], got [5 4 6]"},
        {withPoses({"--sheet-png", "out.png"}, 8), "--sheet-png supports at most 8 poses including Main"},
        {{"--motion-png", "out.png", "still.kubscene"}, "scene has no motion"},
        {{"--sheet-png", "out.png", "crowded.kubscene"}, "too many poses for sheet"},
        {withPoses({"--motion-png", "taken.png"}, 1), "open taken.png: file exists"},
    };
    // The cases share one directory, so out.png must be absent after every run: a picture left by
    // one case would also fail those after it.
    for (const auto& c : cases) {
        std::string cmd;
        for (const auto& a : c.args) cmd += a + " ";
        const EditorResult r = kubra::testing::runEditor(dir, c.args);
        EXPECT_EQ(r.status, 1) << cmd << "\n" << r.err;
        EXPECT_EQ(r.lastLine, c.message) << cmd;
        EXPECT_FALSE(fs::exists(dir / "out.png")) << cmd;
    }
    // A refused run must also leave the existing file's content alone, not merely report that it
    // exists.
    EXPECT_EQ(slurp(dir / "taken.png"), "keep me");
}

// The export menu reaches the sheet without the command line's check.
TEST(ExportMotion, HoldsAtMostSevenPoses) {
    const auto dir = kubra::testing::FreshDir("motion-sheets");
    auto s = newStudio("");
    ASSERT_TRUE(s);
    // Eight poses on top of Main are nine frames, the smallest number that is too many.
    for (int i = 0; i < 8; ++i) (*s)->flipbook.poses.push_back(std::make_shared<voxel::Document>(voxel::Sample()));
    auto r = exportMotion(**s, (dir / "sheet.png").string());
    ASSERT_FALSE(r);
    // The message allows 8 poses including Main, which is why the test's name speaks of seven: it
    // counts the added ones alone.
    EXPECT_EQ(r.error().message(), "8 方向シートは Main を含めて 8 ポーズまでです");
    EXPECT_FALSE(fs::exists(dir / "sheet.png"));
}

// Whether nothing is drawn on the border of the rectangle: the picture fits inside it.
bool clearBorder(const base::Image& img, int x0, int y0, int w, int h) {
    // Looks at the top and bottom lines, then at the left and right columns. An empty rectangle
    // passes as well, so the caller pairs this with drawn.
    for (int x = x0; x < x0 + w; ++x)
        if (img.at(x, y0).A != 0 || img.at(x, y0 + h - 1).A != 0) return false;
    for (int y = y0; y < y0 + h; ++y)
        if (img.at(x0, y).A != 0 || img.at(x0 + w - 1, y).A != 0) return false;
    return true;
}

TEST(ExportMenu, WritesTheStripAndTheSheetOfEveryPose) {
    const auto dir = kubra::testing::FreshDir("motion-sheets");
    auto s = testing::SetStudio();
    const auto size = s->model.doc->Size;
    // A pose that fills its whole grid: the sheet zooms out for it, and so for Main too.
    s->flipbook.poses = {std::make_shared<voxel::Document>(testing::Box(size, {0, 0, 0}, {size[0] - 1, size[1] - 1, size[2] - 1})),
                std::make_shared<voxel::Document>(*s->model.doc)};
    // This queues an export by kind and path, and the composeSet call after it carries the export
    // out.
    s->game->pending = {"motion", (dir / "strip.png").string()};
    composeSet(*s);
    // The status is expected to name the file under the exports folder, not the path that was
    // queued.
    EXPECT_EQ(s->bench.status, "書き出しました  ~/Kubra Exports/strip.png") << s->bench.status;
    auto strip = base::DecodePNG(slurp(dir / "strip.png"));
    ASSERT_TRUE(strip) << s->bench.status;
    EXPECT_EQ(strip->Width, 1920);
    // Main and two poses are three frames, which fit in one row of four cells.
    EXPECT_EQ(strip->Height, 270);

    s->game->pending = {"poses", (dir / "sheet.png").string()};
    composeSet(*s);
    auto sheet = base::DecodePNG(slurp(dir / "sheet.png"));
    ASSERT_TRUE(sheet) << s->bench.status;
    ASSERT_EQ(sheet->Width, 1920);
    ASSERT_EQ(sheet->Height, 1620);
    for (int k = 0; k < 3; ++k)
        for (int view = 0; view < 8; ++view) {
            const int x = 480 * (view % 4), y = 540 * k + 270 * (view / 4);
            EXPECT_TRUE(drawn(*sheet, x, y, 480, 270)) << "frame " << k << " view " << view;
            EXPECT_TRUE(clearBorder(*sheet, x, y, 480, 270)) << "frame " << k << " view " << view << " is cut off";
        }
    // Main's row is drawn at the zoom the full pose needs, not at its own.
    s->game->pending = {"sheet", (dir / "main.png").string()};
    composeSet(*s);
    auto alone = base::DecodePNG(slurp(dir / "main.png"));
    ASSERT_TRUE(alone) << s->bench.status;
    ASSERT_EQ(alone->Height, 540);
    // One frame's block is 1920 * 540 * 4 = 4,147,200 bytes, so Main occupies the first block and
    // the second pose the bytes from 2 * row to the end.
    const size_t row = size_t(1920) * 540 * 4;
    const std::vector<uint8_t> mainRow(sheet->Pix.begin(), sheet->Pix.begin() + row);
    EXPECT_NE(mainRow, alone->Pix) << "Main's row was not fitted to the other frames";
    EXPECT_EQ(mainRow, std::vector<uint8_t>(sheet->Pix.begin() + 2 * row, sheet->Pix.end()))
        << "the copy of Main in the last row differs from Main's row";
    // A newly made studio supplies the untouched zoom, so a zoom changed for the exports and not
    // put back is noticed.
    EXPECT_EQ(s->game->main->zoom, testing::SetStudio()->game->main->zoom) << "the sheets moved Main's camera";
}

}  // namespace
}  // namespace kubra::editor
