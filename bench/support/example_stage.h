#pragma once
// The studio a stage benchmark starts from: the batch window with the example scene open in
// its set, game mode on; the program ends when it cannot be made.
#include <memory>

#include "base/log.h"
#include "editor/game/set.h"
#include "editor/scene/scene_studio.h"
#include "editor/stage/motion_example.h"
#include "window_studio.h"

namespace kubra::bench {

inline std::unique_ptr<editor::studio> exampleStageWindow() {
    auto s = batchWindow();
    editor::toggleGame(*s);
    auto scene = editor::motionExample();
    if (!scene) base::Fatalf("{}", scene.error().message());
    editor::restoreScene(*s, std::move(*scene));
    return s;
}

}  // namespace kubra::bench
