/*
 * Draws a panel of controls off screen and checks three things: that it matches a stored picture
 * within a tolerance, that two drawings give identical bytes, and that repeated frames do not make
 * the engine's resources grow. The first two share renderPanel, which fixes the clock, the
 * pointer, the focus and the texts so that nothing varies between runs. The last uses the real
 * clock and a moving pointer instead.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "../engine/headless.h"
#include "base/png.h"
#include "editor/ui/interface_font.h"
#include "engine/game.h"
#include "panel.h"

namespace kubra::editor {
namespace {

std::string readFile(const std::string& path) {
    // Opened as binary, so the bytes of a picture arrive unchanged. A file that cannot be opened
    // gives an empty string, not an error.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct PanelTest : ::testing::Test {
    void SetUp() override {
        kubra::testing::requireGraphics();
        ASSERT_TRUE(loadInterfaceFont());
    }
};

base::Image renderPanel() {
    uiStudio s;
    s.setBatch(true);
    // A fixed time instead of wallClock(), so that anything drawn by the clock looks the same in
    // each run.
    s.uiMotion.now = 1;
    engine::TextField typed, empty, notes;
    typed.SetTextAndSelection("ボクセル voxel model", 0, 0);
    notes.SetTextAndSelection("一行目の説明 first line\n二行目 second line", 0, 0);
    empty.Focus();
    engine::Image screen = engine::Image::New(testing::kPanelW, testing::kPanelH);
    screen.Fill(uiCanvas);
    uiFrame f = newFrame(s, &screen, {500, 230}, false);
    testing::drawPanel(f, typed, empty, notes);
    return screen.ReadPixels();
}

// The panel as stored, within a small tolerance for font rasteriser versions.
TEST_F(PanelTest, EveryControlKindMatchesTheStoredPicture) {
    const base::Image got = renderPanel();
    const std::string out = std::filesystem::temp_directory_path() / "kubra_ui_panel.png";
    {
        auto png = base::EncodePNG(got);
        ASSERT_TRUE(png);
        // The stream is a temporary and closes at the end of this statement, so the file is
        // complete before it is copied below.
        std::ofstream(out, std::ios::binary) << *png;
    }
    // With this variable set, the new picture replaces the stored one before the comparison, which
    // then compares the drawing with itself.
    if (std::getenv("KUBRA_UPDATE_GOLDEN")) {
        std::filesystem::copy_file(out, KUBRA_TEST_DATA "/ui/panel.png", std::filesystem::copy_options::overwrite_existing);
    }
    auto want = base::DecodePNG(readFile(KUBRA_TEST_DATA "/ui/panel.png"));
    ASSERT_TRUE(want) << want.error().message();
    // The sizes must agree before the loop reads both pictures at the same coordinates.
    ASSERT_EQ(want->Width, got.Width);
    ASSERT_EQ(want->Height, got.Height);
    int differing = 0, worst = 0;
    for (int y = 0; y < got.Height; ++y)
        for (int x = 0; x < got.Width; ++x) {
            const auto a = got.at(x, y), b = want->at(x, y);
            // A pixel's difference is that of its worst channel, alpha included. Up to 24 it is
            // not counted.
            const int d = std::max({std::abs(a.R - b.R), std::abs(a.G - b.G), std::abs(a.B - b.B), std::abs(a.A - b.A)});
            worst = std::max(worst, d);
            if (d > 24) ++differing;
        }
    // Glyph edges may move a little with another rasteriser; shapes and layout may not.
    EXPECT_LE(differing, got.Width * got.Height / 500) << "worst channel difference " << worst << "; picture in " << out;
}

TEST_F(PanelTest, SoftwareRenderingIsDeterministic) {
    const base::Image a = renderPanel();
    const base::Image b = renderPanel();
    EXPECT_EQ(a.Pix, b.Pix);
}

// A thousand frames with the pointer moving over the panel: after the first frame has
// made its masks and glyphs, nothing more is allocated on the GPU and no face is opened.
TEST_F(PanelTest, ThousandFramesHoldNoMoreResources) {
    uiStudio s;
    engine::TextField typed, empty, notes;
    typed.SetTextAndSelection("ボクセル voxel model", 0, 0);
    engine::Image screen = engine::Image::New(testing::kPanelW, testing::kPanelH);
    engine::ResourceCounts afterFirst;
    for (int i = 0; i < 1000; ++i) {
        s.uiMotion.now = wallClock();
        const Point pointer{(i * 7) % testing::kPanelW, (i * 3) % testing::kPanelH};
        // Each turn runs the panel twice on the same state, first without an image to draw on and
        // then onto the screen.
        uiFrame in = newFrame(s, nullptr, pointer, i % 2 == 0);
        testing::drawPanel(in, typed, empty, notes);
        screen.Fill(uiCanvas);
        uiFrame out = newFrame(s, &screen, pointer, i % 2 == 0);
        testing::drawPanel(out, typed, empty, notes);
        engine::Finish();
        // The baseline is taken after one whole turn and after Finish, as the count at the end is,
        // so the two compare like with like.
        if (i == 0) afterFirst = engine::LiveResources();
    }
    EXPECT_EQ(engine::LiveResources(), afterFirst);
}

}  // namespace
}  // namespace kubra::editor
