// The desk's selection, queries and playback clock.
#include <gtest/gtest.h>

#include "desk_fixture.h"

namespace kubra::editor {
namespace {

using namespace testing;
using animation::Library;

// Drives the desk's selection, queries and playback clock through a fixture that holds a desk, a
// cast of actors, a playing flag and a status line. The usual path is take to install a library,
// restore or a direct assignment to set the selection, then one call and a look at what changed.
// Page, roles, item, event and tick live in that one selection, so normalize, step, samples and
// the studio calls all read or write the same state. The tables build a new fixture for each row,
// so no row inherits a clock or a remembered position from the row before.
TEST(MotionNormalize, RepairsEachFieldOfTheSelection) {
    struct Case {
        const char* name;
        // The nine values are page, role, source, target, clip, effect, sequence, event and tick,
        // in that order. Page 1 is motions, 2 effects, 3 sequences and 0 none. The event is an
        // index into the sequence's events, not an ID, and -1 selects none.
        motionSelection in;
        motionSelection out;
    };
    // Library: clips 1, 2 (role 1), 3 (effect), 6 (role 2), 7 (effect); sequences 4 (two
    // events, 72 ticks long) and 5 (empty).
    const Case cases[] = {
        {"a valid selection stays", {3, 1, 1, 2, 2, 7, 4, 1, 65}, {3, 1, 1, 2, 2, 7, 4, 1, 65}},
        {"unknown role: the first actor", {1, 9, 1, 2, 1, 3, 4, -1, 0}, {1, 1, 1, 2, 1, 3, 4, -1, 0}},
        {"removed source: the role", {2, 2, 9, 1, 6, 3, 4, -1, 0}, {2, 2, 2, 1, 6, 3, 4, -1, 0}},
        {"removed target: the first other actor", {2, 2, 2, 9, 6, 3, 4, -1, 0}, {2, 2, 2, 1, 6, 3, 4, -1, 0}},
        {"clip of another role: the role's first", {1, 2, 2, 1, 1, 3, 4, -1, 0}, {1, 2, 2, 1, 6, 3, 4, -1, 0}},
        {"effect with a role: the first effect", {2, 1, 1, 2, 1, 2, 4, -1, 0}, {2, 1, 1, 2, 1, 3, 4, -1, 0}},
        {"deleted sequence: the first, no event", {3, 1, 1, 2, 1, 3, 8, 1, 0}, {3, 1, 1, 2, 1, 3, 4, -1, 0}},
        {"event beyond the sequence's", {3, 1, 1, 2, 1, 3, 4, 2, 0}, {3, 1, 1, 2, 1, 3, 4, -1, 0}},
        {"tick past the end: the last tick", {3, 1, 1, 2, 1, 3, 4, -1, 500}, {3, 1, 1, 2, 1, 3, 4, -1, 71}},
        {"negative tick", {1, 1, 1, 2, 1, 3, 4, -1, -5}, {1, 1, 1, 2, 1, 3, 4, -1, 0}},
        {"empty sequence: tick 0", {3, 1, 1, 2, 1, 3, 5, -1, 12}, {3, 1, 1, 2, 1, 3, 5, -1, 0}},
        {"page is left alone", {0, 1, 1, 2, 1, 3, 4, -1, 9}, {0, 1, 1, 2, 1, 3, 4, -1, 0}},
    };
    Library lib = smallLibrary();
    lib.Clips->push_back(MakeClip(6, "待機", "idle", 2));
    lib.Clips->push_back(MakeClip(7, "衝撃と火花", "burst", 0));
    lib.Sequences->push_back(MakeSequence(5, "空", {}));
    // Ticks are clamped to the length of what the page shows: 500 on the 72-tick sequence becomes
    // 71, while an empty sequence or page 0 leaves only tick 0.
    for (const auto& c : cases) {
        deskFixture f;
        f.take(lib);
        f.desk.selection = c.in;
        f.desk.normalize(f.cast);
        EXPECT_EQ(f.desk.selection, c.out) << c.name;
    }
}

// The target falls back to the first actor that is not the source, and to the source itself once
// nobody else is left.
TEST(MotionNormalize, RemovedLayersFallBack) {
    deskFixture f;
    f.take(smallLibrary());
    f.desk.selection = {pageEffects, 1, 2, 3, 1, 3, 4, -1, 0};
    // Role 3's layer was removed and role 2 is now the only other actor.
    f.desk.normalize(f.cast);
    // Source 2 is still in the cast, so it stays although the selected role is 1; only a missing
    // actor is replaced.
    EXPECT_EQ(f.desk.selection.source, 2);
    EXPECT_EQ(f.desk.selection.target, 1);
    // A set of one actor: the target can only be the source itself.
    f.cast.actors.pop_back();
    // With actor 2 gone, the source falls back to the selected role, 1. No second actor remains,
    // so the target becomes 1 as well.
    f.desk.selection.source = 2;
    f.desk.selection.target = 2;
    f.desk.normalize(f.cast);
    EXPECT_EQ(f.desk.selection.source, 1);
    EXPECT_EQ(f.desk.selection.target, 1);
}

// Motion runs at 60 ticks a second whatever the step rate, and the part of a tick still owed is
// carried in remainder. At 120 Hz each step adds 60 and a tick falls due at 120: three steps from
// 0 give 60, then one tick with 0 left, then 60 again, so tick 10 becomes 11 with 60 carried.
TEST(MotionStep, SixtyMotionTicksASecondAtAnyEngineRate) {
    struct Case {
        const char* name;
        bool loop;
        // The remainder is counted in units of one tick divided by the rate, so 60 at 120 Hz is
        // half a tick and must be smaller than the rate.
        int64_t rate, tick, remainder, steps;
        int64_t wantTick, wantRemainder;
        bool wantPlaying;
    };
    // A clip of 48 ticks.
    const Case cases[] = {
        {"60 Hz: one tick a step", true, 60, 10, 0, 3, 13, 0, true},
        {"120 Hz: a tick every second step", true, 120, 10, 0, 3, 11, 60, true},
        {"120 Hz carry from earlier", true, 120, 10, 60, 1, 11, 0, true},
        {"30 Hz: two ticks a step", true, 30, 10, 0, 2, 14, 0, true},
        {"loop wraps at 60 Hz", true, 60, 47, 0, 1, 0, 0, true},
        {"loop keeps the overshoot", true, 30, 47, 0, 1, 1, 0, true},
        {"loop at 120 Hz needs two steps", true, 120, 47, 0, 2, 0, 0, true},
        {"once rests on the last tick", false, 60, 47, 0, 1, 47, 0, false},
        {"once at 30 Hz too", false, 30, 46, 0, 1, 47, 0, false},
        {"an engine without a rate runs at 60 Hz", true, 0, 10, 0, 2, 12, 0, true},
    };
    for (const auto& c : cases) {
        deskFixture f;
        Library lib;
        animation::Clip clip = MakeClip(1, "歩き", "walk", 1);
        clip.Loop = c.loop;
        lib.Clips = {clip};
        f.take(lib);
        // The library holds just this clip, so effect and sequence are 0 and the event is -1. A
        // loop wraps by the 48 ticks: from 47 at 30 Hz it reaches 49, which is tick 1. A one-shot
        // stops at 47 instead.
        f.desk.selection = {pageMotions, 1, 1, 2, 1, 0, 0, -1, c.tick};
        f.desk.remainder = c.remainder;
        bool playing = true;
        // Only the answer of the last step is kept, since that is the one that tells whether
        // playback goes on.
        for (int64_t i = 0; i < c.steps; ++i) playing = f.desk.step(c.rate);
        EXPECT_EQ(f.desk.selection.tick, c.wantTick) << c.name;
        EXPECT_EQ(f.desk.remainder, c.wantRemainder) << c.name;
        EXPECT_EQ(playing, c.wantPlaying) << c.name;
    }
}

// The desk's own loop setting wins over the clip's Loop flag, so a looping clip can be previewed
// as a one-shot.
TEST(MotionStep, PreviewLoopOverridesTheClip) {
    deskFixture f;
    Library lib;
    lib.Clips = {MakeClip(1, "歩き", "walk", 1)};  // loops
    f.take(lib);
    // Tick 47 is the last of 48, so one step at 60 Hz must either wrap to 0 or rest; with
    // previewLoop off it rests and reports that playback ended.
    f.desk.selection = {pageMotions, 1, 1, 2, 1, 0, 0, -1, 47};
    f.desk.previewLoop = false;
    EXPECT_FALSE(f.desk.step(60));
    EXPECT_EQ(f.desk.selection.tick, 47);
}

// With no library the length is 0, so there is no last tick to rest on and nothing to wrap by. The
// step reports a stop and carries no fraction into the next playback.
TEST(MotionStep, NothingToPlayWithoutLength) {
    deskFixture f;
    f.desk.selection.page = pageMotions;
    EXPECT_FALSE(f.desk.step(60));
    EXPECT_EQ(f.desk.remainder, 0);
}

// Starting rewinds to 0 in two cases: a one-shot already on its last tick, which would otherwise
// end at once, and the opening still. A loop on its last tick starts where it stands, because its
// next tick wraps anyway.
TEST(TogglePlayback, StartsFromTheBeginningWhenAtTheEndOrAStill) {
    struct Case {
        const char* name;
        bool sequenceLoops, openingStill;
        int64_t tick;
        int64_t wantTick;
        const char* wantStatus;
    };
    // The hint tells about the Space key and the clickable cue marks. It is expected only when
    // playback starts from the opening still; the other rows expect an empty status.
    const char* hint = "Space で再生・停止    ·    目盛りの印をクリックすると合図に移動できます";
    // Sequence 4 is 72 ticks long.
    const Case cases[] = {
        {"at the last tick of a one-shot", false, false, 71, 0, ""},
        {"mid-way", false, false, 30, 30, ""},
        {"at the last tick of a loop", true, false, 71, 71, ""},
        {"from an opening still", true, true, 30, 0, hint},
    };
    for (const auto& c : cases) {
        deskFixture f;
        Library lib = smallLibrary();
        (*lib.Sequences)[0].Loop = c.sequenceLoops;
        f.take(lib);
        f.desk.restore(f.cast);
        // Set after restore, which puts the playhead back to 0 and would overwrite the row's tick.
        f.desk.selection.tick = c.tick;
        f.desk.openingStill = c.openingStill;
        auto s = f.studio();
        s.togglePlayback();
        EXPECT_TRUE(f.playing) << c.name;
        EXPECT_EQ(f.desk.selection.tick, c.wantTick) << c.name;
        EXPECT_EQ(f.status, c.wantStatus) << c.name;
        EXPECT_FALSE(f.desk.openingStill) << c.name;
        // The second toggle only stops. The tick must stay where the start left it, so a rewind
        // belongs to starting and not to stopping.
        s.togglePlayback();
        EXPECT_FALSE(f.playing) << c.name;
        EXPECT_EQ(f.desk.selection.tick, c.wantTick) << c.name << ": stopping moved the playhead";
    }
}

// The same selection answers differently on each page, so changing the page alone switches clip,
// length, title and samples. The other pages' picks stay stored meanwhile.
TEST(MotionQueries, FollowThePage) {
    deskFixture f;
    f.take(smallLibrary());
    auto& sel = f.desk.selection;
    sel = {pageMotions, 1, 1, 2, 2, 3, 4, 1, 5};
    EXPECT_EQ(f.desk.selectedClip()->ID, 2);
    EXPECT_EQ(f.desk.length(), 54);
    EXPECT_EQ(f.desk.title(), "攻撃");
    auto samples = f.desk.samples();
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0].Source, 1);
    // A model motion plays on its source alone: the sample's target is 1 although the selection's
    // target is 2. On the effects page below, the same selection gives target 2.
    EXPECT_EQ(samples[0].Target, 1);
    EXPECT_EQ(samples[0].Duration, 54);
    EXPECT_EQ(samples[0].Tick, 5);

    sel.page = pageEffects;
    EXPECT_EQ(f.desk.selectedClip()->ID, 3);
    EXPECT_EQ(f.desk.length(), 12);
    samples = f.desk.samples();
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0].Source, 1);
    EXPECT_EQ(samples[0].Target, 2);

    sel.page = pageSequences;
    EXPECT_EQ(f.desk.selectedClip()->ID, 3);  // the clip of event 1
    EXPECT_EQ(f.desk.length(), 72);
    EXPECT_EQ(f.desk.title(), "開幕");
    // Tick 65 lies after the attack, which ends at 54, and inside the bolt, which runs from 60 to
    // 72. That leaves one sample, at the bolt's own tick 65 - 60 = 5.
    sel.tick = 65;
    samples = f.desk.samples();
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0].Clip->ID, 3);
    EXPECT_EQ(samples[0].Tick, 5);

    sel.page = pageNone;
    EXPECT_EQ(f.desk.selectedClip(), nullptr);
    EXPECT_TRUE(f.desk.samples().empty());
}

// Length and clip must come from the library in place at the time of the call. An answer cached
// until the next edit would still give 72 and the old name after the swap.
TEST(MotionQueries, FollowALibraryReplacedOutright) {
    deskFixture f;
    f.take(smallLibrary());
    f.desk.selection = {pageSequences, 1, 1, 2, 2, 3, 4, 0, 0};
    ASSERT_EQ(f.desk.length(), 72);
    ASSERT_EQ(f.desk.selectedClip()->Name, "攻撃");
    // A scene restore or a bank load puts another library in place without an edit.
    Library other = smallLibrary();
    other.Clip(2)->Name = "突き";
    (*other.Sequences)[0].Events->at(1).Start = 100;
    f.take(other);
    // The moved bolt now starts at 100 and lasts 12 ticks, so the sequence ends at 112.
    EXPECT_EQ(f.desk.length(), 112);
    EXPECT_EQ(f.desk.selectedClip()->Name, "突き");
    // Having no library is a valid state: the queries answer 0 and null, and callers must check
    // selectedClip before using it.
    f.desk.book = nullptr;
    EXPECT_EQ(f.desk.length(), 0);
    EXPECT_EQ(f.desk.selectedClip(), nullptr);
}

// Muting silences an event but does not shorten the sequence. The event's own Length of 30 also
// replaces the bolt's 12 ticks, hence 60 + 30 = 90.
TEST(MotionQueries, ASequenceEndsAtItsLastEventMutedOrNot) {
    deskFixture f;
    Library lib = smallLibrary();
    auto& events = *(*lib.Sequences)[0].Events;
    events[1].Muted = true;
    events[1].Length = 30;  // 60 + 30
    f.take(lib);
    f.desk.selection = {pageSequences, 1, 1, 2, 1, 3, 4, -1, 0};
    EXPECT_EQ(f.desk.length(), 90);
}

// A shake ignores the selected target: source 2 and target 1 give a sample from 2 to 2.
TEST(MotionQueries, AnEffectWithoutTargetPlaysFromItsSource) {
    deskFixture f;
    Library lib;
    lib.Clips = {MakeClip(1, "画面振動", "shake", 0)};
    f.take(lib);
    f.desk.selection = {pageEffects, 1, 2, 1, 0, 1, 0, -1, 0};
    auto samples = f.desk.samples();
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0].Source, 2);
    EXPECT_EQ(samples[0].Target, 2);
}

// With nothing to name, the title becomes an invitation to create an item of the page's kind
// instead of an empty string.
TEST(MotionQueries, TitlesWithoutASelection) {
    deskFixture f;
    for (auto [page, title] : {std::pair{pageMotions, "動作を作る"}, {pageEffects, "効果を作る"}, {pageSequences, "新しい演出"}}) {
        f.desk.selection.page = page;
        EXPECT_EQ(f.desk.title(), title);
    }
}

// Previewing an effect opens the effects page at tick 0 and borrows source and target from an
// event that places it. The shown sequence is searched first, then the others in order.
TEST(PreviewClip, AnEffectTakesItsRolesFromWhereItIsPlaced) {
    Library lib = smallLibrary();
    // Sequence 5 places the bolt from 2 to 1; sequence 4 from 1 to 2.
    lib.Sequences->push_back(MakeSequence(5, "反撃", {PlaceEffect(3, 0, 2, 1)}));
    lib.Clips->push_back(MakeClip(6, "衝撃と火花", "burst", 0));
    struct Case { const char* name; int64_t sequence, clip, source, target; };
    const Case cases[] = {
        {"the shown sequence places it", 5, 3, 2, 1},
        {"else the first sequence that does", 0, 3, 1, 2},
        {"no placement: the roles stay", 5, 6, 1, 1},
    };
    for (const auto& c : cases) {
        deskFixture f;
        f.take(lib);
        // Source and target both start as 1, which neither placement uses, so a changed pair shows
        // which sequence supplied the roles and an unchanged one shows that none did.
        f.desk.selection = {pageSequences, 1, 1, 1, 1, 0, c.sequence, -1, 30};
        f.desk.previewClip(*f.lib().Clip(c.clip));
        EXPECT_EQ(f.desk.selection.page, pageEffects) << c.name;
        EXPECT_EQ(f.desk.selection.effect, c.clip) << c.name;
        EXPECT_EQ(f.desk.selection.tick, 0) << c.name;
        EXPECT_EQ(f.desk.selection.source, c.source) << c.name;
        EXPECT_EQ(f.desk.selection.target, c.target) << c.name;
    }
}

// Any sequence opens the sequences page. Without one the first clip decides: role 0 opens the
// effects page, another role opens the motions page for that role.
TEST(MotionRestore, OpensWhatTheLibraryHas) {
    struct Case { const char* name; Library lib; int64_t page, role; };
    Library sequences = smallLibrary();
    Library effectFirst;
    // A model motion for role 2 follows the effect; because only the first clip counts, the page
    // is effects and the role stays 1.
    effectFirst.Clips = {MakeClip(1, "光の軌跡", "bolt", 0), MakeClip(2, "待機", "idle", 2)};
    Library roleFirst;
    roleFirst.Clips = {MakeClip(1, "待機", "idle", 2)};
    const Case cases[] = {
        {"sequences: the sequences page", sequences, pageSequences, 1},
        {"an effect first: the effects page", effectFirst, pageEffects, 1},
        {"a model motion first: its role", roleFirst, pageMotions, 2},
        {"nothing: the main role's motions", Library{}, pageMotions, 1},
    };
    for (const auto& c : cases) {
        deskFixture f;
        f.take(c.lib);
        // A stale selection with IDs the libraries lack, event 3 and tick 40, so values left from
        // an earlier scene would show up in the checks.
        f.desk.selection = {pageEffects, 2, 2, 2, 9, 9, 9, 3, 40};
        f.desk.restore(f.cast);
        EXPECT_EQ(f.desk.selection.page, c.page) << c.name;
        EXPECT_EQ(f.desk.selection.role, c.role) << c.name;
        EXPECT_EQ(f.desk.selection.tick, 0) << c.name;
        EXPECT_EQ(f.desk.selection.event, -1) << c.name;
    }
}

// Leaving the sequences page stores its tick and event under the sequence's ID, and coming back
// restores them. Each switch also has to end whatever belonged to the old page.
TEST(MotionTab, RemembersAndRecallsTheSequencePlace) {
    deskFixture f;
    f.take(smallLibrary());
    f.desk.restore(f.cast);
    int drags = 0, frames = 0;
    auto s = f.studio();
    s.endDrags = [&] { ++drags; };
    s.dropFrames = [&] { ++frames; };
    f.desk.selection.tick = 40;
    f.desk.selection.event = 1;
    f.desk.remainder = 9;
    f.desk.previewLoop = true;
    f.playing = true;
    f.status = "x";
    s.motionTab(pageMotions);
    EXPECT_EQ(f.desk.positions[4], (sequencePosition{40, 1}));
    // The remembered tick 40 belongs to the sequence; the motions page starts at 0, with no
    // carried remainder, no loop override, playback stopped and the status cleared.
    EXPECT_EQ(f.desk.selection.tick, 0);
    EXPECT_EQ(f.desk.remainder, 0);
    EXPECT_FALSE(f.desk.previewLoop);
    EXPECT_FALSE(f.playing);
    EXPECT_TRUE(f.status.empty());
    EXPECT_EQ(drags, 1);

    s.motionTab(pageSequences);
    EXPECT_EQ(f.desk.selection.tick, 40);
    EXPECT_EQ(f.desk.selection.event, 1);

    // The effects page shows its effect with the roles of its placement.
    f.desk.selection.source = f.desk.selection.target = 2;
    s.motionTab(pageEffects);
    EXPECT_EQ(f.desk.selection.source, 1);
    EXPECT_EQ(f.desk.selection.target, 2);

    s.motionTab(pageNone);
    // Counted over all four switches, so frames are dropped only on leaving the motion pages
    // altogether, not when moving between them.
    EXPECT_EQ(frames, 1);
}

// The clip last shown is kept for each role, so switching away and back does not lose the choice.
// The source follows the role, and the target moves to another actor.
TEST(SelectRole, RemembersTheClipOfEachRole) {
    deskFixture f;
    Library lib = smallLibrary();
    lib.Clips->push_back(MakeClip(6, "待機", "idle", 2));
    lib.Clips->push_back(MakeClip(7, "歩き", "walk", 2));
    f.take(lib);
    f.desk.selection = {pageMotions, 1, 1, 2, 2, 3, 4, -1, 0};
    std::vector<int64_t> layers;
    auto s = f.studio();
    s.selectLayer = [&](int64_t role) { layers.push_back(role); };
    s.selectRole(2);
    EXPECT_EQ(f.desk.selection.clip, 6);  // nothing remembered: the role's first
    EXPECT_EQ(f.desk.selection.source, 2);
    EXPECT_EQ(f.desk.selection.target, 1);
    f.desk.selection.clip = 7;
    s.selectRole(1);
    EXPECT_EQ(f.desk.selection.clip, 2);
    s.selectRole(2);
    EXPECT_EQ(f.desk.selection.clip, 7);
    // Each role change also selects that role's layer, once per call and in the same order.
    EXPECT_EQ(layers, (std::vector<int64_t>{2, 1, 2}));
}

// A seek outside the range is clamped to 0 through 71 rather than refused. It also stops playback,
// drops the carried remainder and ends the opening still, which is why the loop sets all three
// again for every value.
TEST(MotionSeek, ClampsAndStops) {
    deskFixture f;
    f.take(smallLibrary());
    f.desk.restore(f.cast);
    auto s = f.studio();
    for (auto [want, got] : {std::pair<int64_t, int64_t>{30, 30}, {-4, 0}, {72, 71}, {999, 71}}) {
        f.playing = true;
        f.desk.remainder = 5;
        f.desk.openingStill = true;
        s.motionSeek(want);
        EXPECT_EQ(f.desk.selection.tick, got) << want;
        EXPECT_FALSE(f.playing);
        EXPECT_EQ(f.desk.remainder, 0);
        EXPECT_FALSE(f.desk.openingStill);
    }
}

// Clips and sequences share one range of IDs, so the ID alone decides the page. Unlike a seek, a
// tick outside the item is an error and is not clamped.
TEST(PlaySelection, SelectsByIDAndChecksTheTick) {
    struct Case { const char* name; int64_t id, tick; int64_t page, clip, effect, sequence; const char* error; };
    const Case cases[] = {
        {"a model motion", 2, 10, pageMotions, 2, 3, 4, ""},
        {"an effect", 3, 11, pageEffects, 1, 3, 4, ""},
        {"a sequence", 4, 53, pageSequences, 1, 3, 4, ""},
        {"unknown", 99, 0, 0, 0, 0, 0, "unknown --play-id"},
        {"tick at the length", 2, 54, 0, 0, 0, 0, "empty animation or --play-tick out of range"},
    };
    for (const auto& c : cases) {
        deskFixture f;
        Library lib = smallLibrary();
        // The bolt plays from 2 to 1 in a second sequence only.
        (*lib.Sequences)[0].Events->pop_back();
        lib.Sequences->push_back(MakeSequence(5, "反撃", {PlaceEffect(3, 0, 2, 1)}));
        f.take(lib);
        f.desk.restore(f.cast);
        f.desk.inSet = true;
        // Preset to 0 so that the sequence row proves the event is cleared. Without the bolt,
        // sequence 4 ends at 54, which makes that row's tick 53 the last valid one.
        f.desk.selection.event = 0;
        auto s = f.studio();
        auto r = s.playSelection(c.id, c.tick);
        if (*c.error) {
            ASSERT_FALSE(r) << c.name;
            EXPECT_EQ(r.error().message(), c.error) << c.name;
            continue;
        }
        ASSERT_TRUE(r) << c.name << ": " << r.error().message();
        EXPECT_EQ(f.desk.selection.page, c.page) << c.name;
        EXPECT_EQ(f.desk.selection.clip, c.clip) << c.name;
        EXPECT_EQ(f.desk.selection.effect, c.effect) << c.name;
        EXPECT_EQ(f.desk.selection.tick, c.tick) << c.name;
        if (c.page == pageEffects) {
            // The shown sequence 4 no longer places the bolt, so the roles come from sequence 5,
            // where it goes from 2 to 1.
            EXPECT_EQ(f.desk.selection.source, 2) << c.name << ": roles of the placing event";
            EXPECT_EQ(f.desk.selection.target, 1) << c.name;
        }
        if (c.page == pageSequences) {
            EXPECT_EQ(f.desk.selection.event, -1) << c.name;
        } else {
            EXPECT_FALSE(f.desk.inSet) << c.name;
        }
    }
}

// ID 0 is not reported as unknown but goes on to the tick check. The length is 0 there, so even
// tick 0 is out of range.
TEST(PlaySelection, NoLibraryHasNoTick) {
    deskFixture f;
    f.desk.restore(f.cast);
    auto s = f.studio();
    auto r = s.playSelection(0, 0);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "empty animation or --play-tick out of range");
}

}  // namespace
}  // namespace kubra::editor
