/*
 * Checks how far and in which direction a role moves while its clips play. Clip gives the facing,
 * the distance of one period and the start ticks of its poses. Library builds on these to pick a
 * role's facing and to sum the travel of a sequence up to a tick. The expected sums come from the
 * clip lengths and distances in the fixtures, so a change there shifts the numbers here.
 */
#include <gtest/gtest.h>

#include "animation/library.h"
#include "fixtures.h"

namespace kubra::animation {
namespace {

using namespace testing;

TEST(Facing, SetAndRead) {
    struct Case {
        const char* facing;
        bool ok;
        const char* axis;
        bool reverse;
    };
    for (const Case& c : {Case{"+y", true, "y", false}, Case{"-x", true, "", true}, Case{"+x", true, "", false},
                          Case{"-y", true, "y", true}, Case{"x", false, "q", false}, Case{"+z", false, "q", false},
                          Case{"", false, "q", false}}) {
        Clip clip = MakeClip(1, "w", "walk", 1);
        // The placeholder q shows that a refused facing leaves both Axis and Reverse as they were.
        clip.Axis = "q";
        EXPECT_EQ(clip.SetFacing(c.facing), c.ok) << c.facing;
        EXPECT_EQ(clip.Axis, c.axis) << c.facing;
        EXPECT_EQ(clip.Reverse, c.reverse) << c.facing;
        if (c.ok) EXPECT_EQ(clip.Facing(), c.facing);
    }
    Clip x = MakeClip(1, "w", "walk", 1);
    // Axis is set by hand here, without SetFacing, and the sign still comes from Reverse.
    x.Axis = "x";
    x.Reverse = true;
    EXPECT_EQ(x.Facing(), "-x");
}

TEST(Facing, OfARolePrefersItsIdle) {
    Library lib;
    Clip walk = MakeClip(1, "w", "walk", 1);
    walk.SetFacing("-x");
    Clip idle = MakeClip(2, "i", "idle", 1);
    idle.SetFacing("+y");
    Clip other = MakeClip(3, "o", "idle", 2);
    other.SetFacing("-y");
    // The idle wins although the walk stands before it, and role 2's clip in front is passed over.
    // Role 0 and the clipless role 5 fall back to +x.
    lib.Clips = {other, walk, idle};
    EXPECT_EQ(lib.Facing(1), "+y");
    lib.Clips = {other, walk};
    EXPECT_EQ(lib.Facing(1), "-x");
    EXPECT_EQ(lib.Facing(0), "+x");
    EXPECT_EQ(lib.Facing(5), "+x");
}

TEST(Distance, KindsPowerTravelAndReverse) {
    Clip run = MakeClip(1, "r", "run", 1);
    run.Power = 50;
    run.Reverse = true;
    // A run covers 0.5888 per unit, so unit 10 gives 5.888, power 50 halves it to 2.944 and
    // Reverse negates it. The exact comparison also pins the order of the floating-point steps.
    EXPECT_EQ(run.Distance(10), -2.9440000000000004);
    Clip walk = MakeClip(2, "w", "walk", 1);
    walk.Travel = -3;
    walk.Reverse = true;
    // An explicit Travel is returned as it is: neither the unit nor Reverse changes it.
    EXPECT_EQ(walk.Distance(10), -3);
    EXPECT_EQ(MakeClip(3, "a", "attack", 1).Distance(1), 0);
    Clip poses = MakeClip(4, "p", "poses", 1);
    poses.Action = "walk";
    EXPECT_EQ(poses.Distance(1), 0.368);
    EXPECT_EQ(MakeClip(5, "r", "run", 1).Distance(1), 0.5888);

    EXPECT_TRUE(walk.CanTravel());
    EXPECT_TRUE(poses.CanTravel());
    EXPECT_FALSE(MakeClip(3, "a", "attack", 1).CanTravel());
    Clip attack = MakeClip(3, "a", "attack", 1);
    attack.Travel = 0.0;
    EXPECT_TRUE(attack.CanTravel()) << "an explicit travel, even 0, lets a clip move";
    Clip bolt = MakeClip(6, "b", "bolt", 0);
    bolt.Travel = 5;
    EXPECT_FALSE(bolt.CanTravel());
}

TEST(PoseStarts, CeilingsWithoutRepeatsOrOverruns) {
    EXPECT_EQ(MakePoses(1, "p", {10, 10, 10}, {1, 1, 1}).PoseStarts(60), (std::vector<int64_t>{0, 20, 40}));
    // Starts are running sums scaled to the length and rounded up: 0, 2/3 to 1, 4/3 to 2. The last
    // equals the length of 2 and is dropped.
    EXPECT_EQ(MakePoses(1, "p", {1, 1, 1}, {1, 1, 1}).PoseStarts(2), (std::vector<int64_t>{0, 1}));
    EXPECT_EQ(MakePoses(1, "p", {1, 100}, {1, 1, 1}).PoseStarts(3), (std::vector<int64_t>{0, 1}));
    EXPECT_EQ(MakePoses(1, "p", {100, 1, 1}, {1, 1, 1}).PoseStarts(3), (std::vector<int64_t>{0}));
    EXPECT_TRUE(MakeClip(1, "w", "walk", 1).PoseStarts(10).empty());
}

TEST(TravelAt, SumsMovingEventsBeforeTheTick) {
    Library lib;
    Clip walk = MakeClip(1, "w", "walk", 1);  // 48 ticks, 0.368 per period at unit 1
    Clip slide = MakeClip(2, "s", "attack", 1);
    slide.Travel = 10;
    slide.Axis = "y";
    Clip other = MakeClip(3, "o", "walk", 2);
    lib.Clips = {walk, slide, other};
    Event w = Place(1, 0, 144);
    // Three periods of 48 ticks give 3 * 0.368. The still, muted and role 2 events must add
    // nothing to role 1.
    w.Move = true;
    // No length is given, so the clip's own 54 ticks apply: tick 227 is 27 ticks in, half of the
    // 10 along y.
    Event s = Place(2, 200);
    s.Move = true;
    Event still = Place(1, 300, 48);
    Event muted = Place(1, 400, 48);
    muted.Move = true;
    muted.Muted = true;
    Event theirs = Place(3, 0, 48);
    theirs.Move = true;
    Sequence seq = MakeSequence(9, "s", {w, s, still, muted, theirs});
    struct Case {
        int64_t tick;
        double x, y;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{24, 0.368 * 24 / 48, 0}, Case{144, 0.368 * 144 / 48, 0},
                          Case{200, 0.368 * 3, 0}, Case{227, 0.368 * 3, 10.0 * 27 / 54},
                          Case{1000, 0.368 * 3, 10}}) {
        auto [x, y] = lib.TravelAt(seq, 1, c.tick, 1);
        EXPECT_DOUBLE_EQ(x, c.x) << c.tick;
        EXPECT_DOUBLE_EQ(y, c.y) << c.tick;
    }
    auto [x2, y2] = lib.TravelAt(seq, 2, 1000, 1);
    EXPECT_DOUBLE_EQ(x2, 0.368);
    EXPECT_EQ(y2, 0);
}

TEST(TravelAt, PoseWalksAdvanceOnlyWhenAPoseBegins) {
    Library lib;
    Clip p = MakePoses(1, "p", {10, 10, 10}, {4, 4, 4});
    p.Action = "walk";
    p.Loop = true;
    lib.Clips = {p};
    Profile feet;
    feet.Sockets["l"] = {1, 1, 0};
    feet.Contacts = {"l"};
    Event e = Place(1, 0, 60);
    e.Move = true;
    Sequence seq = MakeSequence(9, "s", {e});
    const double d = 0.368;
    // Without feet the walk glides.
    EXPECT_DOUBLE_EQ(lib.TravelAt(seq, 1, 15, 1).first, d * 15 / 30);
    // With a contact socket in the profile, the same walk moves in steps. Tick 25 counts the 20
    // ticks before the current pose, and tick 60 counts both full loops.
    lib.SetProfile(1, feet);
    struct Case {
        int64_t tick;
        double x;
    };
    for (const Case& c : {Case{5, 0}, Case{9, 0}, Case{10, d * 10 / 30}, Case{11, d * 10 / 30}, Case{25, d * 20 / 30},
                          Case{31, d * 30 / 30}, Case{45, d * 40 / 30}, Case{60, d * 60 / 30}}) {
        EXPECT_DOUBLE_EQ(lib.TravelAt(seq, 1, c.tick, 1).first, c.x) << c.tick;
    }
}

}  // namespace
}  // namespace kubra::animation
