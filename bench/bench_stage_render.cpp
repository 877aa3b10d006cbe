// The example scene on the motion stage, on the off-screen software renderer: every tick
// of both sequences after one warm-up pass against the set's plain composition of the same
// layers; a cold frame after clearing; the actor alone; and the effects and cut-in by
// themselves, with the actors at fixed points.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>

#include "support/example_stage.h"
#include "base/log.h"
#include "editor/stage/motion_example.h"
#include "editor/game/set.h"
#include "editor/shell/studio.h"
#include "editor/stage/motion_renderer.h"
#include "editor/stage/stage_compose.h"
#include "editor/ui/interface_font.h"
#include "engine/game.h"
#include "engine/gpu.h"

namespace kubra::editor {
namespace {

motionFrame actorAt(double x, double y, double radius) {
    motionFrame f;
    f.body = {x, y};
    f.head = {x, y - radius};
    f.foot = {x, y + radius};
    f.top = {x, y - 2 * radius};
    f.radius = radius;
    return f;
}

struct Strike {
    sceneArchive scene;
    std::map<int64_t, motionFrame> frames{{2, actorAt(150, 180, 24)}, {3, actorAt(330, 150, 60)},
                                          {4, actorAt(400, 190, 20)}};
    Strike() {
        auto s = motionExample();
        if (!s) base::Fatalf("{}", s.error().message());
        scene = std::move(*s);
    }
    const animation::Library& lib() const { return *scene.manifest.Animation; }

    // One picture's effects and cut-in, finished on the GPU.
    void draw(motionRenderer& r, engine::Image& out, int64_t seq, int64_t tick) {
        r.worldImage().Clear();
        const animation::Sample* cut = nullptr;
        const std::vector<animation::Sample> samples = lib().At(*lib().Sequence(seq), tick);
        for (const auto& s : samples) {
            if (s.Clip->Kind == "cutin") cut = &s;
            const int64_t role = s.Clip->Role ? s.Clip->Role : s.Source;
            r.drawEffect(s, false, frames[role], frames[s.Target]);
        }
        out.Clear();
        out.DrawImage(r.world);
        if (cut) r.drawPortrait(out, *cut, frames[2]);
        benchmark::DoNotOptimize(out.SubImage(engine::MakeRect(0, 0, 1, 1)).ReadPixels());
    }
};

void BM_StrikeEffects(benchmark::State& state) {
    Strike strike;
    motionRenderer r;
    engine::Image out = motionSurface(kStageHeight);
    for (const int64_t seq : {18, 19})
        for (int64_t t = 0; t < 216; ++t) strike.draw(r, out, seq, t);
    int64_t t = 0;
    for (auto _ : state) {
        strike.draw(r, out, t < 216 ? 18 : 19, t % 216);
        t = (t + 1) % 432;
    }
}
BENCHMARK(BM_StrikeEffects)->Unit(benchmark::kMicrosecond);

// The tick of the strike with the most to draw: cut-in, zoom and light open together.
void BM_CutInTick(benchmark::State& state) {
    Strike strike;
    motionRenderer r;
    engine::Image out = motionSurface(kStageHeight);
    strike.draw(r, out, 18, 72);
    const int64_t calls = engine::detail::liveCounts().DrawCalls;
    int64_t frames = 0;
    for (auto _ : state) {
        strike.draw(r, out, 18, 72);
        ++frames;
    }
    state.counters["draws"] = double(engine::detail::liveCounts().DrawCalls - calls) / double(std::max<int64_t>(frames, 1));
}
BENCHMARK(BM_CutInTick)->Unit(benchmark::kMicrosecond);

// A burst at its brightest.
void BM_BurstTick(benchmark::State& state) {
    Strike strike;
    motionRenderer r;
    engine::Image out = motionSurface(kStageHeight);
    strike.draw(r, out, 18, 128);
    const int64_t calls = engine::detail::liveCounts().DrawCalls;
    int64_t frames = 0;
    for (auto _ : state) {
        strike.draw(r, out, 18, 128);
        ++frames;
    }
    state.counters["draws"] = double(engine::detail::liveCounts().DrawCalls - calls) / double(std::max<int64_t>(frames, 1));
}
BENCHMARK(BM_BurstTick)->Unit(benchmark::kMicrosecond);

// A studio with the example scene open in its set.
struct ExampleSet : bench::exampleStage {
    void stage(int64_t seq, int64_t tick) {
        composeSequence(r, source(), *book->Sequence(seq), tick);
        finish();
    }
};

void BM_WarmStage(benchmark::State& state) {
    ExampleSet set;
    for (const int64_t seq : {18, 19})
        for (int64_t t = 0; t < 216; ++t) set.stage(seq, t);
    const uint64_t before = set.r.access;
    size_t cached = 0;
    for (const auto& [_, p] : set.r.players) cached += p.frames.size();
    int64_t t = 0;
    for (auto _ : state) {
        set.stage(t < 216 ? 18 : 19, t % 216);
        t = (t + 1) % 432;
    }
    size_t after = 0;
    for (const auto& [_, p] : set.r.players) after += p.frames.size();
    state.counters["lookups"] = double(set.r.access - before) / double(state.iterations());
    state.counters["frames"] = double(after);
    state.counters["renders"] = double(after > cached ? after - cached : 0);
}
BENCHMARK(BM_WarmStage)->Unit(benchmark::kMicrosecond);

// The light pulses of one strike tick alone (the torch's flicker and the bolt), over the
// stage's picture, with the actors at fixed points on the stage.
void BM_StagePulses(benchmark::State& state) {
    ExampleSet set;
    set.stage(18, 123);
    const auto samples = set.book->At(*set.book->Sequence(18), 123);
    const std::map<int64_t, motionFrame> frames = Strike().frames;
    int64_t pulses = 0;
    for (const auto& x : samples) pulses += pulseOf(x) ? 1 : 0;
    orbitViewport& stage = *set.s->game->stage;
    for (auto _ : state) {
        benchmark::DoNotOptimize(set.r.lightStage(stage, samples, frames).SubImage(engine::MakeRect(0, 0, 1, 1)).ReadPixels());
    }
    state.counters["pulses"] = double(pulses);
}
BENCHMARK(BM_StagePulses)->Unit(benchmark::kMicrosecond);

// The set's own composition of the same layers, viewports clean.
void BM_PlainCompose(benchmark::State& state) {
    ExampleSet set;
    composeSet(*set.s);
    for (auto _ : state) {
        composeSet(*set.s);
        set.finish();
    }
}
BENCHMARK(BM_PlainCompose)->Unit(benchmark::kMicrosecond);

// The first frame after clearing: every actor rendered afresh.
void BM_ColdStage(benchmark::State& state) {
    ExampleSet set;
    set.stage(18, 123);
    for (auto _ : state) {
        set.r.clear();
        set.stage(18, 123);
    }
}
BENCHMARK(BM_ColdStage)->Unit(benchmark::kMillisecond);

void BM_IsolatedActor(benchmark::State& state) {
    ExampleSet set;
    const animation::Clip* poses = set.book->Clip(7);
    int64_t t = 0;
    for (int64_t w = 0; w < 54; ++w)
        composeTimeline(set.r, set.source(), {{.Clip = poses, .Source = 2, .Target = 2, .Tick = w, .Duration = 54}}, 2,
                        nullptr, 0);
    for (auto _ : state) {
        composeTimeline(set.r, set.source(), {{.Clip = poses, .Source = 2, .Target = 2, .Tick = t, .Duration = 54}}, 2,
                        nullptr, 0);
        set.finish();
        t = (t + 1) % 54;
    }
}
BENCHMARK(BM_IsolatedActor)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kubra::editor

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (auto r = kubra::engine::InitGraphics(); !r) kubra::base::Fatalf("{}", r.error().message());
    if (auto r = kubra::editor::loadInterfaceFont(); !r) kubra::base::Fatalf("{}", r.error().message());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
