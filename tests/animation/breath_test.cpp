/*
 * Checks how a breath effect flies to its target and what its flow does on contact. The medium of
 * the clip selects a Fluid, which both the flight and the contact solver build on. The flight
 * tests ask for progress at single ticks, while the contact tests solve a whole flow up to a given
 * tick and examine the parcels and embers alive at its end. The solver gets everything through its
 * input and must give the same answer whatever was solved before. Three flows are also compared
 * number by number with stored reference results.
 */
#include "animation/breath.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/files.h"

namespace kubra::animation {
namespace {

Clip breath(std::string medium) {
    Clip c;
    c.Kind = "breath";
    c.Medium = std::move(medium);
    c.Ticks = 48;
    c.Power = 100;
    return c;
}

TEST(Fluid, MediaTable) {
    const Fluid frost{1.65, 0.05, 0.1, 0.18, 0.035};
    // The lookup is exact, so an unknown medium, or a known one in different case, falls back to
    // frost.
    for (const char* m : {"frost", "", "steam", "Flame"}) EXPECT_EQ(FluidOf(breath(m)), frost) << m;
    EXPECT_EQ(FluidOf(breath("flame")), (Fluid{0.28, 0.083, 0.14, 0.12, 0.045}));
    EXPECT_EQ(FluidOf(breath("water")), (Fluid{8, 0.014, 0.05, 0.28, 0.001}));
    // The sign of the buoyancy decides the direction: flame rises and water sinks.
    EXPECT_GT(Buoyancy(FluidOf(breath("flame"))), 0);
    EXPECT_LT(Buoyancy(FluidOf(breath("water"))), 0);
}

// The sample keeps a pointer to the clip, so the clip must outlive it; the tests therefore hold
// the clip in a named variable.
Sample at(const Clip& c, int64_t tick, int64_t duration, int64_t impact) {
    Sample s;
    s.Clip = &c;
    s.Tick = tick;
    s.Duration = duration;
    s.Impact = impact;
    return s;
}

TEST(BreathFlight, ArrivesAtTheArrivalTick) {
    struct Case {
        const char* medium;
        double t0, t4, speed, mid;
    };
    const Case cases[] = {{"frost", 0.0467, 0.5249, 0.0833, 0.0900}, {"flame", 0.0538, 0.5656, 0.0694, -0.5822}};
    for (const auto& c : cases) {
        const Clip clip = breath(c.medium);
        // The expected values have four decimals, so the tolerance is half a unit of the last one.
        // Progress is already above 0 at tick 0.
        EXPECT_NEAR(BreathFlight(at(clip, 0, 48, 0)).Progress, c.t0, 5e-5) << c.medium;
        EXPECT_NEAR(BreathFlight(at(clip, 4, 48, 0)).Progress, c.t4, 5e-5) << c.medium;
        // With impact 0 and a duration of 48 the flight has arrived by tick 9. From then on
        // progress must be exactly 1, hence the comparison without a tolerance.
        for (int64_t t : {9, 10, 30}) EXPECT_EQ(BreathFlight(at(clip, t, 48, 0)).Progress, 1.0) << c.medium << t;
        const Flight f = BreathFlight(at(clip, 0, 48, 0));
        EXPECT_NEAR(f.ArrivalSpeed, c.speed, 5e-5) << c.medium;
        EXPECT_NEAR(f.MidHeight, c.mid, 5e-5) << c.medium;
    }
}

TEST(BreathFlight, LastsAtMostTwelveTicks) {
    const Clip clip = breath("water");
    // Impacts at 20 and 40 both exceed the limit of twelve ticks, so they give the same arrival
    // speed; an impact at 11 stays below it and gives another.
    const double capped = BreathFlight(at(clip, 0, 48, 20)).ArrivalSpeed;
    EXPECT_EQ(BreathFlight(at(clip, 0, 48, 40)).ArrivalSpeed, capped);
    EXPECT_NE(BreathFlight(at(clip, 0, 48, 11)).ArrivalSpeed, capped);
    // Progress still runs over the whole way to the impact tick.
    EXPECT_LT(BreathFlight(at(clip, 19, 48, 20)).Progress, 1.0);
    EXPECT_EQ(BreathFlight(at(clip, 20, 48, 20)).Progress, 1.0);
}

TEST(BreathFlight, TravelIsOneFromTheArrivalOn) {
    const Clip clip = breath("flame");
    EXPECT_EQ(BreathTravel(at(clip, 3, 48, 7)), BreathFlight(at(clip, 3, 48, 7)).Progress);
    EXPECT_LT(BreathTravel(at(clip, 6, 48, 7)), 1.0);
    EXPECT_EQ(BreathTravel(at(clip, 7, 48, 7)), 1.0);
    EXPECT_EQ(BreathTravel(at(clip, 47, 48, 7)), 1.0);
}

FlowContact contact(const char* medium, int64_t tick) {
    FlowContact c;
    c.Tick = tick;
    c.Span = 40;
    c.Speed = 0.45;
    c.Radius = 0.35;
    c.Floor = 1.2;
    c.Slope = -0.1;
    c.Strength = 1;
    c.Center = 0;
    c.Fluid = FluidOf(breath(medium));
    return c;
}

// Tick 0 still runs one step, so the parcels have age 1 rather than 0. IDs count on through the
// emission, 16 per step, which later tests use to get the step from ID / 16.
TEST(ContactFlow, FirstStepEmitsSixteenParcelsAdvancedOnce) {
    const auto r = SolveWithEmbers(contact("frost", 0));
    ASSERT_EQ(r.Parcels.size(), 16u);
    for (size_t k = 0; k < 16; ++k) {
        EXPECT_EQ(r.Parcels[k].ID, int64_t(k));
        EXPECT_EQ(r.Parcels[k].Age, 1);
        // Born 0.48 of a step before the wall inside the disc, each strikes it at once.
        EXPECT_TRUE(r.Parcels[k].Hit);
        EXPECT_GT(r.Parcels[k].VX, 0) << "bounced back off the target";
        EXPECT_GE(r.Parcels[k].X, 0);
        EXPECT_LT(r.Parcels[k].Life, 1);
    }
    EXPECT_TRUE(r.Embers.empty());
}

// Each case spoils a single field of an otherwise ordinary contact. Not-a-number needs its own
// case because every ordered comparison with it is false, so a plain test for speed ≤ 0 would let
// it pass.
TEST(ContactFlow, NothingFlowsForMeaninglessInput) {
    struct Case {
        const char* name;
        void (*edit)(FlowContact&);
    };
    const Case cases[] = {
        {"negative tick", [](FlowContact& c) { c.Tick = -1; }},
        {"no speed", [](FlowContact& c) { c.Speed = 0; }},
        {"no strength", [](FlowContact& c) { c.Strength = -1; }},
        {"no density", [](FlowContact& c) { c.Fluid.Density = 0; }},
        {"speed not a number", [](FlowContact& c) { c.Speed = std::nan(""); }},
        {"infinite radius", [](FlowContact& c) { c.Radius = INFINITY; }},
        {"no span", [](FlowContact& c) { c.Span = 0; }},
    };
    for (const auto& c : cases) {
        FlowContact in = contact("flame", 12);
        c.edit(in);
        const auto r = SolveWithEmbers(in);
        EXPECT_TRUE(r.Parcels.empty()) << c.name;
        EXPECT_TRUE(r.Embers.empty()) << c.name;
    }
}

TEST(ContactFlow, ParcelsAreDroppedAfterTheirThirtyFirstStep) {
    FlowContact in = contact("water", 45);
    // A long span keeps the fade at the end of the arrival away from the 46 steps solved here, so
    // the number of parcels depends on their age alone.
    in.Span = 1000;
    const auto r = SolveWithEmbers(in);
    // 30 steps of emission survive the end of a step; the 31st-step parcels were just dropped.
    EXPECT_EQ(r.Parcels.size(), 480u);
    for (const auto& p : r.Parcels) {
        EXPECT_GE(p.Age, 1);
        EXPECT_LE(p.Age, 30);
        ASSERT_TRUE(std::isfinite(p.X) && std::isfinite(p.Y) && std::isfinite(p.Z));
        // Heights are relative to the jet and Floor is the distance down to the floor, so the
        // floor lies at Y = −Floor.
        EXPECT_GE(p.Y, -in.Floor);
    }
    // The oldest alive were emitted at step 45 − 29.
    EXPECT_EQ(r.Parcels.front().ID, 16 * 16);
    EXPECT_EQ(r.Parcels.front().Age, 30);
}

TEST(ContactFlow, ArrivalFadesOverTheLastThirdOfTheSpan) {
    FlowContact in = contact("frost", 0);
    in.Span = 30;
    int64_t lastEmitted = -1;
    // The loop runs well past the span of 30, so an emission after the fade would be noticed too.
    for (int64_t t = 0; t < 70; ++t) {
        in.Tick = t;
        for (const auto& p : SolveWithEmbers(in).Parcels) lastEmitted = std::max(lastEmitted, p.ID / 16);
    }
    // G = S((30 − s) / 10): 0.104 at step 28, 0.028 at step 29, below the 0.05 needed.
    EXPECT_EQ(lastEmitted, 28);
    // At tick 59 the parcels of step 28 would have age 59 − 28 + 1 = 32, beyond the 30 that
    // survive a step.
    in.Tick = 28 + 31;
    EXPECT_TRUE(SolveWithEmbers(in).Parcels.empty()) << "every parcel has died 31 steps after the last";
}

TEST(ContactFlow, OnlyLightMediaThrowEmbers) {
    // A jet driven down onto a floor close below it.
    auto run = [](const char* medium) {
        FlowContact in = contact(medium, 40);
        in.Speed = 0.8;
        in.Slope = -0.6;
        in.Floor = 0.4;
        in.Center = 3;  // the target sits high, so the jet strikes the floor
        return SolveWithEmbers(in);
    };
    const auto flame = run("flame");
    ASSERT_FALSE(flame.Embers.empty());
    for (const auto& e : flame.Embers) {
        // An ember keeps the ID of the parcel that threw it, and only every fourth parcel may
        // throw one.
        EXPECT_EQ(e.ID % 4, 0);
        EXPECT_LT(e.Age, 18);
        EXPECT_GE(e.Y, -0.4);
        EXPECT_GE(e.Life, 0);
    }
    EXPECT_TRUE(run("water").Embers.empty());
    EXPECT_TRUE(run("frost").Embers.empty());
}

TEST(ContactFlow, DiscDecidesWhatStrikesTheTarget) {
    FlowContact in = contact("frost", 20);
    // A floor this far below and a level jet leave the disc as the only thing a parcel can strike.
    in.Floor = 50;
    in.Slope = 0;
    in.Center = 0;
    const auto hit = SolveWithEmbers(in);
    int64_t struck = 0;
    for (const auto& p : hit.Parcels)
        if (p.Hit) {
            ++struck;
            EXPECT_GE(p.X, 0) << "a deflected parcel moves away from the wall";
        }
    EXPECT_GT(struck, 0);

    // The disc has a radius of 0.35, so with its centre at 10 the jet passes beneath it. Parcels
    // fly towards negative X, and the target's plane is at X 0.
    in.Center = 10;  // the disc is far above the jet
    bool passed = false;
    for (const auto& p : SolveWithEmbers(in).Parcels) {
        EXPECT_FALSE(p.Hit);
        passed = passed || p.X < 0;
    }
    EXPECT_TRUE(passed) << "a parcel that misses the disc flies on through the plane";
}

// The reference flows of tests/data/motion/make_flow.py, written independently.
struct FlowInput {
    std::string medium;
    int64_t Tick = 0, Span = 0;
    double Speed = 0, Radius = 0, Floor = 0, Slope = 0, Strength = 0, Center = 0;
    // The names given here must match the members of the JSON file exactly, including the
    // lower-case medium among the capitalised ones.
    static constexpr auto jsonFields() {
        using json::field;
        return std::tuple{field("medium", &FlowInput::medium), field("Tick", &FlowInput::Tick),
                          field("Span", &FlowInput::Span),     field("Speed", &FlowInput::Speed),
                          field("Radius", &FlowInput::Radius), field("Floor", &FlowInput::Floor),
                          field("Slope", &FlowInput::Slope),   field("Strength", &FlowInput::Strength),
                          field("Center", &FlowInput::Center)};
    }
};
struct ParcelRec {
    int64_t ID = 0, Age = 0;
    double X = 0, Y = 0, Z = 0, VX = 0, VY = 0, VZ = 0, Mass = 0, Life = 0;
    bool Hit = false;
    static constexpr auto jsonFields() {
        using json::field;
        return std::tuple{field("ID", &ParcelRec::ID),     field("X", &ParcelRec::X),       field("Y", &ParcelRec::Y),
                          field("Z", &ParcelRec::Z),       field("VX", &ParcelRec::VX),     field("VY", &ParcelRec::VY),
                          field("VZ", &ParcelRec::VZ),     field("Mass", &ParcelRec::Mass), field("Life", &ParcelRec::Life),
                          field("Age", &ParcelRec::Age),   field("Hit", &ParcelRec::Hit)};
    }
};
struct FlowCase {
    FlowInput input;
    std::vector<ParcelRec> parcels, embers;
    static constexpr auto jsonFields() {
        return std::tuple{json::field("input", &FlowCase::input), json::field("parcels", &FlowCase::parcels),
                          json::field("embers", &FlowCase::embers)};
    }
};

void expectSame(const std::vector<Parcel>& got, const std::vector<ParcelRec>& want, const std::string& what) {
    // The sizes must agree before the loop indexes both lists. A failed ASSERT leaves only this
    // helper, so the caller goes on to compare the embers and the other cases.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
        const Parcel& g = got[i];
        const ParcelRec& w = want[i];
        const std::string at = what + " " + std::to_string(i);
        EXPECT_EQ(g.ID, w.ID) << at;
        EXPECT_EQ(g.Age, w.Age) << at;
        EXPECT_EQ(g.Hit, w.Hit) << at;
        // The first entry spells out std::pair so that the type of the list can be deduced; the
        // braces after it convert to that type. The loop ends at the first number that differs,
        // which keeps one wrong parcel from flooding the output.
        for (auto [a, b] : {std::pair{g.X, w.X}, {g.Y, w.Y}, {g.Z, w.Z}, {g.VX, w.VX}, {g.VY, w.VY}, {g.VZ, w.VZ},
                            {g.Mass, w.Mass}, {g.Life, w.Life}})
            ASSERT_NEAR(a, b, 1e-9) << at;
    }
}

TEST(ContactFlow, MatchesTheReferenceFlows) {
    auto bytes = base::ReadFileLimited(KUBRA_TEST_DATA "/motion/contact_flow.json", 4 << 20);
    ASSERT_TRUE(bytes) << bytes.error().message();
    std::vector<FlowCase> cases;
    ASSERT_TRUE(json::DecodeOne(*bytes, cases));
    // Without a fixed count, an empty list in the file would pass with nothing compared.
    ASSERT_EQ(cases.size(), 3u);
    for (const FlowCase& c : cases) {
        FlowContact in;
        in.Tick = c.input.Tick;
        in.Span = c.input.Span;
        in.Speed = c.input.Speed;
        in.Radius = c.input.Radius;
        in.Floor = c.input.Floor;
        in.Slope = c.input.Slope;
        in.Strength = c.input.Strength;
        in.Center = c.input.Center;
        // The file names only the medium, so a change to the media table shows up here as well.
        in.Fluid = FluidOf(breath(c.input.medium));
        const auto r = SolveWithEmbers(in);
        expectSame(r.Parcels, c.parcels, c.input.medium + " parcels");
        expectSame(r.Embers, c.embers, c.input.medium + " embers");
    }
}

TEST(ContactFlow, SameTickGivesTheSameFlow) {
    const FlowContact in = contact("flame", 33);
    const auto a = SolveWithEmbers(in);
    // Solving another tick in between would disturb the second result if the solver kept state
    // from call to call. The values are compared exactly, since equal input must repeat the same
    // arithmetic.
    SolveWithEmbers(contact("flame", 12));
    const auto b = SolveWithEmbers(in);
    ASSERT_EQ(a.Parcels.size(), b.Parcels.size());
    for (size_t i = 0; i < a.Parcels.size(); ++i) {
        EXPECT_EQ(a.Parcels[i].X, b.Parcels[i].X);
        EXPECT_EQ(a.Parcels[i].VY, b.Parcels[i].VY);
    }
    EXPECT_EQ(a.Embers.size(), b.Embers.size());
}

}  // namespace
}  // namespace kubra::animation
