// The set's other views while a motion is open: the set page's canvas and the diorama show
// the motion at the desk's tick, and the diorama's transport plays, seeks and opens it.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include "editor/game/set_motion.h"  // before the studio, whose name hides the studio namespace

#include "game/set_fixture.h"
#include "editor/desk/desk_layout.h"
#include "editor/desk/flipbook.h"
#include "editor/game/set.h"
#include "editor/motion/pages.h"
#include "editor/scene/scene_studio.h"
#include "editor/shell/frame_loop.h"
#include "editor/shell/workbench.h"
#include "editor/stage/motion_example.h"
#include "editor/stage/stage_studio.h"
#include "fmt/format.h"
#include "support/input_script.h"
#include "support/studio_script.h"

namespace kubra::editor {
namespace {

using kubra::testing::key;
using kubra::testing::scriptedGame;
using steps = std::vector<scriptedGame::step>;

const auto play = kubra::testing::playStudio;

void add(steps& to, steps more) { to.insert(to.end(), more.begin(), more.end()); }
steps click(engine::Point p) { return kubra::testing::clickSteps(p.X, p.Y); }
steps press(SDL_Scancode code) { return {[=] { key(code, true); }, [=] { key(code, false); }}; }
steps command(SDL_Scancode code) {
    return {[] { key(SDL_SCANCODE_LCTRL, true); }, [=] { key(code, true); }, [=] { key(code, false); },
            [] { key(SDL_SCANCODE_LCTRL, false); }};
}
steps idle(int n) { return steps(size_t(n), [] {}); }
engine::Point centre(const engine::Rect& r) { return {(r.Min.X + r.Max.X) / 2, (r.Min.Y + r.Max.Y) / 2}; }

// The example scene on the desk, its sequence 18 open on the sequences page.
std::unique_ptr<studio> exampleOnDesk(bool expanded) {
    auto s = testing::WindowStudio(false);
    if (!s->orbit) return s;
    auto scene = motionExample();
    EXPECT_TRUE(scene) << scene.error().message();
    restoreScene(*s, std::move(*scene));
    setMode(*s, 0);
    s->desk.expanded = expanded;
    layoutStudio(*s, 1440, 900);
    return s;
}

base::Image setPicture(studio& s) {
    engine::Image dst = engine::Image::New(480, 270);
    drawSet(s, dst, engine::MakeRect(0, 0, 480, 270));
    return dst.ReadPixels();
}

TEST(SetViews, TheSetCanvasShowsTheOpenMotionAtTheDesksTick) {
    auto s = exampleOnDesk(false);
    if (::testing::Test::IsSkipped() || !s->game) return;
    if (!s->game->shown) toggleGame(*s);
    setMode(*s, 2);
    motionDesk& desk = s->game->motion;
    ASSERT_EQ(desk.selection.page, pageSequences);
    // A start-up selection, as --play-id 18 --play-tick 126 makes it.
    ASSERT_TRUE(selectPlay(*s, 18, 126));
    const base::Image impact = setPicture(*s);
    const base::Image composed = s->game->scene.ReadPixels();
    // The motion page's own stage at the same selection.
    ASSERT_TRUE(composeMotion(*s));
    EXPECT_EQ(s->game->scene.ReadPixels().Pix, composed.Pix) << "the set canvas differs from the motion stage";
    motionView(*s).motionSeek(0);
    const base::Image start = setPicture(*s);
    EXPECT_NE(start.Pix, impact.Pix) << "the canvas stood still while the tick moved";
    // With the motion pages closed the canvas is the still set again, whatever the tick.
    const base::Image still = [&] {
        desk.selection.page = pageNone;
        return setPicture(*s);
    }();
    EXPECT_NE(still.Pix, impact.Pix);
    desk.selection.tick = 126;
    EXPECT_EQ(setPicture(*s).Pix, still.Pix);
}

// The set page keeps arranging the set while it shows the motion: a moved layer moves in
// the motion's picture too.
TEST(SetViews, AMovedLayerMovesInTheMotionPicture) {
    auto s = exampleOnDesk(false);
    if (::testing::Test::IsSkipped() || !s->game) return;
    if (!s->game->shown) toggleGame(*s);
    setMode(*s, 2);
    gameView& g = *s->game;
    ASSERT_NE(g.motion.selection.page, pageNone);
    size_t actor = 0;
    for (size_t i = 0; i < g.layers.size(); ++i)
        if (g.layers[i].view != g.main && g.layers[i].view != g.stage) actor = i;
    ASSERT_NE(actor, 0u);
    const base::Image before = setPicture(*s);
    g.selected = actor;
    g.drag = 1;
    g.dragLayer({g.last.X + 30, g.last.Y});
    const base::Image after = setPicture(*s);
    EXPECT_NE(after.Pix, before.Pix) << "the motion picture kept the layer where it was";
    g.dragLayer({g.last.X - 30, g.last.Y});
    EXPECT_EQ(setPicture(*s).Pix, before.Pix) << "moved back, the layer stands where it stood";
}

TEST(SetViews, TheCompactDioramaPlaysAndSeeksTheOpenMotion) {
    auto s = exampleOnDesk(false);
    if (::testing::Test::IsSkipped() || !s->game) return;
    const deskLayout d = deskBounds(s->layout, false);
    const motionDesk& desk = s->game->motion;
    const int64_t length = desk.length();
    ASSERT_GT(length, 120);
    const int64_t frame = s->flipbook.poseIndex;
    bool playing = false;
    int64_t played = 0;
    std::pair<int64_t, int64_t> shown{};
    std::string readOut;
    steps script;
    add(script, click(centre(d.play)));
    add(script, idle(12));
    script.push_back([&] {
        playing = s->flipbook.playing;
        played = desk.selection.tick;
        shown = playbackPosition(s->flipbook, s->game.get(), kTickRate);
        readOut = playbackTime(s->flipbook, s->game.get());
    });
    add(script, click(centre(d.play)));  // pause
    // The seek bar's middle is the motion's middle.
    add(script, click({d.track.Min.X + d.track.Dx() / 2, d.track.Min.Y + d.track.Dy() / 2}));
    play(*s, script);
    EXPECT_TRUE(playing);
    EXPECT_GT(played, 5) << "the motion did not advance";
    EXPECT_EQ(shown, std::pair(played, length)) << "the transport reads the pose list, not the motion";
    EXPECT_EQ(readOut, fmt::format("{:.2f} / {:.2f}", double(played) / 60, double(length) / 60));
    EXPECT_FALSE(s->flipbook.playing);
    EXPECT_NEAR(double(desk.selection.tick), double(length) / 2, double(length) / 40);
    EXPECT_EQ(s->flipbook.poseIndex, frame) << "the seek bar moved the pose list";
    // The card's picture, as the last frame drew it, is the motion, not the still set.
    const base::Image drawn = s->game->scene.ReadPixels();
    composeSet(*s);
    EXPECT_NE(s->game->scene.ReadPixels().Pix, drawn.Pix) << "the diorama drew the still set";
}

TEST(SetViews, TheExpandedDioramaStepsTheMotionAndOpensIt) {
    auto s = exampleOnDesk(true);
    if (::testing::Test::IsSkipped() || !s->game) return;
    const deskLayout d = deskBounds(s->layout, true);
    motionDesk& desk = s->game->motion;
    motionView(*s).motionSeek(40);
    const int64_t frame = s->flipbook.poseIndex;
    const int x = d.play.Min.X, y = d.play.Min.Y;
    std::string hint;
    int64_t forward = 0, back = 0, arrow = 0;
    steps script;
    add(script, click({x + 154, y + 16}));
    script.push_back([&] { forward = desk.selection.tick; });
    add(script, click({x + 116, y + 16}));
    add(script, click({x + 116, y + 16}));
    script.push_back([&] {
        back = desk.selection.tick;
        uiFrame f = newFrame(s->ui, nullptr, {x + 154, y + 16}, false);
        workbenchPass(*s, f);
        hint = f.hint;
    });
    add(script, press(SDL_SCANCODE_RIGHT));
    script.push_back([&] { arrow = desk.selection.tick; });
    add(script, click({s->layout.dock.Max.X - 90, y + 82}));  // "モーションを開く"
    play(*s, script);
    EXPECT_EQ(forward, 41);
    EXPECT_EQ(back, 39);
    EXPECT_EQ(hint, "1 コマ進む");
    EXPECT_EQ(arrow, 40);
    EXPECT_EQ(s->flipbook.poseIndex, frame) << "the steps moved the pose list";
    EXPECT_EQ(s->bench.mode, 3) << "the motion did not open";
    EXPECT_EQ(desk.selection.page, pageSequences);
}

// Without a motion to play, the enlarged diorama's button opens the motion editor: on a
// model without poses or motion, and after the motion editor was opened on an empty clip page.
TEST(SetViews, TheStillDioramaOpensTheMotionEditor) {
    struct Case {
        const char* name;
        bool motionFirst;
    } cases[] = {{"no poses, no motion", false}, {"an empty clip page", true}};
    for (const auto& c : cases) {
        auto s = testing::WindowStudio(false);
        if (::testing::Test::IsSkipped() || !s->orbit) return;
        steps script;
        if (c.motionFirst) add(script, command(SDL_SCANCODE_4));
        add(script, command(SDL_SCANCODE_D));
        int64_t page = -1;
        int mode = -1;
        script.push_back([&] {
            mode = s->bench.mode;
            page = s->game ? s->game->motion.selection.page : -1;
        });
        const studioLayout l = studioBounds(1440, 900, 0);
        const deskLayout d = deskBounds(l, true);
        add(script, click({l.dock.Max.X - 80, d.play.Min.Y + 16}));
        play(*s, script);
        EXPECT_EQ(mode, 0) << c.name;
        EXPECT_EQ(page, c.motionFirst ? pageMotions : pageNone) << c.name;
        EXPECT_EQ(s->bench.mode, 3) << c.name << ": the button did nothing";
        ASSERT_TRUE(s->game) << c.name;
        EXPECT_EQ(s->game->motion.selection.page, pageMotions) << c.name;
    }
}

}  // namespace
}  // namespace kubra::editor
