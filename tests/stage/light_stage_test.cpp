// The stage relit by light pulses: pulses accumulate through the two ping-pong images, and
// a pulse of no strength gives the picture back. Each lit image keeps its picture between
// calls and redraws only what changed, always to the bytes a fresh renderer gives.
#include <cstdlib>

#include "editor/stage/motion_renderer.h"
#include "engine/gpu.h"
#include "engine/image.h"
#include "viewport/viewport_fixture.h"

namespace kubra::editor {
namespace {

// Each test gets its own fixture, so r begins without kept pictures and then carries them from
// call to call within that test. The stage is rendered here once; a test that changes it must
// render it again before the next lightStage call.
struct LightStage : ::testing::Test {
    void SetUp() override {
        kubra::testing::requireGraphics();
        ASSERT_TRUE(editor::testing::compiledViewport().fieldShader);
        stage = editor::testing::freshViewport();
        stage.game = true;
        stage.manualProjection = true;
        stage.ortho = true;
        stage.yaw = -2.0;
        stage.pitch = 0.9;
        stage.zoom = 0.9;
        // The floor is tiled in 5 by 5 squares of colours 1 to 3, so the light falls on different
        // colours. Cell (12, 20) gets 1 + (2 + 4) % 3 = 1, and the pillar of colour 2 on it stands
        // out.
        voxel::Document floor = *voxel::New(60, 40, 4);
        for (int64_t y = 0; y < 40; ++y)
            for (int64_t x = 0; x < 60; ++x) floor.Cells.set({x, y, 0}, 1 + (x / 5 + y / 5) % 3);
        // Pillars, so that some pixels lie in their shadow.
        for (int64_t z = 1; z < 4; ++z)
            for (const int64_t x : {12, 30, 44}) floor.Cells.set({x, 20, z}, 2);
        stage.upload(floor);
        stage.render();
        // The keys are the actor numbers that the samples name as Source and Target. A light from
        // 2 to 3 therefore runs from (200, 150) to (300, 140).
        frames[2].foot = {200, 150};
        frames[3].foot = {300, 140};
    }
    orbitViewport stage;
    motionRenderer r;
    std::map<int64_t, motionFrame> frames;
};

// Every clip made here has ID 1 and hue 0. Clips used together in one test differ in kind and
// power alone, so a renderer that told lights apart by clip ID would mix them up.
animation::Clip lightClip(const char* kind, int64_t power = 100) {
    animation::Clip c;
    c.ID = 1;
    c.Kind = kind;
    c.Power = power;
    c.Hue = 0;
    return c;
}

// Gives the largest difference of a single channel byte, from 0 for equal pictures up to 255. The
// loop runs over the bytes of a, so b must have at least as many.
int maxDifference(const base::Image& a, const base::Image& b) {
    int d = 0;
    for (size_t i = 0; i < a.Pix.size(); ++i) d = std::max(d, std::abs(int(a.Pix[i]) - int(b.Pix[i])));
    return d;
}

TEST_F(LightStage, ThreePulsesWriteBothImagesInTurnAndEndOnTheFirst) {
    const animation::Clip light = lightClip("light");
    // Tick 15 of 30 lies midway between the two ends, where a light has no strength, so the pulse
    // is visible.
    const animation::Sample s{.Clip = &light, .Source = 2, .Target = 3, .Tick = 15, .Duration = 30};
    const engine::Image one = r.lightStage(stage, {s}, frames);
    // The textures are compared by identity, not by content. The first pulse goes into lit[0], the
    // second into lit[1], and the third into lit[0] again: n pulses end on lit[(n - 1) % 2].
    EXPECT_EQ(one.texture(), r.lit[0].texture());
    const engine::Image two = r.lightStage(stage, {s, s}, frames);
    EXPECT_EQ(two.texture(), r.lit[1].texture());
    const engine::Image three = r.lightStage(stage, {s, s, s}, frames);
    EXPECT_EQ(three.texture(), r.lit[0].texture());
    EXPECT_GT(maxDifference(three.ReadPixels(), stage.surface.ReadPixels()), 8) << "the light shows";
}

TEST_F(LightStage, KindsWithoutPulseAndPulsesOfNoStrengthLeaveTheStage) {
    const animation::Clip zoom = lightClip("zoom"), idle = lightClip("idle"), light = lightClip("light"),
                          burst = lightClip("burst"), bolt = lightClip("bolt", 0);
    // Neither kind yields a pulse, so nothing is drawn and the result is the stage's own surface
    // rather than a copy of it.
    const engine::Image plain = r.lightStage(stage, {{.Clip = &zoom, .Tick = 4, .Duration = 30},
                                                     {.Clip = &idle, .Tick = 4, .Duration = 30}}, frames);
    EXPECT_EQ(plain.texture(), stage.surface.texture());
    const base::Image before = stage.surface.ReadPixels();
    struct Case { const char* name; animation::Sample s; };
    // These kinds do have a pulse, but its strength is zero at the chosen tick or through the
    // clip's power. The bolt at tick 3 of 6 would have strength 1.55 at power 100. The picture may
    // pass through a lit image here, so one step of rounding per channel is allowed.
    const Case cases[] = {
        {"light at its start", {.Clip = &light, .Source = 2, .Target = 3, .Tick = 0, .Duration = 30}},
        {"light at its end", {.Clip = &light, .Source = 2, .Target = 3, .Tick = 30, .Duration = 30}},
        {"burst at its end", {.Clip = &burst, .Source = 2, .Target = 3, .Tick = 36, .Duration = 36}},
        {"bolt of power 0", {.Clip = &bolt, .Source = 2, .Target = 3, .Tick = 3, .Duration = 6}},
    };
    for (const auto& c : cases)
        EXPECT_LE(maxDifference(r.lightStage(stage, {c.s}, frames).ReadPixels(), before), 1) << c.name;
}

TEST_F(LightStage, PulseStrengthByKind) {
    struct Case { const char* kind; int64_t tick, duration; double travel, strength; };
    // A travel of -1 marks a value that this table does not compare. The other rows give travel as
    // 0 for a light that stays at its start and 1 for one that has reached its goal.
    const Case cases[] = {
        {"bolt", 3, 6, -1, 1.55},  // travel checked below
        {"burst", 0, 36, 1, 2.6},
        {"flicker", 0, 72, 0, 0.76},
        {"light", 0, 30, 0, 0},
    };
    for (const auto& c : cases) {
        const animation::Clip clip = lightClip(c.kind);
        // Source and Target are left out, since travel and strength come from the kind, the power
        // and the time within the clip.
        const auto p = pulseOf({.Clip = &clip, .Tick = c.tick, .Duration = c.duration});
        ASSERT_TRUE(p) << c.kind;
        if (c.travel >= 0) {
            EXPECT_DOUBLE_EQ(p->travel, c.travel) << c.kind;
        }
        EXPECT_NEAR(p->strength, c.strength, 1e-12) << c.kind;
    }
    const animation::Clip bolt = lightClip("bolt");
    // At half its duration the bolt is at smoothstep(0.59), so it is further along than an even
    // pace through its six ticks would put it.
    EXPECT_DOUBLE_EQ(pulseOf({.Clip = &bolt, .Tick = 3, .Duration = 6})->travel, smoothstep(0.59));
    const animation::Clip cut = lightClip("cutin");
    EXPECT_FALSE(pulseOf({.Clip = &cut, .Tick = 3, .Duration = 6}));
}

// Calls one after another on one renderer, as the stage plays, seeks and rewinds: every
// picture is the one a fresh renderer makes of the same moment, byte for byte.
TEST_F(LightStage, KeptPicturesMatchAFreshRenderAtEveryStep) {
    const animation::Clip torch = lightClip("flicker"), palm = lightClip("light"), bolt = lightClip("bolt", 150);
    auto flicker = [&](int64_t tick) {
        return animation::Sample{.Clip = &torch, .Source = 3, .Target = 3, .Tick = tick, .Duration = 216};
    };
    auto light = [&](int64_t tick) {
        return animation::Sample{.Clip = &palm, .Source = 2, .Target = 3, .Tick = tick, .Duration = 30};
    };
    auto arrow = [&](int64_t tick) {
        return animation::Sample{.Clip = &bolt, .Source = 2, .Target = 3, .Tick = tick, .Duration = 6};
    };
    struct Step {
        const char* name;
        std::vector<animation::Sample> samples;
        // A step that names no place puts the torch's actor back at (300, 140). The step "rewind"
        // therefore undoes the move before it as well as the ticks.
        point2 torchAt{300, 140};
        bool turnStage = false;
    };
    // The order matters, because each step is drawn over what the one before left in r. A third
    // light, for example, is written to lit[0], where the first light's picture was kept, so "back
    // to two" must not take lit[0] for the first light any more. Likewise "one light alone" puts
    // the former second light directly over the stage.
    const Step steps[] = {
        {"first picture", {flicker(10), light(12)}},
        {"the same moment again", {flicker(10), light(12)}},
        {"next tick: both lights change", {flicker(11), light(13)}},
        {"only the second light changes", {flicker(11), light(14)}},
        {"only the first light changes", {flicker(12), light(14)}},
        {"the torch's actor moves", {flicker(12), light(14)}, {260, 120}},
        {"rewind", {flicker(10), light(12)}},
        {"three lights", {flicker(10), light(12), arrow(3)}},
        {"three lights, the last changed", {flicker(10), light(12), arrow(4)}},
        {"back to two", {flicker(10), light(12)}},
        {"the second light reaches nothing", {flicker(10), light(0)}},
        {"it shows again", {flicker(10), light(15)}},
        {"one light alone", {light(15)}},
        {"the stage turned", {flicker(10), light(15)}, {300, 140}, true},
        {"seek far", {flicker(200), light(20)}},
        {"no light", {}},
        {"lights again", {flicker(200), light(20)}},
    };
    for (const Step& step : steps) {
        // The turn stays in force for all later steps. The yaw is set directly on the field, so
        // the stage is marked dirty by hand before it is rendered.
        if (step.turnStage) {
            stage.yaw = -1.7;
            stage.dirty = true;
            stage.render();
        }
        frames[3].foot = step.torchAt;
        const base::Image kept = r.lightStage(stage, step.samples, frames).ReadPixels();
        // A new renderer has kept nothing, and it gets the same stage, samples and frames. A
        // difference can then come only from what r kept between steps.
        motionRenderer fresh;
        const base::Image whole = fresh.lightStage(stage, step.samples, frames).ReadPixels();
        EXPECT_TRUE(kept.Pix == whole.Pix) << step.name << ": " << maxDifference(kept, whole);
    }
}

// A light drawn from the share kept for it gives the bytes of the whole pass: in the open,
// in a pillar's shadow, on the move, at a strength past 1, over a picture with holes.
TEST_F(LightStage, ALightDrawnFromItsShareGivesTheBytesOfTheWholePass) {
    // The cleared box spans x 150 to 260 and y 100 to 160, and the last case puts its light at
    // (240, 140), inside it. The light is thus drawn over empty pixels, over the faint white box
    // beside them and over the ordinary stage.
    engine::Image holed = motionSurface(kStageHeight);
    holed.DrawImage(stage.surface);
    holed.SubImage(engine::MakeRect(150, 100, 260, 160)).Clear();
    engine::FillRect(holed, engine::MakeRect(260, 100, 300, 160), engine::ColorScale{1, 1, 1, 0.3f});
    struct Case {
        const char* name;
        std::array<double, 2> feet, goal;
        double travel, power;
        std::array<double, 3> hue;
        const engine::Image* base;
    };
    const Case cases[] = {
        {"a torch in place", {300, 140}, {300, 140}, 0, 0.76, {1.0, 0.39, 0.08}, &stage.surface},
        {"between two actors", {200, 150}, {300, 140}, 0.4, 1.55, {0.19, 0.84, 1.0}, &stage.surface},
        {"at the goal, strong", {200, 150}, {300, 140}, 1, 2.6, {1, 1, 1}, &stage.surface},
        {"goal off the stage", {200, 150}, {-50, -50}, 0.7, 0.48, {0.5, 0.2, 1.0}, &stage.surface},
        {"over a picture with holes", {240, 140}, {240, 140}, 0, 1.4, {1.0, 0.39, 0.08}, &holed},
    };
    for (const Case& c : cases) {
        // Both drawings below get this same box. It must not be empty, or both would draw nothing
        // and agree without testing anything.
        const engine::Rect reach = stage.pulseReach(c.feet, c.goal, c.hue, c.travel, c.power);
        ASSERT_FALSE(reach.Empty()) << c.name;
        engine::Image share = engine::Image::New(kStageWidth, kStageHeight, {.Float = true});
        // The share is made without hue or power, so one share serves a light whose strength
        // changes while its place stays. It is held in floating point because rounding it to bytes
        // before hue and power come in could shift the final bytes.
        ASSERT_TRUE(stage.pulseShare(share, c.feet, c.goal, c.travel, reach)) << c.name;
        engine::Image whole = motionSurface(kStageHeight), kept = motionSurface(kStageHeight);
        stage.drawPulse(whole, *c.base, c.feet, c.goal, c.hue, c.travel, c.power, reach);
        // This call differs from the one above only in its last two arguments, so any unequal byte
        // is due to the share.
        stage.drawPulse(kept, *c.base, c.feet, c.goal, c.hue, c.travel, c.power, reach, std::nullopt, &share);
        const base::Image a = whole.ReadPixels(), b = kept.ReadPixels();
        EXPECT_TRUE(a.Pix == b.Pix) << c.name << ": " << maxDifference(a, b);
        // Equal pictures would prove little if the light had changed neither, so the result must
        // also differ clearly from its base.
        EXPECT_GT(maxDifference(a, c.base->ReadPixels()), 8) << c.name << ": the light shows";
    }
}

// A torch that stays in place is followed to its pixels once; more lights in place than the
// renderer keeps push the oldest out, and every picture stays the one a fresh renderer makes.
TEST_F(LightStage, LightsInPlaceKeepTheirShareAndTheOldestMakesWay) {
    const animation::Clip torch = lightClip("flicker");
    int64_t tick = 0;
    // Each call moves on by one tick, so the strength may change while the place stays. The 27
    // calls of this test end far below the duration of 216, and the message prints tick - 1
    // because the sample has already advanced the counter.
    auto picture = [&](point2 at) {
        frames[3].foot = at;
        const std::vector<animation::Sample> samples{
            {.Clip = &torch, .Source = 3, .Target = 3, .Tick = tick++, .Duration = 216}};
        const base::Image kept = r.lightStage(stage, samples, frames).ReadPixels();
        motionRenderer fresh;
        const base::Image whole = fresh.lightStage(stage, samples, frames).ReadPixels();
        EXPECT_TRUE(kept.Pix == whole.Pix) << "tick " << tick - 1 << ": " << maxDifference(kept, whole);
    };
    for (int i = 0; i < 4; ++i) picture({300, 140});
    EXPECT_EQ(r.shares.size(), 1u) << "one light in place, one share";
    // With (300, 140) these make six places. Each is drawn twice in a row, so that the light is
    // seen to stay there, and the second round comes back to places whose share may have been
    // pushed out by then.
    const point2 places[] = {{200, 150}, {240, 120}, {160, 170}, {320, 180}, {280, 100}};
    for (int round = 0; round < 2; ++round)
        for (const point2 at : places) {
            picture(at);
            picture(at);
        }
    EXPECT_EQ(r.shares.size(), motionRenderer::kKeptShares);
    picture({300, 140});  // its share made way long ago
    picture({300, 140});
    picture(places[4]);   // still kept
}

// A moment whose lights did not change draws nothing; a change redraws only the pulse's
// box, not the whole picture.
TEST_F(LightStage, AnUnchangedLightDrawsNothing) {
    const animation::Clip light = lightClip("light");
    const animation::Sample at12{.Clip = &light, .Source = 2, .Target = 3, .Tick = 12, .Duration = 30};
    const animation::Sample at13{.Clip = &light, .Source = 2, .Target = 3, .Tick = 13, .Duration = 30};
    // The counter belongs to the engine as a whole, so the difference around the call is taken.
    // Reading one pixel makes pending drawing happen before the second count; the case that
    // expects 0 shows that the reading itself adds no draw call.
    auto draws = [&](const animation::Sample& s) {
        const int64_t before = engine::detail::liveCounts().DrawCalls;
        r.lightStage(stage, {s}, frames).SubImage(engine::MakeRect(0, 0, 1, 1)).ReadPixels();
        return engine::detail::liveCounts().DrawCalls - before;
    };
    EXPECT_GT(draws(at12), 0);
    EXPECT_EQ(draws(at12), 0) << "the same light again";
    EXPECT_GT(draws(at13), 0) << "the light changed";
    // The light is the same as in the call before, but the picture under it was made anew. A check
    // of the samples alone would wrongly keep the old lit image.
    stage.dirty = true;
    stage.render();
    EXPECT_GT(draws(at13), 0) << "the stage was rendered again";
}

}  // namespace
}  // namespace kubra::editor
