#pragma once
// A studio with a GPU viewport at 1440 × 900 showing the example scene's motion pages, for
// the tests that drive the pages, the gallery and the guides.
#include <gtest/gtest.h>

#include <memory>

#include "../engine/headless.h"
#include "editor/motion/pages.h"
#include "editor/scene/scene_studio.h"
#include "editor/shell/workbench.h"
#include "editor/stage/motion_example.h"

namespace kubra::editor::testing {

// Fills s; the caller checks HasFatalFailure() and IsSkipped() before going on.
inline void openExampleMotionPages(std::unique_ptr<studio>& s) {
    kubra::testing::requireGraphics();
    if (::testing::Test::IsSkipped()) return;
    s = std::move(*newStudio(""));
    auto orbit = newOrbit();
    ASSERT_TRUE(orbit) << orbit.error().message();
    s->orbit = std::make_unique<orbitViewport>(std::move(*orbit));
    ASSERT_TRUE(startWorkbench(*s, "", "1440x900"));
    auto scene = motionExample();
    ASSERT_TRUE(scene) << scene.error().message();
    restoreScene(*s, std::move(*scene));
    enterMotion(*s);
}

}  // namespace kubra::editor::testing
