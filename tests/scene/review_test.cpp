// The review mode: tiles rendered once per change, the palette comparison, the direction
// buttons, the jump to a candidate in the slice editor and the comparison sheet.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "../game/set_fixture.h"
#include "base/png.h"
#include "editor/scene/review_panel.h"
#include "support/editor_process.h"
#include "support/input_script.h"
#include "support/scratch_dir.h"
#include "support/studio_script.h"

namespace kubra::editor {
namespace {

namespace fs = std::filesystem;
using kubra::testing::mouseButton;
using kubra::testing::moveMouse;
using kubra::testing::scriptedGame;

// Short name for the helper that returns the input steps of one click, ready to be handed to
// playStudio.
const auto click = kubra::testing::clickSteps;

// Gives each test a studio in review mode, with HOME pointing at a scratch directory so that
// exported files land there and not in the real home.
class Review : public ::testing::Test {
protected:
    void SetUp() override {
        dir = kubra::testing::FreshDir("review");
        // getenv returns null for an unset variable, and a std::string must not be built from
        // null.
        if (const char* h = std::getenv("HOME")) oldHome = h;
        ::setenv("HOME", dir.c_str(), 1);
        s = testing::SetStudio(false);
        toggleGame(*s);  // back to the model viewport
        // Mode 4 is the review, the one that Control+5 opens.
        setMode(*s, 4);
        // Box corners are inclusive, so this fills 4 × 2 × 7 = 56 cells.
        model = std::make_shared<const voxel::Document>(testing::Box({8, 8, 8}, {2, 2, 0}, {5, 3, 6}));
    }
    void TearDown() override {
        // The studio goes first, while HOME still names the scratch directory.
        s.reset();
        ::setenv("HOME", oldHome.c_str(), 1);
    }
    fs::path dir;
    std::string oldHome;
    std::unique_ptr<studio> s;
    std::shared_ptr<const voxel::Document> model;
};

// Compares the size before the bytes, so images of different shape never count as equal.
bool samePixels(const engine::Image& a, const engine::Image& b) {
    const base::Image pa = a.ReadPixels(), pb = b.ReadPixels();
    return pa.Width == pb.Width && pa.Height == pb.Height && pa.Pix == pb.Pix;
}

// The counter adds up over calls and grows by four at a time: a change to any input redraws all
// four tiles, even if it affects one side only.
TEST_F(Review, TilesRenderOnlyWhenWhatTheyShowChanged) {
    refreshReview(s->review, s->orbit.get(), model, model, false);
    EXPECT_EQ(s->review.renders, 4);
    refreshReview(s->review, s->orbit.get(), model, model, false);
    EXPECT_EQ(s->review.renders, 4) << "an unchanged frame renders nothing";
    // The direction is part of what the tiles show, so changing it alone makes them stale.
    s->review.direction = 3;
    refreshReview(s->review, s->orbit.get(), model, model, false);
    EXPECT_EQ(s->review.renders, 8);
    // One cell lower than the fixture's model (z up to 5 instead of 6), which changes the after
    // side alone.
    auto edited = std::make_shared<const voxel::Document>(testing::Box({8, 8, 8}, {2, 2, 0}, {5, 3, 5}));
    refreshReview(s->review, s->orbit.get(), model, edited, false);
    EXPECT_EQ(s->review.renders, 12);
    refreshReview(s->review, s->orbit.get(), model, edited, true);
    EXPECT_EQ(s->review.renders, 16) << "the palette flag is part of what is shown";
}

// Tiles 0 and 1 are the before and after of the upper row, and tile 2 begins the lower one. With
// the same model on both sides, any difference between 0 and 1 comes from the palette flag.
TEST_F(Review, APaletteComparisonDrawsTheBeforeSideFlat) {
    refreshReview(s->review, s->orbit.get(), model, model, false);
    EXPECT_TRUE(samePixels(s->review.tiles[0], s->review.tiles[1])) << "the same model, the same picture";
    refreshReview(s->review, s->orbit.get(), model, model, true);
    EXPECT_FALSE(samePixels(s->review.tiles[0], s->review.tiles[1]));
    EXPECT_FALSE(samePixels(s->review.tiles[0], s->review.tiles[2])) << "the lower row is turned further";
}

// Starting at direction 0, one step back wraps to 7, and two steps forward pass through 0 to 1.
TEST_F(Review, TheTurnButtonsStepTheDirectionAroundEight) {
    // The rail's left edge is x 1150 and its top y 116 at 1440 × 900.
    kubra::testing::playStudio(*s, click(1150 + 60, 116 + 100));
    EXPECT_EQ(s->review.direction, 7);
    kubra::testing::playStudio(*s, click(1150 + 190, 116 + 100));
    kubra::testing::playStudio(*s, click(1150 + 190, 116 + 100));
    EXPECT_EQ(s->review.direction, 1);
}

TEST_F(Review, ControlFiveOpensTheReviewFromAnotherMode) {
    using kubra::testing::key;
    // The fixture is already in mode 4, so without this the test would pass even if the shortcut
    // did nothing.
    setMode(*s, 1);
    // Control goes down a step before the 5 and is released after it, so the 5 arrives with the
    // modifier held.
    kubra::testing::playStudio(*s, {[] { key(SDL_SCANCODE_LCTRL, true); }, [] { key(SDL_SCANCODE_5, true); },
                                    [] {
                                        key(SDL_SCANCODE_5, false);
                                        key(SDL_SCANCODE_LCTRL, false);
                                    },
                                    [] {}});
    EXPECT_EQ(s->bench.mode, 4);
}

// The hint's z of 40 lies outside the model, which is what forces the clamp.
TEST_F(Review, JumpingToACandidateClampsTheSliceAndPicksItsColour) {
    voxel::SurfaceHint hint;
    hint.At = {2, 3, 40};
    hint.Kind = "gap";
    hint.Color = 13;
    // A palette of two pages, so that the colour's page is the second.
    auto doc = std::make_shared<voxel::Document>(s->model.doc->Clone());
    while (doc->Palette.size() < 16) doc->Palette.push_back({10, 20, 30});
    s->model.doc = doc;
    // The document was replaced from outside, so the studio has to be told before the jump uses
    // it.
    s->invalidateModel();
    jumpHint(*s, hint);
    EXPECT_EQ(s->bench.mode, 1);
    EXPECT_EQ(s->editing.z, s->model.doc->Size[2] - 1);
    EXPECT_EQ(s->editing.swatch, 13);
    // Palette pages hold twelve colours, so colour 13 is on the page that starts at 12.
    EXPECT_EQ(s->editing.paletteFirst, 12);
    ASSERT_TRUE(s->editing.hint);
    // The hint itself is kept as given, with z still 40; the clamp applies to the slice alone.
    EXPECT_EQ(s->editing.hint->At, hint.At);
    // The status counts from 1: cell {2, 3, 40} reads X 3, Y 4, Z 41 and colour 13 reads 14.
    EXPECT_EQ(s->bench.status, "検品候補  X 3  Y 4  Z 41  ·  色 14 を選択中。セルを確認してから塗ってください");
}

// Exports with the palette flag set, then checks the file's name, its permissions and its pixels
// in turn.
TEST_F(Review, TheSheetHoldsSixteenTilesAndIsANewPrivateFile) {
    ASSERT_TRUE(exportReview(s->orbit.get(), s->bench.status, *model, *model, true));
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir / "Kubra Exports")) files.push_back(e.path());
    ASSERT_EQ(files.size(), 1u);
    const std::string name = files[0].filename().string();
    EXPECT_TRUE(name.starts_with("review-") && name.ends_with(".png")) << name;
    EXPECT_EQ(s->bench.status, "書き出しました  ~/Kubra Exports/" + name);
    struct stat st {};
    ASSERT_EQ(::stat(files[0].c_str(), &st), 0);
    // The mask drops the file type bits. 0600 lets the owner read and write and gives others
    // nothing.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::ifstream in(files[0], std::ios::binary);
    auto png = base::DecodePNG(std::string(std::istreambuf_iterator<char>(in), {}));
    ASSERT_TRUE(png);
    // 1920 × 1080 makes a 4 × 4 grid of tiles, 480 × 270 each.
    ASSERT_EQ(png->Width, 1920);
    ASSERT_EQ(png->Height, 1080);
    // The model stands in the middle of every tile; the flat before tiles differ from the
    // lit after tiles beside them.
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) {
            // The centre of a tile: column 1, row 2 gives x 720, y 675.
            const int cx = col * 480 + 240, cy = row * 270 + 135;
            EXPECT_GT(png->at(cx, cy).A, 0) << col << "," << row;
        }
    EXPECT_NE(png->at(240, 135), png->at(720, 135));
}

// Runs the editor as a separate process and judges it by its exit status, its error output and the
// picture it leaves in the directory.
TEST(ReviewRun, TheReviewViewDrawsTheWindowWithItsFourTiles) {
    const fs::path dir = kubra::testing::FreshDir("review-run");
    const kubra::testing::EditorResult r =
        kubra::testing::runEditor(dir, {"--smoke-view", "review", "--smoke-png", "review.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    // A zero status alone is not enough, since the editor could exit normally after printing this
    // notice.
    EXPECT_EQ(r.err.find("not built yet"), std::string::npos) << r.err;
    std::ifstream in(dir / "review.png", std::ios::binary);
    auto png = base::DecodePNG(std::string(std::istreambuf_iterator<char>(in), {}));
    ASSERT_TRUE(png);
    EXPECT_EQ(png->Width, 1440);
    // Each tile's inner screen holds the model at its middle: not the screen's own colour.
    const int tw = (1118 - 10) / 2, th = (642 - 10) / 2;
    // The tiles are 554 × 316 with a gap of 10. For tile 3 the middle is x 20 + 564 + 277 = 861, y
    // 116 + 326 + 35 + 138 = 615, and it is compared with a point near the top of the same screen,
    // at y 482.
    for (int i = 0; i < 4; ++i) {
        const int x = 20 + (i % 2) * (tw + 10) + tw / 2, y = 116 + (i / 2) * (th + 10) + 35 + (th - 40) / 2;
        EXPECT_NE(png->at(x, y), png->at(x, 116 + (i / 2) * (th + 10) + 40)) << "tile " << i;
    }
    // A failed ASSERT above returns before this line and leaves the picture on disk to look at.
    fs::remove_all(dir);
}

}  // namespace
}  // namespace kubra::editor
