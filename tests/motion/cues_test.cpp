// Cue markers, link titles, alignment choices and links set and released.
#include <gtest/gtest.h>

#include "desk_fixture.h"

namespace kubra::editor {
namespace {

using namespace testing;
using animation::Library;

// The attack of role 1 at 0-54, a bolt of the effects and the rival's idle at 80.
Library linkLibrary() {
    // Tests address events in two ways. selection.event and syncEvent take the index: 0 the
    // attack, 1 the bolt, 2 the idle. Links take the ID: 1 for the attack, 2 for the bolt, and
    // none yet for the idle.
    Library lib = smallLibrary();
    lib.Clips->push_back(MakeClip(6, "待機", "idle", 2));
    auto& events = *(*lib.Sequences)[0].Events;
    events.push_back(Place(6, 80, 0, 0));  // no ID yet
    return lib;
}

std::vector<std::string> cueNames(const std::vector<animation::Marker>& markers) {
    std::vector<std::string> out;
    for (const auto& m : markers) out.push_back(m.Cue);
    return out;
}

TEST(MotionCues, AnAttackOffersItsFourPhasesInOrder) {
    deskFixture f;
    f.take(linkLibrary());
    f.desk.restore(f.cast);
    f.desk.selection.event = 1;  // the bolt
    // The studio works on the fixture's own desk, status and popup, so a selection changed through
    // f later is seen by s, and what s reports is read back from f.
    auto s = f.studio();
    const auto choices = s.syncChoices();
    ASSERT_GE(choices.size(), 4u);
    const std::vector<std::string> titles = {
        "溜め    /    Main    ·    攻撃", "放出    /    Main    ·    攻撃",
        "命中    /    Main    ·    攻撃", "余韻    /    Main    ·    攻撃"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(choices[i].title, titles[i]);
        EXPECT_EQ(choices[i].icon, "Clock3");
    }
    EXPECT_EQ(choices[0].detail, "0 f");
    // Then the starts and ends of the other events, the selected one left out.
    ASSERT_EQ(choices.size(), 8u);
    // A start and an end for each of the two other events make these four. The idle's end at 188
    // is its start at 80 plus its length of 108.
    EXPECT_EQ(choices[4].title, "開始    /    Main    ·    攻撃");
    EXPECT_EQ(choices[5].title, "終了    /    Main    ·    攻撃");
    EXPECT_EQ(choices[5].detail, "54 f");
    EXPECT_EQ(choices[6].title, "開始    /    Rival    ·    待機");
    EXPECT_EQ(choices[7].detail, "188 f");
}

TEST(MotionCues, AFollowerMovesWithTheAttack) {
    deskFixture f;
    f.take(linkLibrary());
    f.desk.restore(f.cast);
    f.desk.selection.event = 1;
    auto s = f.studio();
    auto choices = s.syncChoices();
    ASSERT_EQ(choices[2].title, "命中    /    Main    ·    攻撃");
    // Read before the choice runs, since aligning replaces the library. The impact lies at 32, so
    // the bolt goes from 60 to 32, and to 132 once the attack starts at 100.
    const int64_t impact = f.desk.cues()[2].Tick;
    choices[2].fn();
    EXPECT_EQ(f.status, fmt::format("配置を {} f に合わせました    ·    時刻の調整は追従先との差として保存します", impact));
    const auto& bolt = f.lib().Sequence(4)->Events->at(1);
    ASSERT_TRUE(bolt.Follow);
    EXPECT_EQ(bolt.Follow->Event, 1);
    EXPECT_EQ(bolt.Follow->Cue, "impact");
    EXPECT_EQ(bolt.Start, impact);
    EXPECT_EQ(f.desk.selection.tick, impact);
    EXPECT_TRUE(s.syncChoices()[2].active);

    // Moving the attack moves the bolt.
    f.desk.selection.event = 0;
    // changeEvent works on the selected event, which is why the attack is selected first. The edit
    // doesn't touch the bolt; its link moves it.
    ASSERT_TRUE(s.changeEvent([](animation::Event& e) { e.Start = 100; }));
    EXPECT_EQ(f.lib().Sequence(4)->Events->at(1).Start, impact + 100);
}

TEST(MotionCues, AFollowedEventGetsTheSmallestFreeID) {
    deskFixture f;
    f.take(linkLibrary());
    f.desk.restore(f.cast);
    f.desk.selection.event = 1;
    auto s = f.studio();
    // The arguments are event index, cue, occurrence and tick. IDs 1 and 2 are taken, so the idle
    // gets 3, and the link stores that ID, not the index 2.
    s.syncEvent(2, "start", 0, 80);  // the idle has no ID
    const auto& events = *f.lib().Sequence(4)->Events;
    EXPECT_EQ(events[2].ID, 3);
    ASSERT_TRUE(events[1].Follow);
    EXPECT_EQ(events[1].Follow->Event, 3);
}

TEST(MotionCues, TheMomentsOfferedDependOnTheEndEdited) {
    deskFixture f;
    Library lib = linkLibrary();
    // The idle far out: its end lies beyond the limit of a start.
    auto& events = *(*lib.Sequences)[0].Events;
    // 3500 + 100 puts the idle's end at exactly 3600, a tick that a start may not take but an end
    // may.
    events[2].Start = 3500;
    events[2].Length = 100;
    f.take(lib);
    f.desk.restore(f.cast);
    f.desk.selection.event = 1;  // the bolt at 60
    auto s = f.studio();
    auto ticks = [&] {
        std::vector<std::string> out;
        for (const auto& c : s.syncChoices()) out.push_back(c.detail);
        return out;
    };
    const std::vector<std::string> starts = {"0 f", "25 f", "32 f", "34 f", "0 f", "54 f", "3500 f"};
    EXPECT_EQ(ticks(), starts) << "a start may not follow a moment at 3600 or later";
    // The moments must now lie after the bolt's start at 60. That drops the attack's, the last of
    // which is 54, and lets 3600 in.
    f.desk.syncEnd = true;
    const std::vector<std::string> ends = {"3500 f", "3600 f"};
    EXPECT_EQ(ticks(), ends) << "an end must lie after the event's start";
}

TEST(MotionCues, ARepeatedCueCountsItsOccurrences) {
    deskFixture f;
    Library lib;
    animation::Clip poses = MakePoses(1, "ポーズ列", {6, 6, 6, 6}, kActorSize);
    // Four poses of 6 ticks start at 0, 6, 12 and 18, so the two release cues lie at 6 and 18.
    poses.Keys[1].Cue = "release";
    poses.Keys[3].Cue = "release";
    lib.Clips = {poses, MakeClip(2, "光の軌跡", "bolt", 0)};
    lib.Sequences = {MakeSequence(3, "連射", {Place(1, 0, 0, 1), PlaceEffect(2, 30, 1, 2)})};
    f.take(lib);
    f.desk.restore(f.cast);
    f.desk.selection.event = 1;
    auto s = f.studio();
    auto choices = s.syncChoices();
    ASSERT_GE(choices.size(), 2u);
    EXPECT_EQ(cueNames(f.desk.cues()), (std::vector<std::string>{"release", "release"}));
    EXPECT_EQ(choices[1].detail, "18 f");
    choices[1].fn();
    const auto& bolt = f.lib().Sequence(3)->Events->at(1);
    ASSERT_TRUE(bolt.Follow);
    // Occurrences count from 0, so the second release is 1 here and (2) in the title. Both choices
    // have the same cue name, so the occurrence has to tell which one is active.
    EXPECT_EQ(bolt.Follow->Occurrence, 1);
    EXPECT_EQ(bolt.Start, 18);
    EXPECT_EQ(s.syncTitle(bolt).title, "開始  ←  ポーズ列の放出(2)");
    auto again = s.syncChoices();
    EXPECT_FALSE(again[0].active);
    EXPECT_TRUE(again[1].active);
}

TEST(MotionCues, OnceMovesWithoutALinkAndDropsTheOldOne) {
    deskFixture f;
    Library lib = linkLibrary();
    (*lib.Sequences)[0].Events->at(1).Follow = Link(1, "end");
    ASSERT_TRUE(lib.Resolve(TwoRoles()));
    f.take(lib);
    f.desk.restore(f.cast);
    f.desk.selection.event = 1;
    f.desk.syncOnce = true;
    f.popup = "motion-sync";
    auto s = f.studio();
    // The attack starts at 0 but the tick passed is 5: with syncOnce the bolt goes to the given
    // tick. The old link to the attack's end has to go as well, or the next resolve would pull the
    // bolt back there.
    s.syncEvent(0, "start", 0, 5);
    EXPECT_EQ(f.status, "配置を 5 f に合わせました");
    const auto& bolt = f.lib().Sequence(4)->Events->at(1);
    EXPECT_EQ(bolt.Start, 5);
    EXPECT_FALSE(bolt.Follow);
    EXPECT_TRUE(f.popup.empty());
}

TEST(MotionCues, AlignTheEnd) {
    deskFixture f;
    f.take(linkLibrary());
    f.desk.restore(f.cast);
    f.desk.selection.event = 2;  // the idle at 80
    f.desk.syncEnd = true;
    auto s = f.studio();
    s.syncEvent(1, "end", 0, 72);
    // 72 is not after the idle's start: the library refuses and nothing changes.
    EXPECT_EQ(f.desk.past.size(), 0u);
    EXPECT_FALSE(f.status.empty());
    f.desk.selection.event = 1;
    // syncEnd is still set, so the start stays at 60 and the length becomes 188 - 60 = 128. The
    // link goes into Until, not Follow.
    s.syncEvent(2, "end", 0, 188);
    const auto& bolt = f.lib().Sequence(4)->Events->at(1);
    EXPECT_EQ(bolt.Length, 128);
    ASSERT_TRUE(bolt.Until);
    EXPECT_EQ(bolt.Until->Cue, "end");
}

TEST(MotionCues, NothingToAlignToItself) {
    deskFixture f;
    f.take(linkLibrary());
    f.desk.restore(f.cast);
    auto s = f.studio();
    s.syncEvent(0, "start", 0, 5);  // no event selected
    f.desk.selection.event = 1;
    s.syncEvent(1, "start", 0, 5);
    // Index 7 is past the three events. Like the two calls before it, this must be ignored without
    // leaving an undo step.
    s.syncEvent(7, "start", 0, 5);
    EXPECT_TRUE(f.desk.past.empty());
    EXPECT_TRUE(s.syncChoices().size() > 0);
    f.desk.selection.event = -1;
    EXPECT_TRUE(s.syncChoices().empty());
}

TEST(MotionCues, UnlinkKeepsTheEventWhereItIs) {
    deskFixture f;
    Library lib = linkLibrary();
    (*lib.Sequences)[0].Events->at(1).Follow = Link(1, "impact", 0, 3);
    ASSERT_TRUE(lib.Resolve(TwoRoles()));
    // Read after Resolve, so this is the moment the link gave, its offset of 3 included, not the
    // 60 the bolt was placed at.
    const int64_t start = (*lib.Sequences)[0].Events->at(1).Start;
    f.take(lib);
    f.desk.restore(f.cast);
    f.desk.selection.event = 1;
    f.popup = "motion-sync";
    auto s = f.studio();
    s.unlinkMotion();
    EXPECT_EQ(f.status, "現在の時刻で追従を解除しました");
    EXPECT_TRUE(f.popup.empty());
    const auto& bolt = f.lib().Sequence(4)->Events->at(1);
    EXPECT_FALSE(bolt.Follow);
    EXPECT_EQ(bolt.Start, start);
}

TEST(SyncTitle, DescribesTheLinks) {
    deskFixture f;
    Library lib = linkLibrary();
    (*lib.Sequences)[0].Events->at(2).ID = 3;
    f.take(lib);
    f.desk.restore(f.cast);
    auto s = f.studio();
    // The names come from the library by ID, the rest from the links passed in. ID 9 belongs to no
    // event, so its name is empty. With both ends linked to one event the title gives the name
    // once; with two events it leaves the names to the hint.
    struct Case { const char* name; std::optional<animation::CueLink> follow, until; const char* title; const char* hint; };
    const Case cases[] = {
        {"neither", {}, {}, "合図や配置に合わせる", "別の配置の開始・終了や、動作の放出・命中などに合わせます"},
        {"start with a negative offset", Link(1, "release", 0, -12), {}, "開始  ←  攻撃の放出-12f",
         "開始を「攻撃」の放出-12fに合わせて追従    ·    クリックで変更・解除"},
        {"second occurrence and a positive offset", Link(1, "release", 1, 6), {}, "開始  ←  攻撃の放出(2)+6f",
         "開始を「攻撃」の放出(2)+6fに合わせて追従    ·    クリックで変更・解除"},
        {"end only", {}, Link(3, "end"), "終了  ←  待機の終了",
         "終了を「待機」の終了に合わせて追従    ·    クリックで変更・解除"},
        {"both on one event", Link(1, "anticipation"), Link(1, "recovery"), "攻撃    溜め → 余韻",
         "開始は「攻撃」の溜め、終了は「攻撃」の余韻に追従    ·    クリックで変更・解除"},
        {"both on two events", Link(1, "impact"), Link(3, "start"), "追従   命中 → 開始",
         "開始は「攻撃」の命中、終了は「待機」の開始に追従    ·    クリックで変更・解除"},
        {"a gone event has no name", Link(9, "end"), {}, "開始  ←  の終了",
         "開始を「」の終了に合わせて追従    ·    クリックで変更・解除"},
    };
    for (const auto& c : cases) {
        animation::Event e;
        e.Follow = c.follow;
        e.Until = c.until;
        const syncText t = s.syncTitle(e);
        EXPECT_EQ(t.title, c.title) << c.name;
        EXPECT_EQ(t.hint, c.hint) << c.name;
    }
}

TEST(MotionCues, TheCacheFollowsTheLibraryAndTheItem) {
    deskFixture f;
    f.take(linkLibrary());
    f.desk.restore(f.cast);
    auto s = f.studio();
    // This first call fills the cache, so a list that isn't renewed after a change below would
    // show. The four markers are the attack's; the idle and the bolt have none.
    EXPECT_EQ(f.desk.cues().size(), 4u);
    // An edit replaces the library: the markers follow the moved attack.
    f.desk.selection.event = 0;
    ASSERT_TRUE(s.changeEvent([](animation::Event& e) { e.Start = 100; }));
    EXPECT_EQ(f.desk.cues().front().Tick, 100);
    // Another item: a clip page shows the clip's own markers from 0.
    f.desk.selection.page = pageMotions;
    // Clip 2 is the attack. Its own first cue is at 0 although its placement now starts at 100.
    // Clip 1 has no cues, and a desk without a book must give an empty list too.
    f.desk.selection.clip = 2;
    EXPECT_EQ(f.desk.cues().front().Tick, 0);
    f.desk.selection.clip = 1;
    EXPECT_TRUE(f.desk.cues().empty());
    f.desk.book = nullptr;
    EXPECT_TRUE(f.desk.cues().empty());
}

TEST(LaneColor, ByChannelAndRole) {
    // With role 0, hit has a colour of its own, while path and an empty channel share one. For
    // action the role decides: 1, 4 and 7 give three different colours.
    EXPECT_EQ(laneColor("hit", 0), (base::RGBA{0xfa, 0x9f, 0x79, 255}));
    EXPECT_EQ(laneColor("action", 4), (base::RGBA{0xd1, 0xaa, 0x7a, 255}));
    EXPECT_EQ(laneColor("action", 1), (base::RGBA{0x94, 0xc2, 0xf4, 255}));
    EXPECT_EQ(laneColor("action", 7), (base::RGBA{0xe4, 0xa6, 0x98, 255}));
    EXPECT_EQ(laneColor("path", 0), (base::RGBA{0x77, 0xce, 0xe8, 255}));
    EXPECT_EQ(laneColor("", 0), (base::RGBA{0x77, 0xce, 0xe8, 255}));
}

}  // namespace
}  // namespace kubra::editor
