#pragma once
// GPU tests run on the off-screen video driver (software GL, no display). Set
// KUBRA_TEST_WINDOWED=1 to run them in a real window instead (under xvfb-run, say).
#include <cstdlib>

#include <gtest/gtest.h>

#include "engine/game.h"

namespace kubra::testing {

inline const bool kHeadless = [] {
    const char* w = std::getenv("KUBRA_TEST_WINDOWED");
    if (!(w && *w == '1')) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    return true;
}();

// Makes the graphics context once per test program.
inline void requireGraphics() {
    static const auto ok = engine::InitGraphics();
    ASSERT_TRUE(ok) << ok.error().message();
}

}  // namespace kubra::testing
