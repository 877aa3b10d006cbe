// The motion pages in a real window over the example scene, driven by scripted mouse and key
// events: the transport plays and seeks, times and names are typed into their popups, bars
// of the score are dragged, and clips are placed from the place popup.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include "../engine/headless.h"
#include <filesystem>
#include <fstream>

#include "animation/fixtures.h"
#include "base/png.h"
#include "editor/game/set_motion.h"
#include "editor/game/game_view.h"
#include "editor/motion/motion_pages.h"
#include "editor/motion/pages.h"
#include "editor/scene/scene_studio.h"
#include "editor/shell/frame_loop.h"
#include "editor/shell/workbench.h"
#include "editor/stage/motion_example.h"
#include "editor/stage/stage_studio.h"
#include "motion/example_pages.h"
#include "support/input_script.h"
#include "support/scratch_home.h"
#include "support/studio_script.h"

namespace kubra::editor {
namespace {

using kubra::testing::key;
using kubra::testing::mouseButton;
using kubra::testing::moveMouse;
using kubra::testing::scriptedGame;
using steps = std::vector<scriptedGame::step>;

// Runs a script's steps in order through the studio's loop. Events sent from one step arrive
// within one frame, so splitting a press and its release over two steps lets the studio see the
// button held.
const auto play = kubra::testing::playStudio;

// The steps are copied, but whatever they capture by reference must still be alive when the script
// is played.
void add(steps& to, steps more) { to.insert(to.end(), more.begin(), more.end()); }
// The point is captured by value because the steps run long after this function has returned.
steps click(engine::Point p) {
    return {[=] { moveMouse(p.X, p.Y); }, [=] { mouseButton(p.X, p.Y, true); }, [=] { mouseButton(p.X, p.Y, false); }};
}
steps press(SDL_Scancode code) {
    return {[=] { key(code, true); }, [=] { key(code, false); }};
}
// Empty steps send no input and only let the loop run on, for playback to advance or a change to
// settle.
steps idle(int n) { return steps(size_t(n), [] {}); }

TEST(MotionLayout, RectanglesFollowTheWindowSize) {
    struct Case {
        int w, h;
        int64_t page;
        size_t lanes;
        engine::Rect stage, inspector, timeline, track;
    };
    using engine::MakeRect;
    // On the sequences page the track starts at x 145 instead of 38. At 1140 by 760 six lanes get
    // a timeline 208 pixels high, less than the 6 × 23 + 82 = 220 they would need at the lane
    // height of the larger window.
    const Case cases[] = {
        {1280, 800, pageMotions, 0, MakeRect(20, 116, 944, 609), MakeRect(956, 116, 1260, 772),
         MakeRect(20, 621, 944, 772), MakeRect(38, 670, 926, 762)},
        {1440, 900, pageEffects, 0, MakeRect(20, 116, 1090, 709), MakeRect(1102, 116, 1420, 872),
         MakeRect(20, 721, 1090, 872), MakeRect(38, 770, 1072, 862)},
        // Two lanes still reserve four: 4 × 23 + 82.
        {1440, 900, pageSequences, 2, MakeRect(20, 116, 1090, 686), MakeRect(1102, 116, 1420, 872),
         MakeRect(20, 698, 1090, 872), MakeRect(145, 747, 1072, 862)},
        {1140, 760, pageSequences, 6, MakeRect(20, 116, 804, 512), MakeRect(816, 116, 1120, 732),
         MakeRect(20, 524, 804, 732), MakeRect(145, 573, 786, 722)},
    };
    for (const auto& c : cases) {
        const motionRects l = motionLayout(c.w, c.h, c.page, c.lanes);
        const std::string tag = std::to_string(c.w) + "x" + std::to_string(c.h) + " page " + std::to_string(c.page);
        EXPECT_EQ(l.stageRect, c.stage) << tag;
        EXPECT_EQ(l.inspectorRect, c.inspector) << tag;
        EXPECT_EQ(l.timelineRect, c.timeline) << tag;
        EXPECT_EQ(l.trackRect, c.track) << tag;
        // The player keeps the stage's 480:270 and is centred in the stage frame.
        const engine::Rect& p = l.playerRect;
        const int pw = p.Max.X - p.Min.X, ph = p.Max.Y - p.Min.Y;
        EXPECT_EQ(ph, pw * 270 / 480) << tag;
        // When the width left over is odd, the two side margins cannot be equal, so they may
        // differ by one pixel.
        EXPECT_LE(std::abs((p.Min.X - c.stage.Min.X) - (c.stage.Max.X - p.Max.X)), 1) << tag;
        EXPECT_GE(p.Min.Y, c.stage.Min.Y + 9) << tag;
    }
}

struct MotionWindow : ::testing::Test {
    void SetUp() override {
        kubra::editor::testing::openExampleMotionPages(s);
        // A fatal failure or a skip inside the helper returns only from the helper. Without this
        // line SetUp would go on and use a studio that may not be there.
        if (HasFatalFailure() || IsSkipped()) return;
        ASSERT_EQ(s->bench.mode, 3);
        ASSERT_TRUE(s->game);
    }
    // A reference to the live desk, so a script step that calls this reads the state of its own
    // frame.
    motionDesk& desk() { return s->game->motion; }
    // Leaves the clip alone on its page with the playhead at 0, so that tests can reckon ticks
    // from a known start.
    void openClip(int64_t id) {
        motionStudio m = motionView(*s);
        m.desk.previewClip(*m.desk.library().Clip(id));
        m.desk.inSet = false;
        m.motionSeek(0);
    }
    // The selection is written directly instead of through a click, so normalize has to run over
    // it with the cast before the seek relies on it.
    void openSequence(int64_t id) {
        motionStudio m = motionView(*s);
        m.motionTab(pageSequences);
        m.desk.selection.sequence = id;
        m.desk.selection.event = -1;
        m.desk.normalize(m.cast);
        m.motionSeek(0);
    }
    // The studio is laid out at 1440 by 900 first, and the rectangles are then read from it. Call
    // this after opening the clip or sequence, since the page and its lane count decide the shape.
    motionRects layout() {
        layoutStudio(*s, 1440, 900);
        return motionLayout(*s);
    }
    std::unique_ptr<studio> s;
};

TEST_F(MotionWindow, TheTransportPlaysPausesStepsAndSeeksTheDesk) {
    openClip(1);  // the traveller's idle: 108 ticks, looping
    const motionRects l = layout();
    const int x0 = l.timelineRect.Min.X, y0 = l.timelineRect.Min.Y;
    const engine::Point playButton{x0 + 50, y0 + 25}, forward{x0 + 150, y0 + 25};
    // The steps capture these by reference and fill them while the script plays. Until play
    // returns they hold only their starting values.
    int64_t playedTo = 0;
    bool wasPlaying = false;
    int64_t stepped = 0, sought = 0;
    base::Image window;  // the stage as the window's renderer gives it
    steps script;
    add(script, click(playButton));
    add(script, idle(20));
    script.push_back([&] {
        wasPlaying = s->flipbook.playing;
        playedTo = desk().selection.tick;
    });
    add(script, click(playButton));  // pause
    add(script, click(forward));
    script.push_back([&] { stepped = desk().selection.tick; });
    // A press on the ruler seeks to the tick under the pointer.
    const int x = l.trackRect.Min.X + (l.trackRect.Max.X - l.trackRect.Min.X) / 2;
    // Half of the track's width stands for half of the clip's 108 ticks, which gives 54. Eight
    // pixels below the track's top is still on the ruler.
    add(script, click({x, l.trackRect.Min.Y + 8}));
    add(script, idle(2));
    script.push_back([&] { sought = desk().selection.tick; });
    play(*s, script);
    EXPECT_TRUE(wasPlaying);
    EXPECT_GE(playedTo, 15) << "the desk did not advance while playing";
    EXPECT_FALSE(s->flipbook.playing);
    // Playback runs on for a few frames between the reading and the pause, so playedTo is only a
    // lower bound and the exact tick after the step isn't known.
    EXPECT_GT(stepped, playedTo) << "the forward button did not step";
    EXPECT_EQ(sought, 54) << "the ruler's middle of a 108-tick clip";
    // The window's renderer, warm from playing, pausing, stepping and seeking, gives the
    // batch picture of that moment.
    ASSERT_TRUE(s->stageRender);
    ASSERT_TRUE(composeMotion(*s));
    // The pixels are read out before the renderer is replaced and the scene is drawn again.
    window = s->game->scene.ReadPixels();
    // A new stage carries nothing over from the earlier frames. The desk hasn't moved in between,
    // so a difference can come only from state the old renderer had kept.
    s->stageRender = std::make_shared<motionStage>();
    s->stageRender->chosen = true;
    ASSERT_TRUE(composeMotion(*s));
    EXPECT_EQ(s->game->scene.ReadPixels().Pix, window.Pix) << "the window's stage differs from a fresh render";
}

TEST_F(MotionWindow, SpacePlaysTheMotionPageAndStopsIt) {
    openSequence(18);
    bool playing = false;
    int64_t tick = 0;
    steps script;
    add(script, press(SDL_SCANCODE_SPACE));
    add(script, idle(10));
    script.push_back([&] {
        playing = s->flipbook.playing;
        tick = desk().selection.tick;
    });
    add(script, press(SDL_SCANCODE_SPACE));
    play(*s, script);
    EXPECT_TRUE(playing);
    // The bound is well under the ten idle steps, since a step need not advance the playhead by a
    // whole tick.
    EXPECT_GT(tick, 5);
    EXPECT_FALSE(s->flipbook.playing);
}

TEST_F(MotionWindow, TheLengthTakesATypedTimeAsOneUndoStep) {
    openClip(4);  // the attack: 54 ticks
    const motionRects l = layout();
    const engine::Rect& r = l.inspectorRect;
    // The rows of the inspector's lower part are measured up from its bottom edge. In this window
    // it ends at y 872, so D is 558 and the length is pressed at y 657.
    const int D = r.Max.Y - 314;
    const engine::Point value{r.Min.X + 14 + 150, D + 84 + 15};
    std::string opened, field, refused;
    int64_t typed = 0, undone = 0;
    steps script;
    add(script, click(value));
    script.push_back([&] {
        opened = s->bench.popup;
        field = s->workspace.input.Text();
        // A refused entry must leave the popup and its field open, because the next step types
        // into the same field without opening it again.
        s->workspace.input.SetTextAndSelection("60.01", 5, 5);
    });
    add(script, press(SDL_SCANCODE_RETURN));
    script.push_back([&] {
        refused = desk().errorText;
        // The blanks and the unit are dropped, and 1.25 × 60 gives 75 ticks.
        s->workspace.input.SetTextAndSelection(" 1.25秒 ", 0, 0);
    });
    add(script, press(SDL_SCANCODE_RETURN));
    script.push_back([&] { typed = desk().library().Clip(4)->Ticks; });
    // Ctrl goes down in a step of its own and comes up after Z, so that Z is seen with the
    // modifier held.
    script.push_back([] { key(SDL_SCANCODE_LCTRL, true); });
    add(script, press(SDL_SCANCODE_Z));
    script.push_back([] { key(SDL_SCANCODE_LCTRL, false); });
    script.push_back([&] { undone = desk().library().Clip(4)->Ticks; });
    play(*s, script);
    EXPECT_EQ(opened, "motion-time");
    EXPECT_EQ(field, "54f");
    EXPECT_EQ(refused, "0〜60 秒で指定してください。長さは 1 コマ以上です");
    EXPECT_EQ(typed, 75);
    EXPECT_EQ(s->bench.popup, "");
    EXPECT_EQ(undone, 54);
}

TEST_F(MotionWindow, EscapeClosesTheTimePopupWithoutAChange) {
    openClip(4);
    // Opens the popup directly, without a click, with the clip's current 54 ticks as its value.
    enterTime(*s, "長さ", 54);
    steps script;
    // The text is a valid length of 120 ticks, so only the Escape keeps it from being applied.
    script.push_back([&] { s->workspace.input.SetTextAndSelection("2", 1, 1); });
    add(script, press(SDL_SCANCODE_ESCAPE));
    play(*s, script);
    EXPECT_EQ(s->bench.popup, "");
    EXPECT_EQ(desk().library().Clip(4)->Ticks, 54);
    EXPECT_TRUE(desk().past.empty());
}

TEST_F(MotionWindow, RenamingTrimsAndRefusesEmptyOrTakenNames) {
    openClip(4);
    const motionRects l = layout();
    const engine::Rect& r = l.inspectorRect;
    const int D = r.Max.Y - 314;
    const engine::Point rename{r.Min.X + 14 + 30, D + 45 + 15};
    struct seen {
        std::string popup, error, name;
    };
    std::vector<seen> log;
    // Each note is taken before its step types the next name, so it records the outcome of the
    // Return before it: first the opened popup, then the empty name, the taken name and the
    // accepted one.
    auto note = [&] { log.push_back({s->bench.popup, desk().errorText, desk().library().Clip(4)->Name}); };
    steps script;
    add(script, click(rename));
    script.push_back([&] {
        note();
        s->workspace.input.SetTextAndSelection("", 0, 0);
    });
    add(script, press(SDL_SCANCODE_RETURN));
    script.push_back([&] {
        note();
        s->workspace.input.SetTextAndSelection("待機", 0, 0);  // the name of another of the role's clips
    });
    add(script, press(SDL_SCANCODE_RETURN));
    script.push_back([&] {
        note();
        // The blanks around the name have to go before it is stored, as the last entry of the log
        // shows.
        s->workspace.input.SetTextAndSelection("  振り下ろし  ", 0, 0);
    });
    add(script, press(SDL_SCANCODE_RETURN));
    script.push_back(note);
    play(*s, script);
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].popup, "motion-name");
    EXPECT_EQ(log[1].popup, "motion-name");
    EXPECT_EQ(log[1].error, "名前は 1〜32 文字で入力してください");
    EXPECT_EQ(log[2].popup, "motion-name");
    EXPECT_EQ(log[2].error, "「待機」はすでに使われています");
    EXPECT_EQ(log[3].popup, "");
    EXPECT_EQ(log[3].name, "振り下ろし");
}

TEST_F(MotionWindow, ImageRowsOfTheExportsMenuWriteWhileThePageStaysOpen) {
    const struct {
        int64_t sequence;  // 0: the clip page
        int top;           // the row below the menu's title
        const char* stem;
        int w, h;
    } rows[] = {{0, 38, "scene-", 480, 270}, {18, 38, "scene-", 480, 270}, {18, 222, "field-", 480, 398}};
    for (const auto& r : rows) {
        // A new home for each row, so the exports directory holds no picture from an earlier row
        // and exactly one match can be expected.
        kubra::testing::scratchHome home("motion-image-export");
        if (r.sequence) openSequence(r.sequence);
        else openClip(4);
        // The field picture needs the game's stage, so a missing stage stops the test here instead
        // of showing up later as a missing file.
        ASSERT_TRUE(r.top != 222 || s->game->stage) << "the example has no stage to export";
        popup(*s, "export");
        // The menu hangs from the header's export button, which ends 117 pixels from the right.
        const int J = 1440 - 117, I = J - 300, y = 53 + 13;
        // Pressed halfway across the menu, which runs from x 1023 to 1323. For the first row y is
        // 66 + 38 + 15 = 119.
        steps script = click({(I + J) / 2, y + r.top + 15});
        add(script, idle(4));  // the loop draws at least every fourth tick
        play(*s, script);
        const std::string tag = std::string(r.stem) + " on sequence " + std::to_string(r.sequence);
        EXPECT_EQ(s->bench.mode, 3) << tag;
        // An export waits in pending until it has been written, so an empty path means that the
        // idle steps were enough.
        EXPECT_TRUE(s->game->pending.path.empty()) << tag << ": still waiting";
        std::vector<std::filesystem::path> files;
        for (const auto& e : std::filesystem::directory_iterator(home.exports()))
            if (e.path().filename().string().starts_with(r.stem)) files.push_back(e.path());
        ASSERT_EQ(files.size(), 1u) << tag << ": " << s->bench.status;
        EXPECT_EQ(s->bench.status, "書き出しました  ~/Kubra Exports/" + files[0].filename().string()) << tag;
        std::ifstream in(files[0], std::ios::binary);
        auto png = base::DecodePNG(std::string(std::istreambuf_iterator<char>(in), {}));
        ASSERT_TRUE(png) << tag;
        EXPECT_EQ(png->Width, r.w) << tag;
        EXPECT_EQ(png->Height, r.h) << tag;
    }
}

// A bar of the score: an event of sequence 18 alone on its lane and without cue links, so
// that it may move freely.
struct barPlace {
    // The pixel to press, with the event's start and index as they were when the bar was looked
    // up. An edit can make all three out of date.
    engine::Point at;
    int64_t start = 0;
    int64_t index = 0;
};

// Needs a selected sequence. Returns the index of the first event that fits, or -1 if there is
// none.
int64_t freeEvent(const motionDesk& d) {
    const auto& events = *d.selectedSequence()->Events;
    for (size_t k = 0; k < events.size(); ++k) {
        const animation::Lane lane = d.library().Clip(events[k].Clip)->Lane();
        size_t shared = 0;
        // The event counts itself as well, so a total of 1 means that no other event uses its
        // lane.
        for (const auto& e : events) shared += d.library().Clip(e.Clip)->Lane() == lane;
        if (shared == 1 && !events[k].Follow && !events[k].Until) return int64_t(k);
    }
    return -1;
}

barPlace firstBar(studio& s, const motionRects& l) {
    const motionDesk& d = s.game->motion;
    const int64_t k = freeEvent(d);
    // A fatal assertion can't be used in a function that returns a value. The test therefore goes
    // on after this failure, and the index is raised to 0 below so that -1 doesn't become a huge
    // unsigned index.
    EXPECT_GE(k, 0) << "no event of the example moves freely";
    const animation::Event& e = d.selectedSequence()->Events->at(size_t(std::max<int64_t>(k, 0)));
    const animation::Clip& c = *d.library().Clip(e.Clip);
    const auto lanes = motionLanes(d, castOf(s.game.get(), s.model, s.workspace));
    const size_t j = size_t(std::find(lanes.begin(), lanes.end(), c.Lane()) - lanes.begin());
    // The score shows at least 60 ticks, so a shorter sequence doesn't fill the track and its own
    // length would give the wrong scale.
    const int64_t n = std::max<int64_t>(d.length(), 60);
    const engine::Rect& T = l.trackRect;
    // Four pixels in from the bar's left edge, to land on the bar itself. With a track from 145 to
    // 1072 and a start of 30 in 120 ticks, x is 145 + 231 + 4 = 380.
    const int x = T.Min.X + int(int64_t(T.Max.X - T.Min.X) * e.Start / n) + 4;
    // The lanes begin 22 pixels below the track's top, under the ruler. With lanes 23 high, the
    // third one is pressed at 22 + 46 + 11 = 79 pixels down.
    const int y = T.Min.Y + 22 + int(j) * l.laneHeight + l.laneHeight / 2;
    return {{x, y}, e.Start, k};
}

TEST_F(MotionWindow, DraggingABarMovesItOnReleaseAsOneUndoStep) {
    openSequence(18);
    const motionRects l = layout();
    const barPlace bar = firstBar(*s, l);
    std::shared_ptr<const animation::Library> before, held;
    int64_t candidate = -1;
    steps script{[&] { moveMouse(bar.at.X, bar.at.Y); }, [&] { mouseButton(bar.at.X, bar.at.Y, true); }};
    script.push_back([&] { before = desk().book; });
    // The loop variable is copied into each step because it is gone by the time the script plays.
    // The pointer moves in six strides, so the drag is updated several times before the release.
    for (int dx = 10; dx <= 60; dx += 10) script.push_back([&, dx] { moveMouse(bar.at.X + dx, bar.at.Y); });
    add(script, idle(2));
    script.push_back([&] {
        held = desk().book;
        // Read while the button is still down, as the release ends the drag. The start stored
        // afterwards must equal this value.
        candidate = desk().drag.candidate.Start;
        mouseButton(bar.at.X + 60, bar.at.Y, false);
    });
    add(script, idle(2));
    play(*s, script);
    EXPECT_EQ(held, before) << "the library changed during the drag";
    EXPECT_GT(candidate, bar.start);
    EXPECT_EQ(desk().selection.event, bar.index);
    EXPECT_EQ(desk().selectedSequence()->Events->at(size_t(bar.index)).Start, candidate) << desk().errorText;
    EXPECT_EQ(desk().past.size(), 1u);
}

// Press and release within one frame, as tap-to-click and remote input send them.
steps quickClick(engine::Point p) {
    return {[=] { moveMouse(p.X, p.Y); },
            [=] {
                // Both events reach the studio before it draws again, so code that only looks at
                // the button's current state would find it up and miss the press.
                mouseButton(p.X, p.Y, true);
                mouseButton(p.X, p.Y, false);
            }};
}

TEST_F(MotionWindow, AQuickClickOnABarLeavesNoDragRunning) {
    openSequence(18);
    const motionRects l = layout();
    const barPlace bar = firstBar(*s, l);
    const auto before = desk().book;
    // Starts at -1, which is no state of a finished drag, so the check for 0 also fails if the
    // step that reads it didn't run.
    int64_t partAfterClick = -1;
    steps script = quickClick(bar.at);
    add(script, idle(2));
    script.push_back([&] { partAfterClick = desk().drag.part; });
    // The pointer wanders off with no button held: the bar stays.
    for (int dx = 10; dx <= 60; dx += 10) script.push_back([&, dx] { moveMouse(bar.at.X + dx, bar.at.Y); });
    add(script, idle(2));
    play(*s, script);
    EXPECT_EQ(partAfterClick, 0) << "the click left a drag running";
    EXPECT_EQ(desk().selection.event, bar.index) << "the click selects the bar";
    EXPECT_EQ(desk().drag.part, 0);
    // The same library object, not merely an equal one: selecting a bar must not go through an
    // edit.
    EXPECT_EQ(desk().book, before);
    EXPECT_EQ(desk().selectedSequence()->Events->at(size_t(bar.index)).Start, bar.start);
    EXPECT_TRUE(desk().past.empty());
}

TEST_F(MotionWindow, AQuickClickOnTheRulerSeeksOnceAndLetsGo) {
    openClip(1);  // 108 ticks
    const motionRects l = layout();
    const int x = l.trackRect.Min.X + (l.trackRect.Max.X - l.trackRect.Min.X) / 2;
    const int y = l.trackRect.Min.Y + 8;
    steps script = quickClick({x, y});
    add(script, idle(2));
    // Ten pixels into the track is about tick 1, so a seek that went on after the click would pull
    // the playhead far from 54.
    script.push_back([&] { moveMouse(l.trackRect.Min.X + 10, y); });
    add(script, idle(2));
    play(*s, script);
    EXPECT_EQ(desk().selection.tick, 54) << "the pointer went on seeking with no button held";
    EXPECT_EQ(desk().drag.part, 0);
}

TEST_F(MotionWindow, AQuickClickOnTheLengthOpensItsPopup) {
    openClip(4);
    const motionRects l = layout();
    const engine::Rect& r = l.inspectorRect;
    const engine::Point value{r.Min.X + 14 + 150, r.Max.Y - 314 + 84 + 15};
    // A quick click on the ruler first: nothing of it may stay held to swallow the next.
    steps script = quickClick({l.trackRect.Min.X + 20, l.trackRect.Min.Y + 8});
    add(script, idle(2));
    add(script, quickClick(value));
    add(script, idle(2));
    play(*s, script);
    EXPECT_EQ(s->bench.popup, "motion-time");
    EXPECT_EQ(s->workspace.input.Text(), "54f");
}

TEST_F(MotionWindow, AnUndoDuringABarDragLeavesTheUndoneLibrary) {
    openSequence(18);
    // An edit to take back while the bar is held: mute the event.
    const motionRects l = layout();
    const barPlace bar = firstBar(*s, l);
    desk().selection.event = bar.index;
    // Gives the undo something to take back. The bar's drag hasn't committed anything by then, so
    // Ctrl+Z can only reach this step.
    ASSERT_TRUE(motionView(*s).changeEvent([](animation::Event& e) { e.Muted = true; }));
    std::shared_ptr<const animation::Library> undone;
    steps script{[&] { moveMouse(bar.at.X, bar.at.Y); }, [&] { mouseButton(bar.at.X, bar.at.Y, true); }};
    for (int dx = 10; dx <= 60; dx += 10) script.push_back([&, dx] { moveMouse(bar.at.X + dx, bar.at.Y); });
    script.push_back([] { key(SDL_SCANCODE_LCTRL, true); });
    add(script, press(SDL_SCANCODE_Z));
    script.push_back([&] {
        key(SDL_SCANCODE_LCTRL, false);
        // Taken one step after Z, when the undo has been handled and the mouse button is still
        // down.
        undone = desk().book;
    });
    // A further move and the release both come after the undo, and neither may bring the candidate
    // back.
    script.push_back([&] { moveMouse(bar.at.X + 70, bar.at.Y); });
    script.push_back([&] { mouseButton(bar.at.X + 70, bar.at.Y, false); });
    add(script, idle(2));
    play(*s, script);
    ASSERT_TRUE(undone);
    EXPECT_EQ(desk().book, undone) << "the release brought back an edit over the undo";
    const animation::Event& e = desk().selectedSequence()->Events->at(size_t(bar.index));
    EXPECT_FALSE(e.Muted);
    EXPECT_EQ(e.Start, bar.start);
    // Only the muting can be redone. A commit on release would have changed this count or the
    // library.
    EXPECT_EQ(desk().future.size(), 1u);
}

TEST_F(MotionWindow, ThePlacePopupPlacesThePressedClipAtThePlayhead) {
    openSequence(18);
    // The count is copied, because placing a clip gives the desk a new list of events.
    const size_t events = desk().selectedSequence()->Events->size();
    motionView(*s).motionSeek(30);
    const motionRects l = layout();
    const engine::Point placeButton{l.timelineRect.Max.X - 80, l.timelineRect.Min.Y + 25};
    std::string opened;
    steps script = click(placeButton);
    script.push_back([&] { opened = s->bench.popup; });
    // Only effects: the first row is the first role-less clip.
    const int x = (1440 - 500) / 2, y = (900 - 586) / 2;
    // The popup is 500 by 586 and centred, so its corner is at (470, 157) and the button is
    // pressed at (930, 278).
    add(script, click({x + 480 - 20, y + 71 + 34 + 16}));  // the filter's last button, "効果"
    add(script, click({x + 250, y + 71 + 76 + 20}));
    play(*s, script);
    EXPECT_EQ(opened, "motion-place");
    EXPECT_EQ(s->bench.popup, "");
    const auto& list = *desk().selectedSequence()->Events;
    ASSERT_EQ(list.size(), events + 1);
    // The new event is found through the selection, which placing moves onto it, so the test
    // doesn't depend on where in the list it was put.
    const animation::Event& placed = list[size_t(desk().selection.event)];
    EXPECT_EQ(desk().library().Clip(placed.Clip)->Role, 0);
    // The clip may start later than the playhead, so the check asks only that it isn't earlier.
    EXPECT_GE(placed.Start, 30) << "placed before the playhead";
}

}  // namespace
}  // namespace kubra::editor

namespace kubra::editor {
namespace {

using namespace kubra::animation::testing;

TEST(StageGuides, TheSocketListAndTheSocketShownFirst) {
    animation::Library lib;
    lib.Clips = {MakeClip(1, "待機", "idle", 1)};
    animation::Clip& c = lib.Clips->front();
    c.PoseSockets[1]["wing"] = {1, 2, 3};
    // The origin is given as a socket of the pose but must not turn up in the list.
    c.PoseSockets[1]["origin"] = {0, 0, 0};
    animation::Profile p;
    p.Sockets["tail"] = {1, 1, 1};
    p.Sockets["mouth"] = {2, 2, 2};
    lib.Profiles[1] = p;
    // The fixed names come first in their own order, whether or not the profile has them. Then
    // come the extra ones, tail from the profile and wing from the clip's pose.
    const std::vector<std::string> want = {"hand", "mouth", "back", "head", "body", "foot", "top", "tail", "wing"};
    EXPECT_EQ(guideSockets(lib, c), want);
    motionDesk desk;
    desk.book = std::make_shared<const animation::Library>(lib);
    EXPECT_EQ(guideSocket(desk, c), "mouth") << "a profile with a mouth and no hand starts on the mouth";
    p.Sockets["hand"] = {3, 3, 3};
    lib.Profiles[1] = p;
    // The desk holds its own copy of the library, so a change to lib has no effect on it until a
    // new book is made.
    desk.book = std::make_shared<const animation::Library>(lib);
    EXPECT_EQ(guideSocket(desk, c), "hand");
    // A socket chosen by hand comes before the profile's hand or mouth, but only while it is in
    // the list. The name "gone" isn't, so the choice falls back to the hand.
    desk.guideSocket = "wing";
    EXPECT_EQ(guideSocket(desk, c), "wing");
    desk.guideSocket = "gone";
    EXPECT_EQ(guideSocket(desk, c), "hand");
}

TEST(EffectSockets, CyclingTheStartReachesOnlySocketsEveryPlacingRoleHas) {
    animation::Library lib;
    lib.Clips = {MakeClip(1, "待機", "idle", 1), MakeClip(2, "待機", "idle", 2), MakeClip(3, "光の矢", "bolt", 0)};
    animation::Profile one, two;
    one.Sockets = {{"staff", {1, 1, 1}}, {"tail", {1, 1, 1}}};
    two.Sockets = {{"tail", {2, 2, 2}}};
    lib.Profiles = {{1, one}, {2, two}};
    // The bolt is placed twice, once starting from role 1 and once from role 2, so a socket has to
    // exist on both to be offered as its start.
    lib.Sequences = {MakeSequence(4, "開幕", {PlaceEffect(3, 0, 1, 2), PlaceEffect(3, 30, 2, 1)})};
    const animation::Clip& bolt = *lib.Clip(3);
    struct Case { std::string from, to; };
    // Role 1's "staff" is not on role 2, which also starts the bolt: only "tail" is offered.
    const Case cases[] = {{"", "hand"}, {"top", "foot"}, {"foot", "tail"}, {"tail", ""}, {"staff", ""}};
    // The cycle goes from foot to the shared extra sockets and then to the empty name, which leads
    // back to hand. A current name that isn't on offer, such as "staff" here, also goes to the
    // empty one.
    for (const auto& c : cases) EXPECT_EQ(nextEffectSocket(lib, bolt, true, 1, c.from), c.to) << c.from;
    // Removes the placing that starts from role 2. The clips are untouched, so the bolt reference
    // stays valid, and role 1's "staff" now comes before "tail".
    lib.Sequences->front().Events->pop_back();
    EXPECT_EQ(nextEffectSocket(lib, bolt, true, 1, "foot"), "staff") << "placed by role 1 alone";
}

}  // namespace
}  // namespace kubra::editor

namespace kubra::editor {
namespace {

TEST_F(MotionWindow, AClickOnACueMarkerSeeksToIt) {
    openSequence(18);
    const motionRects l = layout();
    const auto markers = desk().cues();
    ASSERT_FALSE(markers.empty()) << "the strike sequence has cue markers";
    const animation::Marker m = markers.back();
    const int64_t n = std::max<int64_t>(desk().length(), 60);
    const engine::Rect& T = l.trackRect;
    // The division drops the fraction, so x can lie just short of the marker. On a track 927
    // pixels wide with 120 ticks, tick 50 falls at 386.25 and is pressed at 386. The playhead must
    // still land on the marker's exact tick.
    const int x = T.Min.X + int(m.Tick * (T.Max.X - T.Min.X) / n);
    play(*s, click({x, T.Min.Y + 16}));
    EXPECT_EQ(desk().selection.tick, m.Tick);
}

}  // namespace
}  // namespace kubra::editor

namespace kubra::editor {
namespace {

TEST_F(MotionWindow, ArrowsStepThePlayheadAndDeleteRemovesTheSelectedEvent) {
    openSequence(18);
    // Delete acts on the selected event, and openSequence leaves none selected.
    desk().selection.event = 0;
    motionView(*s).motionSeek(30);
    const size_t events = desk().selectedSequence()->Events->size();
    std::vector<int64_t> ticks;
    steps script = press(SDL_SCANCODE_RIGHT);
    script.push_back([&] { ticks.push_back(desk().selection.tick); });
    // Shift stays down across the arrow key and is let go before Delete, so that Delete arrives
    // without a modifier.
    script.push_back([] { key(SDL_SCANCODE_LSHIFT, true); });
    add(script, press(SDL_SCANCODE_LEFT));
    script.push_back([&] {
        key(SDL_SCANCODE_LSHIFT, false);
        ticks.push_back(desk().selection.tick);
    });
    add(script, press(SDL_SCANCODE_DELETE));
    play(*s, script);
    // The right arrow goes one tick on, from 30 to 31, and the left arrow with Shift goes six
    // back, to 25.
    EXPECT_EQ(ticks, (std::vector<int64_t>{31, 25}));
    EXPECT_EQ(desk().selectedSequence()->Events->size(), events - 1);
}

}  // namespace
}  // namespace kubra::editor
