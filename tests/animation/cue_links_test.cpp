/*
 * Checks how events in a sequence get their start and length from cues of other events. An event
 * may follow a cue, which sets its start, and may last until another cue, which sets its length;
 * the targets can themselves follow something, so they have to be resolved first. The tests place
 * an attack, a pose list and a light, resolve them and read the resulting ticks. Bad links, loops
 * and times out of range must come back as an error whose text continues the name of the event or
 * sequence.
 */
#include <limits>

#include <gtest/gtest.h>

#include "animation/library.h"
#include "fixtures.h"

namespace kubra::animation {
namespace {

using namespace testing;

Library Clips() {
    Library lib;
    Clip poses = MakePoses(4, "舞", {10, 20}, {8, 8, 16});
    // The second key starts after the 10 ticks of the first, so this cue falls on tick 10 of the
    // clip.
    poses.Keys[1].Cue = "impact";
    lib.Clips = {MakeClip(3, "斬り", "attack", 1), MakeClip(5, "光", "light", 0), poses};
    return lib;
}

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

TEST(ResolveEvents, FollowsAndEndsOnCues) {
    struct Case {
        const char* name;
        CueLink follow;
        std::optional<CueLink> until;
        int64_t start, length;
    };
    // The attack starts at 100 and has its release at tick 25, impact at 32, recovery at 34 and
    // end at 54. Impact until recovery therefore starts at 132 and lasts 2 ticks, and the end with
    // an offset of 5 gives 159. The pose list starts at 200, so its cue falls on 210.
    const Case cases[] = {
        {"release", Link(1, "release"), {}, 125, 0},
        {"release earlier", Link(1, "release", 0, -30), {}, 95, 0},
        {"start", Link(1, "start"), {}, 100, 0},
        {"end", Link(1, "end", 0, 5), {}, 159, 0},
        {"impact until recovery", Link(1, "impact"), Link(1, "recovery"), 132, 2},
        {"one tick long", Link(1, "release"), Link(1, "release", 0, 1), 125, 1},
        {"pose key cue", Link(2, "impact"), {}, 210, 0},
    };
    const Library lib = Clips();
    for (const auto& c : cases) {
        // The start of 0 is only a placeholder that the followed cue replaces.
        Event light = PlaceEffect(5, 0, 1, 1);
        light.Follow = c.follow;
        light.Until = c.until;
        // The light comes first although it depends on the later events, so a link may point
        // forward in the list.
        auto r = ResolveEvents({light, Place(3, 100, 0, 1), Place(4, 200, 0, 2)}, lib);
        ASSERT_TRUE(r) << c.name << ": " << r.error().message();
        EXPECT_EQ(r->at(0).Start, c.start) << c.name;
        EXPECT_EQ(r->at(0).Length, c.length) << c.name;
        EXPECT_EQ(r->at(1).Start, 100) << c.name;
    }
}

// Event 3 starts at 10, so its recovery puts event 2 at 10 + 34 = 44, and the end of event 2 puts
// event 1 at 44 + 54 = 98. The list has them in the opposite order to the one in which they can be
// resolved.
TEST(ResolveEvents, ChainsResolveInAnyOrder) {
    const Library lib = Clips();
    Event a = Place(3, 0, 0, 1);
    a.Follow = Link(2, "end");
    Event b = Place(3, 0, 0, 2);
    b.Follow = Link(3, "recovery");
    Event c = Place(3, 10, 0, 3);
    auto r = ResolveEvents({a, b, c}, lib);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->at(1).Start, 44);
    EXPECT_EQ(r->at(0).Start, 98);
}

TEST(ResolveEvents, RefusesBadLinksWithReadOnMessages) {
    struct Case {
        const char* name;
        std::vector<Event> events;
        const char* message;
    };
    auto follow = [](Event e, CueLink l) {
        e.Follow = l;
        return e;
    };
    auto until = [](Event e, CueLink l) {
        e.Until = l;
        return e;
    };
    const Event attack = Place(3, 100, 0, 1);
    const Event light = PlaceEffect(5, 0, 1, 1);
    // Occurrences count from 0, so occurrence 1 asks for a second release, which the attack lacks.
    // An event with ID 0 cannot be a link target even when one is in the list. A length of 0
    // stands for the clip's own length: an attack at 3550 would end at 3604, past 3600. The limits
    // at both ends of the integer range matter because a signed sum that overflows is undefined
    // behaviour, so values have to be checked before they are added.
    const Case cases[] = {
        {"missing clip", {Place(9, 0)}, "が参照する素材が見つかりません"},
        {"duplicate id", {Place(3, 0, 0, 5), Place(3, 60, 0, 5)}, "の配置 ID が不正または重複しています"},
        {"negative id", {Place(3, 0, 0, -1)}, "の配置 ID が不正または重複しています"},
        {"id above the limit", {Place(3, 0, 0, 1000000)}, "の配置 ID が不正または重複しています"},
        {"cycle", {follow(Place(3, 0, 0, 1), Link(2, "end")), follow(Place(3, 0, 0, 2), Link(1, "end"))},
         "の合図が循環しています"},
        {"follows itself", {follow(Place(3, 0, 0, 1), Link(1, "start"))}, "の合図が循環しています"},
        {"second release of one attack", {attack, follow(light, Link(1, "release", 1))},
         "の「斬り」に追従先の合図 \"release\" がありません"},
        {"cue the attack lacks", {attack, follow(light, Link(1, "hit"))}, "の「斬り」に追従先の合図 \"hit\" がありません"},
        {"until its own start", {attack, until(follow(light, Link(1, "release")), Link(1, "release"))},
         "の「光」の終了が開始より後になるよう合図を選んでください"},
        {"offset 3601", {attack, follow(light, Link(1, "start", 0, 3601))}, "の追従先・合図の回数・ずれを確認してください"},
        {"occurrence -1", {attack, follow(light, Link(1, "start", -1))}, "の追従先・合図の回数・ずれを確認してください"},
        {"unknown event", {attack, follow(light, Link(7, "start"))}, "の追従先・合図の回数・ずれを確認してください"},
        {"event 0", {Place(3, 0), follow(light, Link(0, "start"))}, "の追従先・合図の回数・ずれを確認してください"},
        {"start before 0", {attack, follow(light, Link(1, "start", 0, -101))}, "の開始は 0〜60 秒の範囲に収めてください"},
        {"start 3600", {Place(3, 3600)}, "の開始は 0〜60 秒の範囲に収めてください"},
        {"end past 3600", {Place(3, 3550)}, "の配置は 0〜60 秒の範囲に収めてください"},
        {"length 3601", {Place(3, 0, 3601)}, "の配置は 0〜60 秒の範囲に収めてください"},
        // Values a file may set near the integer limits are refused, never summed.
        {"occurrence at the limit", {attack, follow(light, Link(1, "release", kMax))},
         "の「斬り」に追従先の合図 \"release\" がありません"},
        {"offset at the limit", {attack, follow(light, Link(1, "release", 0, kMax))},
         "の追従先・合図の回数・ずれを確認してください"},
        {"offset at the low limit", {attack, follow(light, Link(1, "release", 0, kMin))},
         "の追従先・合図の回数・ずれを確認してください"},
        {"length at the limit", {Place(3, 100, kMax)}, "の配置は 0〜60 秒の範囲に収めてください"},
        {"start at the limit", {Place(3, kMax, 10)}, "の開始は 0〜60 秒の範囲に収めてください"},
        {"negative length", {Place(3, 100, kMin)}, "の配置は 0〜60 秒の範囲に収めてください"},
    };
    const Library lib = Clips();
    for (const auto& c : cases) {
        auto r = ResolveEvents(c.events, lib);
        ASSERT_FALSE(r) << c.name;
        // The whole text is compared, which also shows which check refused the input.
        EXPECT_EQ(r.error().message(), c.message) << c.name;
    }
}

// Muting does not take away an event's timing, so the light still finds the impact at 100 + 32 =
// 132. The two events in front both have ID 0, which means no ID and so does not count as a
// duplicate.
TEST(ResolveEvents, MutedTargetsKeepTheirCuesAndZeroIDsMayRepeat) {
    const Library lib = Clips();
    Event attack = Place(3, 100, 0, 1);
    attack.Muted = true;
    Event light = PlaceEffect(5, 0, 1, 1);
    light.Follow = Link(1, "impact");
    auto r = ResolveEvents({Place(3, 0), Place(3, 54), attack, light}, lib);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->at(3).Start, 132);
}

TEST(ResolveEvents, SequenceMessagesReadOnFromTheName) {
    Library lib = Clips();
    Event light = PlaceEffect(5, 0, 1, 1);
    // Occurrence 3 does not exist, which makes the sequence fail inside the validation of the
    // library.
    light.Follow = Link(1, "release", 3);
    lib.Sequences = {MakeSequence(9, "開幕", {Place(3, 100, 0, 1), light})};
    auto r = lib.Validate({{1, {8, 8, 16}}});
    ASSERT_FALSE(r);
    // The messages begin with a particle so that a caller can put a quoted name in front.
    // Validation adds the name of the sequence and keeps the bare message as the cause.
    EXPECT_EQ(r.error().message(), "「開幕」の「斬り」に追従先の合図 \"release\" がありません");
    ASSERT_TRUE(r.error().cause());
    EXPECT_EQ(r.error().cause()->message(), "の「斬り」に追従先の合図 \"release\" がありません");
}

}  // namespace
}  // namespace kubra::animation
