// The orbit viewport on the off-screen software renderer: one frame of the model view at
// 1440 × 900 for the sample and for a 128 × 128 × 12 slab (196,608 cells), looks 0–6, the
// passes of an ink frame, and the upload of the largest model.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench_models.h"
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

using kubra::bench::slab;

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

// The passes of one ink frame of the sample at look 3 by themselves (0 backdrop, 1 model
// pass, 2 spread and composition), next to the floor of any full-picture pass: 3 a copy of
// the whole picture, 4 the plain march of look 1 over all of it.
void BM_InkPass(benchmark::State& state) {
    orbitViewport v = compiled();
    v.resize({1440, 900});
    v.setLook(3);
    v.upload(voxel::Sample());
    v.render();
    engine::Finish();
    UniformMap u = v.uniforms();
    u["Transparent"] = {1};
    orbitViewport plain = v;
    plain.setLook(1);
    const UniformMap plainUniforms = plain.uniforms();
    engine::Image spare = engine::Image::New(1440, 900);
    engine::DrawImageOptions copy;
    copy.Mode = engine::Blend::Copy;
    for (auto _ : state) {
        switch (state.range(0)) {
        case 0: v.drawBackdrop(1440, 900, u); break;
        case 1: v.drawModel(1440, 900, u); break;
        case 2: v.composeOutline(1440, 900); break;
        case 3: spare.DrawImage(v.surface, copy); break;
        default: plain.march(spare, plainUniforms); break;
        }
        engine::Finish();
    }
}
BENCHMARK(BM_InkPass)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseRealTime();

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
