// The orbit viewport on the off-screen software renderer: one frame of the model view at
// 1440 × 900 for the sample and for a 128 × 128 × 12 slab (196,608 cells) in all sixteen
// looks (AA4, and looks 7–15 also Raw), looks 0–6 beside the earlier whole-picture shaders,
// the passes of an ink frame, the upload of the largest model, its normals, and the stage's
// hit map with one field light pass.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "support/offscreen_main.h"
#include "bench_models.h"
#include "../tests/viewport/reference_shaders.h"
#include "base/log.h"
#include "editor/viewport/field_light.h"
#include "editor/viewport/normals.h"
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

// The shaders before the styled looks and the faster passes, drawn over the whole picture.
orbitViewport earlier() {
    static const orbitViewport shaders = [] {
        orbitViewport v;
        auto march = engine::Shader::Compile(testing::kReferenceMarchSource);
        auto spread = engine::Shader::Compile(testing::kReferenceSpreadSource);
        auto outline = engine::Shader::Compile(testing::kReferenceOutlineSource);
        if (!march || !spread || !outline) base::Fatalf("the earlier shaders do not compile");
        v.shader = std::move(*march);
        v.inkWidthShader = std::move(*spread);
        v.outline = std::move(*outline);
        v.wholePasses = true;
        return v;
    }();
    return shaders;
}

// range(0) is the look, range(1) the finish (0 Raw, 2 AA4).
void frameOf(benchmark::State& state, orbitViewport v, const voxel::Document& doc) {
    v.resize({1440, 900});
    v.setLook(int(state.range(0)));
    if (state.range(1) >= 0) v.setFinish(int(state.range(1)));
    v.upload(doc);
    v.render();
    engine::Finish();
    for (auto _ : state) {
        v.dirty = true;  // a new camera angle every frame
        v.render();
        engine::Finish();
    }
}

void BM_FrameSample(benchmark::State& state) { frameOf(state, compiled(), voxel::Sample()); }
void BM_FrameSlab(benchmark::State& state) {
    static const voxel::Document doc = slab();
    frameOf(state, compiled(), doc);
}
void BM_FrameSampleEarlierShaders(benchmark::State& state) { frameOf(state, earlier(), voxel::Sample()); }

void looks(benchmark::internal::Benchmark* b) {
    for (int look = 0; look < 16; ++look) b->Args({look, 2});
    for (int look = 7; look < 16; ++look) b->Args({look, 0});
}
BENCHMARK(BM_FrameSample)->Apply(looks)->ArgNames({"look", "finish"})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameSlab)->Apply(looks)->ArgNames({"look", "finish"})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameSampleEarlierShaders)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 6, 1), {2}})
    ->ArgNames({"look", "finish"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ToonNormalsSlab(benchmark::State& state) {
    static const voxel::Document doc = slab();
    const int side = 1449;  // ⌈√(128³)⌉
    for (auto _ : state) benchmark::DoNotOptimize(toonNormals(doc, side));
}
BENCHMARK(BM_ToonNormalsSlab)->Unit(benchmark::kMillisecond)->UseRealTime();

// A stage viewport's hit map made anew, and one field light pass over its picture.
void BM_HitMapAndPulse(benchmark::State& state) {
    static const voxel::Document doc = slab();
    orbitViewport v = compiled();
    v.game = true;
    v.ortho = true;
    v.manualProjection = true;
    v.setLook(1);
    v.upload(doc);
    v.render();
    engine::Image dst = engine::Image::New(480, 270);
    engine::Finish();
    for (auto _ : state) {
        v.hitsValid = false;
        v.drawPulse(dst, v.surface, {240, 135}, {300, 160}, kFireHue, 0.5, 1.2);
        engine::Finish();
    }
}
BENCHMARK(BM_HitMapAndPulse)->Unit(benchmark::kMillisecond)->UseRealTime();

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
        case 0: v.drawBackdrop(1440, 900, u, engine::MakeRect(0, 0, 1440, 900)); break;
        case 1: v.drawModel(1440, 900, u, engine::MakeRect(0, 0, 1440, 900)); break;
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

int main(int argc, char** argv) { return kubra::bench::runOffscreen(argc, argv); }
