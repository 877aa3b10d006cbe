// A breath on the off-screen software renderer: a warm stage frame of the example scene
// (actors, set and light) with the dragon's breath in contact (flame, water) against the
// same frame with the breath muted, the pass over the whole stage against the trimmed pass,
// the breath alone over flat actors, and the CPU side of one breath (plan, solver, field,
// texture bytes, grains).
#include <benchmark/benchmark.h>

#include "support/example_stage.h"
#include "base/log.h"
#include "editor/shell/studio.h"
#include "editor/stage/motion_renderer.h"
#include "editor/stage/stage_compose.h"
#include "editor/ui/interface_font.h"
#include "editor/viewport/orbit_viewport.h"
#include "engine/game.h"

namespace kubra::editor {
namespace {

animation::Clip breathClip(const char* medium) {
    animation::Clip c;
    c.ID = 1;
    c.Kind = "breath";
    c.Name = "breath";
    c.Medium = medium;
    c.Power = 100;
    c.Hue = 1;
    c.Arc = 12;
    return c;
}

motionFrame actorAt(double x, double y) {
    motionFrame f;
    f.body = {x, y};
    f.head = {x, y - 20};
    f.foot = {x, y + 40};
    f.top = {x, y - 45};
    f.radius = 30;
    base::Image img(kStageWidth, kStageHeight);
    img.fillRect(int(x) - 20, int(y) - 45, int(x) + 20, int(y) + 40, {120, 110, 100, 255});
    f.image = engine::Image::FromPixels(img);
    return f;
}

struct scene {
    motionRenderer r;
    motionFrame actor = actorAt(90, 150), target = actorAt(370, 150);
    point2 mouth{115, 135}, end{345, 140};
};

const orbitViewport& viewport() {
    static const orbitViewport v = [] {
        auto r = newOrbit();
        if (!r) base::Fatalf("viewport: {}", r.error().message());
        return std::move(*r);
    }();
    return v;
}

// A studio with the example scene open in its set, its stage and actors as the stage
// renderer composes them.
struct breathStage : bench::exampleStage {
    // One stage frame of the watch at the tick (the actors, the set and the torch's light),
    // with the dragon's breath on the traveller unless muted.
    void frame(const animation::Clip* breath, int64_t tick) {
        std::vector<animation::Sample> samples = book->At(*book->Sequence(19), tick);
        if (breath) samples.push_back({.Clip = breath, .Source = 3, .Target = 2, .Tick = tick, .Duration = 60});
        composeTimeline(r, source(), samples, 0, nullptr, 0);
        finish();
    }
};

// A warm stage frame playing through the breath's sixty ticks. Arg 0: 0 muted, 1 flame,
// 2 water. Arg 1: 0 trimmed pass, 1 the pass over the whole stage.
void BM_BreathFrame(benchmark::State& state) {
    static const animation::Clip flame = breathClip("flame"), water = breathClip("water");
    const animation::Clip* clips[] = {nullptr, &flame, &water};
    const animation::Clip* c = clips[state.range(0)];
    breathStage st;
    st.r.flow.whole = state.range(1) == 1;
    // As the stage plays: every tick of the breath in turn, after one warm pass that makes
    // the actors' frames, the images and the lists.
    for (int64_t t = 0; t < 60; ++t) st.frame(c, t);
    int64_t t = 0;
    for (auto _ : state) {
        st.frame(c, t);
        t = (t + 1) % 60;
    }
    if (c) state.counters["grain_quads"] = double(st.r.grains.indices.size() / 6);
}
BENCHMARK(BM_BreathFrame)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The breath alone over two flat actors, the stage renderer's world and nothing else.
void BM_BreathAlone(benchmark::State& state) {
    static const animation::Clip flame = breathClip("flame"), water = breathClip("water");
    const animation::Clip& c = state.range(0) == 1 ? flame : water;
    const animation::Sample smp{.Clip = &c, .Source = 1, .Target = 2, .Tick = 24, .Duration = 60};
    scene s;
    s.r.flow.full = viewport().flowShader;
    s.r.flow.trimmed = viewport().flowTrimmed;
    auto frame = [&] {
        engine::Image& w = s.r.worldImage();
        w.Clear();
        w.DrawImage(s.actor.image);
        w.DrawImage(s.target.image);
        s.r.breath(smp, s.mouth, s.end, s.actor, s.target);
        engine::Finish();
    };
    frame();
    for (auto _ : state) frame();
    const auto [plan, contact] = planBreath(smp, s.mouth, s.end, s.target);
    state.counters["covered_pixels"] = outlineArea(flowArea(plan, s.mouth, s.end, s.r.spray));
}
BENCHMARK(BM_BreathAlone)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The CPU side of one breath in contact: plan, solver, field, texture bytes and grains.
void BM_BreathCpu(benchmark::State& state) {
    static const animation::Clip flame = breathClip("flame"), water = breathClip("water");
    const animation::Clip& c = state.range(0) == 1 ? flame : water;
    scene s;
    flowMap spray;
    breathGrains grains;
    for (auto _ : state) {
        const animation::Sample smp{.Clip = &c, .Source = 1, .Target = 2, .Tick = 24, .Duration = 60};
        const auto [plan, contact] = planBreath(smp, s.mouth, s.end, s.target);
        const breathFlow flow{plan, smp};
        const animation::FlowResult r = projectFluid(spray, flow.contact(s.end), flow, s.end);
        spray.encode();
        grains.collect(flow, s.mouth, s.end, r.Parcels, r.Embers);
        grains.build(effectHue(c.Hue), c.Medium);
        benchmark::DoNotOptimize(grains.indices.data());
    }
}
BENCHMARK(BM_BreathCpu)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kubra::editor

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (auto r = kubra::engine::InitGraphics(); !r) kubra::base::Fatalf("graphics: {}", r.error().message());
    if (auto r = kubra::editor::loadInterfaceFont(); !r) kubra::base::Fatalf("{}", r.error().message());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
