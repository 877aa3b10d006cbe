// Every motion edit copies and validates the scene's library; undo and redo swap shared
// states; the ruler and the popups ask for the cue markers every frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "editor/motion/motion_studio.h"

using namespace kubra;
using namespace kubra::animation;
using namespace kubra::editor;

namespace {

const std::array<int64_t, 3> kSize{32, 32, 32};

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

// A library at the limits: 96 clips (64 motions of four roles, 32 effects) and 32 sequences
// in which bolts follow the impacts of attacks and bursts last until the bolts end.
Library fullLibrary() {
    Library lib;
    lib.Clips.emplace();
    int64_t id = 1;
    const char* motions[] = {"attack", "idle", "walk", "run", "guard", "knockback", "flicker", "flap",
                             "attack", "idle", "walk", "run", "guard", "knockback", "flicker", "flap"};
    for (int64_t role = 1; role <= 4; ++role)
        for (const char* k : motions) lib.Clips->push_back(makeClip(id++, k, role));
    const char* effects[] = {"bolt", "burst", "light", "zoom", "shake", "cutin", "bolt", "burst"};
    for (int i = 0; i < 32; ++i) lib.Clips->push_back(makeClip(id++, effects[i % 8], 0));
    lib.Sequences.emplace();
    for (int s = 0; s < 32; ++s) {
        Sequence seq;
        seq.ID = id++;
        seq.Name = "seq " + std::to_string(s);
        seq.Events.emplace();
        for (int k = 0; k < 4; ++k) {
            const int64_t role = 1 + (s + k) % 4;
            const int64_t base = 200 * k;
            Event attack = lib.ClipList()[size_t((role - 1) * 16)].Event(0, 0);
            attack.ID = seq.NextEventID();
            attack.Start = base;
            seq.Events->push_back(attack);
            Event bolt = lib.ClipList()[size_t(64 + (s + k) % 32 / 8 * 8)].Event(role, 1 + role % 4);
            bolt.ID = seq.NextEventID();
            bolt.Follow = CueLink{attack.ID, "impact", 0, 0};
            seq.Events->push_back(bolt);
            Event burst = lib.ClipList()[size_t(65)].Event(role, 1 + role % 4);
            burst.ID = seq.NextEventID();
            burst.Start = base + 40;
            burst.Until = CueLink{bolt.ID, "end", 0, 20};
            seq.Events->push_back(burst);
        }
        lib.Sequences->push_back(std::move(seq));
    }
    return lib;
}

// The same with a first sequence of the most events a sequence may hold, each of a clip near
// the end of the clip list.
Library longSequence() {
    Library lib = fullLibrary();
    Sequence& seq = lib.Sequences->front();
    seq.Events->clear();
    for (size_t i = 0; i < kMaxEvents; ++i) {
        const Clip& c = lib.ClipList()[size_t(88 + i % 2)];  // a bolt and a burst by turns
        Event e = c.Event(1, 2);
        e.ID = int64_t(i) + 1;
        e.Start = int64_t(i / 2) * 40;
        seq.Events->push_back(e);
    }
    return lib;
}

struct deskBench {
    motionDesk desk;
    std::string status, popup;
    bool playing = false;
    motionCast cast{{{1, kSize, "A"}, {2, kSize, "B"}, {3, kSize, "C"}, {4, kSize, "D"}}};

    explicit deskBench(Library lib = fullLibrary()) {
        if (auto r = lib.Resolve(cast.sizes()); !r) {
            std::fprintf(stderr, "bench library invalid: %s\n", r.error().message().c_str());
            std::exit(1);
        }
        desk.book = std::make_shared<const Library>(std::move(lib));
        desk.restore(cast);
    }
    motionStudio studio() { return motionStudio{.desk = desk, .cast = cast, .status = status, .playing = playing, .popup = popup}; }
};

void BM_EditRename(benchmark::State& state) {
    deskBench b;
    auto s = b.studio();
    int64_t n = 0;
    for (auto _ : state) {
        const std::string name = "名前 " + std::to_string(n++ % 1000);
        if (!s.changeMotion([&](Library& lib, motionSelection&) { lib.Clip(1)->Name = name; })) {
            state.SkipWithError(b.status.c_str());
            return;
        }
    }
}
BENCHMARK(BM_EditRename);

// The same-run reference: what an edit must at least do.
void BM_CloneAndResolve(benchmark::State& state) {
    deskBench b;
    const Roles roles = b.cast.sizes();
    for (auto _ : state) {
        Library copy = b.desk.book->Clone();
        auto r = copy.Resolve(roles);
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_CloneAndResolve);

// Undo and redo swap shared states; what they pay for is the repair of the selection.
void BM_UndoRedo(benchmark::State& state) {
    deskBench b(state.range(0) ? longSequence() : fullLibrary());
    auto s = b.studio();
    for (int i = 0; i < 40; ++i)
        s.changeMotion([&](Library& lib, motionSelection&) { lib.Clip(1)->Name = "名前 " + std::to_string(i); });
    bool redo = false;
    for (auto _ : state) {
        // Forty steps back, then forty forward.
        s.motionUndo(redo);
        if ((redo ? b.desk.future : b.desk.past).empty()) redo = !redo;
    }
}
BENCHMARK(BM_UndoRedo)->Arg(0)->Arg(1);

void BM_CachedCues(benchmark::State& state) {
    deskBench b;
    benchmark::DoNotOptimize(b.desk.cues());
    for (auto _ : state) benchmark::DoNotOptimize(b.desk.cues().size());
}
BENCHMARK(BM_CachedCues);

}  // namespace

BENCHMARK_MAIN();
