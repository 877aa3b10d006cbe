/*
 * Tests how a breath is planned, handed to the fluid solver and projected back onto the stage,
 * along with the density field and the ward's size. planBreath turns a sample and the two end
 * points into a plan; breathFlow joins plan and sample, gives the solver its contact values and
 * maps the solver's coordinates to pixels. projectFluid uses both to return parcels and to fill a
 * flowMap, which encode then turns into bytes. The solver works in units of the plan's reach with
 * Y up, while the stage works in pixels with y down, so many expected values contain a division by
 * the reach or a change of sign.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "editor/stage/breath.h"
#include "stage/actor_frames.h"

namespace kubra::editor {
namespace {

animation::Clip breathClip(const char* medium, int64_t power = 100, int64_t arc = 0) {
    animation::Clip c;
    c.ID = 1;
    c.Kind = "breath";
    c.Name = "breath";
    c.Medium = medium;
    c.Power = power;
    c.Arc = arc;
    c.Hue = 1;
    return c;
}

using testing::actorAt;

// Impact 0 and 48 ticks: the breath arrives at tick 9.
animation::Sample at(const animation::Clip& c, int64_t tick, int64_t source = 1, int64_t target = 2) {
    // Source and target differ by default. Passing the same ID for both makes a breath at no one,
    // which follows other rules for its end point and its contact.
    return {.Clip = &c, .Source = source, .Target = target, .Tick = tick, .Duration = 48};
}

void expectNear(point2 got, point2 want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 1e-9) << what;
    EXPECT_NEAR(got.y, want.y, 1e-9) << what;
}

TEST(BreathPlan, ShortBreathIsNothing) {
    const animation::Clip c = breathClip("frost");
    // The end point is about 0.85 pixels from the mouth. Tick 20 is well past the arrival, so it
    // is the missing length that prevents contact here, and the sizes must come back as 0.
    const auto [p, contact] = planBreath(at(c, 20), {100, 100}, {100.6, 100.6}, actorAt(300, 100));
    EXPECT_FALSE(contact);
    EXPECT_EQ(p.length, 0);
    EXPECT_EQ(p.width, 0);
    EXPECT_EQ(p.pressure, 0);
    EXPECT_EQ(p.reach, 0);
}

TEST(BreathPlan, FliesBeforeTheImpactAndTouchesFromIt) {
    const animation::Clip c = breathClip("water");
    const motionFrame target = actorAt(300, 120);
    // Tick 8 is the last one before the arrival at 9, so the loop and the check after it pin the
    // change to a single tick.
    for (int64_t tick : {0, 4, 8}) {
        const auto [p, contact] = planBreath(at(c, tick), {100, 100}, {280, 100}, target);
        EXPECT_FALSE(contact) << tick;
        // The flag is returned beside the plan and also stored in it, and the two have to agree.
        EXPECT_FALSE(p.contact) << tick;
        expectNear(p.normal, {-1, 0}, "the normal before the impact is the reversed axis");
        EXPECT_EQ(p.age, 0) << tick;
        EXPECT_EQ(p.mist, 0) << tick;
        EXPECT_LT(p.travel, 1) << tick;
    }
    const auto [p, contact] = planBreath(at(c, 9), {100, 100}, {280, 100}, target);
    EXPECT_TRUE(contact);
    // The age counts from the impact, so it is still 0 on the tick of arrival although contact has
    // begun.
    EXPECT_EQ(p.age, 0);
    EXPECT_EQ(p.travel, 1);
    EXPECT_GT(p.mist, 0.99);
    EXPECT_DOUBLE_EQ(p.length, 180);
    // Uncapped, the width would be 61.2.
    EXPECT_DOUBLE_EQ(p.width, 28);  // 180 × 0.34 capped
    // The reach comes from the target's radius: 25 × 1.18 = 29.5. Later tests use that number
    // directly.
    EXPECT_DOUBLE_EQ(p.reach, 25 * 1.18);
    expectNear(p.ground, target.foot, "without a floor socket the ground is the foot");
}

TEST(BreathPlan, BreathAtNoOneBlowsForwardAndNeverTouches) {
    const animation::Clip c = breathClip("flame");
    const motionFrame self = actorAt(200, 150);
    struct Case { point2 mouth; point2 end; };
    // Forward is the side of the body on which the mouth lies. With the body at x 200, a mouth at
    // 220 blows right to 220 + 123 = 343, and one at 180 blows left to 180 - 123 = 57.
    const Case cases[] = {{{220, 140}, {343, 153}}, {{180, 140}, {57, 153}}};
    for (const auto& k : cases) {
        const animation::Sample s = at(c, 30, 1, 1);
        // The aimed point (0, 0) has to be ignored, because source and target are the same actor.
        expectNear(breathEnd(s, k.mouth, {0, 0}, self), k.end, "123 forward, 13 down");
        const auto [p, contact] = planBreath(s, k.mouth, k.end, self);
        // Tick 30 is long past the arrival, so time alone would already have brought contact.
        EXPECT_FALSE(contact);
        EXPECT_EQ(p.age, 0);
        EXPECT_EQ(p.mist, 0);
    }
    // A breath at someone else ends where it was aimed.
    expectNear(breathEnd(at(c, 30), {220, 140}, {400, 100}, self), {400, 100}, "aimed end");
}

TEST(BreathPlan, NormalOfTheSurface) {
    const animation::Clip frost = breathClip("frost");
    animation::Clip atWard = breathClip("frost");
    atWard.Receive = "ward";
    motionFrame warded = actorAt(300, 120);
    // The ward's radius replaces the body's as the reach, which is why the ward cases expect 31
    // and not 29.5.
    warded.ward = {{285, 110}, 31};
    const double k = std::hypot(1, 0.17);
    struct Case {
        const char* name;
        const animation::Clip* clip;
        motionFrame target;
        point2 mouth, end;
        point2 normal;
        double reach;
    };
    // The normal has to face the jet. A ward left of the body tilts it to (-1, -0.17), but a ward
    // at x 315 would turn it away, so the reversed axis is used instead. When the end point is the
    // body's centre there is no direction from one to the other, and the reversed axis serves
    // again. A normal of (0, 0) is no real expectation; it tells the loop to work the value out.
    const Case cases[] = {
        {"a ward turns the surface sideways", &frost, warded, {100, 100}, {280, 110}, {-1 / k, -0.17 / k}, 31},
        {"a ward on the far side faces away from the jet", &frost,
         [&] { motionFrame f = warded; f.ward.center = {315, 110}; return f; }(), {100, 100}, {280, 110},
         {-1, -10 / 180.0}, 31},
        {"a jet into the target's middle meets it head on", &frost, actorAt(300, 120), {100, 120}, {300, 120},
         {-1, 0}, 29.5},
        {"off the middle the surface leans towards the end point", &frost, actorAt(300, 120), {100, 100},
         {280, 100}, {0, 0}, 29.5},
        {"a ward socket behind the body does not face the jet", &atWard, actorAt(300, 120), {100, 100},
         {310, 100}, {-1, 0}, 29.5},
    };
    for (const auto& c : cases) {
        const auto [p, contact] = planBreath(at(*c.clip, 20), c.mouth, c.end, c.target);
        ASSERT_TRUE(contact) << c.name;
        EXPECT_DOUBLE_EQ(p.reach, c.reach) << c.name;
        // The normal must have length 1 in every case, whichever rule produced it.
        EXPECT_NEAR(std::hypot(p.normal.x, p.normal.y), 1, 1e-12) << c.name;
        if (c.normal.x == 0 && c.normal.y == 0) {
            // −axis + 0.65 × the unit vector from the body to the end point, normalised.
            const point2 axis = p.axis;
            // The end point (280, 100) minus the body (300, 120) gives (-20, -20). With the axis
            // (1, 0) the sum is about (-1.46, -0.46), which normalises to about (-0.954, -0.300).
            const double ox = -20, oy = -20, ol = std::hypot(ox, oy);
            const double nx = -axis.x + 0.65 * ox / ol, ny = -axis.y + 0.65 * oy / ol;
            const double m = std::hypot(nx, ny);
            expectNear(p.normal, {nx / m, ny / m}, c.name);
        } else {
            // The table may hold a plain direction such as (-1, -10/180), so it is brought to
            // length 1 before the comparison.
            const double m = std::hypot(c.normal.x, c.normal.y);
            expectNear(p.normal, {c.normal.x / m, c.normal.y / m}, c.name);
        }
    }
}

TEST(BreathFlowContact, GivesTheSolverItsFieldsInOrder) {
    const animation::Clip water = breathClip("water", 25);
    const animation::Clip flame = breathClip("flame");
    breathPlan p;
    p.axis = {1, 0};
    p.normal = {-1, 0};
    p.length = 200;
    p.arrival = 0.05;
    p.reach = 30;
    p.width = 20;
    p.ground = {280, 115};
    // The solver takes whole ticks, and 5.7 becomes 5: the age is cut off, not rounded.
    p.age = 5.7;
    p.contact = true;
    struct Case {
        const char* name;
        const animation::Clip* clip;
        double arc;
        animation::FlowContact want;
    };
    // A height of arc × sin(π t) over a length of 200 ends with a slope of -π × 40 / 200, about
    // -0.628.
    const double dy = std::numbers::pi * 40 / 200;
    // Speed is arrival × length / reach, here 0.05 × 200 / 30, about 0.333. Water at Power 25 has
    // a Strength of 0.25 but keeps half the speed, and 0.5 is the square root of 0.25. Floor is
    // the drop from the contact point to the ground in units of the reach: (115 - 100) / 30 = 0.5.
    // The Span of 39 equals the 48 ticks less the 9 before the arrival.
    const Case cases[] = {
        {"water at a quarter strength", &water, 0,
         {5, 39, 0.5 * (0.05 * 200 / 30), 0.5, 0.5, 0, 0.25, 0, animation::FluidOf(water)}},
        // A jet that comes down onto the target slides down it: its slope is negative, Y up.
        {"an arc that comes down", &flame, 40,
         {5, 39, 0.05 * 200 / 30, 0.5, 0.5, -dy, 1, 0, animation::FluidOf(flame)}},
    };
    for (const auto& c : cases) {
        p.arc = c.arc;
        // The flow is made anew for each case, after the arc has been set in the plan.
        const breathFlow flow{p, at(*c.clip, 14)};
        const animation::FlowContact got = flow.contact({280, 100});
        EXPECT_EQ(got.Tick, c.want.Tick) << c.name;
        EXPECT_EQ(got.Span, c.want.Span) << c.name;
        EXPECT_NEAR(got.Speed, c.want.Speed, 1e-12) << c.name;
        EXPECT_NEAR(got.Radius, c.want.Radius, 1e-12) << c.name;
        EXPECT_NEAR(got.Floor, c.want.Floor, 1e-12) << c.name;
        EXPECT_NEAR(got.Slope, c.want.Slope, 1e-12) << c.name;
        EXPECT_EQ(got.Strength, c.want.Strength) << c.name;
        EXPECT_EQ(got.Center, 0) << c.name;
        EXPECT_EQ(got.Fluid, c.want.Fluid) << c.name;
    }
    // The clamps: a slow jet, a thin one, a floor above the contact point.
    p.arc = 0;
    p.arrival = 0.001;
    p.width = 1;
    p.ground = {280, 90};
    const animation::FlowContact low = breathFlow{p, at(flame, 14)}.contact({280, 100});
    // Unclamped, the speed would be 0.001 × 200 / 30, about 0.007.
    EXPECT_DOUBLE_EQ(low.Speed, 0.13);
    EXPECT_DOUBLE_EQ(low.Radius, 0.14);
    // The ground at y 90 is above the contact at y 100, which would make the floor -1/3. The clamp
    // keeps it just below the contact point.
    EXPECT_DOUBLE_EQ(low.Floor, 0.05);
}

TEST(BreathFlowProject, TheFloorLiesOnTheGroundBelowTheContact) {
    const animation::Clip c = breathClip("water");
    const motionFrame target = actorAt(300, 120);
    const point2 end{300, 120};
    const auto [plan, contact] = planBreath(at(c, 20), {100, 120}, end, target);
    ASSERT_TRUE(contact);
    // An end point in the middle of the body gives a level normal, so distance from the surface
    // does not change the height on the stage. The loop over x relies on this.
    ASSERT_NEAR(plan.normal.y, 0, 1e-12);
    const breathFlow flow{plan, at(c, 20)};
    const animation::FlowContact fc = flow.contact(end);
    for (double x : {0.0, 0.4, 1.3}) {
        const point2 p = flow.project(end, {x, -fc.Floor, 0}, plan.reach);
        EXPECT_NEAR(p.y, target.foot.y, 1e-9) << "x " << x;
        EXPECT_GT(p.y, end.y);
    }
    // Up in the splash frame is up on the stage; out of the surface is back towards the jet.
    EXPECT_LT(flow.project(end, {0, 1, 0}, plan.reach).y, end.y);
    // The normal points left, against the jet, so one unit out of the surface lowers x.
    EXPECT_LT(flow.project(end, {1, 0, 0}, plan.reach).x, end.x);
    // A velocity turns into pixels per tick around (0, 0).
    const point2 v = flow.project({0, 0}, {0, -0.1, 0}, plan.reach);
    // With (0, 0) as the origin only the scale and the flip of Y remain: -0.1 units become 0.1 ×
    // 29.5 = 2.95 pixels downwards.
    EXPECT_NEAR(v.y, 0.1 * plan.reach, 1e-12);
}

// Follows one parcel of the splash through its life: where it is drawn, and the height of
// the floor line under it (the parcel's depth tilts the floor's picture a little).
struct track { std::vector<double> y, floor; };
// Plans and solves each tick from 10 to 40 anew and picks out the parcel by its ID. A tick without
// that parcel adds nothing, so the track may be shorter than 31 entries.
track follow(const char* medium, int64_t id) {
    const animation::Clip c = breathClip(medium);
    const motionFrame target = actorAt(300, 120);
    const point2 end{300, 120};
    track t;
    flowMap field;
    for (int64_t tick = 10; tick < 10 + 31; ++tick) {
        const animation::Sample s{.Clip = &c, .Source = 1, .Target = 2, .Tick = tick, .Duration = 120};
        const auto [plan, contact] = planBreath(s, {100, 120}, end, target);
        const breathFlow flow{plan, s};
        const animation::FlowResult r = projectFluid(field, flow.contact(end), flow, end);
        for (const animation::Parcel& q : r.Parcels)
            if (q.ID == id) {
                t.y.push_back(flow.project(end, {q.X, q.Y, q.Z}, plan.reach).y);
                t.floor.push_back(target.foot.y + 0.24 * plan.reach * q.Z);
            }
    }
    return t;
}

TEST(BreathFlowProject, FlameClimbsAndWaterComesDownToTheFloor) {
    const track flame = follow("flame", 0), water = follow("water", 0);
    // front and back below need filled tracks, so a short one stops the test here.
    ASSERT_GE(flame.y.size(), 20u);
    ASSERT_GE(water.y.size(), 20u);
    EXPECT_LT(flame.y.back(), flame.y.front() - 5) << "a flame rises up the stage";
    EXPECT_GT(water.y.back(), water.y.front() + 5) << "water falls";
    EXPECT_NEAR(water.y.back(), water.floor.back(), 0.5) << "and comes to rest on the floor under the target";
    for (size_t k = 0; k < water.y.size(); ++k) EXPECT_LE(water.y[k], water.floor[k] + 1e-6) << "never below it";
}

TEST(FlowMap, DepositStaysOnTheField) {
    flowMap m;
    m.reset();
    // A copy of the cleared field, against which each deposit that must leave no trace is
    // compared.
    const std::vector<flowMap::cell> empty = m.cells;
    struct Case { const char* name; double x, y, radius; };
    // In the first four cases the blob ends before it meets the stage: x 540 with a radius of 20
    // reaches back to 520, past the right edge at 480. NaN compares false with every bound, and
    // turning it or an infinity into an integer cell index is undefined, so such values have to be
    // dropped before the cells are worked out.
    const Case off[] = {
        {"left of the stage", -40, 100, 20},  {"above it", 200, -40, 20},
        {"right of it", 540, 100, 20},        {"below it", 200, 320, 20},
        {"far away", 1e300, -1e300, 1e12},    {"not a number", std::nan(""), 100, 5},
        {"endless", 100, 100, INFINITY},
    };
    for (const auto& c : off) {
        m.deposit(c.x, c.y, c.radius, 1, 0.5, 0.5);
        EXPECT_TRUE(std::equal(m.cells.begin(), m.cells.end(), empty.begin(), [](auto& a, auto& b) {
            return a.d == b.d && a.e == b.e && a.f == b.f;
        })) << c.name;
    }
    // A blob over the corner reaches only the cells in reach, strongest at its centre.
    m.deposit(1, 1, 6, 2, 0.5, 0.25);
    EXPECT_FLOAT_EQ(m.cells[0].d, 2.0f);
    // The last two values are stored multiplied by the mass: 2 × 0.5 = 1 here and 2 × 0.25 = 0.5
    // below. Cells are 2 pixels wide, so cell 0 has its centre at (1, 1) and takes the full
    // amount.
    EXPECT_FLOAT_EQ(m.cells[0].e, 1.0f);
    EXPECT_FLOAT_EQ(m.cells[0].f, 0.5f);
    EXPECT_GT(m.cells[1].d, 0);
    EXPECT_EQ(m.cells[3].d, 0) << "three cells away lies beyond a radius of three cells";
    EXPECT_EQ(m.cells[3 * kFieldColumns].d, 0);
    // Deposits add up in 32-bit floats, in the order made.
    m.deposit(19, 19, 2, 0.1, 0, 0);
    m.deposit(19, 19, 2, 0.7, 0, 0);
    // Column 9 and row 9 have their centre at 2 × 9 + 1 = 19. The exact comparison holds for a
    // float sum; adding in double first could round differently.
    EXPECT_EQ(m.cells[9 * kFieldColumns + 9].d, 0.1f + 0.7f);
}

TEST(FlowMap, EncodesDensitySpeedAndLife) {
    flowMap m;
    m.reset();
    // encode divides the second and third value by the density: 0.5 / 1 gives 127 and 1 / 1 gives
    // 254. In the next cell 5000 / 1000 = 5 exceeds the range and stops at 255. Density levels
    // off, with 127 for 1 and 254 for 1000.
    m.cells[7] = {1, 0.5, 1};
    m.cells[8] = {1000, 5000, 1000};
    m.encode();
    // Four bytes for each of 32400 cells, which is 240 by 135 cells of 2 pixels on the 480 by 270
    // stage.
    ASSERT_EQ(m.pixels.size(), 129600u);
    auto px = [&](size_t k) {
        return std::array<int, 4>{m.pixels[4 * k], m.pixels[4 * k + 1], m.pixels[4 * k + 2], m.pixels[4 * k + 3]};
    };
    EXPECT_EQ(px(0), (std::array<int, 4>{0, 0, 0, 255})) << "untouched";
    EXPECT_EQ(px(kFieldCells - 1), (std::array<int, 4>{0, 0, 0, 255})) << "untouched";
    EXPECT_EQ(px(7), (std::array<int, 4>{127, 127, 254, 255}));
    EXPECT_EQ(px(8), (std::array<int, 4>{254, 255, 254, 255})) << "speed is capped";
}

TEST(FlowMap, ProjectFluidFillsOnlyInContact) {
    const animation::Clip c = breathClip("frost");
    const motionFrame target = actorAt(300, 120);
    const point2 end{280, 100};
    flowMap m;
    auto total = [&] {
        double d = 0;
        for (const auto& k : m.cells) d += k.d;
        return d;
    };
    // One tick on either side of the arrival at 9, with the flight first, while the field is still
    // untouched by a splash.
    for (int64_t tick : {3, 20}) {
        const animation::Sample s = at(c, tick);
        const auto [plan, contact] = planBreath(s, {100, 100}, end, target);
        const breathFlow flow{plan, s};
        const animation::FlowResult r = projectFluid(m, flow.contact(end), flow, end);
        if (!contact) {
            EXPECT_TRUE(r.Parcels.empty());
            EXPECT_EQ(total(), 0) << "no splash before the impact";
        } else {
            EXPECT_FALSE(r.Parcels.empty());
            EXPECT_GT(total(), 0);
            // The matter lies around the point of contact.
            double cx = 0, cy = 0;
            for (size_t k = 0; k < m.cells.size(); ++k) {
                // Sums the cell centres weighted by density; dividing by the total gives the
                // centre of mass, which must lie within two reaches, 59 pixels, of the contact.
                cx += m.cells[k].d * double(2 * (k % kFieldColumns) + 1);
                cy += m.cells[k].d * double(2 * (k / kFieldColumns) + 1);
            }
            EXPECT_LT(std::hypot(cx / total() - end.x, cy / total() - end.y), 2 * plan.reach);
        }
    }
    // The field is rebuilt for every frame: the same tick again gives the same cells.
    const std::vector<flowMap::cell> once = m.cells;
    const animation::Sample s = at(c, 20);
    const auto [plan, contact] = planBreath(s, {100, 100}, end, target);
    const breathFlow flow{plan, s};
    // The field still holds the first result. If the call added to it, the cells would come out
    // doubled.
    projectFluid(m, flow.contact(end), flow, end);
    EXPECT_TRUE(std::equal(once.begin(), once.end(), m.cells.begin(),
                           [](auto& a, auto& b) { return a.d == b.d && a.e == b.e && a.f == b.f; }));
}

TEST(Ward, RadiusFollowsTheEnvelope) {
    struct Case { const char* name; double radius; int64_t power, tick; double want; };
    const Case cases[] = {
        {"first tick: base size", 25, 100, 0, 0.38 * 29.5},
        {"last tick: base size", 25, 100, 48, 0.38 * 29.5 * (1 + 0.09 * std::sin(4 * std::numbers::pi) * std::exp(-3.0))},
        {"a small actor's disc is at least 12", 4, 100, 0, 0.38 * 12},
        {"a large actor's at most 55", 80, 50, 0, 0.38 * 55 * 0.5},
    };
    for (const auto& k : cases) {
        animation::Clip c = breathClip("", k.power);
        c.Kind = "ward";
        const animation::Sample s{.Clip = &c, .Tick = k.tick, .Duration = 48};
        // The actor's radius × 1.18 is held between 12 and 55: 4 gives 4.72 and is raised to 12,
        // 80 gives 94.4 and is lowered to 55. The envelope stands at 0.38 on the first and last
        // tick, and Power 50 halves the result.
        EXPECT_NEAR(wardRadius(s, actorAt(100, 100, k.radius)), k.want, 1e-9) << k.name;
    }
    animation::Clip c = breathClip("");
    c.Kind = "ward";
    const animation::Sample mid{.Clip = &c, .Tick = 20, .Duration = 48};
    const double l = 20.0 / 48;
    // In the middle of its time the ward is fully open, so only the ripple still changes the
    // radius. At tick 20 of 48 it gives a factor of about 0.978, so 29.5 becomes about 28.8.
    EXPECT_EQ(wardEnvelope(mid), 1);
    EXPECT_NEAR(wardRadius(mid, actorAt(100, 100)),
                29.5 * (1 + 0.09 * std::sin(4 * std::numbers::pi * l) * std::exp(-3 * l)), 1e-9);
}

}  // namespace
}  // namespace kubra::editor
