// The motion pages' desk operations: bar drags and their single undo step, time entries,
// pose-key edits and the standard sets, without a window.
#include <gtest/gtest.h>

#include "desk_fixture.h"
#include "editor/motion/motion_pages.h"

namespace kubra::editor {
namespace {

using namespace testing;
using animation::Event;
using animation::Library;

// Sequence 4 of the small library: the attack (54 ticks) at 0, the bolt (12) at 60. The score's
// tick area runs from x 100 to 700 over 120 ticks: 5 pixels a tick.
struct BarDrag : ::testing::Test {
    // One test calls this again by hand for each of its cases, so it has to bring back a fresh
    // library and a selection with no event chosen.
    void SetUp() override {
        f.take(smallLibrary());
        f.desk.restore(f.cast);
        f.desk.selection.page = pageSequences;
        f.desk.selection.sequence = 4;
        f.desk.selection.event = -1;
    }
    // The event is looked up anew at each call, so a check after a release or an undo reads the
    // library the desk holds then. Don't keep the reference across an edit, which replaces the
    // library.
    const Event& event(size_t k) const { return f.lib().Sequence(4)->Events->at(k); }
    // The three numbers after the event are the track's left edge, right edge and tick count, so x
    // stands for tick (x - 100) / 5. With grip the press takes the bar's right end, without it the
    // whole bar.
    void press(size_t k, int x, bool grip) {
        auto s = f.studio();
        s.pressBar(int64_t(k), event(k), 100, 700, 120, x, grip);
    }
    // While held is true only the candidate follows the pointer. A call with false is the release,
    // which takes its own x into account before it commits, so one call can both move and let go.
    void drag(int x, bool held) { f.studio().updateMotionDrag(x, held); }
    deskFixture f;
};

TEST_F(BarDrag, MovingChangesOnlyTheCandidateUntilReleaseThenOneUndoStep) {
    press(1, 420, false);  // the bolt, at tick 64 of its bar
    EXPECT_EQ(f.desk.selection.event, 1);
    // (420 - 100) / 5 is 64: a press puts the playhead under the pointer, not on the bar's start
    // at 60.
    EXPECT_EQ(f.desk.selection.tick, 64);
    EXPECT_EQ(f.desk.drag.part, 2);
    // This keeps the shared pointer, so the comparison below fails as soon as the desk holds
    // another library object, even one with equal contents.
    const auto before = f.desk.book;
    drag(470, true);  // 50 pixels: 10 ticks later
    EXPECT_EQ(f.desk.book, before) << "the library changed while the bar was held";
    EXPECT_EQ(event(1).Start, 60);
    EXPECT_EQ(f.desk.drag.candidate.Start, 70);
    EXPECT_EQ(f.desk.selection.tick, 70) << "the playhead follows the moved start";
    drag(472, false);  // 52 pixels round to 10 ticks
    EXPECT_EQ(f.desk.drag.part, 0);
    EXPECT_EQ(event(1).Start, 70);
    // A stored length of 0 stands for the clip's own length, here 12 ticks. A move must not turn
    // it into an explicit 12.
    EXPECT_EQ(event(1).Length, 0) << "a move keeps the length";
    ASSERT_EQ(f.desk.past.size(), 1u);
    f.studio().motionUndo(false);
    EXPECT_EQ(event(1).Start, 60);
}

TEST_F(BarDrag, APressAndReleaseWithoutMotionChangesNothing) {
    press(0, 200, false);
    const auto before = f.desk.book;
    drag(202, false);  // less than half a tick
    EXPECT_EQ(f.desk.book, before);
    EXPECT_TRUE(f.desk.past.empty()) << "an unchanged bar left an undo step";
    EXPECT_EQ(f.desk.drag.part, 0);
}

TEST_F(BarDrag, StretchingMakesTheLengthExplicitAndStopsAtOneTick) {
    press(0, 395, true);  // the attack's right end
    EXPECT_EQ(f.desk.drag.part, 3);
    // The stretch counts from the pressed x: 445 - 395 is 50 pixels, so 10 ticks are added to the
    // clip's own 54.
    drag(445, false);  // 10 ticks longer
    EXPECT_EQ(event(0).Length, 64) << "the stored length became explicit";
    // A bar that starts at 0 and lasts 64 ticks covers 0 to 63, so its last tick is 63.
    EXPECT_EQ(f.desk.selection.tick, 63) << "the playhead rests on the new end";
    press(0, 445, true);
    // This is 2445 pixels to the left, or 489 ticks off a length of 64. The result is held at one
    // tick instead of going negative.
    drag(-2000, false);
    EXPECT_EQ(event(0).Length, 1);
}

TEST_F(BarDrag, StartsStopAtZeroAndAtTheLastTickThatFitsTheLength) {
    struct Case { int x; int64_t start; };
    // The bolt is 12 ticks long (its clip's own length), so it may start at most at 3588.
    const Case cases[] = {{-5000, 0}, {100 + 5 * 4000, 3588}};
    for (const auto& c : cases) {
        // The first case leaves the bolt at 0, so the second needs the small library back to press
        // on a bar that starts at 60.
        SetUp();
        press(1, 400, false);
        // From the press at 400, x 20100 is 3940 ticks later and would give 4000, but 3600 - 12
        // leaves 3588. The other case asks for 1080 ticks earlier and stops at 0.
        drag(c.x, false);
        EXPECT_EQ(event(1).Start, c.start) << c.x;
    }
}

TEST_F(BarDrag, AnUndoDuringTheHoldEndsTheDragAndTheReleaseChangesNothing) {
    // An earlier edit to undo while the bar is held.
    f.desk.selection.event = 1;
    ASSERT_TRUE(f.studio().changeEvent([](Event& e) { e.Muted = true; }));
    press(1, 400, false);
    drag(500, true);
    f.studio().motionUndo(false);  // Ctrl+Z while the button is still down
    const auto undone = f.desk.book;
    // Counted after the undo, so it includes the redo step of the muting. A release that still
    // committed would disturb it.
    const size_t future = f.desk.future.size();
    // One more move and then the release, because both paths have to notice that the drag is over.
    drag(500, true);
    drag(500, false);
    EXPECT_EQ(f.desk.book, undone) << "the release wrote the stale candidate over the undone library";
    EXPECT_EQ(f.desk.future.size(), future) << "the redo step was lost";
    EXPECT_FALSE(event(1).Muted);
    EXPECT_EQ(event(1).Start, 60);
    EXPECT_EQ(f.desk.drag.part, 0);
}

TEST_F(BarDrag, ALibraryReplacedDuringTheHoldEndsTheDrag) {
    press(1, 400, false);
    drag(450, true);
    f.take(smallLibrary());  // a bank load or a scene replaces the library
    // The new library has the same event at the same index, so a stale drag would find a bar to
    // write to and move it 10 ticks, to 70. Only ending the drag keeps it at 60.
    drag(450, false);
    EXPECT_TRUE(f.desk.past.empty());
    EXPECT_EQ(event(1).Start, 60);
}

TEST_F(BarDrag, ScrubbingSeeksWhileHeldAndEndsOnRelease) {
    auto s = f.studio();
    s.pressRuler(100, 700, 120, 350);
    EXPECT_EQ(f.desk.selection.tick, 50);
    // The score shows 120 ticks but the sequence ends with the bolt at 60 + 12 = 72, so the
    // pointer can pass the end and the playhead stops at 71.
    drag(10'000, true);
    EXPECT_EQ(f.desk.selection.tick, 71) << "clamped to the sequence's last tick";
    drag(100, false);
    EXPECT_EQ(f.desk.drag.part, 0);
    EXPECT_TRUE(f.desk.past.empty());
}

TEST(MotionTime, EntriesReadAsSecondsOrFrames) {
    // With start set the text is read as a start, which may be 0. Otherwise it is a length and
    // needs at least one tick. Empty ticks mean that the entry is refused.
    struct Case { const char* text; bool start; std::optional<int64_t> ticks; };
    // Plain numbers are seconds at 60 ticks each, so 1.25 gives 75, and a trailing f counts whole
    // ticks. The limit of 3600 ticks is itself allowed. "nan" and "0x10" are here because the C
    // library's number parsing would accept them.
    const Case cases[] = {
        {"1.25", false, 75},  {"1.25秒", false, 75}, {"1.25 秒", false, 75}, {"15f", false, 15},
        {"15F", false, 15},   {" 15 f", false, 15},  {"60", false, 3600},   {"0", true, 0},
        {"0", false, {}},     {"60.01", false, {}},  {"3601f", false, {}},  {"-1f", false, {}},
        {"1.5f", false, {}},  {"", false, {}},       {"f", false, {}},      {"abc", false, {}},
        {"-0.5", true, {}},   {"nan", false, {}},    {"0x10", false, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(readMotionTime(c.text, c.start), c.ticks) << c.text;
}

TEST(MotionTime, AnAcceptedTimeIsOneUndoStepAndARefusedOneKeepsThePopup) {
    deskFixture f;
    f.take(smallLibrary());
    f.desk.restore(f.cast);
    f.desk.selection.page = pageMotions;
    f.desk.selection.role = 1;
    f.desk.selection.clip = 2;
    // This text decides what confirmTime changes: on this page the length of the selected clip, on
    // the sequences page the start or length of the selected event.
    f.desk.targetTime = "長さ";
    f.popup = "motion-time";
    auto s = f.studio();
    EXPECT_FALSE(s.confirmTime("60.01"));
    EXPECT_EQ(f.desk.errorText, "0〜60 秒で指定してください。長さは 1 コマ以上です");
    EXPECT_EQ(f.popup, "motion-time");
    EXPECT_TRUE(f.desk.past.empty());
    EXPECT_TRUE(s.confirmTime("1.5"));
    EXPECT_EQ(f.lib().Clip(2)->Ticks, 90);
    EXPECT_EQ(f.popup, "");
    ASSERT_EQ(f.desk.past.size(), 1u);
    s.motionUndo(false);
    EXPECT_EQ(f.lib().Clip(2)->Ticks, 54);
}

TEST(MotionTime, OnTheSequencesPageTheEntrySetsTheEventsStartOrLength) {
    deskFixture f;
    f.take(smallLibrary());
    f.desk.restore(f.cast);
    f.desk.selection.page = pageSequences;
    f.desk.selection.sequence = 4;
    f.desk.selection.event = 1;
    auto s = f.studio();
    f.desk.targetTime = "開始";
    EXPECT_TRUE(s.confirmTime("90f"));
    EXPECT_EQ(f.lib().Sequence(4)->Events->at(1).Start, 90);
    f.desk.targetTime = "長さ";
    // 0.5 seconds is 30 ticks, stored as an explicit length in place of the clip's own 12.
    EXPECT_TRUE(s.confirmTime("0.5"));
    EXPECT_EQ(f.lib().Sequence(4)->Events->at(1).Length, 30);
    EXPECT_EQ(f.desk.past.size(), 2u);
}

// A pose list of role 1 with keys of 6, 6 and 12 ticks.
deskFixture posesDesk(std::vector<int64_t> keys) {
    deskFixture f;
    Library lib;
    // The clip's length is the sum of its keys. Keys of 6, 6 and 12 start at ticks 0, 6 and 12 and
    // give 24 in all.
    lib.Clips = {MakePoses(1, "構え", std::move(keys), kActorSize)};
    f.take(std::move(lib));
    f.desk.restore(f.cast);
    f.desk.selection.page = pageMotions;
    f.desk.selection.role = 1;
    f.desk.selection.clip = 1;
    return f;
}

TEST(PoseKeys, TheKeyUnderThePlayheadAndItsRemoval) {
    deskFixture f = posesDesk({6, 6, 12});
    f.desk.selection.tick = 13;
    EXPECT_EQ(keyUnderPlayhead(f.desk), 2);
    f.desk.selection.tick = 0;
    EXPECT_EQ(keyUnderPlayhead(f.desk), 0);
    f.studio().removeKey();
    EXPECT_TRUE(f.desk.past.empty()) << "the first key was removed";
    // Tick 7 lies in the second key, which covers 6 to 11. Without it the list lasts 6 + 12 = 18
    // ticks, and the models have to shrink along with the keys.
    f.desk.selection.tick = 7;
    f.studio().removeKey();
    const animation::Clip& c = *f.lib().Clip(1);
    ASSERT_EQ(c.Keys.size(), 2u);
    EXPECT_EQ(c.Keys[1].Ticks, 12);
    EXPECT_EQ(c.Models.size(), 1u);
    EXPECT_EQ(c.Ticks, 18);
    // Tick 10 is now in the second of two keys. It isn't the first key, so the removal is refused
    // only because two keys are the minimum.
    f.desk.selection.tick = 10;
    f.studio().removeKey();
    EXPECT_EQ(f.lib().Clip(1)->Keys.size(), 2u) << "a pose list kept fewer than two keys";
}

TEST(PoseKeys, EditingAKeyHoldsTheNewTicksAndKeepsThePlayheadOnIt) {
    deskFixture f = posesDesk({6, 6, 12});
    f.desk.selection.tick = 20;  // the third key
    f.studio().editKey([](animation::Key& k) {
        k.Ticks -= 8;
        k.Cue = "impact";
    });
    const animation::Clip& c = *f.lib().Clip(1);
    EXPECT_EQ(c.Keys[2].Ticks, 4);
    EXPECT_EQ(c.Keys[2].Cue, "impact");
    EXPECT_EQ(c.Ticks, 16);
    // The third key now covers 12 to 15, so a playhead left at 20 would be past the end of the
    // clip. It moves to the key's last tick.
    EXPECT_EQ(f.desk.selection.tick, 15) << "the playhead left the edited key";
}

TEST(StandardSets, CreatesOnlyWhatIsMissingAndSaysWhenNothingIs) {
    deskFixture f;
    Library lib;
    lib.Clips = {MakeClip(1, "待機", "idle", 1)};
    f.take(std::move(lib));
    f.desk.restore(f.cast);
    f.desk.selection.page = pageMotions;
    f.desk.selection.role = 1;
    f.popup = "motion-new";
    f.studio().completePresets(essentialKinds());
    // The idle that was there already and five new clips, added together as a single undo step.
    EXPECT_EQ(f.lib().ClipList().size(), 6u);
    ASSERT_EQ(f.desk.past.size(), 1u);
    // Opened again so that the empty popup checked below must be the work of the second call.
    f.popup = "motion-new";
    f.studio().completePresets(essentialKinds());
    EXPECT_EQ(f.lib().ClipList().size(), 6u);
    EXPECT_EQ(f.desk.past.size(), 1u);
    EXPECT_EQ(f.popup, "");
    EXPECT_EQ(f.status, "すべて登録済みです。別案は種類を選んで追加できます");
}

TEST(ScoreLanes, ActorsFirstThenTheUsedEffectChannelsInTheirOrder) {
    deskFixture f;
    Library lib = smallLibrary();
    lib.Clips->push_back(MakeClip(5, "ズーム", "zoom", 0));
    lib.Clips->push_back(MakeClip(6, "カットイン", "cutin", 0));
    lib.Sequences->at(0).Events->push_back(PlaceEffect(5, 0, 1, 1));
    lib.Sequences->at(0).Events->push_back(PlaceEffect(6, 0, 1, 1));
    f.take(std::move(lib));
    f.desk.restore(f.cast);
    f.desk.selection.page = pageSequences;
    f.desk.selection.sequence = 4;
    // The effects were placed as bolt, zoom and cut-in, yet the lanes come in the channels' fixed
    // order of portrait, camera, path, whatever the order of placing.
    const std::vector<animation::Lane> want = {
        {"action", 1}, {"action", 2}, {"portrait", 0}, {"camera", 0}, {"path", 0}};
    const auto lanes = motionLanes(f.desk, f.cast);
    ASSERT_EQ(lanes.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(lanes[i].Channel, want[i].Channel) << i;
        EXPECT_EQ(lanes[i].Role, want[i].Role) << i;
    }
}

}  // namespace
}  // namespace kubra::editor
