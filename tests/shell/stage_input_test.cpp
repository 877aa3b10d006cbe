// The compare view's divider driven by scripted mouse and key events through the engine.
#include <gtest/gtest.h>

#include "../engine/headless.h"
#include "editor/shell/frame_loop.h"
#include "editor/shell/workbench.h"
#include "support/input_script.h"
#include "support/studio_script.h"

namespace kubra::editor {
namespace {

using kubra::testing::key;
using kubra::testing::mouseButton;
using kubra::testing::moveMouse;
using kubra::testing::scriptedGame;

const auto play = kubra::testing::playStudio;

// A key pressed in one tick and let go in the next.
std::vector<scriptedGame::step> tap(SDL_Scancode code) {
    // Two steps make two ticks. The code is captured by value because the steps run after tap has
    // returned.
    return {[code] { key(code, true); }, [code] { key(code, false); }};
}

// Builds one list of steps, plays it in a single run, and compares the notes taken along the way.
// The actions build on each other: every expected position starts from the one before it.
TEST(StageWipeInput, DragThenArrowsHomeAndEscape) {
    testing::requireGraphics();
    auto s = std::move(*newStudio(""));
    auto orbit = newOrbit();
    ASSERT_TRUE(orbit) << orbit.error().message();
    s->orbit = std::make_unique<orbitViewport>(std::move(*orbit));
    ASSERT_TRUE(startWorkbench(*s, "compare", "1440x900"));
    const Rect S = studioBounds(1440, 900, 0).stage;  // (20, 116)–(1420, 723), w 1400
    const double yaw = s->orbit->yaw;
    struct seen {
        int divider = 0;
        bool focused = false;
        int version = 0;
    };
    std::vector<seen> log;
    // Captures by reference, so log and S must outlive the run. It reads the state left by the
    // steps before it.
    auto note = [&] { log.push_back({s->stage.wipe.dividerX(S), s->stage.wipe.focused, s->stage.version}); };
    std::vector<scriptedGame::step> steps = {
        [] { moveMouse(725, 300); },
        [] { mouseButton(725, 300, true); },
        [] { moveMouse(1005, 320); },
        [] { mouseButton(1005, 320, false); },
        note,  // 0: dragged to 1000, focused by the press
    };
    // Appends one note after the given steps, so each call adds one log entry and matches one row
    // of want.
    auto add = [&](std::vector<scriptedGame::step> more) {
        steps.insert(steps.end(), more.begin(), more.end());
        steps.push_back(note);
    };
    add(tap(SDL_SCANCODE_RIGHT));                                 // 1: + w/50 = 28
    // Shift goes down before Left and up after it, so the arrow is seen as a large step: 1028 -
    // 140 = 888.
    add({[] { key(SDL_SCANCODE_LSHIFT, true); }, [] { key(SDL_SCANCODE_LEFT, true); },
         [] { key(SDL_SCANCODE_LEFT, false); }, [] { key(SDL_SCANCODE_LSHIFT, false); }});  // 2: − w/10 = 140
    add(tap(SDL_SCANCODE_END));                                   // 3: the right edge
    add(tap(SDL_SCANCODE_ESCAPE));                                // 4: unfocused, still comparing
    add(tap(SDL_SCANCODE_RIGHT));                                 // 5: arrows do nothing now
    add(tap(SDL_SCANCODE_TAB));                                   // 6: focused again
    add(tap(SDL_SCANCODE_HOME));                                  // 7: the left edge
    add(tap(SDL_SCANCODE_ESCAPE));                                // 8: unfocused
    // The first Escape only dropped the focus. This one leaves the comparison, which sets the
    // version to 0 and returns the divider to the middle, 720.
    add(tap(SDL_SCANCODE_ESCAPE));                                // 9: back to the current model
    play(*s, steps);
    // One note after the drag and nine from add. The check is fatal because the loop indexes want
    // by the log's size.
    ASSERT_EQ(log.size(), 10u);
    const seen want[] = {{1000, true, 2}, {1028, true, 2}, {888, true, 2}, {1420, true, 2}, {1420, false, 2},
                         {1420, false, 2}, {1420, true, 2}, {20, true, 2}, {20, false, 2}, {720, false, 0}};
    for (size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(log[i].divider, want[i].divider) << "step " << i;
        EXPECT_EQ(log[i].focused, want[i].focused) << "step " << i;
        EXPECT_EQ(log[i].version, want[i].version) << "step " << i;
    }
    EXPECT_EQ(s->orbit->yaw, yaw) << "dragging the divider turned the model";
}

}  // namespace
}  // namespace kubra::editor
