/*
 * Feeds hand-made sample lists to the code that decides what one moment of the stage shows, and
 * checks how the list is split up. Actor clips are gathered by role, zoom and shake become a
 * single camera transform, a cut-in is set apart, and the rest goes on as effects in list order.
 * List order matters throughout: a later sample replaces an earlier one of the same role, and
 * camera moves apply one after another. Samples point at their clips, so each test keeps the clips
 * in locals that outlive the samples. No picture is drawn.
 */
#include "editor/stage/stage_direction.h"

#include <gtest/gtest.h>

namespace kubra::editor {
namespace {

animation::Clip clipOf(int64_t id, const char* kind, int64_t role = 0, int64_t power = 100) {
    animation::Clip c;
    c.ID = id;
    c.Kind = kind;
    c.Role = role;
    c.Power = power;
    return c;
}

// Role 2 has idle and later walk, so walk wins although idle is still in the list. The effects
// keep idle, flap, walk and bolt in that order, which puts the bolt at index 3; the two cut-ins
// are left out.
TEST(StageDirection, TheLaterSampleOfARoleWinsAndTheLastCutInIsKept) {
    const animation::Clip idle = clipOf(1, "idle", 2), walk = clipOf(2, "walk", 2), flap = clipOf(3, "flap", 3),
                          cutA = clipOf(4, "cutin"), cutB = clipOf(5, "cutin"), bolt = clipOf(6, "bolt");
    const std::vector<animation::Sample> samples = {
        {.Clip = &idle, .Source = 2, .Target = 2, .Tick = 5, .Duration = 108},
        {.Clip = &cutA, .Source = 2, .Target = 2, .Tick = 1, .Duration = 48},
        {.Clip = &flap, .Source = 3, .Target = 3, .Tick = 7, .Duration = 90},
        {.Clip = &walk, .Source = 2, .Target = 2, .Tick = 9, .Duration = 48},
        {.Clip = &bolt, .Source = 2, .Target = 3, .Tick = 2, .Duration = 6},
        {.Clip = &cutB, .Source = 3, .Target = 3, .Tick = 3, .Duration = 48},
    };
    const auto actors = actorSamples(samples);
    ASSERT_EQ(actors.size(), 2u);
    EXPECT_EQ(actors.at(2).Clip, &walk);
    EXPECT_EQ(actors.at(2).Tick, 9);
    EXPECT_EQ(actors.at(3).Clip, &flap);
    const stageDirection d = directStage(samples, {});
    ASSERT_TRUE(d.cutin);
    EXPECT_EQ(d.cutin->Clip, &cutB);
    // Actor motions pass on to the effects (which draw nothing for them); cut-ins do not.
    ASSERT_EQ(d.effects.size(), 4u);
    EXPECT_EQ(d.effects[3].Clip, &bolt);
}

void expectMaps(const engine::GeoM& m, double x, double y, double wx, double wy, const char* what) {
    double ox = 0, oy = 0;
    m.Apply(x, y, ox, oy);
    EXPECT_NEAR(ox, wx, 1e-9) << what;
    EXPECT_NEAR(oy, wy, 1e-9) << what;
}

TEST(StageDirection, ZoomAndShakeOverTheirRun) {
    const animation::Clip zoom = clipOf(1, "zoom"), shake = clipOf(2, "shake"), weak = clipOf(3, "shake", 0, 50);
    std::map<int64_t, motionFrame> frames;
    // Only actor 2 gets a body position. The zoom samples name it as their source, so (150, 180)
    // is the point that the zoom leaves in place.
    frames[2].body = {150, 180};
    struct Case { const char* name; const animation::Clip* clip; int64_t tick, duration; double x, y, wx, wy; };
    // At 0.55 the point (160, 170) lies (10, -10) from the body; scaled by 1.32 that is (13.2,
    // -13.2), giving (163.2, 166.8). A shake of power 100 starts with a shift of 6 to the right,
    // one of power 50 with 3, and the shift has faded to nothing at the end.
    const Case cases[] = {
        {"zoom at its start", &zoom, 0, 100, 200, 100, 200, 100},
        {"zoom at its end", &zoom, 100, 100, 200, 100, 200, 100},
        {"zoom at 0.55 keeps the body", &zoom, 55, 100, 150, 180, 150, 180},
        {"zoom at 0.55 scales 1.32 about the body", &zoom, 55, 100, 160, 170, 163.2, 166.8},
        {"shake at its end", &shake, 16, 16, 10, 10, 10, 10},
        {"shake at its start", &shake, 0, 16, 10, 10, 16, 10},
        // q = 0.81: round(cos(2.7) · 4.86) = −4, round(sin(4.2) · 2.43) = −2
        {"shake at 0.1", &shake, 1, 10, 10, 10, 6, 8},
        {"half a shake at its start", &weak, 0, 16, 10, 10, 13, 10},
    };
    for (const auto& c : cases) {
        const std::vector<animation::Sample> s = {{.Clip = c.clip, .Source = 2, .Target = 2, .Tick = c.tick, .Duration = c.duration}};
        const stageDirection d = directStage(s, frames);
        expectMaps(d.camera, c.x, c.y, c.wx, c.wy, c.name);
        EXPECT_TRUE(d.effects.empty()) << c.name;
    }
    // A zoom then a shake: the shake moves the zoomed picture.
    const std::vector<animation::Sample> both = {{.Clip = &zoom, .Source = 2, .Tick = 55, .Duration = 100},
                                                 {.Clip = &shake, .Source = 2, .Tick = 0, .Duration = 16}};
    // The zoom gives (163.2, 166.8) and the shake then adds 6 to x. In the other order the shift
    // would be scaled as well and x would be 171.12.
    expectMaps(directStage(both, frames).camera, 160, 170, 169.2, 166.8, "zoom then shake");
}

}  // namespace
}  // namespace kubra::editor
