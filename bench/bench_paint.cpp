// One painted stroke of 200 cells on a 128 × 128 × 12 slab (196,608 cells): the edit itself
// (undo snapshot, batch, cache drop), the viewport's upload of it, and the next frame of the
// edit stage (778 × 633 at 1440 × 900) on the off-screen software renderer.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "support/offscreen_main.h"
#include "bench_models.h"
#include "base/log.h"
#include "editor/shell/paint.h"
#include "editor/shell/slice_grid.h"
#include "editor/shell/studio.h"
#include "engine/game.h"
#include "studio/agent.h"

namespace kubra::editor {
namespace {

using kubra::bench::slab;

std::unique_ptr<studio> slabStudio() {
    auto s = std::move(*newStudio(""));
    s->model.doc = std::make_shared<voxel::Document>(slab());
    s->model.saved = std::make_shared<voxel::Document>(s->model.doc->Clone());
    s->bench.mode = 1;
    s->layout = studioBounds(1440, 900, 1);
    s->editing.z = 12;
    return s;
}

// 200 cells in one stroke: a row of 128 and one of 72 just under it, in a new colour each
// time so that every cell changes.
void stroke(studio& s, int64_t i) {
    s.editing.stroke = false;
    s.editing.swatch = 1 + i % 6;
    paint(s, {0, 40}, {127, 40});
    paint(s, {127, 41}, {56, 41});
}

orbitViewport stageViewport() {
    auto v = newOrbit();
    if (!v) base::Fatalf("viewport: {}", v.error().message());
    const engine::Rect stage = studioBounds(1440, 900, 1).stage;
    v->resize({stage.Dx(), stage.Dy()});
    return std::move(*v);
}

void BM_Stroke(benchmark::State& state) {
    auto s = slabStudio();
    int64_t i = 0;
    for (auto _ : state) stroke(*s, i++);
    if (s->model.doc->Cells.size() != 196'608 + 200) state.SkipWithError("the stroke did not paint 200 cells");
}
BENCHMARK(BM_Stroke)->Unit(benchmark::kMillisecond)->UseRealTime();

// The viewport's share: 0 uploads the whole model again, 1 only the painted cells.
void BM_StrokeUpload(benchmark::State& state) {
    auto s = slabStudio();
    orbitViewport v = stageViewport();
    uploadMain(*s, v);
    engine::Finish();
    int64_t i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        stroke(*s, i++);
        state.ResumeTiming();
        if (state.range(0) == 0) v.upload(*s->model.doc);
        else uploadMain(*s, v);
        engine::Finish();
    }
}
BENCHMARK(BM_StrokeUpload)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The slice grid's redraw of the edited layer.
void BM_StrokeGrid(benchmark::State& state) {
    auto s = slabStudio();
    engine::Image screen = engine::Image::New(1440, 900);
    const kubra::studio::Brief none;
    drawGrid(*s, screen, none);
    engine::Finish();
    int64_t i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        stroke(*s, i++);
        state.ResumeTiming();
        drawGrid(*s, screen, none);
        engine::Finish();
    }
}
BENCHMARK(BM_StrokeGrid)->Unit(benchmark::kMillisecond)->UseRealTime();

// From the stroke to the next frame: edit, upload (0 full, 1 painted cells), grid and stage.
void BM_StrokeToFrame(benchmark::State& state) {
    auto s = slabStudio();
    orbitViewport v = stageViewport();
    engine::Image screen = engine::Image::New(1440, 900);
    const kubra::studio::Brief none;
    uploadMain(*s, v);
    v.render();
    drawGrid(*s, screen, none);
    engine::Finish();
    int64_t i = 0;
    for (auto _ : state) {
        stroke(*s, i++);
        if (state.range(0) == 0) v.upload(*s->model.doc);
        else uploadMain(*s, v);
        v.render();
        drawGrid(*s, screen, none);
        engine::Finish();
    }
}
BENCHMARK(BM_StrokeToFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kubra::editor

int main(int argc, char** argv) {
    return kubra::bench::runOffscreen(argc, argv, [] {
        if (auto r = kubra::engine::InitGraphics(); !r) kubra::base::Fatalf("graphics: {}", r.error().message());
    });
}
