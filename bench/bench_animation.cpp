// Sampling runs for every drawn frame of the stage, validation after every edit, and motion
// sets are packed and unpacked whenever a scene syncs with its sets.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "animation/library.h"

using namespace kubra;
using namespace kubra::animation;

namespace {

// Ids 1 to 4 match the role loop in scene(), and both Resolve and Validate get this same table, so
// a role added there needs an entry here. Effects carry role 0, which has no entry.
const Roles kRoles = {{1, {32, 32, 32}}, {2, {32, 32, 32}}, {3, {32, 32, 32}}, {4, {32, 32, 32}}};

Clip makeClip(int64_t id, std::string name, std::string kind, int64_t role) {
    Clip c;
    c.ID = id;
    // The arguments are moved into the clip first, so the preset lookups below must read c.Kind;
    // the parameter no longer holds a dependable value.
    c.Name = std::move(name);
    c.Kind = std::move(kind);
    c.Role = role;
    c.Ticks = PresetOf(c.Kind).Ticks;
    c.Loop = PresetOf(c.Kind).Loop;
    c.Power = 100;
    if (c.Kind == "poses") {
        // Four keys of 10 ticks make 40, which replaces the preset's length so that Ticks equals
        // the sum of the keys.
        c.Keys = {{10, "anticipation"}, {10, "release"}, {10, "impact"}, {10, "recovery"}};
        c.Ticks = 40;
    }
    return c;
}

// 64 clips (40 motions of four roles, 24 effects) and 8 sequences of about 25 events each,
// with attacks followed by breaths and flashes that last until impacts.
Library scene() {
    Library lib;
    lib.Clips.emplace();
    int64_t id = 1;
    const char* motions[] = {"idle", "walk", "run", "attack", "guard", "knockback", "flicker", "flap", "poses", "attack"};
    for (int64_t role = 1; role <= 4; ++role)
        for (const char* k : motions) lib.Clips->push_back(makeClip(id, "m" + std::to_string(id), k, role)), ++id;
    // The order matters: motions fill indexes 0 to 39, so the two breaths at offsets 21 and 22
    // land on 61 and 62, which the follow-up code below addresses directly.
    const char* effects[] = {"bolt", "bolt", "bolt", "bolt", "burst", "burst", "burst", "burst",
                             "light", "light", "light", "light", "zoom", "zoom", "zoom", "shake",
                             "shake", "shake", "cutin", "cutin", "cutin", "breath", "breath", "ward"};
    for (const char* k : effects) lib.Clips->push_back(makeClip(id, "e" + std::to_string(id), k, 0)), ++id;
    lib.Sequences.emplace();
    for (int s = 0; s < 8; ++s) {
        Sequence seq;
        seq.ID = 100 + s;
        seq.Name = "s" + std::to_string(s);
        seq.Events.emplace();
        int64_t eventID = 1;
        // The size is tested once per pass and an attack can add two events, so a sequence may end
        // with 26. The cap of 200 passes ends the loop even if many candidates are dropped.
        for (int i = 0; i < 200 && seq.Events->size() < 25; ++i) {
            // 5 shares no factor with 64, so 64 passes visit every clip once, while s * 7 shifts
            // the starting point: s = 1, i = 0 picks index 7, a flap.
            const Clip& c = lib.ClipList()[size_t((s * 7 + i * 5) % 64)];
            if (c.Kind == "breath") continue;
            Event e = c.Event(1 + i % 4, 1 + (i + 1) % 4);
            // Scatters the starts instead of keeping them in order: i = 22 gives 2882, i = 23
            // wraps to 13.
            e.Start = (i * 131) % 3000;
            if (c.Kind == "walk" || c.Kind == "idle") e.Length = 150;
            e = lib.Place(seq, e);
            if (e.End(c) > kMaxTicks) continue;
            // Numbered only after the length check, so a dropped attack uses up no id, and before
            // the push, so the stored event and the breath's link carry the same id.
            if (c.Kind == "attack") e.ID = eventID++;
            seq.Events->push_back(e);
            if (c.Kind == "attack") {
                // A breath on the release of the attack, and a flash until its impact.
                const Clip& breath = lib.ClipList()[size_t(61 + i % 2)];
                // The second role is the next one round: role 1 pairs with 2, role 4 with 1.
                Event b = breath.Event(c.Role, c.Role % 4 + 1);
                b.Follow = CueLink{e.ID, "release", 0, 0};
                b.Start = e.Start + 25;
                // Place only probes here, with the attack already in the sequence. A breath it
                // would move is dropped, since a shifted start would no longer sit 25 ticks after
                // its attack.
                Event placed = lib.Place(seq, b);
                if (placed.Start == b.Start && b.End(breath) <= kMaxTicks) seq.Events->push_back(b);
            }
        }
        lib.Sequences->push_back(std::move(seq));
    }
    // Stops the whole run on a bad library, so no benchmark reports times for a scene that does
    // not resolve.
    if (auto r = lib.Resolve(kRoles); !r) {
        std::fprintf(stderr, "bench library: %s\n", r.error().message().c_str());
        std::abort();
    }
    return lib;
}

// Built on the first call and shared as const by the benchmarks that use it; they fetch it before
// their timed loops, which keeps construction out of the figures.
const Library& library() {
    static const Library lib = scene();
    return lib;
}

void BM_SampleEveryTick(benchmark::State& state) {
    const Library& lib = library();
    size_t events = 0;
    for (const auto& s : lib.SequenceList()) events += s.Events->size();
    state.counters["events"] = double(events);
    for (auto _ : state) {
        int64_t sum = 0;
        // One iteration samples all eight sequences at every tick below kMaxTicks, so the reported
        // time covers 8 × kMaxTicks calls of At. The sum keeps the sampled values in use.
        for (const auto& seq : lib.SequenceList())
            for (int64_t t = 0; t < kMaxTicks; ++t)
                for (const Sample& s : lib.At(seq, t)) sum += s.PoseStep().first + s.PoseIndex() + s.BreathArrival();
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_SampleEveryTick)->Unit(benchmark::kMillisecond);

void BM_Markers(benchmark::State& state) {
    const Library& lib = library();
    for (auto _ : state)
        for (const auto& seq : lib.SequenceList()) benchmark::DoNotOptimize(lib.Markers(*seq.Events));
}
BENCHMARK(BM_Markers)->Unit(benchmark::kMillisecond);

void BM_Validate(benchmark::State& state) {
    const Library& lib = library();
    for (auto _ : state) {
        auto r = lib.Validate(kRoles);
        if (!r) state.SkipWithError(r.error().message().c_str());
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_Validate)->Unit(benchmark::kMillisecond);

// 16 pose models of 20,000 cells: eight pose lists of three keys.
Library poseSet() {
    Library lib;
    lib.Clips.emplace();
    for (int64_t i = 0; i < 8; ++i) {
        Clip c = makeClip(i + 1, "p" + std::to_string(i), "poses", 1);
        // Drops the fourth key, and Ticks follows at 3 × 10 = 30. Each clip gets two models for
        // its three keys.
        c.Keys.resize(3);
        c.Ticks = 30;
        for (int n = 0; n < 2; ++n) {
            auto doc = std::make_shared<voxel::Document>(*voxel::New(40, 40, 40));
            int64_t cells = 0;
            // A layer holds 1,600 cells, so 20,000 fill z = 0 to 11 and half of z = 12. The count
            // includes cells set to 0, about one in seven.
            for (int64_t z = 0; z < 40 && cells < 20000; ++z)
                for (int64_t y = 0; y < 40 && cells < 20000; ++y)
                    for (int64_t x = 0; x < 40 && cells < 20000; ++x, ++cells)
                        doc->Cells.set({x, y, z}, (x + y + z + i + n) % 7);
            c.Models.push_back(doc);
        }
        lib.Clips->push_back(std::move(c));
    }
    return lib;
}

void BM_PackMotionSet(benchmark::State& state) {
    const Library lib = poseSet();
    for (auto _ : state) {
        auto bytes = Pack(lib, {40, 40, 40});
        if (!bytes) state.SkipWithError(bytes.error().message().c_str());
        state.counters["bytes"] = double(bytes->size());
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_PackMotionSet)->Unit(benchmark::kMillisecond);

void BM_UnpackMotionSet(benchmark::State& state) {
    // Packed once before the loop, so only Unpack is timed; it gets the same 40-cell box that the
    // models were made and packed with.
    const std::string bytes = *Pack(poseSet(), {40, 40, 40});
    for (auto _ : state) {
        auto lib = Unpack(bytes, {40, 40, 40});
        if (!lib) state.SkipWithError(lib.error().message().c_str());
        benchmark::DoNotOptimize(lib);
    }
}
BENCHMARK(BM_UnpackMotionSet)->Unit(benchmark::kMillisecond);

}  // namespace

// Stands outside the unnamed namespace because it defines main, which must be global.
BENCHMARK_MAIN();
