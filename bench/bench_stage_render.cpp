// The effects and the cut-in of the example scene's strike, every tick after one warm-up
// pass, on the off-screen software renderer. The actors stand at fixed points, so what is
// measured is the effect drawing alone.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>

#include "base/log.h"
#include "editor/stage/motion_example.h"
#include "editor/stage/motion_renderer.h"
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
