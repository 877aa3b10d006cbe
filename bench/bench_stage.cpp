// The stage at 1440 × 900 on the off-screen software renderer: the compare frame (two
// viewports and the divider) against the plain stage frame of the same model, the CPU
// isometric picture of the 128 × 128 × 12 slab, and the header's two passes.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "support/offscreen_main.h"
#include "base/log.h"
#include "editor/shell/header.h"
#include "editor/shell/iso_preview.h"
#include "editor/shell/stage.h"
#include "editor/shell/studio.h"
#include "editor/shell/workbench.h"
#include "editor/ui/interface_font.h"
#include "engine/game.h"

namespace kubra::editor {
namespace {

// The slab of the other benchmarks, on a grid just as tall as its twelve layers.
voxel::Document lowSlab() {
    voxel::Document doc = *voxel::New(128, 128, 12);
    doc.Palette.resize(7, {200, 150, 90});
    for (int64_t z = 0; z < 12; ++z)
        for (int64_t y = 0; y < 128; ++y)
            for (int64_t x = 0; x < 128; ++x) doc.Cells.set({x, y, z}, 1 + (x / 8 + y / 8 + z) % 6);
    return doc;
}

std::unique_ptr<studio> stageStudio(bool gpu, voxel::Document model) {
    auto s = std::move(*newStudio(""));
    s->model.doc = std::make_shared<voxel::Document>(std::move(model));
    s->model.saved = std::make_shared<voxel::Document>(s->model.doc->Clone());
    if (gpu) {
        auto v = newOrbit();
        if (!v) base::Fatalf("viewport: {}", v.error().message());
        s->orbit = std::make_unique<orbitViewport>(std::move(*v));
    }
    s->outputs.batch = true;
    if (auto r = startWorkbench(*s, "", "1440x900"); !r) base::Fatalf("{}", r.error().message());
    return s;
}

void stageFrame(studio& s, engine::Image& screen) {
    uiFrame f = newFrame(s.ui, &screen, {-1, -1}, false);
    drawStage(s, f, {});
    engine::Finish();
}

// Arg 0: the plain stage; 1: the comparison; 2: the comparison with both viewports
// rendering their whole picture first, as they did before each rendered only its side.
// Arg 1: 0 nothing changes between frames, 1 the camera turns a little every frame, so
// every viewport renders again.
void BM_StageFrame(benchmark::State& state) {
    auto s = stageStudio(true, lowSlab());
    if (state.range(0) >= 1) setVersion(*s, 2);
    engine::Image screen = engine::Image::New(1440, 900);
    stageFrame(*s, screen);
    for (auto _ : state) {
        if (state.range(1) == 1) {
            s->orbit->yaw += 0.001;
            s->orbit->dirty = true;
        }
        if (state.range(0) == 2) {
            // The base takes the camera in drawStage; here it is turned the same way first.
            s->orbit->render();
            if (auto& base = s->stage.wipe.base) {
                base->yaw = s->orbit->yaw;
                base->dirty = true;
                base->render();
            }
        }
        stageFrame(*s, screen);
    }
}
BENCHMARK(BM_StageFrame)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The isometric picture of the slab in a stage-sized image.
void BM_DrawIso(benchmark::State& state) {
    const voxel::Document doc = lowSlab();
    for (auto _ : state) {
        base::Image img(1400, 607);
        drawIso(img, doc, 1);
        benchmark::DoNotOptimize(img.Pix.data());
    }
}
BENCHMARK(BM_DrawIso)->Unit(benchmark::kMillisecond)->UseRealTime();

// A CPU stage frame whose picture is up to date. Arg 0: an empty model; 1: the slab.
void BM_CpuStageFrame(benchmark::State& state) {
    auto s = stageStudio(false, state.range(0) == 1 ? lowSlab() : *voxel::New(128, 128, 12));
    engine::Image screen = engine::Image::New(1440, 900);
    stageFrame(*s, screen);
    for (auto _ : state) stageFrame(*s, screen);
}
BENCHMARK(BM_CpuStageFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The header in the input pass (0) and in the drawing pass (1).
void BM_Chrome(benchmark::State& state) {
    auto s = stageStudio(true, lowSlab());
    engine::Image screen = engine::Image::New(1440, 900);
    const bool drawing = state.range(0) == 1;
    for (auto _ : state) {
        uiFrame f = newFrame(s->ui, drawing ? &screen : nullptr, {-1, -1}, false);
        chrome(*s, f);
        if (drawing) engine::Finish();
    }
}
BENCHMARK(BM_Chrome)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace kubra::editor

int main(int argc, char** argv) {
    return kubra::bench::runOffscreen(argc, argv, [] {
        if (auto r = kubra::engine::InitGraphics(); !r) kubra::base::Fatalf("graphics: {}", r.error().message());
    });
}
