// The motion command builds a plan (the scene archive written into a digest), decodes an
// edited plan and validates it with cue links resolved. The references of the same run are
// what those steps cannot avoid: writing the archive into memory and parsing the plan's text.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "base/json.h"
#include "editor/motion/motion_plan.h"

using namespace kubra;
using namespace kubra::animation;
using namespace kubra::editor;

namespace {

const std::array<int64_t, 3> kSize{40, 24, 40};

voxel::Document figure() {
    voxel::Document doc = *voxel::New(kSize[0], kSize[1], kSize[2]);
    for (int64_t z = 0; z < 30; ++z)
        for (int64_t y = 6; y < 18; ++y)
            for (int64_t x = 10 + z % 3; x < 30; ++x) doc.Cells.set({x, y, z}, 1 + (x + y + z) % 5);
    return doc;
}

Clip makeClip(int64_t id, std::string kind, int64_t role) {
    Clip c;
    c.ID = id;
    c.Name = kind + " " + std::to_string(id);
    c.Kind = std::move(kind);
    c.Role = role;
    c.Ticks = PresetOf(c.Kind).Ticks;
    c.Loop = PresetOf(c.Kind).Loop;
    c.Power = 100;
    return c;
}

// Two actors on a stage with a library of 48 clips and 12 sequences in which bolts follow
// the impacts of attacks: a busy scene of the size the studio makes.
sceneArchive duel() {
    sceneArchive a;
    sceneManifest& m = a.manifest;
    m.Schema = std::string(kSceneV2);
    auto layer = [](std::string name, int64_t role) {
        layerTransform l;
        l.Role = role;
        l.Name = std::move(name);
        l.Zoom = 1;
        l.Ink = 2;
        return l;
    };
    m.Layers = {layer("hero", 1), layer("rival", 2)};
    m.Motion = {10, {{1, ""}}};
    m.Look = "Neutral";
    m.Outline = "Auto";
    a.layers = {figure(), figure()};
    Library lib;
    lib.Clips.emplace();
    int64_t id = 1;
    const char* motions[] = {"attack", "idle", "walk", "run", "guard", "knockback", "flicker", "flap",
                             "attack", "idle", "walk", "run", "guard", "knockback", "flicker", "flap"};
    for (int64_t role = 1; role <= 2; ++role)
        for (const char* k : motions) lib.Clips->push_back(makeClip(id++, k, role));
    const char* effects[] = {"bolt", "burst", "light", "zoom", "shake", "cutin", "bolt", "burst"};
    for (int i = 0; i < 16; ++i) lib.Clips->push_back(makeClip(id++, effects[i % 8], 0));
    lib.Sequences.emplace();
    for (int s = 0; s < 12; ++s) {
        Sequence seq;
        seq.ID = id++;
        seq.Name = "seq " + std::to_string(s);
        seq.Events.emplace();
        for (int k = 0; k < 4; ++k) {
            const int64_t role = 1 + (s + k) % 2;
            Event attack = lib.ClipList()[size_t((role - 1) * 16)].Event(0, 0);
            attack.ID = seq.NextEventID();
            attack.Start = 200 * k;
            seq.Events->push_back(attack);
            Event bolt = lib.ClipList()[32].Event(role, 3 - role);
            bolt.ID = seq.NextEventID();
            bolt.Follow = CueLink{attack.ID, "impact", 0, 0};
            seq.Events->push_back(bolt);
        }
        lib.Sequences->push_back(std::move(seq));
    }
    const Roles roles{{1, kSize}, {2, kSize}};
    if (auto r = lib.Resolve(roles); !r) {
        std::fprintf(stderr, "bench library invalid: %s\n", r.error().message().c_str());
        std::exit(1);
    }
    m.Animation = std::move(lib);
    return a;
}

const sceneArchive& scene() {
    static const sceneArchive s = duel();
    return s;
}

void BM_Plan(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(plan(scene()));
}
BENCHMARK(BM_Plan);

void BM_WriteArchive(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(scene().encode());
}
BENCHMARK(BM_WriteArchive);

void BM_DecodePlan(benchmark::State& state) {
    const motionPlan source = *plan(scene());
    const std::string text = *source.print();
    for (auto _ : state) {
        motionPlan p = source;
        auto r = p.decode(text);
        if (!r) return state.SkipWithError(r.error().message().c_str());
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_DecodePlan);

// Includes the copy of the receiver that BM_DecodePlan makes, so the two compare fairly.
void BM_ParsePlanText(benchmark::State& state) {
    const motionPlan source = *plan(scene());
    const std::string text = *source.print();
    for (auto _ : state) {
        motionPlan p = source;
        benchmark::DoNotOptimize(p);
        benchmark::DoNotOptimize(base::json::Parse(text));
    }
}
BENCHMARK(BM_ParsePlanText);

void BM_ResolvePlan(benchmark::State& state) {
    const motionPlan source = *plan(scene());
    const Roles roles{{1, kSize}, {2, kSize}};
    for (auto _ : state) {
        motionPlan p = source;
        auto r = p.Resolve(roles);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_ResolvePlan);

}  // namespace

BENCHMARK_MAIN();
