// The director's start of a board on a 60-tick clip, headless: through the window's frame
// hand-over (the engine's loop draws one shot per frame) with and without video, against
// composing the same frames directly on this thread. Per-frame times are the counters;
// a 360-tick video round reports the peak memory of the process.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <thread>

#include "support/offscreen_main.h"
#include "base/log.h"
#include "editor/direct/direct_game.h"
#include "editor/direct/motion_director.h"
#include "editor/scene/scene_studio.h"
#include "editor/shell/studio.h"
#include "editor/shell/workbench.h"
#include "editor/stage/stage_compose.h"
#include "editor/stage/stage_studio.h"
#include "editor/ui/interface_font.h"
#include "editor/viewport/orbit_viewport.h"
#include "engine/game.h"

namespace kubra::editor {
namespace {

// The example-like scene: one actor whose idle is the clip being directed.
sceneArchive benchScene(int64_t ticks) {
    sceneArchive a;
    sceneManifest& m = a.manifest;
    m.Schema = std::string(kSceneV2);
    layerTransform hero;
    hero.Role = 1;
    hero.Name = "hero";
    hero.Zoom = 1;
    hero.Ink = 2;
    m.Layers = {hero};
    m.Motion = {12, {{1, ""}}};
    m.Look = "Neutral";
    m.Outline = "Auto";
    a.layers = {voxel::Sample()};
    animation::Library lib;
    animation::Clip idle;
    idle.ID = 1;
    idle.Name = "idle";
    idle.Kind = "idle";
    idle.Role = 1;
    idle.Ticks = ticks;
    idle.Loop = true;
    idle.Power = 100;
    lib.Clips = std::vector<animation::Clip>{idle};
    m.Animation = std::move(lib);
    return a;
}

struct window {
    std::unique_ptr<studio> s;
    window(const sceneArchive& scene) {
        s = std::move(*newStudio(""));
        s->outputs.batch = true;
        auto orbit = newOrbit();
        if (!orbit) base::Fatalf("{}", orbit.error().message());
        s->orbit = std::make_unique<orbitViewport>(std::move(*orbit));
        if (auto w = startWorkbench(*s, "", "1440x900"); !w) base::Fatalf("{}", w.error().message());
        restoreScene(*s, scene);
    }
};

// Starts one board (and stops it) with the engine's loop serving the frames.
int64_t startThroughWindow(studio& s, const sceneArchive& scene, bool video, int rate = kDirectTicksPerSecond) {
    directGame game(s);
    motionDirector director(scene, "", [&game](std::stop_token stop, std::shared_ptr<const animation::Library> book,
                                               int64_t id, int64_t tick) { return game.render(stop, std::move(book), id, tick); });
    std::thread calls([&] {
        directInput start;
        start.action = "start";
        start.goal = "bench";
        start.target = 1;
        start.video = video;
        auto r = director.call({}, start);
        if (!r) base::Fatalf("{}", r.error().message());
        directInput stop;
        stop.action = "stop";
        stop.board = r->second.board;
        (void)director.call({}, stop);
        game.done.send(std::nullopt);
    });
    auto r = engine::RunGame(game, {.Title = "bench", .Width = 480, .Height = 270, .Hidden = true,
                                    .TicksPerSecond = rate, .KeepScreen = true});
    calls.join();
    if (!r) base::Fatalf("{}", r.error().message());
    return game.composed();
}

void BM_StartThroughWindow(benchmark::State& state) {
    const bool video = state.range(0) != 0;
    const int rate = int(state.range(1));
    const sceneArchive scene = benchScene(60);
    window w(scene);
    int64_t frames = 0;
    for (auto _ : state) frames += startThroughWindow(*w.s, scene, video, rate);
    state.counters["frames"] = benchmark::Counter(double(frames), benchmark::Counter::kAvgIterations);
    state.counters["per_frame"] =
        benchmark::Counter(double(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// Arguments: video, and the loop's rate (the window's own, and the display's 60).
BENCHMARK(BM_StartThroughWindow)->Args({0, kDirectTicksPerSecond})->Args({1, kDirectTicksPerSecond})->Args({0, 60})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// Only the hand-over: the 60 frames of the clip asked of the window one after another.
void BM_FramesThroughWindow(benchmark::State& state) {
    const int rate = int(state.range(0));
    const sceneArchive scene = benchScene(60);
    window w(scene);
    auto book = std::make_shared<const animation::Library>(*scene.manifest.Animation);
    const auto round = [&] {
        directGame game(*w.s);
        std::thread calls([&] {
            for (int64_t t = 0; t < 60; ++t)
                if (auto f = game.render({}, book, 1, t); !f) base::Fatalf("{}", f.error().message());
            game.done.send(std::nullopt);
        });
        auto r = engine::RunGame(game, {.Title = "bench", .Width = 480, .Height = 270, .Hidden = true,
                                        .TicksPerSecond = rate, .KeepScreen = true});
        calls.join();
        if (!r) base::Fatalf("{}", r.error().message());
        return game.composed();
    };
    // The first round also compiles the window's programs, once per process, as the direct
    // composition's untimed first frames do.
    round();
    int64_t frames = 0;
    for (auto _ : state) frames += round();
    state.counters["per_frame"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FramesThroughWindow)->Arg(kDirectTicksPerSecond)->Arg(60)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same frames composed on this thread, read back as the window's draw does.
void BM_ComposeDirectly(benchmark::State& state) {
    const sceneArchive scene = benchScene(60);
    window w(scene);
    auto book = std::make_shared<const animation::Library>(*scene.manifest.Animation);
    int64_t t = 0;
    for (auto _ : state) {
        directShot shot{book, 1, t, nullptr};
        benchmark::DoNotOptimize(compose(shot, *w.s).ReadPixels());
        t = (t + 1) % 60;
    }
    state.counters["per_frame"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ComposeDirectly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VideoRound360(benchmark::State& state) {
    const sceneArchive scene = benchScene(288);  // the longer automatic idea lasts 360 ticks
    window w(scene);
    int64_t frames = 0;
    for (auto _ : state) frames += startThroughWindow(*w.s, scene, true);
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    state.counters["frames"] = benchmark::Counter(double(frames), benchmark::Counter::kAvgIterations);
    state.counters["peak_MiB"] = double(use.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_VideoRound360)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace kubra::editor

int main(int argc, char** argv) {
    return kubra::bench::runOffscreen(argc, argv, [] {
        if (auto r = kubra::engine::InitGraphics(); !r) kubra::base::Fatalf("{}", r.error().message());
        if (auto r = kubra::editor::loadInterfaceFont(); !r) kubra::base::Fatalf("{}", r.error().message());
    });
}
