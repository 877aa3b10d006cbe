#pragma once
// The studio a stage benchmark starts from: the batch window with the example scene open in
// its set, game mode on; the program ends when it cannot be made.
#include <benchmark/benchmark.h>

#include <memory>

#include "base/log.h"
#include "editor/game/set.h"
#include "editor/scene/scene_studio.h"
#include "editor/shell/studio.h"
#include "editor/stage/actor_frame.h"
#include "editor/stage/motion_renderer.h"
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

// That studio with the example's library and a stage renderer, as the stage benchmarks
// compose its frames.
struct exampleStage {
    std::unique_ptr<editor::studio> s = exampleStageWindow();
    std::shared_ptr<const animation::Library> book =
        std::make_shared<const animation::Library>(*s->game->motion.book);
    editor::motionRenderer r;
    editor::stageSource source() { return {.game = s->game.get(), .edited = s->model.doc, .book = book}; }
    // Reads one pixel back, so the frame's drawing has finished.
    void finish() { benchmark::DoNotOptimize(s->game->scene.SubImage(engine::MakeRect(0, 0, 1, 1)).ReadPixels()); }
};

}  // namespace kubra::bench
