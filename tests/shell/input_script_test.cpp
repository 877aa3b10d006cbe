// The interactive studio driven by scripted mouse and key events through the engine.
#include <gtest/gtest.h>

#include "../engine/headless.h"
#include "editor/shell/frame_loop.h"
#include "editor/shell/workbench.h"
#include "engine/input.h"
#include "support/input_script.h"
#include "support/studio_script.h"

namespace kubra::editor {
namespace {

using kubra::testing::mouseButton;
using kubra::testing::moveMouse;
using kubra::testing::scriptedGame;

// Drives the interactive studio through scripted mouse, key and window events instead of calling
// its functions. interactiveStudio attaches a viewport and starts the workbench at 1440x900;
// playStudio then takes a list of steps that inject input or look at the state between events. The
// steps share locals with the test by reference, and the test judges the camera, popup and quit
// flag once the script is over. Positions are computed for the 1440x900 layout, so the two must
// change together.
std::unique_ptr<studio> interactiveStudio() {
    testing::requireGraphics();
    auto s = std::move(*newStudio(""));
    auto orbit = newOrbit();
    EXPECT_TRUE(orbit) << orbit.error().message();
    s->orbit = std::make_unique<orbitViewport>(std::move(*orbit));
    EXPECT_TRUE(startWorkbench(*s, "", "1440x900"));
    return s;
}

const auto play = kubra::testing::playStudio;

TEST(ScriptedInput, DraggingOnTheStageTurnsTheModel) {
    auto s = interactiveStudio();
    const double yaw = s->orbit->yaw, pitch = s->orbit->pitch;
    // The same size and mode as the running studio, so the centre found here really lies on the
    // stage.
    const Rect stage = studioBounds(1440, 900, 0).stage;
    const int cx = (stage.Min.X + stage.Max.X) / 2, cy = (stage.Min.Y + stage.Max.Y) / 2;
    // The pointer is placed before the press so that the drag starts at the centre and measures
    // 120 right and 40 up. Moving on both axes is what changes yaw and pitch together; the empty
    // last step leaves time for the release to be handled.
    play(*s, {
                 [&] { moveMouse(cx, cy); },
                 [&] { mouseButton(cx, cy, true); },
                 [&] { moveMouse(cx + 120, cy - 40); },
                 [&] { mouseButton(cx + 120, cy - 40, false); },
                 [] {},
             });
    EXPECT_NE(s->orbit->yaw, yaw);
    EXPECT_NE(s->orbit->pitch, pitch);
    EXPECT_FALSE(s->orbit->dragging);
}

TEST(ScriptedInput, ClosingWithUnsavedEditsAsksAndQuitsWithoutSaving) {
    auto s = interactiveStudio();
    s->model.doc->Palette[0].R ^= 1;
    s->invalidateModel();
    // The quit popup is centred: its second button ends the program without saving.
    const int I = (1440 - 508) / 2, H = (900 - 172) / 2;
    const int bx = I + 218, by = H + 134;
    std::string popupAfterClose;
    play(*s, {
                 [] { kubra::testing::closeWindow(); },
                 [&] {
                     // Recorded now because the click that follows answers the question, and the
                     // popup may no longer be there at the end.
                     popupAfterClose = s->bench.popup;
                     moveMouse(bx, by);
                 },
                 [&] { mouseButton(bx, by, true); },
                 [&] { mouseButton(bx, by, false); },
                 [] {},
                 [] {},
             });
    EXPECT_EQ(popupAfterClose, "quit");
    EXPECT_TRUE(s->bench.quit);
}

TEST(ScriptedInput, EscapeClosesThePopupInsteadOfQuitting) {
    auto s = interactiveStudio();
    // Without an edit the close request would end the loop at once and there would be no popup for
    // Escape to close.
    s->model.doc->Palette[0].R ^= 1;
    s->invalidateModel();
    std::string asked;
    play(*s, {
                 [] { kubra::testing::closeWindow(); },
                 [&] {
                     // Shows that the popup was open when Escape went down; an empty popup at the
                     // end would otherwise prove nothing.
                     asked = s->bench.popup;
                     kubra::testing::key(SDL_SCANCODE_ESCAPE, true);
                 },
                 [] { kubra::testing::key(SDL_SCANCODE_ESCAPE, false); },
                 [] {},
             });
    EXPECT_EQ(asked, "quit");
    EXPECT_EQ(s->bench.popup, "");
    EXPECT_FALSE(s->bench.quit);
}

}  // namespace
}  // namespace kubra::editor
