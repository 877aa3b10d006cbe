/*
 * Draws single effects and cut-ins straight through the motion renderer, without a studio or a
 * compositor, and judges the pixels read back. Effects go into the renderer's world image, which
 * keeps what was drawn until it is cleared, so tests that look at one picture clear it first.
 * Cut-ins are drawn onto a surface that the caller supplies. Clearing the world image only empties
 * the picture, while clear() on the renderer also releases its images and cached frames. The later
 * tests compare whole pixel buffers to show that neither earlier drawing nor a release changes a
 * picture.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "editor/stage/motion_example.h"
#include "editor/stage/motion_renderer.h"
#include "editor/ui/interface_font.h"
#include "engine/gpu.h"
#include "headless.h"
#include "stage/actor_frames.h"

namespace kubra::editor {
namespace {

struct StageEffects : ::testing::Test {
    void SetUp() override {
        // Graphics are required before the font is loaded, and a failure of either keeps the test
        // body from running. The font is needed for the cut-in's name.
        kubra::testing::requireGraphics();
        ASSERT_TRUE(loadInterfaceFont());
    }
    motionRenderer r;

    base::Image world() { return r.worldImage().ReadPixels(); }
};

animation::Clip effect(const char* kind, int64_t power = 100, int64_t hue = 2) {
    animation::Clip c;
    c.ID = 1;
    c.Kind = kind;
    c.Name = kind;
    c.Power = power;
    c.Hue = hue;
    return c;
}

using testing::actorAt;

bool transparent(const base::Image& img) {
    for (size_t i = 3; i < img.Pix.size(); i += 4)
        if (img.Pix[i] != 0) return false;
    return true;
}

// All the calls draw into the same world image with no clearing between them, so one check covers
// them all: zero radius, zero strength, a line of almost no length or width, clips that are not
// drawn as effects, and a light at both ends of its run. The same light at mid-run then shows that
// the image does take drawing.
TEST_F(StageEffects, NothingOfNoStrengthIsDrawn) {
    r.glow({255, 255, 255, 255}, 100, 100, 0, 1);
    r.glow({255, 255, 255, 255}, 100, 100, 30, 0);
    r.fleck({255, 255, 255, 255}, 10, 10, 10.01, 10, 4);
    r.fleck({255, 255, 255, 255}, 10, 10, 40, 10, 0.1);
    r.streak(r.worldImage(), {255, 255, 255, 255}, 50, 50, 50, 50, 3);
    const animation::Clip idle = effect("idle"), light = effect("light"), zoom = effect("zoom");
    const motionFrame a = actorAt(150, 150), b = actorAt(300, 150);
    r.drawEffect({.Clip = &idle, .Tick = 10, .Duration = 40}, false, a, b);
    r.drawEffect({.Clip = &zoom, .Tick = 10, .Duration = 40}, false, a, b);
    r.drawEffect({.Clip = &light, .Tick = 0, .Duration = 40}, false, a, b);
    r.drawEffect({.Clip = &light, .Tick = 40, .Duration = 40}, false, a, b);
    EXPECT_TRUE(transparent(world()));
    r.drawEffect({.Clip = &light, .Tick = 20, .Duration = 40}, false, a, b);
    EXPECT_FALSE(transparent(world())) << "a light in mid-run shows";
}

TEST_F(StageEffects, GlowsAddUp) {
    r.glow({100, 50, 0, 255}, 64, 64, 64, 0.5);
    const base::RGBA once = world().at(64, 64);
    r.glow({100, 50, 0, 255}, 64, 64, 64, 0.5);
    const base::RGBA twice = world().at(64, 64);
    EXPECT_GT(once.A, 100);
    // The expected sum is capped at 255 because a channel cannot hold more, and the tolerance of 2
    // leaves room for rounding.
    EXPECT_NEAR(twice.A, std::min(255, 2 * once.A), 2);
    // The alpha doubles while the red stays, so the pixels read back carry colour that is not
    // multiplied by alpha.
    EXPECT_NEAR(twice.R, once.R, 2) << "adding the same colour keeps its hue";
}

// The centre of the brightest pixels of the world image.
std::pair<double, double> brightest(const base::Image& img) {
    int best = -1;
    double sx = 0, sy = 0, n = 0;
    // The first pass only finds the highest value; the second averages the positions of all pixels
    // that reach it. Doing both in one pass would mix in pixels that were brightest only for a
    // while.
    for (int pass = 0; pass < 2; ++pass)
        for (int y = 0; y < img.Height; ++y)
            for (int x = 0; x < img.Width; ++x) {
                const base::RGBA p = img.at(x, y);
                // Colour is weighted by alpha so that a faint but white pixel does not beat a
                // solid one. The largest value is 255 · 765 = 195075, which fits an int.
                const int v = p.A * (p.R + p.G + p.B);
                if (pass == 0) best = std::max(best, v);
                else if (v == best) sx += x + 0.5, sy += y + 0.5, n += 1;
            }
    // The second pass meets the maximum again at least once, so n is not zero for an image that
    // has pixels.
    return {sx / n, sy / n};
}

TEST_F(StageEffects, ABoltAtItsEndStandsOnTheTargetOrFliesRightAndUpFromItsOwnActor) {
    animation::Clip bolt = effect("bolt");
    bolt.Emit = "hand";
    struct Case { const char* name; int64_t target; motionFrame to; };
    const motionFrame from = actorAt(240, 150);
    // Source and target are both role 2 here. Only the position of the second frame changes, which
    // turns the actor left or right and so moves the hand that the bolt leaves from.
    const Case cases[] = {
        {"to itself, facing left", 2, actorAt(100, 150)},
        {"to itself, facing right", 2, actorAt(400, 150)},
    };
    for (const auto& c : cases) {
        r.worldImage().Clear();
        // Tick 12 of 12 is the end of the flight, so the head stands at its final place: 105 to
        // the right of the hand and 25 above it, whichever way the actor faces.
        r.drawEffect({.Clip = &bolt, .Source = 2, .Target = c.target, .Tick = 12, .Duration = 12}, false, from, c.to);
        const base::Image img = world();
        // The facing is worked out the same way as for the drawn bolt, -1 when the second frame
        // lies to the left. With the wrong sign the hand would be on the other side of the body
        // and the expected point would be off.
        const point2 e = from.socket("hand", c.to.body.x < from.body.x ? -1 : 1);
        EXPECT_EQ(img.at(int(e.x + 105), int(e.y - 25)).A, 255) << c.name << ": the head is not right and up";
        EXPECT_EQ(img.at(int(e.x - 105), int(e.y - 25)).A, 0) << c.name << ": the bolt flew left";
        const auto [x, y] = brightest(img);
        EXPECT_NEAR(x, e.x + 105, 8) << c.name;
        EXPECT_NEAR(y, e.y - 25, 8) << c.name;
    }
    r.worldImage().Clear();
    const motionFrame target = actorAt(400, 200);
    // With another role as the target the fixed offset no longer applies, and the head ends on the
    // body of the target frame.
    r.drawEffect({.Clip = &bolt, .Source = 2, .Target = 3, .Tick = 12, .Duration = 12}, false, from, target);
    const base::Image img = world();
    EXPECT_EQ(img.at(400, 200).A, 255);
    const auto [x, y] = brightest(img);
    EXPECT_NEAR(x, 400, 8);
    EXPECT_NEAR(y, 200, 8);
}

TEST_F(StageEffects, ABoltInFlightChangesTickAfterTickAndRepeatsExactly) {
    animation::Clip bolt = effect("bolt");
    const motionFrame a = actorAt(100, 150), b = actorAt(380, 160);
    std::vector<std::vector<uint8_t>> seen;
    for (int64_t t = 0; t < 6; ++t) {
        r.worldImage().Clear();
        r.drawEffect({.Clip = &bolt, .Source = 2, .Target = 3, .Tick = t, .Duration = 6}, false, a, b);
        seen.push_back(world().Pix);
        if (t > 0) {
            // Each tick is compared with the one before it, so a bolt that stood still for even
            // one tick of its flight would fail.
            EXPECT_NE(seen[size_t(t)], seen[size_t(t - 1)]) << t;
        }
    }
    // This drops the renderer's images instead of emptying them, so the next draw has to build
    // everything again. Tick 3 must still match the picture from the first run.
    r.clear();
    r.drawEffect({.Clip = &bolt, .Source = 2, .Target = 3, .Tick = 3, .Duration = 6}, false, a, b);
    EXPECT_EQ(world().Pix, seen[3]) << "a fresh renderer draws the same pixels";
}

TEST_F(StageEffects, AnIsolatedFlameStaysThreePixelsInsideTheStage) {
    const animation::Clip flicker = effect("flicker", 200, 1);
    // The torch stands near the left and top edges and has a large radius, so a flame at power 200
    // would run over both edges unless it is held back.
    motionFrame torch = actorAt(20, 60);
    torch.radius = 60;
    auto reach = [&](bool isolated) {
        r.worldImage().Clear();
        // Twelve moments of the flicker are drawn over one another without clearing. The outermost
        // pixels found are therefore the furthest reach over the whole run, not at a single tick.
        for (int64_t t = 0; t < 72; t += 6)
            r.drawEffect({.Clip = &flicker, .Tick = t, .Duration = 72}, isolated, torch, torch);
        const base::Image img = world();
        // The search starts from the width and height, so a picture with no pixels drawn returns
        // those values.
        int left = img.Width, topmost = img.Height;
        for (int y = 0; y < img.Height; ++y)
            for (int x = 0; x < img.Width; ++x)
                if (img.at(x, y).A) left = std::min(left, x), topmost = std::min(topmost, y);
        return std::pair{left, topmost};
    };
    const auto [il, it] = reach(true);
    EXPECT_GE(il, 3);
    EXPECT_GE(it, 3);
    const auto [sl, st] = reach(false);
    EXPECT_EQ(sl, 0) << "on the stage the flame is not clipped";
    EXPECT_EQ(st, 0);
}

TEST_F(StageEffects, BurstRaysAlternateInLengthAtTheImpact) {
    const motionFrame a = actorAt(100, 135), b = actorAt(240, 135);
    for (const double power : {1.0, 1.5}) {
        const animation::Clip burst = effect("burst", int64_t(power * 100));
        r.worldImage().Clear();
        r.drawEffect({.Clip = &burst, .Source = 2, .Target = 3, .Tick = 0, .Duration = 36}, false, a, b);
        const base::Image img = world();
        // The glow ends at 50 · power; beyond it only the rays show.
        for (int j = 0; j < 4; ++j) {
            // The rays checked are a quarter turn apart, starting at -0.36 radians. Their lengths
            // alternate between 48 and 69 times the power; at power 1.5 the ray for j = 1 ends at
            // 103.5.
            const double angle = 0.5 * 3.141592653589793 * j - 0.36;
            const double length = (j % 2 ? 69 : 48) * power;
            auto alphaAt = [&](double d) {
                return img.at(int(std::floor(240 + d * std::cos(angle))), int(std::floor(135 + d * std::sin(angle)))).A;
            };
            // A long ray is probed 6 pixels before its end, well outside the glow. A short ray
            // ends at 48 · power, inside the glow's 50 · power, so at 52 · power nothing may show.
            // The last check, 3 pixels past the end, covers both kinds.
            if (j % 2) {
                EXPECT_GT(alphaAt(length - 6), 0) << "ray " << j << " power " << power;
            } else {
                EXPECT_EQ(alphaAt(52 * power), 0) << "ray " << j << " power " << power;
            }
            EXPECT_EQ(alphaAt(length + 3), 0) << "ray " << j << " power " << power;
        }
    }
}

// The effects and cut-in of the example's strike at one tick, with the actors at fixed points.
base::Image strikeAt(motionRenderer& r, const animation::Library& lib, int64_t tick) {
    std::map<int64_t, motionFrame> frames{{2, actorAt(150, 180)}, {3, actorAt(330, 150)}, {4, actorAt(400, 190)}};
    r.worldImage().Clear();
    const std::vector<animation::Sample> samples = lib.At(*lib.Sequence(18), tick);
    // This points into samples, which must not change before the portrait is drawn. If several
    // cut-ins run at once, the last one is kept.
    const animation::Sample* cut = nullptr;
    for (const auto& s : samples) {
        if (s.Clip->Kind == "cutin") cut = &s;
        // A clip that belongs to a role is drawn at that role's frame, any other at its source.
        // The map's [] adds an empty frame for a role that is not listed, so a missing actor does
        // not stop the drawing.
        r.drawEffect(s, false, frames[s.Clip->Role ? s.Clip->Role : s.Source], frames[s.Target]);
    }
    // The order is the world first and the cut-in over it, since the cut-in darkens what already
    // lies on the surface.
    engine::Image out = motionSurface(kStageHeight);
    out.DrawImage(r.world);
    if (cut) r.drawPortrait(out, *cut, frames[2]);
    return out.ReadPixels();
}

TEST_F(StageEffects, StrikePicturesDoNotDependOnWhatWasDrawnBefore) {
    auto scene = motionExample();
    ASSERT_TRUE(scene) << scene.error().message();
    // The library belongs to the scene, so scene must stay alive as long as lib and the samples
    // taken from it are used.
    const animation::Library& lib = *scene->manifest.Animation;
    // Ticks 121 and 124 fall in the bolt's flight and 60 in the cut-in. Playing in steps of 3
    // meets only 60 and 150 exactly, so the other four are new to the renderer when it seeks back.
    const int64_t moments[] = {60, 100, 121, 124, 128, 150};
    std::map<int64_t, std::vector<uint8_t>> cold;
    for (const int64_t t : moments) {
        motionRenderer fresh;
        cold[t] = strikeAt(fresh, lib, t).Pix;
    }
    for (int64_t t = 0; t < 216; t += 3) strikeAt(r, lib, t);  // play through
    for (auto it = std::rbegin(moments); it != std::rend(moments); ++it)  // and seek back
        EXPECT_EQ(strikeAt(r, lib, *it).Pix, cold[*it]) << "tick " << *it << " after playing";
    r.clear();
    for (const int64_t t : moments) EXPECT_EQ(strikeAt(r, lib, t).Pix, cold[t]) << "tick " << t << " after clear";
}

TEST_F(StageEffects, ClearingKeepsTheEnginesImagesFlat) {
    auto scene = motionExample();
    ASSERT_TRUE(scene) << scene.error().message();
    const animation::Library& lib = *scene->manifest.Animation;
    // One round is drawn and cleared before counting, so that anything made on first use and then
    // kept is already part of the base count.
    strikeAt(r, lib, 72);
    r.clear();
    engine::detail::flush();
    const int textures = engine::detail::liveCounts().Textures;
    for (int i = 0; i < 100; ++i) {
        // The ticks run from 60 to 139 and then start again at 60. They cross the cut-in, the bolt
        // and the impact, so the effects of the strike's busiest part are built and released many
        // times.
        strikeAt(r, lib, 60 + i % 80);
        r.clear();
    }
    engine::detail::flush();
    EXPECT_EQ(engine::detail::liveCounts().Textures, textures);
}

struct CutIn : StageEffects {
    // A grey opaque scene, so the darkening and ribbon show against it.
    engine::Image scene() {
        engine::Image s = motionSurface(kStageHeight);
        s.Fill({90, 120, 60, 255});
        return s;
    }
};

TEST_F(CutIn, FullyOpenTheBandHasExactRulesAndTheDarkeningBehindIt) {
    animation::Clip cut = effect("cutin", 100, 2);
    cut.Name = "燐光の一撃";
    engine::Image s = scene();
    // An empty frame is enough here: the band, its rules and the darkening do not depend on an
    // actor's picture.
    r.drawPortrait(s, {.Clip = &cut, .Tick = 24, .Duration = 48}, motionFrame{});
    const base::Image px = s.ReadPixels();
    for (int x = 0; x < kStageWidth; ++x)
        for (int y : {37, 121, 122}) ASSERT_EQ(px.at(x, y), (base::RGBA{181, 154, 255, 255})) << x << "," << y;
    // Rows 36 and 123 lie just outside the rules, so a rule that is one pixel too thick or in the
    // wrong place fails.
    EXPECT_NE(px.at(10, 36), (base::RGBA{181, 154, 255, 255}));
    EXPECT_NE(px.at(10, 123), (base::RGBA{181, 154, 255, 255}));
    // Outside the band: the scene darkened by alpha 104 of the base colour.
    const base::RGBA d = px.at(5, 5);
    // Red goes from 90 towards 17 by 104/255, which gives about 60; green goes from 120 towards 21
    // and gives about 80. The tolerance of 1 allows for rounding.
    EXPECT_NEAR(d.R, std::lround(90 + (17 - 90) * 104 / 255.0), 1);
    EXPECT_NEAR(d.G, std::lround(120 + (21 - 120) * 104 / 255.0), 1);
}

TEST_F(CutIn, DarkeningFollowsPowerAndOpening) {
    animation::Clip cut = effect("cutin", 100);
    struct Case { int64_t power, tick; uint8_t alpha; };
    // Fully open, the alpha is 1.04 times the power, up to 152: 100 gives 104, 10 gives 10, and
    // 150 would give 156 but stops at 152. At both ends of the run the opening is 0, and so is the
    // alpha.
    const Case cases[] = {{100, 24, 104}, {200, 24, 152}, {150, 24, 152}, {100, 0, 0}, {100, 48, 0}, {10, 24, 10}};
    for (const auto& c : cases) {
        cut.Power = c.power;
        EXPECT_EQ(cutinDarkening({.Clip = &cut, .Tick = c.tick, .Duration = 48}), c.alpha) << c.power << "@" << c.tick;
    }
    // Over a transparent scene every pixel gets at least the darkening's alpha.
    cut.Power = 200;
    engine::Image s = motionSurface(kStageHeight);
    r.drawPortrait(s, {.Clip = &cut, .Tick = 24, .Duration = 48}, motionFrame{});
    const base::Image px = s.ReadPixels();
    // The bound is one below 152 to allow for rounding while blending.
    for (size_t i = 3; i < px.Pix.size(); i += 4) ASSERT_GE(px.Pix[i], 151) << i / 4;
}

TEST_F(CutIn, AShutCutInLeavesThePictureAsItWas) {
    // Power 200 asks for the strongest darkening, so any trace left by a shut cut-in would be easy
    // to see. Both ends of the run are drawn onto the same surface before the comparison.
    const animation::Clip cut = effect("cutin", 200);
    engine::Image s = scene();
    const base::Image before = s.ReadPixels();
    r.drawPortrait(s, {.Clip = &cut, .Tick = 0, .Duration = 48}, motionFrame{});
    r.drawPortrait(s, {.Clip = &cut, .Tick = 48, .Duration = 48}, motionFrame{});
    EXPECT_EQ(s.ReadPixels().Pix, before.Pix);
}

TEST_F(StageEffects, ClearReleasesEveryImage) {
    const animation::Clip burst = effect("burst");
    const motionFrame a = actorAt(100, 150), b = actorAt(300, 150);
    animation::Clip cut = effect("cutin");
    r.drawEffect({.Clip = &burst, .Tick = 4, .Duration = 36}, false, a, b);
    engine::Image s = motionSurface(kStageHeight);
    r.drawPortrait(s, {.Clip = &cut, .Tick = 24, .Duration = 48}, a);
    // The burst and the cut-in together use all five of these images. Checking that they exist
    // first keeps the checks after clear() from passing merely because nothing was made.
    EXPECT_TRUE(r.world && r.halo && r.spark && r.stroke && r.ribbon);
    // The cached frame and the two counters are set by hand, since drawing effects directly is not
    // what fills the players. clear() has to reset them along with the images.
    r.players[2].frames[motionFrameKey{}].image = motionSurface(kStageHeight);
    r.access = 9;
    r.turn = 1;
    r.clear();
    EXPECT_FALSE(r.world || r.halo || r.spark || r.stroke || r.ribbon || r.lit[0] || r.lit[1]);
    EXPECT_TRUE(r.players.empty());
    EXPECT_EQ(r.access, 0u);
    EXPECT_EQ(r.turn, 0);
}

}  // namespace
}  // namespace kubra::editor
