// The set: composing four layers with nothing to re-render against one plain blit of the
// canvas (goal ≤ 6×); saving a four-layer set of 50,000-cell models with 16 poses against
// writing the same scene archive directly (goal ≤ 1.5×); restoring a read scene against
// uploading its four models to fresh viewports (goal ≤ 1.2×); measuring a 196,608-cell
// model (goal < 5 ms).
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "support/offscreen_main.h"
#include "support/window_studio.h"
#include "bench_models.h"
#include "base/log.h"
#include "editor/game/set.h"
#include "editor/scene/scene_studio.h"
#include "editor/shell/studio.h"
#include "editor/shell/workbench.h"
#include "engine/game.h"

namespace kubra::editor {
namespace {

// A block of about 50,000 cells in colour bands.
voxel::Document actor(int64_t seed) {
    voxel::Document d = *voxel::New(64, 64, 64);
    // The size test stands in all three loops, so filling stops in the middle of a layer at 50,000
    // cells. A layer holds 44 × 44 = 1,936, which makes 25 full layers and 1,600 cells of the
    // 26th. The colour moves on every eight layers, and one step further where (x * 7 + y * 3) % 5
    // is 4: with seed 0 at z = 0, the cell at x = 10, y = 10 gets 0 and the one at x = 12, y = 10
    // gets 1.
    for (int64_t z = 0; z < 64 && d.Cells.size() < 50'000; ++z)
        for (int64_t y = 10; y < 54 && d.Cells.size() < 50'000; ++y)
            for (int64_t x = 10; x < 54 && d.Cells.size() < 50'000; ++x)
                d.Cells.set({x, y, z}, (z / 8 + seed + (x * 7 + y * 3) % 5 / 4) % 6);
    return d;
}

voxel::Document ground() {
    voxel::Document d = *voxel::New(128, 128, 8);
    // Fills the whole grid, 131,072 cells, with the top layer in a colour of its own.
    for (int64_t z = 0; z < 8; ++z)
        for (int64_t y = 0; y < 128; ++y)
            for (int64_t x = 0; x < 128; ++x) d.Cells.set({x, y, z}, z == 7 ? 1 : 2);
    return d;
}

// The main model counts as a layer too, so three others make a set of four. toggleGame has to run
// before the others are added, because they go in through s->game.
std::unique_ptr<studio> setStudio(const voxel::Document& main, const std::vector<voxel::Document>& others, int poses) {
    auto s = bench::batchWindow();
    s->model.doc = std::make_shared<voxel::Document>(main);
    s->model.saved = std::make_shared<voxel::Document>(main);
    toggleGame(*s);
    for (size_t i = 0; i < others.size(); ++i)
        if (auto r = s->game->add("layer " + std::to_string(i), others[i]); !r) base::Fatalf("{}", r.error().message());
    // Each pose is the main model with one more cell at (0, 0, i). The actor block starts at x = y
    // = 10, so that corner is free and no two poses are equal.
    for (int i = 0; i < poses; ++i) {
        voxel::Document p = main;
        p.Cells.set({0, 0, int64_t(i)}, 1);
        s->flipbook.poses.push_back(std::make_shared<voxel::Document>(std::move(p)));
    }
    return s;
}

void BM_ComposeFourLayers(benchmark::State& state) {
    auto s = setStudio(actor(0), {ground(), actor(1), actor(2)}, 0);
    // Renders the layers once before the clock starts, so the loop pays for composing alone.
    composeSet(*s);
    engine::Finish();
    orbitViewport& main = *s->game->main;
    for (auto _ : state) {
        s->game->compose(main);
        engine::Finish();
    }
}
BENCHMARK(BM_ComposeFourLayers)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PlainCanvasBlit(benchmark::State& state) {
    (void)engine::InitGraphics();
    // Source and target have the same size, so nothing is scaled. Each round ends in Finish, as in
    // BM_ComposeFourLayers, which keeps the two times comparable.
    engine::Image src = engine::Image::FromPixels(base::Image(480, 270, {90, 120, 200, 255}));
    engine::Image dst = engine::Image::New(480, 270);
    for (auto _ : state) {
        dst.DrawImage(src);
        engine::Finish();
    }
}
BENCHMARK(BM_PlainCanvasBlit)->Unit(benchmark::kMicrosecond)->UseRealTime();

struct savedSetFixture {
    std::unique_ptr<studio> s = setStudio(actor(0), {actor(3), actor(1), actor(2)}, 16);
};
// Built at the first call and then shared by the archive, write, restore and upload benchmarks.
// BM_RestoreReadScene writes into this studio, so what it restores must equal what it archived, or
// later benchmarks would measure another scene.
savedSetFixture& saved() {
    static savedSetFixture f;
    return f;
}

void BM_ArchiveAndWriteSet(benchmark::State& state) {
    studio& s = *saved().s;
    for (auto _ : state) {
        // Archiving is timed here but done before the loop in BM_WriteSameArchive; the gap between
        // the two is the cost of archiveScene.
        const sceneArchive a = archiveScene(s);
        auto bytes = a.encode();
        if (!bytes) base::Fatalf("{}", bytes.error().message());
        benchmark::DoNotOptimize(bytes->size());
    }
}
BENCHMARK(BM_ArchiveAndWriteSet)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WriteSameArchive(benchmark::State& state) {
    const sceneArchive a = archiveScene(*saved().s);
    for (auto _ : state) {
        auto bytes = a.encode();
        if (!bytes) base::Fatalf("{}", bytes.error().message());
        benchmark::DoNotOptimize(bytes->size());
    }
}
BENCHMARK(BM_WriteSameArchive)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RestoreReadScene(benchmark::State& state) {
    studio& s = *saved().s;
    const sceneArchive a = *readScene(*archiveScene(s).encode());
    for (auto _ : state) {
        state.PauseTiming();
        // The scene is moved into restoreScene, so every round needs a copy of its own, made while
        // the clock is stopped.
        sceneArchive read = a;  // what the read hands over
        state.ResumeTiming();
        restoreScene(s, std::move(read));
        engine::Finish();
    }
}
BENCHMARK(BM_RestoreReadScene)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UploadFourModels(benchmark::State& state) {
    studio& s = *saved().s;
    const sceneArchive a = archiveScene(s);
    for (auto _ : state) {
        // Declared inside the loop so that each round uploads to new viewports and none is reused.
        std::vector<std::shared_ptr<orbitViewport>> views;
        for (const auto& doc : a.layers) {
            views.push_back(setViewport(*s.orbit));
            views.back()->upload(doc);
        }
        engine::Finish();
    }
}
BENCHMARK(BM_UploadFourModels)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MeasureGame(benchmark::State& state) {
    const voxel::Document doc = kubra::bench::slab();
    // Handing the radius to DoNotOptimize keeps the compiler from dropping a call whose result is
    // otherwise unused.
    for (auto _ : state) benchmark::DoNotOptimize(measureGame(doc).radius);
}
BENCHMARK(BM_MeasureGame)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kubra::editor

int main(int argc, char** argv) { return kubra::bench::runOffscreen(argc, argv); }
