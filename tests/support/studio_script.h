#pragma once
// Runs the studio's own loop over a script of input steps, in a hidden 1440 × 900 window,
// so window and logical pixels coincide.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "editor/shell/frame_loop.h"
#include "editor/shell/studio.h"
#include "engine/game.h"
#include "support/input_script.h"

namespace kubra::testing {

inline void playStudio(editor::studio& s, std::vector<scriptedGame::step> steps) {
    engine::SetWindowClosingHandled(true);
    editor::studioGame game(s);
    scriptedGame script(game, std::move(steps));
    auto r = engine::RunGame(script, {.Title = "test", .Width = 1440, .Height = 900, .Hidden = true});
    ASSERT_TRUE(r) << r.error().message();
}

}  // namespace kubra::testing
