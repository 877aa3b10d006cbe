// The flip-book's commands and its playback over time.
#include <gtest/gtest.h>

#include "editor/desk/flipbook.h"
#include "editor/shell/studio.h"

namespace kubra::editor {
namespace {

// Exercises the flip-book's edits and its playback on a studio built without a window. A position
// is poseIndex plus poseTick: at tick rate R a frame lasts R × Hold units and one tick adds
// poseFPS units, so expected positions are exact integers. Frame 0 is Main, the studio's own
// document, and the added poses follow it. A test builds the frames first, then sets the holds,
// and then either starts playback with togglePlayback or writes the position directly before
// calling advancePlayback.
std::unique_ptr<studio> withPoses(int n, std::array<int64_t, 3> size = {8, 8, 8}) {
    auto s = std::move(*newStudio(""));
    // Main gets the same size as the poses below, since addPose refuses a pose whose size differs
    // from Main's.
    s->model.doc = std::make_shared<voxel::Document>(*voxel::New(size[0], size[1], size[2]));
    for (int i = 0; i < n; ++i) {
        auto pose = std::make_shared<voxel::Document>(*voxel::New(size[0], size[1], size[2]));
        // EXPECT rather than ASSERT, because a fatal gtest assertion cannot be used in a function
        // that returns a value.
        EXPECT_TRUE(addPose(s->flipbook, s->model, pose));
    }
    // addPose makes the new frame current, so without this a test would start on the last pose
    // instead of Main.
    selectFrame(s->flipbook, 0);
    return s;
}

// Entry j goes to frame j, with Main first; frames past the end of the list keep their hold. The
// values go straight into the timeline, past the limits of the hold buttons, and nothing here
// checks that the list fits.
void setHolds(studio& s, std::vector<int64_t> holds) {
    for (size_t j = 0; j < holds.size(); ++j) s.flipbook.timeline[j].Hold = holds[j];
}

TEST(FlipBook, AddPoseRefusesPast32FramesAndOtherSizes) {
    // Main and 30 poses make 31 frames, so one more pose is accepted as the 32nd and the next is
    // refused.
    auto s = withPoses(30, {32, 32, 32});
    // Playback is set running in mid-frame so that the checks below can show addPose stopping it
    // and going back to tick 0.
    s->flipbook.playing = true;
    s->flipbook.poseTick = 7;
    ASSERT_TRUE(addPose(s->flipbook, s->model, std::make_shared<voxel::Document>(*voxel::New(32, 32, 32))));
    EXPECT_EQ(s->flipbook.poseIndex, 31) << "the new frame is current";
    EXPECT_FALSE(s->flipbook.playing);
    EXPECT_EQ(s->flipbook.poseTick, 0);
    auto full = addPose(s->flipbook, s->model, std::make_shared<voxel::Document>(*voxel::New(32, 32, 32)));
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error().message(), "Main を含め最大 32 コマです");

    auto t = withPoses(1, {32, 32, 32});
    // One differing axis is enough for a refusal: here the size is 48 against 32 on the last one
    // alone.
    auto other = addPose(t->flipbook, t->model, std::make_shared<voxel::Document>(*voxel::New(32, 32, 48)));
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error().message(), "Main と同じ寸法 [32 32 32] のモデルを指定してください");
    EXPECT_EQ(t->flipbook.poses.size(), 1u);
}

TEST(FlipBook, RemovePoseShiftsTheFollowingFramesTiming) {
    auto s = withPoses(4);  // frames 0..4
    // Frame j gets the hold j + 1, so each record can be recognised after the shift.
    for (int j = 0; j < 5; ++j) s->flipbook.timeline[size_t(j)] = {j + 1, j == 4 ? "impact" : ""};
    // The poses list leaves out Main, so poses[3] is frame 4. Its address shows later that the
    // same document moved down and was not rebuilt.
    const voxel::Document* fourth = s->flipbook.poses[3].get();
    selectFrame(s->flipbook, 3);
    // Frame 3 goes: old frame 4 takes its place with hold 5 and its cue, the current frame drops
    // to 2, and record 4 is reset.
    removePose(s->flipbook);
    EXPECT_EQ(s->flipbook.poseIndex, 2);
    ASSERT_EQ(s->flipbook.poses.size(), 3u);
    EXPECT_EQ(s->flipbook.poses[2].get(), fourth);
    EXPECT_EQ(s->flipbook.timeline[3], (poseCue{5, "impact"})) << "frame 4 keeps its own hold and cue";
    EXPECT_EQ(s->flipbook.timeline[2].Hold, 3);
    EXPECT_EQ(s->flipbook.timeline[4], poseCue{}) << "the freed record is cleared";

    selectFrame(s->flipbook, 0);
    removePose(s->flipbook);
    EXPECT_EQ(s->flipbook.poses.size(), 3u) << "Main is never removed";

    selectFrame(s->flipbook, 1);
    // Removing the first pose leaves Main current, the lowest frame there is.
    removePose(s->flipbook);
    EXPECT_EQ(s->flipbook.poseIndex, 0);
}

TEST(FlipBook, CueCyclesThroughTheTableAndBack) {
    auto s = withPoses(1);
    selectFrame(s->flipbook, 1);
    const std::pair<const char*, const char*> cycle[] = {
        {"anticipation", "溜め"}, {"release", "放出"}, {"impact", "命中"}, {"recovery", "余韻"}, {"", "指定なし"}};
    // Five marks go once round: the frame starts with no cue, passes through the four named ones
    // and ends with none again.
    for (auto [cue, label] : cycle) {
        markCue(s->flipbook);
        EXPECT_EQ(s->flipbook.timeline[1].Cue, cue);
        EXPECT_EQ(poseCueLabel(s->flipbook.timeline[1].Cue), label);
    }
    EXPECT_EQ(s->flipbook.timeline[1].Hold, 1) << "marking a cue makes an unset hold 1";
    // A cue missing from the table becomes the empty one, not anticipation, so it takes one more
    // mark to enter the cycle.
    s->flipbook.timeline[1].Cue = "bogus";
    markCue(s->flipbook);
    EXPECT_EQ(s->flipbook.timeline[1].Cue, "") << "an unknown cue counts as before the first";
}

TEST(FlipBook, HoldsStayWithin1To60AndRateButtonsLeavePlaybackAlone) {
    auto s = withPoses(1);
    struct Case {
        int64_t hold;
        bool plus;
        int64_t want;
    };
    // The lower limit applies before the step and the upper one after it. A hold of 0 with plus
    // counts as 1 and becomes 2, while 90 with minus becomes 89 and is then cut to 60, not to 59.
    const Case cases[] = {{1, false, 1}, {0, false, 1}, {5, false, 4}, {60, true, 60}, {0, true, 2}, {59, true, 60},
                          {90, false, 60}};
    for (const auto& c : cases) {
        // Written directly, since the buttons keep holds within 1 to 60 and could not produce 0 or
        // 90.
        s->flipbook.timeline[0].Hold = c.hold;
        selectFrame(s->flipbook, 0);
        c.plus ? holdPlus(s->flipbook) : holdMinus(s->flipbook);
        EXPECT_EQ(s->flipbook.timeline[0].Hold, c.want) << c.hold << (c.plus ? " +" : " −");
    }
    s->flipbook.timeline[0].Hold = 0;
    EXPECT_EQ(holdOf(s->flipbook, 0), 1) << "a hold of 0 is shown for one frame";

    // A running position in mid-frame, to show that changing the rate neither stops playback nor
    // moves it, unlike adding a pose.
    s->flipbook.playing = true;
    s->flipbook.poseTick = 9;
    s->flipbook.poseFPS = 60;
    fpsPlus(s->flipbook);
    EXPECT_EQ(s->flipbook.poseFPS, 60);
    s->flipbook.poseFPS = 1;
    fpsMinus(s->flipbook);
    EXPECT_EQ(s->flipbook.poseFPS, 1);
    fpsPlus(s->flipbook);
    EXPECT_EQ(s->flipbook.poseFPS, 2);
    EXPECT_TRUE(s->flipbook.playing);
    EXPECT_EQ(s->flipbook.poseTick, 9);
}

// Ticks of playback until frame 0 is left, or until playback stops.
int ticksOnMain(studio& s, int64_t R) {
    int ticks = 0;
    // The limit on ticks keeps a playback that never moves on from hanging the test. The tick that
    // leaves frame 0 is counted too.
    while (s.flipbook.playing && s.flipbook.poseIndex == 0 && ticks < 100000) {
        advancePlayback(s.flipbook, s.desk, s.game.get(), R);
        ++ticks;
    }
    return ticks;
}

TEST(FlipBookPlayback, DurationsDoNotDependOnTheTickRate) {
    for (int64_t R : {30, 60, 120, 144}) {
        auto s = withPoses(2);
        s->flipbook.poseFPS = 10;
        setHolds(*s, {3, 1, 1});
        togglePlayback(*s);
        ASSERT_TRUE(s->flipbook.playing);
        // The division rounds up, because a frame ends on the first tick that reaches its length.
        // At R 144 the hold is 432 units and each tick adds 10, so 44 ticks are needed; at R 30 it
        // is 90 units and exactly 9 ticks.
        EXPECT_EQ(ticksOnMain(*s, R), int((R * 3 + 9) / 10)) << "a hold of 3 at 10 fps lasts 0.3 s at R " << R;
    }
}

TEST(FlipBookPlayback, LoopingWrapsToMain) {
    auto s = withPoses(2);
    // At 60 fps and R 60 a tick adds 60 units, exactly one frame of hold 1, so each tick moves on
    // one frame and the third wraps to Main.
    s->flipbook.poseFPS = 60;
    setHolds(*s, {1, 1, 1});
    togglePlayback(*s);
    std::vector<int64_t> frames;
    for (int i = 0; i < 4; ++i) {
        advancePlayback(s->flipbook, s->desk, s->game.get(), 60);
        frames.push_back(s->flipbook.poseIndex);
    }
    EXPECT_EQ(frames, (std::vector<int64_t>{1, 2, 0, 1}));
    EXPECT_TRUE(s->flipbook.playing);
}

// Play once must stop on the last frame however far one tick reaches: at low tick rates one
// tick's units span the whole flip-book, and the tick may end on the frame it started from.
TEST(FlipBookPlayback, PlayOnceStopsOnTheLastFrameForAnyTickRate) {
    struct Case {
        int64_t R, fps;
        std::vector<int64_t> holds;
        int64_t startFrame, startTick;
    };
    // In the fourth row the frames last 20, 40 and 20 units. From unit 5 of frame 2 a tick of 60
    // reaches 65, and looping would end at unit 25 of frame 1. In the third row looping would come
    // back to frame 1 at unit 12, so comparing the frame before and after a tick is not enough to
    // notice the end.
    const Case cases[] = {
        {60, 10, {2, 3}, 0, 0},         // many ticks per frame
        {10, 60, {1, 1, 1}, 0, 0},      // one tick spans the flip-book twice, ending on Main
        {24, 60, {1, 1}, 1, 0},         // a tick from the last frame ends on it again
        {20, 60, {1, 2, 1}, 2, 5},      // a tick from the last frame crosses Main and frame 1
        {1, 60, {60, 1}, 0, 0},         // one tick of 60 units
        {60, 60, {1, 1, 1, 1}, 0, 0},   // exactly one frame per tick
    };
    for (const auto& c : cases) {
        // The holds include Main's, so there is one pose fewer than there are holds.
        auto s = withPoses(int(c.holds.size()) - 1);
        s->flipbook.poseFPS = c.fps;
        setHolds(*s, c.holds);
        s->desk.once = true;
        // The position and the playing flag are set by hand so that each row starts exactly where
        // it says.
        s->flipbook.poseIndex = c.startFrame;
        s->flipbook.poseTick = c.startTick;
        s->flipbook.playing = true;
        int ticks = 0;
        while (s->flipbook.playing && ticks < 10000) {
            advancePlayback(s->flipbook, s->desk, s->game.get(), c.R);
            ++ticks;
        }
        const int64_t last = int64_t(c.holds.size()) - 1;
        EXPECT_FALSE(s->flipbook.playing) << "R " << c.R << " fps " << c.fps << ": play-once never stopped";
        EXPECT_EQ(s->flipbook.poseIndex, last) << "R " << c.R;
        // Play once rests on the last unit inside the last frame, not one past it. For the first
        // row that is 60 × 3 − 1 = 179.
        EXPECT_EQ(s->flipbook.poseTick, c.R * c.holds.back() - 1) << "R " << c.R;
        // Space again starts over from Main.
        togglePlayback(*s, c.R);
        EXPECT_TRUE(s->flipbook.playing);
        EXPECT_EQ(s->flipbook.poseIndex, 0);
        EXPECT_EQ(s->flipbook.poseTick, 0);
    }
}

TEST(FlipBookPlayback, ToggleNeedsPosesAndRewindsOnlyAtTheEndOfPlayOnce) {
    auto none = withPoses(0);
    togglePlayback(*none);
    EXPECT_FALSE(none->flipbook.playing);

    auto s = withPoses(2);
    setHolds(*s, {1, 1, 2});
    s->flipbook.poseIndex = 2;
    // The last frame has 120 units, 0 to 119, so 118 is one unit short of the end where a start
    // would rewind.
    s->flipbook.poseTick = 60 * 2 - 2;  // just before the end
    s->desk.once = true;
    togglePlayback(*s);
    EXPECT_EQ(s->flipbook.poseIndex, 2) << "not yet at the end: playing resumes where it is";
    // This call pauses, so that the toggle below is a start again, this time at the very end with
    // looping on.
    togglePlayback(*s);
    s->desk.once = false;
    s->flipbook.poseTick = 60 * 2 - 1;
    togglePlayback(*s);
    EXPECT_EQ(s->flipbook.poseIndex, 2) << "looping never rewinds on start";
}

TEST(FlipBookPlayback, PositionLengthAndReadOut) {
    auto s = withPoses(1);
    s->flipbook.poseFPS = 10;
    setHolds(*s, {2, 3});
    // Holds of 2 and 3 at R 60 make 120 + 180 = 300 units. At 10 fps a second is 600 units, which
    // gives the 0.50 seconds below.
    EXPECT_EQ(playbackPosition(s->flipbook, s->game.get(), 60), (std::pair<int64_t, int64_t>{0, 300}));
    EXPECT_EQ(playbackTime(s->flipbook, s->game.get()), "0.00 / 0.50 秒");
    s->flipbook.poseIndex = 1;
    s->flipbook.poseTick = 30;
    // Frame 1 begins at unit 120, so tick 30 in it is position 150, half of the flip-book.
    EXPECT_EQ(playbackPosition(s->flipbook, s->game.get(), 60), (std::pair<int64_t, int64_t>{150, 300}));
    EXPECT_EQ(playbackTime(s->flipbook, s->game.get()), "0.25 / 0.50 秒");

    s->flipbook.poseFPS = 1;
    setHolds(*s, {60, 5});
    s->flipbook.poseIndex = 0;
    // At 1 fps this is 7.5 seconds, shown as 00:07 with the fraction dropped. The total of 65
    // seconds decides the format, as the position alone is under a minute.
    s->flipbook.poseTick = 7 * 60 + 30;
    EXPECT_EQ(playbackTime(s->flipbook, s->game.get()), "00:07 / 01:05") << "a minute or more reads in minutes and seconds";
}

TEST(FlipBookPlayback, ScrubLandsInsideTheFlipBook) {
    auto s = withPoses(2);
    s->flipbook.poseFPS = 10;
    setHolds(*s, {2, 3, 1});  // 360 units at R 60
    // The bar is 360 pixels wide for 360 units, so each pixel is one unit and the expected ticks
    // can be read off x.
    const Rect bar = MakeRect(100, 0, 460, 10);
    struct Case {
        int x;
        int64_t frame, tick;
    };
    // The bar's right edge would be unit 360, one past the end, so it is held at 359: frame 2
    // starts at 300, which leaves tick 59. Positions left of the bar give 0.
    const Case cases[] = {
        {460, 2, 59},  // the far right: the last unit of the last frame
        {900, 2, 59},  // past the bar
        {100, 0, 0},   {40, 0, 0},
        {100 + 120, 1, 0},  // 120 units: the start of frame 1
        {100 + 119, 0, 119},
    };
    for (const auto& c : cases) {
        // Set again for each case, since scrubbing pauses playback.
        s->flipbook.playing = true;
        scrub(*s, bar, c.x, 60);
        EXPECT_EQ(s->flipbook.poseIndex, c.frame) << c.x;
        EXPECT_EQ(s->flipbook.poseTick, c.tick) << c.x;
        EXPECT_FALSE(s->flipbook.playing);
    }
}

}  // namespace
}  // namespace kubra::editor
