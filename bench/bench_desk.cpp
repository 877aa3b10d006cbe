// The model desk on the off-screen software renderer: an actor frame served from the
// diorama's cache against one rendered, one asset icon stored, the shelf thumbnail of the
// cat, each beside a look-1 1440 × 900 frame of the same run, and a batch run's 32 strip
// thumbnails.
#include <benchmark/benchmark.h>

#include "base/log.h"
#include "editor/desk/diorama.h"
#include "editor/desk/flipbook.h"
#include "editor/desk/strip.h"
#include "editor/shell/stage.h"
#include "editor/shell/studio.h"
#include "editor/shell/workbench.h"
#include "engine/game.h"
#include "studio/starter_models.h"

namespace kubra::editor {
namespace {

std::unique_ptr<studio> catStudio(int poses) {
    auto s = std::move(*newStudio(""));
    s->model.doc = std::make_shared<voxel::Document>(kubra::studio::harborCat());
    s->model.saved = std::make_shared<voxel::Document>(s->model.doc->Clone());
    auto v = newOrbit();
    if (!v) base::Fatalf("viewport: {}", v.error().message());
    s->orbit = std::make_unique<orbitViewport>(std::move(*v));
    for (int i = 0; i < poses; ++i) {
        auto pose = std::make_shared<voxel::Document>(s->model.doc->Clone());
        pose->Cells.set({0, 0, int64_t(i % 16)}, 1);
        if (auto r = addPose(s->flipbook, s->model, pose); !r) base::Fatalf("{}", r.error().message());
    }
    selectFrame(s->flipbook, 0);
    if (auto r = startWorkbench(*s, "", "1440x900"); !r) base::Fatalf("{}", r.error().message());
    return s;
}

// A look-1 desk frame of the cat at 1440 × 900, rendered again every time: the yardstick.
void BM_DeskFrameLook1(benchmark::State& state) {
    auto s = catStudio(0);
    s->outputs.batch = true;
    s->orbit->setLook(1);
    engine::Image screen = engine::Image::New(1440, 900);
    for (auto _ : state) {
        s->orbit->yaw += 0.001;
        s->orbit->dirty = true;
        uiFrame f = newFrame(s->ui, &screen, {-1, -1}, false);
        workbenchPass(*s, f);
        engine::Finish();
    }
}
BENCHMARK(BM_DeskFrameLook1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Arg 0: every call renders the pose (the look changes between calls); 1: from the cache.
void BM_RenderActor(benchmark::State& state) {
    auto s = catStudio(1);
    selectFrame(s->flipbook, 1);
    (void)renderActor(*s);
    engine::Finish();
    for (auto _ : state) {
        if (state.range(0) == 0) s->orbit->setToon(s->orbit->toonMix == 100 ? 99 : 100, 50);
        benchmark::DoNotOptimize(&renderActor(*s));
        engine::Finish();
    }
}
BENCHMARK(BM_RenderActor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StoreIcon(benchmark::State& state) {
    auto s = catStudio(0);
    for (auto _ : state) {
        s->desk.icons.store("cat", s->orbit.get(), s->model.doc.get());
        engine::Finish();
    }
}
BENCHMARK(BM_StoreIcon)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DeskThumb(benchmark::State& state) {
    auto s = catStudio(0);
    deskThumb thumb;
    for (auto _ : state) {
        thumb.drawn = false;  // draw it again
        benchmark::DoNotOptimize(thumb.render(s->orbit.get(), s->model.doc));
        engine::Finish();
    }
}
BENCHMARK(BM_DeskThumb)->Unit(benchmark::kMillisecond)->UseRealTime();

// The 32 thumbnails a batch output renders at once.
void BM_BatchStripThumbnails(benchmark::State& state) {
    auto s = catStudio(31);
    s->outputs.batch = true;
    for (auto _ : state) {
        s->desk.strip = {};
        prepareFilmstrip(*s);
        engine::Finish();
    }
}
BENCHMARK(BM_BatchStripThumbnails)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kubra::editor

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (auto r = kubra::engine::InitGraphics(); !r) kubra::base::Fatalf("{}", r.error().message());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
