// The stage relit by light pulses: pulses accumulate through the two ping-pong images, and
// a pulse of no strength gives the picture back. Each lit image keeps its picture between
// calls and redraws only what changed, always to the bytes a fresh renderer gives.
#include <cstdlib>

#include "editor/stage/motion_renderer.h"
#include "engine/gpu.h"
#include "viewport/viewport_fixture.h"

namespace kubra::editor {
namespace {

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
        voxel::Document floor = *voxel::New(60, 40, 4);
        for (int64_t y = 0; y < 40; ++y)
            for (int64_t x = 0; x < 60; ++x) floor.Cells.set({x, y, 0}, 1 + (x / 5 + y / 5) % 3);
        stage.upload(floor);
        stage.render();
        frames[2].foot = {200, 150};
        frames[3].foot = {300, 140};
    }
    orbitViewport stage;
    motionRenderer r;
    std::map<int64_t, motionFrame> frames;
};

animation::Clip lightClip(const char* kind, int64_t power = 100) {
    animation::Clip c;
    c.ID = 1;
    c.Kind = kind;
    c.Power = power;
    c.Hue = 0;
    return c;
}

int maxDifference(const base::Image& a, const base::Image& b) {
    int d = 0;
    for (size_t i = 0; i < a.Pix.size(); ++i) d = std::max(d, std::abs(int(a.Pix[i]) - int(b.Pix[i])));
    return d;
}

TEST_F(LightStage, ThreePulsesWriteBothImagesInTurnAndEndOnTheFirst) {
    const animation::Clip light = lightClip("light");
    const animation::Sample s{.Clip = &light, .Source = 2, .Target = 3, .Tick = 15, .Duration = 30};
    const engine::Image one = r.lightStage(stage, {s}, frames);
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
    const engine::Image plain = r.lightStage(stage, {{.Clip = &zoom, .Tick = 4, .Duration = 30},
                                                     {.Clip = &idle, .Tick = 4, .Duration = 30}}, frames);
    EXPECT_EQ(plain.texture(), stage.surface.texture());
    const base::Image before = stage.surface.ReadPixels();
    struct Case { const char* name; animation::Sample s; };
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
    const Case cases[] = {
        {"bolt", 3, 6, -1, 1.55},  // travel checked below
        {"burst", 0, 36, 1, 2.6},
        {"flicker", 0, 72, 0, 0.76},
        {"light", 0, 30, 0, 0},
    };
    for (const auto& c : cases) {
        const animation::Clip clip = lightClip(c.kind);
        const auto p = pulseOf({.Clip = &clip, .Tick = c.tick, .Duration = c.duration});
        ASSERT_TRUE(p) << c.kind;
        if (c.travel >= 0) {
            EXPECT_DOUBLE_EQ(p->travel, c.travel) << c.kind;
        }
        EXPECT_NEAR(p->strength, c.strength, 1e-12) << c.kind;
    }
    const animation::Clip bolt = lightClip("bolt");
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
        point2 torchAt{300, 140};
        bool turnStage = false;
    };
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
        if (step.turnStage) {
            stage.yaw = -1.7;
            stage.dirty = true;
            stage.render();
        }
        frames[3].foot = step.torchAt;
        const base::Image kept = r.lightStage(stage, step.samples, frames).ReadPixels();
        motionRenderer fresh;
        const base::Image whole = fresh.lightStage(stage, step.samples, frames).ReadPixels();
        EXPECT_TRUE(kept.Pix == whole.Pix) << step.name << ": " << maxDifference(kept, whole);
    }
}

// A moment whose lights did not change draws nothing; a change redraws only the pulse's
// box, not the whole picture.
TEST_F(LightStage, AnUnchangedLightDrawsNothing) {
    const animation::Clip light = lightClip("light");
    const animation::Sample at12{.Clip = &light, .Source = 2, .Target = 3, .Tick = 12, .Duration = 30};
    const animation::Sample at13{.Clip = &light, .Source = 2, .Target = 3, .Tick = 13, .Duration = 30};
    auto draws = [&](const animation::Sample& s) {
        const int64_t before = engine::detail::liveCounts().DrawCalls;
        r.lightStage(stage, {s}, frames).SubImage(engine::MakeRect(0, 0, 1, 1)).ReadPixels();
        return engine::detail::liveCounts().DrawCalls - before;
    };
    EXPECT_GT(draws(at12), 0);
    EXPECT_EQ(draws(at12), 0) << "the same light again";
    EXPECT_GT(draws(at13), 0) << "the light changed";
    stage.dirty = true;
    stage.render();
    EXPECT_GT(draws(at13), 0) << "the stage was rendered again";
}

}  // namespace
}  // namespace kubra::editor
