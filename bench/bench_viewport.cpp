// The orbit viewport on the off-screen software renderer: one frame of the model view at
// 1440 × 900 for the sample and for a 128 × 128 × 12 slab (196,608 cells), looks 0–6, and
// the upload of the largest model.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "base/log.h"
#include "editor/viewport/orbit_viewport.h"
#include "engine/game.h"

namespace kubra::editor {
namespace {

const orbitViewport& compiled() {
    static const orbitViewport v = [] {
        auto r = newOrbit();
        if (!r) base::Fatalf("viewport: {}", r.error().message());
        return std::move(*r);
    }();
    return v;
}

voxel::Document slab() {
    voxel::Document doc = *voxel::New(128, 128, 128);
    for (int64_t z = 0; z < 12; ++z)
        for (int64_t y = 0; y < 128; ++y)
            for (int64_t x = 0; x < 128; ++x) doc.Cells.set({x, y, z}, 1 + (x / 8 + y / 8 + z) % 6);
    return doc;
}

void frame(benchmark::State& state, const voxel::Document& doc) {
    orbitViewport v = compiled();
    v.resize({1440, 900});
    v.setLook(int(state.range(0)));
    v.upload(doc);
    v.render();
    engine::Finish();
    for (auto _ : state) {
        v.dirty = true;  // a new camera angle every frame
        v.render();
        engine::Finish();
    }
}

void BM_FrameSample(benchmark::State& state) { frame(state, voxel::Sample()); }
void BM_FrameSlab(benchmark::State& state) {
    static const voxel::Document doc = slab();
    frame(state, doc);
}
BENCHMARK(BM_FrameSample)->DenseRange(0, 6)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameSlab)->DenseRange(0, 6)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UploadLargest(benchmark::State& state) {
    static const voxel::Document doc = slab();
    orbitViewport v = compiled();
    v.upload(doc);
    engine::Finish();
    for (auto _ : state) {
        v.upload(doc);
        engine::Finish();
    }
}
BENCHMARK(BM_UploadLargest)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kubra::editor

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
