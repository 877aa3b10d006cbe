// The studio driven by the engine's loop, headless.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../engine/headless.h"
#include "base/png.h"
#include "editor/shell/close_flow.h"
#include "editor/shell/frame_loop.h"
#include "editor/shell/workbench.h"
#include "support/scratch_dir.h"

namespace kubra::editor {
namespace {

namespace fs = std::filesystem;

// Runs the studio in batch mode through runStudio, and checks the parts the loop relies on by
// calling them directly. batchStudio sets the batch flag and picture path, attaches a viewport and
// starts the workbench at the asked size. runStudio then either ends with the picture written or
// reports that the window closed first. The remaining tests skip the loop: they call Layout,
// requestClose, setMode or refreshAssets on a fresh studio and read the result from its shared
// bench, layout, editing and workspace state.
std::unique_ptr<studio> batchStudio(const std::string& smoke, std::string_view size = "1440x900") {
    testing::requireGraphics();
    auto s = std::move(*newStudio(""));
    s->outputs.batch = true;
    s->outputs.smoke = smoke;
    auto orbit = newOrbit();
    EXPECT_TRUE(orbit) << orbit.error().message();
    s->orbit = std::make_unique<orbitViewport>(std::move(*orbit));
    auto started = startWorkbench(*s, "", size);
    EXPECT_TRUE(started) << started.error().message();
    return s;
}

TEST(FrameLoop, BatchRunWritesTheSecondFrameAndEnds) {
    const fs::path dir = kubra::testing::FreshDir("frame-loop");
    auto s = batchStudio((dir / "smoke.png").string(), "1140x760");
    // The window size passed here differs from the 1140x760 given to startWorkbench, so the checks
    // below can tell which of the two the layout follows.
    ASSERT_TRUE(runStudio(*s, 1600, 1000));
    EXPECT_EQ(s->outputs.frame, 2);
    // Laid out at the asked size whatever the window's own size.
    EXPECT_EQ(s->layout.w, 1140);
    EXPECT_EQ(s->layout.h, 760);
    std::ifstream in(dir / "smoke.png", std::ios::binary);
    auto png = base::DecodePNG(std::string(std::istreambuf_iterator<char>(in), {}));
    ASSERT_TRUE(png);
    EXPECT_EQ(png->Width, 1140);
    EXPECT_EQ(png->Height, 760);
}

TEST(FrameLoop, BatchRunClosedBeforeItsOutputsFails) {
    const fs::path dir = kubra::testing::FreshDir("frame-loop");
    auto s = batchStudio((dir / "never.png").string());
    // The quit event is queued before the loop starts, so the run meets the close request before a
    // picture exists.
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    auto r = runStudio(*s, 1440, 900);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "the window closed before the outputs were written");
    EXPECT_FALSE(fs::exists(dir / "never.png"));
}

TEST(FrameLoop, InteractiveLayoutNeverGoesBelowTheSmallestInterface) {
    auto s = std::move(*newStudio(""));
    studioGame game(*s);
    // Width and height are raised to their minimums separately: 1200x700 keeps its width and only
    // the height grows, giving 1200x760, while 800x600 grows on both sides.
    const struct { int w, h, lw, lh; } cases[] = {
        {800, 600, 1140, 760}, {1600, 1000, 1600, 1000}, {1200, 700, 1200, 760}};
    for (auto c : cases) {
        EXPECT_EQ(game.Layout(c.w, c.h), std::make_pair(c.lw, c.lh));
        EXPECT_EQ(s->layout.w, c.lw);
        EXPECT_EQ(s->layout.stage, studioBounds(c.lw, c.lh, 0).stage);
    }
}

TEST(CloseFlow, UnsavedEditsAskBeforeQuitting) {
    auto s = std::move(*newStudio(""));
    requestClose(*s);
    EXPECT_TRUE(s->bench.quit) << "nothing unsaved: the loop ends";

    auto edited = std::move(*newStudio(""));
    // Flipping the lowest bit changes the colour whatever its value was, so the document is
    // certain to differ from the one the studio started with.
    edited->model.doc->Palette[0].R ^= 1;
    edited->invalidateModel();
    edited->workspace.view = "workspace";
    requestClose(*edited);
    EXPECT_FALSE(edited->bench.quit);
    EXPECT_EQ(edited->bench.popup, "quit");
    EXPECT_EQ(edited->workspace.view, "") << "the modal closes for the question";
    // Asking to close again while the question is open leaves the question up; a second request
    // does not count as an answer.
    requestClose(*edited);
    EXPECT_EQ(edited->bench.popup, "quit");
}

TEST(Workbench, QuickViewsAndModes) {
    auto s = std::move(*newStudio(""));
    ASSERT_TRUE(startWorkbench(*s, "front", "1440x900"));
    EXPECT_EQ(s->bench.mode, 1);
    EXPECT_TRUE(s->editing.frontPaint);
    setMode(*s, 2);
    EXPECT_EQ(s->bench.mode, 1) << "the game modes need a GPU viewport";
    // An open popup and a running stroke are planted here so that the switch to mode 0 has
    // something to clear; both belong to the mode being left.
    s->bench.popup = "looks";
    s->editing.stroke = true;
    setMode(*s, 0);
    EXPECT_EQ(s->bench.mode, 0);
    EXPECT_EQ(s->bench.popup, "");
    EXPECT_FALSE(s->editing.stroke);
    auto gpuless = std::move(*newStudio(""));
    auto r = startWorkbench(*gpuless, "game", "1440x900");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "view \"game\" requires a GPU");
    // 1139 is one below the smallest accepted width, so this pins the lower bound exactly. The
    // size is refused even though the view name is empty and needs no GPU.
    EXPECT_EQ(startWorkbench(*gpuless, "", "1139x760").error().message(), "expected --smoke-size 1140x760 .. 2560x1600");
}

TEST(Workbench, AssetListsRefreshAtMostOnceASecondAndAtOnceAfterAModeChange) {
    const fs::path dir = kubra::testing::FreshDir("workbench-assets");
    auto s = std::move(*newStudio(""));
    s->workspace.store = *kubra::studio::Workspace::Open((dir / "ws").string());
    refreshAssets(*s);
    EXPECT_TRUE(s->workspace.assets.empty()) << "mode 0 without the workspace modal keeps no list";
    setMode(*s, 1);
    refreshAssets(*s);
    // The count is taken after the first real refresh and is the baseline for both later checks:
    // unchanged while throttled, then one higher.
    const size_t before = s->workspace.assets.size();
    ASSERT_GT(before, 0u) << "the starter project's assets";
    // The asset is added straight to the store, behind the studio's back, so the studio's own list
    // is stale until a refresh really reads the store again.
    ASSERT_TRUE(s->workspace.store->NewProjectAsset("Harbor Lab", "Lantern"));
    refreshAssets(*s);
    EXPECT_EQ(s->workspace.assets.size(), before) << "not again within the second";
    // The mode is already 1, yet setting it again still lifts the one-second limit, so the next
    // refresh picks up the new asset without the test having to sleep.
    setMode(*s, 1);
    refreshAssets(*s);
    EXPECT_EQ(s->workspace.assets.size(), before + 1);
}

}  // namespace
}  // namespace kubra::editor
