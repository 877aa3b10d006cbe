/*
 * Checks the time arithmetic of clips placed in a sequence: which samples are active at a tick,
 * which cue markers fall where, and when a breath reaches its target. Library answers these
 * questions from its Clips and a sequence or event list, and the resulting Sample derives pose
 * step, phase and arrival from its own tick and duration. The later tests cover edits that must
 * keep clip data consistent, namely Retime and SetHold, and Library::Place, which finds a free
 * start for an event. Ranges are half-open throughout: an event is active at its start tick and
 * gone at its end tick.
 */
#include <gtest/gtest.h>

#include "animation/library.h"
#include "fixtures.h"

namespace kubra::animation {
namespace {

using namespace testing;

// One sequence with a looping walk, an attack with a breath on its release, a pose list
// placed longer than its keys, a muted zoom and a short bolt.
Library Stage() {
    // Events are listed out of time order on purpose of no test: At filters them by tick. The
    // flame starts at 225, which is the attack's start 200 plus its release offset 25.
    Library lib;
    Clip poses = MakePoses(4, "舞", {10, 20, 30}, {8, 8, 16});
    Clip breath = MakeClip(5, "ブレス", "breath", 0);
    lib.Clips = {MakeClip(2, "歩き", "walk", 1), MakeClip(3, "斬り", "attack", 1), poses, breath,
                 MakeClip(6, "寄り", "zoom", 0), MakeClip(7, "光", "bolt", 0)};
    Event walk = Place(2, 0, 120);
    walk.Source = 2;  // ignored: the walk has a role of its own
    Event attack = Place(3, 200, 0, 1);
    Event flame = PlaceEffect(5, 225, 1, 2);
    flame.Follow = Link(1, "release");
    Event zoom = PlaceEffect(6, 0, 1, 1);
    zoom.Muted = true;
    lib.Sequences = {MakeSequence(10, "s", {walk, attack, flame, Place(4, 300, 120), zoom, PlaceEffect(7, 10, 1, 2)})};
    return lib;
}

TEST(At, SamplesEveryKindOfPlacementAtItsTicks) {
    struct Want {
        int64_t clip, source, target, tick, duration, impact, step, steps, pose;
    };
    struct Case {
        int64_t tick;
        std::vector<Want> samples;
    };
    // Walk: tick 100 is two loops of 48 plus 4, so the local tick is 4. Flame: the attack lands at
    // 232, seven ticks after the flame's start, hence impact 7. Pose list: keys of 10, 20 and 30
    // stretched from 60 to 120 ticks change pose at local ticks 20 and 60. The muted zoom appears
    // in no row.
    const Case cases[] = {
        {0, {{2, 1, 1, 0, 48, 0, 0, 24, 0}}},
        {10, {{2, 1, 1, 10, 48, 0, 5, 24, 0}, {7, 1, 2, 0, 12, 0, 0, 12, 0}}},
        {21, {{2, 1, 1, 21, 48, 0, 10, 24, 0}, {7, 1, 2, 11, 12, 0, 11, 12, 0}}},
        {22, {{2, 1, 1, 22, 48, 0, 11, 24, 0}}},
        {100, {{2, 1, 1, 4, 48, 0, 2, 24, 0}}},
        {119, {{2, 1, 1, 23, 48, 0, 11, 24, 0}}},
        {120, {}},
        {200, {{3, 1, 1, 0, 54, 0, 0, 24, 0}}},
        {225, {{3, 1, 1, 25, 54, 0, 11, 24, 0}, {5, 1, 2, 0, 48, 7, 0, 24, 0}}},
        {253, {{3, 1, 1, 53, 54, 0, 23, 24, 0}, {5, 1, 2, 28, 48, 7, 14, 24, 0}}},
        {254, {{5, 1, 2, 29, 48, 7, 14, 24, 0}}},
        {272, {{5, 1, 2, 47, 48, 7, 23, 24, 0}}},
        {273, {}},
        {300, {{4, 1, 1, 0, 120, 0, 0, 24, 0}}},
        {319, {{4, 1, 1, 19, 120, 0, 3, 24, 0}}},
        {320, {{4, 1, 1, 20, 120, 0, 4, 24, 1}}},
        {359, {{4, 1, 1, 59, 120, 0, 11, 24, 1}}},
        {360, {{4, 1, 1, 60, 120, 0, 12, 24, 2}}},
        {419, {{4, 1, 1, 119, 120, 0, 23, 24, 2}}},
        {420, {}},
        {-1, {}},
    };
    const Library lib = Stage();
    const Sequence& seq = lib.SequenceList()[0];
    for (const auto& c : cases) {
        const auto got = lib.At(seq, c.tick);
        ASSERT_EQ(got.size(), c.samples.size()) << "tick " << c.tick;
        for (size_t i = 0; i < got.size(); ++i) {
            const Sample& s = got[i];
            const Want& w = c.samples[i];
            EXPECT_EQ(s.Clip->ID, w.clip) << "tick " << c.tick;
            EXPECT_EQ(s.Source, w.source) << "tick " << c.tick;
            EXPECT_EQ(s.Target, w.target) << "tick " << c.tick;
            EXPECT_EQ(s.Tick, w.tick) << "tick " << c.tick;
            EXPECT_EQ(s.Duration, w.duration) << "tick " << c.tick;
            EXPECT_EQ(s.Impact, w.impact) << "tick " << c.tick;
            // The step is tick · steps / duration rounded down, with at most 24 steps. Attack tick
            // 25 of 54 gives 600 / 54, so 11; the 12-tick bolt has just 12 steps.
            EXPECT_EQ(s.PoseStep(), std::pair(w.step, w.steps)) << "tick " << c.tick;
            EXPECT_EQ(s.PoseIndex(), w.pose) << "tick " << c.tick;
            EXPECT_DOUBLE_EQ(s.Phase(), double(w.tick) / double(w.duration)) << "tick " << c.tick;
        }
    }
    // The end of the last event, the pose list: 300 + 120.
    EXPECT_EQ(lib.Duration(seq), 420);
    EXPECT_EQ(lib.Duration(MakeSequence(1, "e", {})), 0);
}

TEST(At, EveryKindPlacedForTwoOfItsLengths) {
    // Kinds that loop repeat with their own length; the others stretch over the placement.
    struct Case {
        const char* kind;
        int64_t ticks;
        bool loop;
    };
    const Case cases[] = {
        {"idle", 108, true},    {"walk", 48, true},     {"run", 30, true},     {"attack", 54, false},
        {"guard", 72, false},   {"knockback", 36, false}, {"flicker", 72, true}, {"flap", 90, true},
        {"poses", 60, false},   {"bolt", 12, false},    {"burst", 36, false},  {"light", 30, false},
        {"zoom", 78, false},    {"shake", 16, false},   {"cutin", 48, false},  {"breath", 48, false},
        {"ward", 54, false},
    };
    for (const auto& c : cases) {
        Library lib;
        const bool action = PresetOf(c.kind).Channel == "action";
        // A pose list gets its length from its keys, here 20 + 40 = 60, matching the table row.
        Clip clip = std::string(c.kind) == "poses" ? MakePoses(1, "k", {20, 40}, {4, 4, 4})
                                                   : MakeClip(1, "k", c.kind, action ? 1 : 0);
        lib.Clips = {clip};
        const int64_t length = 2 * c.ticks;
        // Action clips carry role 1 and the event names none, so the sample must take both roles
        // from the clip. For effects the event's own 2 and 3 must come through.
        const Sequence seq = MakeSequence(2, "s", {PlaceEffect(1, 10, action ? 0 : 2, action ? 0 : 3, length)});
        const int64_t duration = c.loop ? c.ticks : length;
        struct Probe {
            int64_t tick, local;
        };
        // Probes the first tick, a tick just past one clip length, and the last tick. For a walk
        // of 48 the middle probe is tick 61: local tick 3 of 48 because it loops. A guard of 72 is
        // probed at 85 and gives 75 of 144, because it stretches.
        for (const Probe& p : {Probe{10, 0}, Probe{10 + c.ticks + 3, c.loop ? 3 : c.ticks + 3},
                               Probe{9 + length, c.loop ? c.ticks - 1 : length - 1}}) {
            const auto got = lib.At(seq, p.tick);
            ASSERT_EQ(got.size(), 1u) << c.kind << " at " << p.tick;
            EXPECT_EQ(got[0].Tick, p.local) << c.kind << " at " << p.tick;
            EXPECT_EQ(got[0].Duration, duration) << c.kind;
            EXPECT_EQ(got[0].Source, action ? 1 : 2) << c.kind;
            EXPECT_EQ(got[0].Target, action ? 1 : 3) << c.kind;
            const int64_t steps = std::min<int64_t>(duration, 24);
            EXPECT_EQ(got[0].PoseStep(), std::pair(p.local * steps / duration, steps)) << c.kind;
            EXPECT_DOUBLE_EQ(got[0].Phase(), double(p.local) / double(duration)) << c.kind;
        }
        EXPECT_TRUE(lib.At(seq, 10 + length).empty()) << c.kind;
        EXPECT_TRUE(lib.At(seq, 9).empty()) << c.kind;
    }
}

TEST(Sample, StepsArrivalAndDivisionByAtLeastOne) {
    Sample s;
    s.Duration = 10, s.Tick = 5;
    EXPECT_EQ(s.PoseStep(), (std::pair<int64_t, int64_t>(5, 10)));
    s.Duration = 48, s.Tick = 24;
    EXPECT_EQ(s.PoseStep(), (std::pair<int64_t, int64_t>(12, 24)));
    // A zero duration is divided as if it were 1. The result is not limited to the step count:
    // tick 3 gives step 3 of 1 and phase 3.0.
    s.Duration = 0, s.Tick = 3;
    EXPECT_EQ(s.PoseStep(), (std::pair<int64_t, int64_t>(3, 1)));
    EXPECT_DOUBLE_EQ(s.Phase(), 3.0);
    struct Case {
        int64_t impact, duration, arrival;
    };
    // A positive impact is the arrival itself. For 0 and -1 it comes from the duration instead: 48
    // ticks give 9, 3 give 1 and 200 give 10.
    for (const Case& c : {Case{0, 48, 9}, Case{0, 3, 1}, Case{0, 200, 10}, Case{7, 48, 7}, Case{-1, 48, 9}}) {
        Sample b;
        b.Impact = c.impact;
        b.Duration = c.duration;
        EXPECT_EQ(b.BreathArrival(), c.arrival) << c.impact << " " << c.duration;
    }
}

TEST(Markers, AttackPhasesLoopsAndPoseCues) {
    Library lib;
    Clip loop = MakeClip(9, "連撃", "attack", 2);
    loop.Loop = true;
    Clip poses = MakePoses(4, "舞", {10, 20, 30}, {8, 8, 16});
    poses.Keys[1].Cue = "release";
    poses.Keys[2].Cue = "impact";
    poses.Loop = true;
    lib.Clips = {MakeClip(3, "斬り", "attack", 1), loop, poses, MakeClip(5, "歩き", "walk", 1)};
    using M = Marker;
    // Marker values are tick, event index, clip ID, role and cue. A 54-tick attack puts its four
    // phases at offsets 0, 25, 32 and 34.
    auto markers = lib.Markers({Place(3, 100)});
    EXPECT_EQ(markers, (std::vector<M>{{100, 0, 3, 1, "anticipation"}, {125, 0, 3, 1, "release"},
                                       {132, 0, 3, 1, "impact"}, {134, 0, 3, 1, "recovery"}}));

    // The walk produces no markers but still counts as event 0, so the attack reports index 1. 108
    // ticks hold two loops, and the second repeats the offsets from tick 54.
    markers = lib.Markers({Place(5, 0), Place(9, 0, 108)});
    EXPECT_EQ(markers, (std::vector<M>{{0, 1, 9, 2, "anticipation"}, {25, 1, 9, 2, "release"},
                                       {32, 1, 9, 2, "impact"}, {34, 1, 9, 2, "recovery"},
                                       {54, 1, 9, 2, "anticipation"}, {79, 1, 9, 2, "release"},
                                       {86, 1, 9, 2, "impact"}, {88, 1, 9, 2, "recovery"}}));

    // A cue sits at the start of its key: 10 and 10 + 20 = 30. The second loop begins at 60,
    // giving 70 and 90. The first key has no cue and adds nothing.
    markers = lib.Markers({Place(4, 0, 120)});
    EXPECT_EQ(markers, (std::vector<M>{{10, 0, 4, 1, "release"}, {30, 0, 4, 1, "impact"},
                                       {70, 0, 4, 1, "release"}, {90, 0, 4, 1, "impact"}}));

    Event muted = Place(3, 0);
    muted.Muted = true;
    EXPECT_TRUE(lib.Markers({muted}).empty());
    EXPECT_TRUE(lib.Markers({Place(4, 0), Place(77, 0)}).size() == 2) << "a missing clip produces nothing";
    // Edits the clip inside the library; index 2 is the pose list in the order assigned above.
    lib.Clips->at(2).Keys[1].Cue.clear();
    lib.Clips->at(2).Keys[2].Cue.clear();
    EXPECT_TRUE(lib.Markers({Place(4, 0)}).empty());

    // Same ticks keep the order of the events.
    markers = lib.Markers({Place(9, 40), Place(3, 40)});
    ASSERT_GE(markers.size(), 2u);
    EXPECT_EQ(markers[0].Event, 0);
    EXPECT_EQ(markers[1].Event, 1);
    EXPECT_EQ(markers[1].Tick, 40);
}

TEST(BreathImpact, KnownUnreachableAndUnknown) {
    Library lib;
    Clip breath = MakeClip(5, "ブレス", "breath", 0);
    lib.Clips = {MakeClip(3, "斬り", "attack", 1), breath};
    Event attack = Place(3, 100, 0, 1);
    Event b = PlaceEffect(5, 125, 1, 1);
    b.Follow = Link(1, "release");
    // The attack starts at 100 and lands at 132; the breath starts at 125, so the impact is 7
    // ticks in.
    EXPECT_EQ(lib.BreathImpact({attack, b}, breath, b), 7);
    Event shortB = b;
    // The breath covers ticks 125 to 131, so the impact at 132 is just out of reach and the answer
    // is -1.
    shortB.Length = 7;  // ends at the impact's tick
    EXPECT_EQ(lib.BreathImpact({attack, shortB}, breath, shortB), -1);
    Event muted = attack;
    muted.Muted = true;
    EXPECT_EQ(lib.BreathImpact({muted, b}, breath, b), 7) << "a muted attack still times the breath";
    Clip looping = breath;
    looping.Loop = true;
    // 0 means that no impact is known, as opposed to -1 for one that cannot be reached. A looping
    // breath and one linked to the attack's end both give 0.
    EXPECT_EQ(lib.BreathImpact({attack, b}, looping, b), 0);
    Event onEnd = b;
    onEnd.Follow = Link(1, "end");
    EXPECT_EQ(lib.BreathImpact({attack, onEnd}, breath, onEnd), 0);
    Event second = b;
    second.Follow->Occurrence = 1;
    EXPECT_EQ(lib.BreathImpact({attack, second}, breath, second), -1) << "a single attack has one release";
}

TEST(Retime, ScalesTheHitWindowAndKeys) {
    Clip attack = MakeClip(1, "a", "attack", 1);
    attack.Hit = HitWindow{{}, {}, 20, 30};
    Clip shorter = attack;
    // Halves the 54-tick attack, and the window 20 to 30 with it.
    shorter.Retime(27);
    EXPECT_EQ(shorter.Hit->Start, 10);
    EXPECT_EQ(shorter.Hit->End, 15);
    EXPECT_EQ(shorter.Ticks, 27);
    Clip zero = attack;
    // Length 0 offers no usable ratio, so the window keeps its ticks while Ticks itself becomes 0.
    zero.Retime(0);
    EXPECT_EQ(zero.Hit->Start, 20);
    EXPECT_EQ(zero.Hit->End, 30);
    EXPECT_EQ(zero.Ticks, 0);
    Clip tiny = attack;
    // Scaled by 1/54 the window would run from about 0.37 to 0.56; it ends up as 0 to 1 and so
    // still covers one tick.
    tiny.Retime(1);
    EXPECT_EQ(tiny.Hit->Start, 0);
    EXPECT_EQ(tiny.Hit->End, 1);

    struct Case {
        std::vector<int64_t> keys;
        int64_t n;
        std::vector<int64_t> want;
    };
    // Keys share the new length in proportion, keep at least one tick and add up to it: 30 + 30
    // into 45 gives 23 + 22. Two ticks cannot serve three keys, so in that row the keys stay as
    // they were although Ticks becomes 2.
    const Case cases[] = {
        {{30, 30}, 45, {23, 22}},
        {{10, 10, 10}, 3, {1, 1, 1}},
        {{1, 1, 100}, 4, {1, 1, 2}},
        {{100, 1, 1}, 3, {1, 1, 1}},
        {{10, 10, 10}, 2, {10, 10, 10}},
        {{5, 7, 9}, 42, {10, 14, 18}},
    };
    for (const auto& c : cases) {
        Clip p = MakePoses(1, "p", c.keys, {4, 4, 4});
        p.Retime(c.n);
        std::vector<int64_t> got;
        for (const auto& k : p.Keys) got.push_back(k.Ticks);
        EXPECT_EQ(got, c.want) << c.n;
        EXPECT_EQ(p.Ticks, c.n);
    }
}

TEST(SetHold, MovesTheWindowWithThePose) {
    Clip p = MakePoses(1, "p", {10, 10, 10}, {4, 4, 4});
    p.Hit = HitWindow{{}, {}, 12, 25};
    // Pose 1 grows from ticks 10–20 to 10–30. The start, 2 ticks into it, doubles its offset to
    // 14; the end, 5 ticks into pose 2, shifts with that pose to 35.
    p.SetHold(1, 20);
    EXPECT_EQ(p.Hit->Start, 14);
    EXPECT_EQ(p.Hit->End, 35);
    EXPECT_EQ(p.Ticks, 40);
    EXPECT_EQ(p.Keys[1].Ticks, 20);

    Clip q = MakePoses(1, "q", {10, 10, 10}, {4, 4, 4});
    q.Hit = HitWindow{{}, {}, 12, 14};
    // Pose 1 now covers just tick 10, so the window becomes 10 to 11 and keeps a length of one.
    q.SetHold(1, 1);  // both ends fall onto the shortened pose
    EXPECT_EQ(q.Hit->Start, 10);
    EXPECT_EQ(q.Hit->End, 11);
    EXPECT_EQ(q.Ticks, 21);
}

TEST(Place, MovesPastEveryEventOfItsLane) {
    Library lib;
    lib.Clips = {MakeClip(1, "a", "attack", 1), MakeClip(2, "b", "attack", 2), MakeClip(3, "z", "zoom", 0)};
    // The attack at 54 is listed before the one at 0, so one pass in list order is not enough:
    // moving past the second event lands on the first, and the start has to move again to 108.
    Sequence s = MakeSequence(9, "s", {Place(1, 54), Place(1, 0), Place(2, 108), PlaceEffect(3, 108, 1, 1)});
    EXPECT_EQ(lib.Place(s, Place(1, 0)).Start, 108);
    EXPECT_EQ(lib.Place(s, Place(2, 0)).Start, 0);
    // Ticks 100 to 154 would overlap role 2's attack at 108 to 162, so the start moves to 162.
    EXPECT_EQ(lib.Place(s, Place(2, 100)).Start, 162);
    Event linked = PlaceEffect(3, 150, 2, 2, 10);
    linked.Follow = Link(4, "end");
    Event placed = lib.Place(s, linked);
    // The zoom already there runs from 108 to 186 and blocks this one although its roles differ.
    // Length and link survive the move.
    EXPECT_EQ(placed.Start, 186);
    EXPECT_EQ(placed.Length, 10);
    EXPECT_TRUE(placed.Follow);
}

}  // namespace
}  // namespace kubra::animation
