// The workbench at 1440×900: the slice editor's input pass over 500 assets against 5 (only
// one page of the asset rail is laid out), and a drawn frame with the looks menu open
// against one without it, and opening the demo set to its first drawn frame.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "base/log.h"
#include "editor/shell/close_flow.h"
#include "editor/shell/studio.h"
#include "editor/shell/workbench.h"
#include "editor/ui/palette.h"
#include "engine/game.h"
#include "engine/gpu.h"

namespace kubra::editor {
namespace {

std::unique_ptr<studio> gpuStudio(std::string_view view) {
    auto s = std::move(*newStudio(""));
    auto orbit = newOrbit();
    if (!orbit) base::Fatalf("{}", orbit.error().message());
    s->orbit = std::make_unique<orbitViewport>(std::move(*orbit));
    if (auto r = startWorkbench(*s, view, "1440x900"); !r) base::Fatalf("{}", r.error().message());
    return s;
}

void BM_EditInputPass(benchmark::State& state) {
    auto s = gpuStudio("edit");
    for (int64_t i = 0; i < state.range(0); ++i)
        s->workspace.assets.push_back({.ID = "a" + std::to_string(i), .Name = "Model " + std::to_string(i),
                                   .Scope = "project", .Project = "Harbor Lab"});
    for (auto _ : state) {
        uiFrame f = studioFrame(*s, nullptr);
        workbenchPass(*s, f);
        benchmark::DoNotOptimize(f.over);
    }
}
BENCHMARK(BM_EditInputPass)->Arg(5)->Arg(500)->Unit(benchmark::kMicrosecond);

void BM_FrameWithLooksMenu(benchmark::State& state) {
    static std::unique_ptr<studio> s = gpuStudio("");
    s->bench.popup = state.range(0) ? "looks" : "";
    engine::Image screen = engine::Image::New(1440, 900);
    auto frameOnce = [&] {
        s->ui.uiMotion.now = wallClock();
        screen.Fill(uiCanvas);
        uiFrame f = studioFrame(*s, &screen);
        workbenchPass(*s, f);
        engine::Finish();
    };
    frameOnce();
    const int64_t calls = engine::detail::liveCounts().DrawCalls;
    for (auto _ : state) frameOnce();
    state.counters["draws"] = double(engine::detail::liveCounts().DrawCalls - calls) / double(state.iterations());
}
BENCHMARK(BM_FrameWithLooksMenu)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// From a studio on its model to the first frame drawn with the demo set open.
void BM_OpenDemoToFirstFrame(benchmark::State& state) {
    engine::Image screen = engine::Image::New(1440, 900);
    for (auto _ : state) {
        state.PauseTiming();
        auto s = gpuStudio("");
        engine::Finish();
        state.ResumeTiming();
        openDemo(*s);
        if (!s->game) base::Fatalf("the demo did not open: {}", s->bench.status);
        s->ui.uiMotion.now = wallClock();
        screen.Fill(uiCanvas);
        uiFrame f = studioFrame(*s, &screen);
        workbenchPass(*s, f);
        engine::Finish();
    }
}
BENCHMARK(BM_OpenDemoToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
}  // namespace kubra::editor

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (auto r = kubra::engine::InitGraphics(); !r) kubra::base::Fatalf("{}", r.error().message());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
