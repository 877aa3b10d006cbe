/*
 * Checks the geometry and the caching behind an actor's drawn frame, without drawing anything. A
 * frame carries anchor points and a radius, from which named sockets and the size of a flame are
 * worked out. A frame key sums up what a sample will look like, so samples with equal keys can
 * share one cached frame. The cache spreads over the players of all actors and their portraits but
 * has one common bound, and the caller must make room before adding a frame.
 */
#include "editor/stage/motion_frame.h"

#include <gtest/gtest.h>

namespace kubra::editor {
namespace {

// The anchors all differ, so a socket that starts from the wrong one is noticed.
motionFrame standing() {
    motionFrame f;
    f.body = {100, 200};
    f.head = {102, 170};
    f.foot = {100, 240};
    f.top = {101, 150};
    f.radius = 20;
    return f;
}

TEST(FrameSocket, NamedPointsFollowTheFacing) {
    motionFrame f = standing();
    f.sockets["hand"] = {130, 190};
    struct Case { const char* name; double facing; point2 want; };
    // Facing mirrors only the horizontal offset. With radius 20 the back lies at 93.6 when facing
    // right and at 106.4 when facing left, with y at 195.6 both times. A name that is not known,
    // or an empty one, gives the body.
    const Case cases[] = {
        {"hand", 1, {130, 190}},  // the model's own socket wins over the anchor
        {"top", 1, {101, 150}},   {"foot", -1, {100, 240}}, {"head", 1, {102, 170}},
        {"back", 1, {100 - 0.32 * 20, 200 - 0.22 * 20}},   {"back", -1, {100 + 0.32 * 20, 200 - 0.22 * 20}},
        {"mouth", 1, {102 + 0.28 * 20, 170 + 0.08 * 20}},  {"mouth", -1, {102 - 0.28 * 20, 170 + 0.08 * 20}},
        {"tail", 1, {100, 200}},  {"", -1, {100, 200}},
    };
    for (const auto& c : cases) {
        const point2 p = f.socket(c.name, c.facing);
        EXPECT_DOUBLE_EQ(p.x, c.want.x) << c.name << " " << c.facing;
        EXPECT_DOUBLE_EQ(p.y, c.want.y) << c.name << " " << c.facing;
    }
    f.sockets.clear();
    // Without a socket of its own the hand is placed from the body, ahead of it in the facing
    // direction: 100 - 16.6 = 83.4 when facing left, and y = 198.
    EXPECT_DOUBLE_EQ(f.socket("hand", -1).x, 100 - 0.83 * 20);
    EXPECT_DOUBLE_EQ(f.socket("hand", -1).y, 200 - 0.10 * 20);
}

TEST(FlameExtent, OnlyTheIsolatedViewKeepsTheFlameOnTheStage) {
    motionFrame f = standing();
    f.radius = 58;  // k = 2
    f.top = {10, 30};
    // The free flame is measured by scale and power alone and may run off the stage; at scale 2
    // the height is 30 · 2 and the sway 7 · 2.
    const flameSize free = f.flameExtent(false, 1);
    EXPECT_DOUBLE_EQ(free.size, 1.55 * 58);
    EXPECT_DOUBLE_EQ(free.height, 60);
    EXPECT_DOUBLE_EQ(free.sway, 14);
    const flameSize kept = f.flameExtent(true, 1);
    EXPECT_DOUBLE_EQ(kept.size, 7);  // 3 pixels from the left edge
    EXPECT_DOUBLE_EQ(kept.height, 26);  // 4 pixels from the top
    EXPECT_DOUBLE_EQ(kept.sway, 7);
    f.top = {-20, 2};  // off the stage: nothing left to draw, never negative
    const flameSize none = f.flameExtent(true, 1);
    EXPECT_EQ(none.size, 0);
    EXPECT_EQ(none.height, 0);
    EXPECT_EQ(none.sway, 0);
    f.radius = 1;  // small actors keep a flame of the smallest scale
    // The scale does not go below 0.55, so at power 2 the height is 30 · 2 · 0.55 = 33 even for a
    // radius of 1.
    EXPECT_DOUBLE_EQ(f.flameExtent(false, 2).height, 30 * 2 * 0.55);
}

animation::Clip deformed(int64_t ticks) {
    animation::Clip c;
    c.ID = 1;
    c.Kind = "walk";
    c.Ticks = ticks;
    c.Power = 80;
    c.Lean = 3;
    c.Axis = "x";
    return c;
}

TEST(FrameKey, DeformedClipsTakeAtMostTwentyFourSteps) {
    struct Case { int64_t duration, tick, step, steps; };
    // The number of steps is the duration, held between 1 and 24, and the step is tick · steps /
    // duration rounded down. For 120 ticks, tick 4 gives 0.8 and so step 0, tick 5 gives step 1,
    // and tick 119 gives 23. A duration of 0 still has one step.
    const Case cases[] = {
        {120, 0, 0, 24}, {120, 4, 0, 24}, {120, 5, 1, 24}, {120, 119, 23, 24},
        {10, 0, 0, 10},  {10, 9, 9, 10},  {1, 0, 0, 1},    {0, 0, 0, 1},
    };
    const voxel::Document model;
    for (const auto& c : cases) {
        const animation::Clip clip = deformed(c.duration);
        const animation::Sample s{.Clip = &clip, .Tick = c.tick, .Duration = c.duration};
        const motionFrameKey k = frameKeyOf({.sample = &s, .model = &model});
        EXPECT_EQ(k.step, c.step) << c.duration << "@" << c.tick;
        EXPECT_EQ(k.steps, c.steps) << c.duration << "@" << c.tick;
        EXPECT_EQ(k.kind, "walk");
        EXPECT_EQ(k.power, 80);
        EXPECT_EQ(k.lean, 3);
        EXPECT_EQ(k.axis, "x");
        // The key holds the model's address, not its content, so the document has to stay alive
        // and in place while keys refer to it.
        EXPECT_EQ(k.doc, &model);
    }
    // 120 ticks give 24 distinct keys.
    const animation::Clip clip = deformed(120);
    std::map<motionFrameKey, int> distinct;
    // Five ticks in a row share a key, so a run of 120 ticks needs only 24 drawn frames.
    for (int64_t t = 0; t < 120; ++t) {
        const animation::Sample s{.Clip = &clip, .Tick = t, .Duration = 120};
        ++distinct[frameKeyOf({.sample = &s, .model = &model})];
    }
    EXPECT_EQ(distinct.size(), 24u);
}

TEST(FrameKey, PoseListsShowThePlayingKeysModel) {
    const voxel::Document model;
    auto first = std::make_shared<const voxel::Document>();
    auto second = std::make_shared<const voxel::Document>();
    animation::Clip c;
    c.ID = 7;
    c.Kind = "poses";
    c.Keys = {{3, ""}, {3, ""}, {6, ""}};  // key 2 has no model of its own
    c.Ticks = 12;
    // Key n looks up Models[n - 1], so tick 3, in key 1, shows first. Key 2 finds a null entry and
    // falls back to the actor's own model, which key 0 shows as well.
    c.Models = {first, nullptr};
    struct Case { int64_t tick; const voxel::Document* doc; int64_t pose; };
    // The keys start at ticks 0, 3 and 6. Tick 12 is past the last key and shows the actor's own
    // model again.
    const Case cases[] = {{0, &model, 0}, {3, first.get(), 1}, {6, &model, 2}, {12, &model, 0}};
    for (const auto& k : cases) {
        const animation::Sample s{.Clip = &c, .Tick = k.tick, .Duration = 12};
        const motionFrameKey key = frameKeyOf({.sample = &s, .model = &model});
        EXPECT_EQ(key.doc, k.doc) << k.tick;
        EXPECT_EQ(key.clip, 0) << "sockets of the poses are not part of the key without them";
        EXPECT_EQ(key.steps, 1);
        EXPECT_TRUE(key.kind.empty());
    }
    // Once a pose brings sockets, the frame's points depend on the clip and the pose and not just
    // on the model, so both must be part of the key. Otherwise two poses of the same model would
    // share one set of points.
    c.PoseSockets[1] = {{"hand", {1, 1, 1}}};
    const animation::Sample s{.Clip = &c, .Tick = 4, .Duration = 12};
    const motionFrameKey key = frameKeyOf({.sample = &s, .model = &model});
    EXPECT_EQ(key.clip, 7);
    EXPECT_EQ(key.pose, 1);
    // Without a clip the key is the model and its edges alone.
    const motionFrameKey bare = frameKeyOf({.model = &model, .edges = {.painted = true, .tint = 40}});
    EXPECT_EQ(bare, (motionFrameKey{.doc = &model, .edges = {.painted = true, .tint = 40}}));
}

// The steps differ from call to call while all else stays the same, so each number gives a
// separate cache entry.
motionFrameKey stepKey(int64_t i) { return motionFrameKey{.kind = "walk", .step = i, .steps = 1000}; }

TEST(FrameCache, TheLeastRecentlyUsedFrameLeavesAtTheBound) {
    std::map<int64_t, motionPlayer> players;
    uint64_t access = 0;
    const size_t bound = frameBound(0);
    ASSERT_EQ(bound, 128u);
    // The bound is at least 128 and grows when more frames are asked for.
    EXPECT_EQ(frameBound(300), 300u);
    // 128 frames spread over an actor and its portrait player.
    for (int64_t i = 0; i < 128; ++i) {
        EXPECT_FALSE(makeRoom(players, bound)) << "room was made below the bound";
        // Even numbers go to the actor and odd ones to its portrait, whose key is -2, so each
        // player holds 64. The counter rises with every use, and the smallest lastUse marks the
        // oldest frame.
        players[i % 2 ? playerKey(2, true) : 2].frames[stepKey(i)].lastUse = ++access;
    }
    // Replaying frame 0 makes it the most recent; frame 1 (the portrait's) is now the oldest.
    players[2].frames[stepKey(0)].lastUse = ++access;
    // The cache is full at 128, so one frame goes before the new one is added and the total stays
    // at the bound. The search covers both players: the frame dropped is the portrait's, although
    // the new one goes to the actor.
    makeRoom(players, bound);
    players[2].frames[stepKey(128)].lastUse = ++access;
    EXPECT_EQ(players[2].frames.size() + players[-2].frames.size(), 128u);
    EXPECT_TRUE(players[2].frames.contains(stepKey(0)));
    EXPECT_FALSE(players[-2].frames.contains(stepKey(1)));
    // With frame 1 gone and frame 0 renewed, frame 2 is the oldest. Nothing is added after this
    // call, so 127 frames remain.
    makeRoom(players, bound);
    EXPECT_FALSE(players[2].frames.contains(stepKey(2)));
    EXPECT_EQ(players[2].frames.size() + players[-2].frames.size(), 127u);
}

}  // namespace
}  // namespace kubra::editor
