// The model desk driven by scripted mouse and key events through the engine: the shelf,
// the expanded diorama's strip and transport, the seek bar, the loop switch, Space and Escape.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include "base/png.h"

#include "../engine/headless.h"
#include "editor/desk/desk_layout.h"
#include "editor/desk/flipbook.h"
#include "editor/desk/shelf.h"
#include "editor/shell/close_flow.h"
#include "editor/shell/frame_loop.h"
#include "editor/shell/studio.h"
#include "editor/workspace/open_asset.h"
#include "editor/shell/workbench.h"
#include "support/input_script.h"
#include "support/studio_picture.h"
#include "support/studio_script.h"
#include "support/scratch_dir.h"

namespace kubra::editor {
namespace {

using kubra::testing::key;
using kubra::testing::mouseButton;
using kubra::testing::moveMouse;
using kubra::testing::scriptedGame;

// Runs the desk through whole input scripts and checks what the flip book, the shelf and the stage
// hold along the way. Tests collect mouse and key steps, insert functions that note the state
// between them, and pass the list to play or, where the drawn frames matter too, to
// playStudioPicture; the checks on the notes follow after the run. An empty step lets the studio
// go on without new input. Coordinates are derived from studioBounds and deskBounds for a 1440x900
// window, or written out for it, so a layout change can make clicks miss.
const auto play = kubra::testing::playStudio;

std::vector<scriptedGame::step> click(int x, int y) {
    return {[=] { moveMouse(x, y); }, [=] { mouseButton(x, y, true); }, [=] { mouseButton(x, y, false); }};
}

std::vector<scriptedGame::step> tap(SDL_Scancode code) {
    return {[code] { key(code, true); }, [code] { key(code, false); }};
}

std::unique_ptr<studio> gpuStudio() {
    auto s = std::move(*newStudio(""));
    auto orbit = newOrbit();
    EXPECT_TRUE(orbit) << orbit.error().message();
    if (orbit) s->orbit = std::make_unique<orbitViewport>(std::move(*orbit));
    return s;
}

// Main and three poses, each a little different from Main.
void addPoses(studio& s, int n) {
    // Pose i sets cell (0, 0, i) in a fresh copy of Main, and with Main as frame 0, n poses give n
    // + 1 frames.
    for (int i = 0; i < n; ++i) {
        auto pose = std::make_shared<voxel::Document>(s.model.doc->Clone());
        pose->Cells.set({0, 0, int64_t(i)}, 1);
        ASSERT_TRUE(addPose(s.flipbook, s.model, pose));
    }
    selectFrame(s.flipbook, 0);
}

TEST(DioramaInput, StripTransportSeekLoopSpaceAndEscape) {
    testing::requireGraphics();
    auto s = gpuStudio();
    ASSERT_TRUE(s->orbit);
    addPoses(*s, 3);  // four frames: the strip's pitch is 232
    ASSERT_TRUE(startWorkbench(*s, "diorama", "1440x900"));
    const deskLayout d = deskBounds(studioBounds(1440, 900, 0), true);
    const int cy = d.track.Min.Y + d.track.Dy() / 2;

    struct seen {
        int64_t frame, tick;
        bool playing, once, expanded;
    };
    std::vector<seen> log;
    auto note = [&] { log.push_back({s->flipbook.poseIndex, s->flipbook.poseTick, s->flipbook.playing, s->desk.once, s->desk.expanded}); };
    std::vector<scriptedGame::step> steps;
    auto add = [&](std::vector<scriptedGame::step> more) {
        steps.insert(steps.end(), more.begin(), more.end());
        steps.push_back(note);
    };
    // 34 + 2 * 232 is 498, the left edge of the tile with index 2, and 50 more lands inside it;
    // hence frame 2 in log[0].
    add(click(34 + 2 * 232 + 50, 810));          // 0: strip tile 3
    add(click(d.play.Min.X + 150, d.play.Min.Y + 10));  // 1: ">"
    add(click(d.play.Min.X + 110, d.play.Min.Y + 10));  // 2: "<"
    add(click(80, 760));                         // 3: play: playing at once
    add({[] {}, [] {}});                         // 4: two more ticks of playback
    add(tap(SDL_SCANCODE_SPACE));                // 5: Space stops
    add(click(d.loop.Min.X + 20, d.loop.Min.Y + 10));  // 6: play once
    // The press starts on the bar and the pointer then leaves it on the right with the button
    // held, so the seek must go on outside the bar and stop at the end.
    add({[&] { moveMouse(d.track.Min.X + 1, cy); }, [&] { mouseButton(d.track.Min.X + 1, cy, true); },
         [&] { moveMouse(d.track.Max.X + 40, cy); }});  // 7: dragged past the right end, still held
    // The release happens beyond the bar. Were it missed, the move back to the left end would
    // still seek and log[8] would not show frame 3.
    add({[&] { mouseButton(d.track.Max.X + 40, cy, false); }, [&] { moveMouse(d.track.Min.X + 1, cy); }});  // 8: let go
    add(tap(SDL_SCANCODE_ESCAPE));               // 9: collapses the diorama
    play(*s, steps);

    ASSERT_EQ(log.size(), 10u);
    EXPECT_EQ(log[0].frame, 2);
    EXPECT_EQ(log[1].frame, 3);
    EXPECT_EQ(log[2].frame, 2);
    EXPECT_TRUE(log[3].playing);
    // Frame and tick are joined into one growing number so that a change of frame counts as
    // progress: with a hold of 1, frame 2 at tick 59 gives 179 and frame 3 at tick 0 gives 180.
    EXPECT_GT(log[4].tick + 60 * log[4].frame, log[3].tick + 60 * log[3].frame) << "an interactive start plays";
    EXPECT_FALSE(log[5].playing);
    EXPECT_TRUE(log[6].once);
    EXPECT_EQ(log[7].frame, 3) << "the far right of the bar is the last frame";
    // A frame with hold h has 60 * h units counted from 0, so a hold of 1 ends at 59 and a hold of
    // 2 at 119.
    EXPECT_EQ(log[7].tick, 60 * holdOf(s->flipbook, 3) - 1) << "and its last unit";
    EXPECT_EQ(log[8].frame, 3) << "moving after the release no longer seeks";
    EXPECT_TRUE(log[8].expanded);
    EXPECT_FALSE(log[9].expanded);
}

TEST(DioramaInput, ArrowsStepTheEnlargedFlipBookAndStopItsPlayback) {
    testing::requireGraphics();
    auto s = gpuStudio();
    ASSERT_TRUE(s->orbit);
    addPoses(*s, 2);  // three frames
    ASSERT_TRUE(startWorkbench(*s, "diorama", "1440x900"));
    std::vector<int64_t> frames;
    // Each starts as the opposite of what is expected, so the checks fail if the steps that fill
    // them do not run.
    bool playingBefore = false, playingAfter = true;
    std::vector<scriptedGame::step> steps;
    auto add = [&](std::vector<scriptedGame::step> more) {
        steps.insert(steps.end(), more.begin(), more.end());
        steps.push_back([&] { frames.push_back(s->flipbook.poseIndex); });
    };
    add(tap(SDL_SCANCODE_RIGHT));
    add(tap(SDL_SCANCODE_RIGHT));
    add(tap(SDL_SCANCODE_RIGHT));  // the last frame holds
    add(tap(SDL_SCANCODE_LEFT));
    add(tap(SDL_SCANCODE_SPACE));
    steps.push_back([&] { playingBefore = s->flipbook.playing; });
    add(tap(SDL_SCANCODE_LEFT));
    steps.push_back([&] { playingAfter = s->flipbook.playing; });
    play(*s, steps);
    // Right three times gives 1, 2, 2; Left gives 1; Space starts playback and the frame is still
    // 1 when noted; the last Left gives 0.
    EXPECT_EQ(frames, (std::vector<int64_t>{1, 2, 2, 1, 1, 0}));
    EXPECT_TRUE(playingBefore);
    EXPECT_FALSE(playingAfter) << "an arrow while playing steps and stops";
    EXPECT_EQ(s->flipbook.poseTick, 0);
}

TEST(DioramaInput, LoopSwitchAndPlayAreDisabledWithoutPoses) {
    testing::requireGraphics();
    auto s = gpuStudio();
    ASSERT_TRUE(s->orbit);
    ASSERT_TRUE(startWorkbench(*s, "diorama", "1440x900"));
    const deskLayout d = deskBounds(studioBounds(1440, 900, 0), true);
    // The same point does switch to playing once in the test with poses, so here it is the
    // disabled switch and not a missed click that leaves once false.
    std::vector<scriptedGame::step> steps = click(d.loop.Min.X + 20, d.loop.Min.Y + 10);
    auto more = tap(SDL_SCANCODE_SPACE);
    steps.insert(steps.end(), more.begin(), more.end());
    play(*s, steps);
    EXPECT_FALSE(s->desk.once);
    EXPECT_FALSE(s->flipbook.playing);
}

TEST(ShelfInput, PagesOfThreeAndChoosingAnAsset) {
    testing::requireGraphics();
    const auto dir = kubra::testing::FreshDir("kubra-shelf");
    auto s = gpuStudio();
    ASSERT_TRUE(s->orbit);
    auto ws = kubra::studio::Workspace::Open((dir / "ws").string());
    ASSERT_TRUE(ws) << ws.error().message();
    s->workspace.store = *ws;
    ASSERT_TRUE(startWorkbench(*s, "model", "1440x900"));
    startupAsset(*s);
    const std::string project = s->workspace.active.Project;
    ASSERT_FALSE(project.empty());
    std::vector<std::string> added;
    for (int i = 0; i < 6; ++i) {
        auto a = (*ws)->NewProjectAsset(project, "Extra " + std::to_string(i));
        ASSERT_TRUE(a) << a.error().message();
        added.push_back(a->ID);
    }
    const deskLayout d = deskBounds(studioBounds(1440, 900, 0), false);
    const int y0 = studioBounds(1440, 900, 0).dock.Min.Y;
    std::vector<int> pages;
    auto note = [&] { pages.push_back(s->desk.shelfPage); };
    // Two idle steps come before the first note, so that the shelf has been filled when page 0 is
    // recorded.
    std::vector<scriptedGame::step> steps = {[] {}, [] {}, note};
    auto add = [&](std::vector<scriptedGame::step> more) {
        steps.insert(steps.end(), more.begin(), more.end());
        steps.push_back(note);
    };
    add(click(d.shelf.Max.X - 130, y0 + 20));  // next page
    add(click(d.shelf.Max.X - 130, y0 + 20));  // next page
    add(click(d.shelf.Max.X - 130, y0 + 20));  // already the last: disabled
    add(click(d.shelf.Max.X - 215, y0 + 20));  // previous page
    std::string opened;
    add(click(d.slot(0, 3).Min.X + 120, d.slot(0, 3).Min.Y + 30));  // the first entry of page 2
    steps.push_back([&] { opened = s->workspace.active.ID; });
    play(*s, steps);
    ASSERT_EQ(pages.size(), 6u);
    EXPECT_EQ(pages[0], 0) << "the first fill opens at the active asset's page";
    EXPECT_EQ(pages[1], 1);
    EXPECT_EQ(pages[2], 2);
    EXPECT_EQ(pages[3], 2);
    EXPECT_EQ(pages[4], 1);
    // At three a page, seven entries take pages 0, 1 and 2, with one entry on the last.
    ASSERT_GE(s->desk.items.size(), 7u);
    // Page 1 starts at entry 1 * 3 + 0 = 3, which is the entry under the first slot.
    EXPECT_EQ(opened, s->desk.items[3].asset.ID) << "choosing an entry that is not open opens its asset";
    std::filesystem::remove_all(dir);
}

TEST(ShelfInput, TheStageShowsTheModelInFocus) {
    testing::requireGraphics();
    auto s = gpuStudio();
    ASSERT_TRUE(s->orbit);
    ASSERT_TRUE(startWorkbench(*s, "model", "1440x900"));
    openDemo(*s);
    ASSERT_TRUE(s->game) << s->bench.status;
    const auto items = modelItems(*s);
    ASSERT_EQ(items.size(), 3u) << "the demo's actor, Main and the stage";
    const deskLayout d = deskBounds(studioBounds(1440, 900, 0), false);
    // Every frame drawn: the model in focus and the model the stage's viewport holds.
    struct seen {
        const voxel::Document* focused;
        const voxel::Document* shown;
    };
    std::vector<seen> frames;
    std::vector<scriptedGame::step> steps = {[] {}, [] {}};
    // The actor, Main again, then the stage, each slot clicked as a user does.
    for (const int k : {0, 1, 2}) {
        const Rect r = d.slot(k, 3);
        for (auto& step : click(r.Min.X + 120, r.Min.Y + 30)) steps.push_back(step);
        steps.push_back([] {});
    }
    // The callback notes both models for each picture, so a single frame that still shows the
    // former model is caught, even if the next one is right.
    const base::Image picture = kubra::testing::playStudioPicture(*s, steps, [&](const base::Image&) {
        frames.push_back({focusedModel(*s).doc.get(), s->orbit->uploadedFrom});
    });
    std::vector<const voxel::Document*> focused;
    for (const seen& f : frames) {
        EXPECT_EQ(f.shown, f.focused) << "frame " << &f - frames.data() << " draws another model than the one in focus";
        // Repeats are folded, so the number of frames spent on each model does not matter: Main,
        // Main, actor, actor, Main becomes Main, actor, Main.
        if (focused.empty() || focused.back() != f.focused) focused.push_back(f.focused);
    }
    // Main comes first because it is in focus before the first click; its doc stands for the click
    // on slot 1 as well.
    const std::vector<const voxel::Document*> want = {s->model.doc.get(), items[0].doc.get(), s->model.doc.get(),
                                                      items[2].doc.get()};
    EXPECT_EQ(focused, want) << "Main, the actor, Main, the stage";
    EXPECT_EQ(s->orbit->dimensions, items[2].doc->Size);
    auto png = base::EncodePNG(picture);
    ASSERT_TRUE(png);
    std::ofstream("/tmp/desk-stage-focus.png", std::ios::binary) << *png;  // for looking at
}

}  // namespace
}  // namespace kubra::editor
