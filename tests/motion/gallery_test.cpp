// The motion gallery: its grid, the ticks its cards show, the comparison frames it renders
// in slices, and a card opening its clip in the editor.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include "../engine/headless.h"
#include "animation/fixtures.h"
#include "editor/game/set_motion.h"
#include "editor/game/game_view.h"
#include "editor/motion/gallery.h"
#include "editor/motion/motion_pages.h"
#include "editor/motion/pages.h"
#include "editor/scene/scene_studio.h"
#include "editor/shell/frame_loop.h"
#include "editor/shell/workbench.h"
#include "editor/stage/motion_example.h"
#include "motion/example_pages.h"
#include "support/input_script.h"
#include "support/studio_script.h"

namespace kubra::editor {
namespace {

using namespace kubra::animation::testing;
using animation::Clip;
using kubra::testing::key;
using kubra::testing::mouseButton;
using kubra::testing::moveMouse;
using kubra::testing::scriptedGame;
using steps = std::vector<scriptedGame::step>;

// The expected sizes add up from the card size: cards are 10 pixels apart, with 18 at each side,
// 60 above the grid and 44 below. For twelve cards the width is 4 × 327 + 3 × 10 + 2 × 18 = 1374,
// which runs from 33 to 1407, and the height is 3 × 221 + 2 × 10 + 60 + 44 = 787, from 72 to 859.
// Changing a gap or margin in galleryLayout moves these numbers together.
TEST(GalleryLayout, GridsForTwelveThreeAndNineCards) {
    struct Case {
        int cards, columns, rows, width, height;
        engine::Rect panel;
    };
    const Case cases[] = {
        {12, 4, 3, 327, 221, engine::MakeRect(33, 72, 1407, 859)},
        {3, 2, 2, 440, 285, engine::MakeRect(257, 124, 1183, 808)},
        {9, 3, 3, 327, 221, engine::MakeRect(201, 72, 1238, 859)},
    };
    for (const auto& c : cases) {
        const galleryBounds b = galleryLayout(1440, 900, c.cards);
        EXPECT_EQ(b.columns, c.columns) << c.cards;
        EXPECT_EQ(b.rows, c.rows) << c.cards;
        EXPECT_EQ(b.cardWidth, c.width) << c.cards;
        EXPECT_EQ(b.cardHeight, c.height) << c.cards;
        EXPECT_EQ(b.panel, c.panel) << c.cards;
        // A create card has a free place only when the last row is not full.
        EXPECT_EQ(c.cards < b.columns * b.rows, c.cards == 3) << c.cards;
    }
    const galleryBounds b = galleryLayout(1440, 900, 12);
    // Card indices run row by row from 0, so with four columns card 5 is the second card of the
    // second row. Its corner is one step of 327 + 10 across and one of 221 + 10 down from the
    // first card's.
    EXPECT_EQ(b.card(5), engine::MakeRect(33 + 18 + 337, 72 + 60 + 231, 33 + 18 + 337 + 327, 72 + 60 + 231 + 221));
}

TEST(GalleryTicks, RestingAndComparedTicks) {
    Clip attack = MakeClip(1, "攻撃", "attack", 1);  // 54 ticks, once
    Clip walk = MakeClip(2, "歩き", "walk", 1);      // 48 ticks, looping
    EXPECT_EQ(restingTick(attack), 32);
    EXPECT_EQ(restingTick(walk), 12);
    // The copy is lengthened to 60 ticks so that it ends exactly at the length passed to
    // comparedTick below.
    Clip once = attack;
    once.Ticks = 60;
    struct Case { const Clip* clip; int64_t tick, shown; };
    // A clip that plays once holds its last tick, so 70 shows 59, and is back at 0 by tick 78. A
    // looping clip wraps by its own 48 ticks instead and ignores that restart: 70 − 48 = 22 and 78
    // − 48 = 30.
    const Case cases[] = {{&once, 70, 59}, {&walk, 70, 22}, {&once, 78, 0}, {&walk, 78, 30}};
    for (const auto& c : cases) EXPECT_EQ(comparedTick(*c.clip, c.tick, 60), c.shown) << c.clip->Name << " " << c.tick;
}

TEST(GalleryTicks, ComparisonFramesOnePerPoseStep) {
    Clip poses = MakePoses(1, "構え", {6, 6, 12, 6, 6}, {4, 4, 4});
    Clip attack = MakeClip(2, "攻撃", "attack", 1);
    Clip brief = MakeClip(3, "短い", "attack", 1);
    brief.Ticks = 5;
    // A clip made of poses needs one frame for each pose, however long the pose is held, so five
    // durations give five frames. The other clips are cut into 24 steps, or one per tick when they
    // are shorter than that, as the 5-tick clip is.
    EXPECT_EQ(comparisonPoses({&poses}).size(), 5u);
    EXPECT_EQ(comparisonPoses({&attack}).size(), 24u);
    EXPECT_EQ(comparisonPoses({&brief}).size(), 5u);
    const auto both = comparisonPoses({&poses, &attack});
    ASSERT_EQ(both.size(), 29u);
    // Frames follow the order of the clip list: indices 0 to 4 are the poses, and 5 is the
    // attack's first. Source is the clip's index in that list.
    EXPECT_EQ(both[5].Clip, &attack);
    EXPECT_EQ(both[5].Tick, 0);
    // The step of a tick is tick × 24 / 54 rounded down: tick 2 gives 0.89 and is still in step 0,
    // tick 3 gives 1.33 and is the first of step 1.
    EXPECT_EQ(both[6].Tick, 3) << "tick 3 of 54 begins the second of 24 steps";
    EXPECT_EQ(both[5].Source, 1);
    EXPECT_EQ(both[5].Duration, 54);
}

struct GalleryWindow : ::testing::Test {
    void SetUp() override {
        kubra::editor::testing::openExampleMotionPages(s);
        // A fatal assertion or a skip inside the helper returns from the helper alone, so SetUp
        // has to check before it uses s->game or the bench.
        if (HasFatalFailure() || IsSkipped()) return;
        popup(*s, "motion-gallery");
    }
    std::unique_ptr<studio> s;
};

TEST_F(GalleryWindow, CardsGetReadyOneAFrameAndAPressOpensTheClipAtTheShownTick) {
    const auto clips = galleryClips(s->game->motion, castOf(s->game.get(), s->model, s->workspace));
    ASSERT_EQ(clips.size(), 11u) << "the example's actors own eleven motions";
    const galleryBounds b = galleryLayout(1440, 900, 11);
    const engine::Rect card = b.card(3);  // the traveller's attack
    const animation::Clip* clip = clips[3];
    ASSERT_EQ(clip->Kind, "attack");
    const engine::Point p{card.Min.X + 30, card.Min.Y + 30};
    // Cards become ready one per drawn frame.
    layoutStudio(*s, 1440, 900);
    engine::Image screen = engine::Image::New(1440, 900);
    std::vector<int64_t> ready;
    // The counter is read after each drawn frame, so a frame that readied two cards, or none,
    // would break the 1, 2, 3 sequence.
    for (int i = 0; i < 3; ++i) {
        uiFrame f = studioFrame(*s, &screen);
        workbenchPass(*s, f);
        ready.push_back(s->gallery->ready);
    }
    EXPECT_EQ(ready, (std::vector<int64_t>{1, 2, 3}));
    // Three of the eleven cards are ready by now; the idle steps give the other eight time before
    // the pointer moves.
    steps script(12, [] {});
    script.push_back([&] { moveMouse(card.Max.X + 300, 20); });  // away, so the card rests
    script.push_back([&] { moveMouse(p.X, p.Y); });
    script.push_back([&] { mouseButton(p.X, p.Y, true); });
    script.push_back([&] { mouseButton(p.X, p.Y, false); });
    kubra::testing::playStudio(*s, script);
    const motionDesk& d = s->game->motion;
    EXPECT_EQ(s->bench.popup, "");
    EXPECT_EQ(d.selection.page, pageMotions);
    EXPECT_EQ(d.selection.clip, clip->ID);
    EXPECT_EQ(d.selection.role, clip->Role);
    EXPECT_FALSE(d.inSet);
    EXPECT_EQ(s->bench.status, "選択した動作を開きました    ·    Space で再生");
    EXPECT_EQ(d.selection.tick, 0) << "a card under the pointer plays from its start";
}

// Starting the comparison renders each role's first comparison frame before any slice, so no
// slice meets a player's first render; pausing renders nothing more.
TEST_F(GalleryWindow, StartingTheComparisonReadiesEveryRolesPlayer) {
    // The test installs its own gallery so that no comparison state is left over from the popup.
    // s->gallery owns it while g refers to it.
    motionGallery& g = *(s->gallery = std::make_shared<motionGallery>());
    const auto clips = galleryClips(s->game->motion, castOf(s->game.get(), s->model, s->workspace));
    ASSERT_EQ(clips.size(), 11u);
    g.compare(s->game.get(), s->model, s->edges, clips);
    EXPECT_TRUE(g.comparing && g.playing);
    // Playing and loaded are separate states: the comparison is switched on at once, while its
    // remaining frames are still to be rendered by prepare.
    EXPECT_FALSE(g.loaded);
    for (const int64_t role : {2, 3, 4}) {
        const auto p = g.renderer.players.find(playerKey(role, false));
        ASSERT_NE(p, g.renderer.players.end()) << "role " << role;
        EXPECT_TRUE(p->second.view) << "role " << role;
        EXPECT_EQ(p->second.frames.size(), 1u) << "role " << role << ": its first comparison frame";
    }
    // The renderer's access counter serves as the measure of rendering: if the second compare call
    // touched the renderer, the number would change.
    const uint64_t used = g.renderer.access;
    g.compare(s->game.get(), s->model, s->edges, clips);
    EXPECT_TRUE(g.comparing);
    EXPECT_FALSE(g.playing);
    EXPECT_EQ(g.renderer.access, used) << "pausing rendered frames";
}

TEST_F(GalleryWindow, SpaceComparesAfterTheFramesAreRenderedInSlices) {
    s->game->motion.filter = 4;  // the torch: one flickering flame, 24 frames to prepare
    bool comparing = false;
    steps script(3, [] {});  // the card ready
    script.push_back([] { key(SDL_SCANCODE_SPACE, true); });
    script.push_back([] { key(SDL_SCANCODE_SPACE, false); });
    script.push_back([&] { comparing = s->gallery->comparing && s->gallery->playing; });
    kubra::testing::playStudio(*s, script);
    ASSERT_TRUE(comparing);
    // The window's frames prepare the comparison a slice at a time: here one slice a call.
    motionGallery& g = *s->gallery;
    const auto clips = galleryClips(s->game->motion, castOf(s->game.get(), s->model, s->workspace));
    ASSERT_EQ(clips.size(), 1u);
    // The filter leaves a single clip, so one ready card is the whole list.
    g.ready = 1;
    int slices = 0;
    // The limit turns a comparison that never finishes loading into a failed check below instead
    // of a test that hangs.
    while (!g.loaded && slices < 1000) {
        g.prepare(*s->game, s->model, s->edges, clips);
        ++slices;
    }
    EXPECT_TRUE(g.loaded);
    EXPECT_GT(slices, 1) << "24 frames rendered in one slice of 8 ms";
    EXPECT_EQ(g.queued, 24u);
    int64_t tick = 0, before = 0, stepped = 0;
    steps more(4, [] {});
    // The tick is read in the same step that presses Right, and again on release. A difference of
    // exactly 1 shows a single step, with playback not running on in between.
    more.push_back([&] {
        tick = g.tick;
        before = tick;
        key(SDL_SCANCODE_RIGHT, true);
    });
    more.push_back([&] {
        key(SDL_SCANCODE_RIGHT, false);
        stepped = g.tick;
    });
    more.push_back([] { key(SDL_SCANCODE_ESCAPE, true); });
    more.push_back([] { key(SDL_SCANCODE_ESCAPE, false); });
    kubra::testing::playStudio(*s, more);
    EXPECT_GT(tick, 0) << "comparison did not play once loaded";
    EXPECT_EQ(stepped, before + 1);
    EXPECT_FALSE(g.comparing) << "closing did not clear the gallery";
    EXPECT_EQ(s->bench.popup, "");
}

}  // namespace
}  // namespace kubra::editor
