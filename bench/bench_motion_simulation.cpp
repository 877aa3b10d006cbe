// Costs of the motion simulation: rigging a model, deforming a creature for the ticks of a
// walk, and the breath's flight and contact flow per tick.
#include <benchmark/benchmark.h>

#include <memory>

#include "animation/breath.h"
#include "animation/rig.h"

namespace {

using kubra::animation::Clip;
using kubra::animation::FlowContact;
using kubra::animation::FluidOf;
using kubra::animation::NewRig;
using kubra::animation::Rig;
using kubra::voxel::Document;

void box(Document& d, int64_t x0, int64_t x1, int64_t y0, int64_t y1, int64_t z0, int64_t z1, int64_t c) {
    for (int64_t z = z0; z <= z1; ++z)
        for (int64_t y = y0; y <= y1; ++y)
            for (int64_t x = x0; x <= x1; ++x) d.Cells.set({x, y, z}, c);
}

// 128×128×12 filled: 196,608 cells.
std::shared_ptr<const Document> block() {
    auto d = *kubra::voxel::New(128, 128, 16);
    box(d, 0, 127, 0, 127, 0, 11, 1);
    return std::make_shared<const Document>(std::move(d));
}

// A four-legged creature of 19,968 cells: legs, body, neck and head.
std::shared_ptr<const Document> creature() {
    auto d = *kubra::voxel::New(72, 40, 64);
    for (int64_t x : {10, 46})
        for (int64_t y : {8, 26}) box(d, x, x + 5, y, y + 5, 0, 23, 1);
    box(d, 8, 55, 8, 31, 24, 35, 2);
    box(d, 50, 63, 14, 25, 36, 51, 3);
    return std::make_shared<const Document>(std::move(d));
}

void BM_RigBlock(benchmark::State& state) {
    const auto doc = block();
    for (auto _ : state) benchmark::DoNotOptimize(NewRig(doc));
    state.counters["cells"] = double(doc->Cells.size());
}
BENCHMARK(BM_RigBlock)->Unit(benchmark::kMillisecond);

void BM_RigCreature(benchmark::State& state) {
    const auto doc = creature();
    for (auto _ : state) benchmark::DoNotOptimize(NewRig(doc));
    state.counters["cells"] = double(doc->Cells.size());
}
BENCHMARK(BM_RigCreature)->Unit(benchmark::kMillisecond);

// One deformation per iteration, walking through the 60 ticks of a looping walk.
void BM_DeformCreatureWalk(benchmark::State& state) {
    Rig rig = NewRig(creature());
    Clip walk;
    walk.Kind = "walk";
    walk.Ticks = 48;
    walk.Loop = true;
    walk.Power = 100;
    kubra::animation::Sockets sockets{{"foot", {12, 10, 0}}, {"head", {60, 20, 50}}};
    int64_t tick = 0;
    for (auto _ : state) {
        kubra::animation::Sample s;
        s.Clip = &walk;
        s.Tick = tick % 48;
        s.Duration = 48;
        const auto [step, steps] = s.PoseStep();
        benchmark::DoNotOptimize(rig.Deform(walk, double(step) / double(steps), &sockets));
        tick = (tick + 1) % 60;
    }
}
BENCHMARK(BM_DeformCreatureWalk)->Unit(benchmark::kMicrosecond);

// One tick of a flame breath: its flight and the contact flow recomputed from scratch.
void BM_BreathTick(benchmark::State& state) {
    Clip flame;
    flame.Kind = "breath";
    flame.Medium = "flame";
    flame.Ticks = 120;
    FlowContact c;
    c.Span = 90;
    c.Speed = 0.5;
    c.Radius = 0.4;
    c.Floor = 0.8;
    c.Slope = -0.2;
    c.Strength = 1;
    c.Center = 0.2;
    c.Fluid = FluidOf(flame);
    int64_t tick = 0;
    for (auto _ : state) {
        kubra::animation::Sample s;
        s.Clip = &flame;
        s.Tick = tick;
        s.Duration = 120;
        benchmark::DoNotOptimize(kubra::animation::BreathFlight(s));
        c.Tick = tick;
        benchmark::DoNotOptimize(kubra::animation::SolveWithEmbers(c));
        tick = (tick + 1) % 120;
    }
}
BENCHMARK(BM_BreathTick)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
