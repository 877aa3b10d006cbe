/*
 * Checks the grains drawn over a breath: which ones come from the jet and which from the splash,
 * how they are ordered, and what quads they become. breathAt runs the chain in the order it needs,
 * from the plan through the fluid result to collect, which fills dots. The drawing tests mostly
 * fill dots by hand and call build, which turns them into vertices, indices and a split between
 * the grains behind and those in front. Stage coordinates have y growing downwards, so a foot has
 * a larger y than its body.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "editor/stage/breath_grains.h"

namespace kubra::editor {
namespace {

animation::Clip breathClip(const char* medium) {
    animation::Clip c;
    c.ID = 1;
    c.Kind = "breath";
    c.Name = "breath";
    c.Medium = medium;
    c.Power = 100;
    c.Hue = 0;
    return c;
}

// With the target at (300, 120) the foot is at y 150, so the end point that breathAt aims at, y
// 145, lies 5 above the floor.
motionFrame actorAt(double x, double y) {
    motionFrame f;
    f.body = {x, y};
    f.foot = {x, y + 30};
    f.radius = 25;
    return f;
}

// One breath from (100, 120) to the target's middle at (300, 120), with its splash.
struct shot {
    breathFlow flow;
    animation::FlowResult splash;
    breathGrains grains;
};
// The sample takes the clip's address, so callers keep the clip in a named variable for as long as
// they use the shot.
shot breathAt(const animation::Clip& c, int64_t tick) {
    // Low on the target, so that a flame's splash strikes the floor and throws embers.
    const point2 mouth{100, 145}, end{300, 145};
    const animation::Sample s{.Clip = &c, .Source = 1, .Target = 2, .Tick = tick, .Duration = 60};
    shot out{.flow = {planBreath(s, mouth, end, actorAt(300, 120)).first, s}};
    flowMap field;
    // This also runs while the breath is in flight. The result then carries no parcels, and
    // collect yields jet grains alone.
    out.splash = projectFluid(field, out.flow.contact(end), out.flow, end);
    out.grains.collect(out.flow, mouth, end, out.splash.Parcels, out.splash.Embers);
    return out;
}

// Jet and splash grains share one list, so the jet's are told apart by a heat of exactly 1. A
// splash grain takes its heat from its parcel's Life, for example 0.9, as
// EqualDepthsKeepTheirOrder shows.
bool isJet(const breathGrain& g) { return g.heat == 1 && (g.kind == grainKind::grainChunk || g.kind == grainKind::grainStreak); }

TEST(BreathGrainHash, IsTheFixedIntegerHash) {
    // a = n × 0x9E3779B9, a ^= a >> 16, a × 0x85EBCA6B, top 16 bits.
    auto ref = [](uint32_t n) {
        // Unsigned 32-bit products wrap modulo 2^32, and the expected values depend on that
        // wrapping.
        uint32_t a = n * 0x9E3779B9u;
        a ^= a >> 16;
        a *= 0x85EBCA6Bu;
        // Sixteen bits over 65536 give 0 up to 65535/65536, so the hash stays below 1.
        return double(a >> 16) / 65536;
    };
    for (int64_t n : {0, 1, 2, 61, 1002, 123456789, -5}) EXPECT_EQ(grainHash(n), ref(uint32_t(n))) << n;
    EXPECT_EQ(grainHash(0), 0);
    // The low 32 bits decide the result: -5 and 4294967291, which is 2^32 - 5, convert to the same
    // uint32_t.
    EXPECT_EQ(grainHash(-5), grainHash(int64_t(4294967291)));
}

TEST(BreathGrains, JetGrainsStayBehindTheFront) {
    const animation::Clip c = breathClip("frost");
    // These ticks lie before the impact, so travel is the share of the 200 pixel path covered so
    // far. At a travel of 0.5 no grain may lie beyond x 200.
    for (int64_t tick : {0, 2, 5, 8}) {
        const shot b = breathAt(c, tick);
        const breathPlan& p = b.flow.plan;
        ASSERT_FALSE(p.contact);
        for (const breathGrain& g : b.grains.dots) {
            ASSERT_TRUE(isJet(g)) << "without contact only the jet has grains";
            // Along a level jet the grain's x is its share of the path exactly.
            EXPECT_LE(g.pos.x - 100, p.travel * 200 + 1e-9) << "tick " << tick;
        }
        if (tick == 0)
            for (const breathGrain& g : b.grains.dots)
                if (g.spin == 0) { EXPECT_EQ(g.alpha, 0) << "a grain at the mouth is not seen"; }
    }
    // Keeps the loop above from passing on empty lists: by tick 8 the jet must have grains.
    EXPECT_FALSE(breathAt(c, 8).grains.dots.empty());
}

TEST(BreathGrains, ContactAddsSplashAndEmbers) {
    struct Case { const char* medium; bool embers; };
    for (const Case& k : {Case{"flame", true}, Case{"water", false}, Case{"frost", false}}) {
        const animation::Clip c = breathClip(k.medium);
        const shot b = breathAt(c, 24);
        ASSERT_TRUE(b.flow.plan.contact) << k.medium;
        const auto& d = b.grains.dots;
        // The jet flag matters because chunks and streaks occur in both sources; without it the
        // jet's own grains could satisfy the splash check.
        const auto count = [&](grainKind kind, bool jet) {
            return std::count_if(d.begin(), d.end(), [&](const breathGrain& g) { return g.kind == kind && isJet(g) == jet; });
        };
        // The three kinds are added up because the test leaves open which of them a medium's
        // splash uses.
        EXPECT_GT(count(grainKind::grainChunk, false) + count(grainKind::grainDrop, false) +
                      count(grainKind::grainStreak, false),
                  0)
            << k.medium;
        EXPECT_EQ(count(grainKind::grainEmber, false) > 0, k.embers) << k.medium;
        EXPECT_EQ(b.splash.Embers.empty(), !k.embers) << k.medium;
        // Jet grains that would lie inside the target are left out.
        for (const breathGrain& g : d)
            if (isJet(g)) {
                // The dot product with the surface normal is the distance in front of the contact
                // point (300, 145). With a normal of (-1, 0), a grain at x 290 would give 10 and
                // one at x 310 would give -10, inside the target.
                EXPECT_GE((g.pos.x - 300) * b.flow.plan.normal.x + (g.pos.y - 145) * b.flow.plan.normal.y, 0);
            }
        // build reports one split position in the index list, which works because the grains
        // behind come first.
        EXPECT_TRUE(std::is_sorted(d.begin(), d.end(), [](auto& x, auto& y) { return x.depth < y.depth; }));
    }
}

TEST(BreathGrains, EqualDepthsKeepTheirOrder) {
    breathPlan plan;
    plan.axis = {1, 0};
    plan.normal = {-1, 0};
    plan.reach = 20;
    plan.mist = 1;
    plan.contact = true;
    plan.travel = -1;  // no jet grains
    const animation::Clip c = breathClip("flame");
    const breathFlow flow{plan, {.Clip = &c, .Tick = 0, .Duration = 60}};
    std::vector<animation::Parcel> parcels, embers;
    // Ids whose hash falls below 0.32 are skipped until six parcels remain, and the test expects
    // one grain from each of those. The lives run from 0.9 down to 0.85, so a swapped pair would
    // show although the depths are equal.
    for (int64_t id = 0; parcels.size() < 6; ++id)
        if (grainHash(id + 1) >= 0.32) parcels.push_back({.ID = id, .Z = 0.25, .Mass = 1, .Life = 0.9 - 0.01 * double(parcels.size()), .Age = 5});
    for (int64_t id = 0; id < 3; ++id) embers.push_back({.ID = 100 + id, .Z = 0.25, .Life = 0.8, .Age = 4});
    breathGrains g;
    g.collect(flow, {0, 0}, {0, 0}, parcels, embers);
    std::vector<double> heats;
    // An ember's spin carries its ID. Negating it keeps embers apart from the positive lives, so
    // the expected list is 0.9 to 0.85, then -100, -101, -102: parcels first, then embers.
    for (const breathGrain& d : g.dots) heats.push_back(d.kind == grainKind::grainEmber ? -d.spin : d.heat);
    std::vector<double> want;
    for (const auto& p : parcels) want.push_back(p.Life);
    for (const auto& e : embers) want.push_back(-double(e.ID));
    EXPECT_EQ(heats, want);
}

// One grain built alone: its quads' extent and count.
struct built {
    size_t quads = 0;
    double width = 0, height = 0;
    int64_t split = 0;
};
built buildOne(const std::string& medium, breathGrain g) {
    breathGrains b;
    b.dots = {g};
    b.build({102, 220, 255, 255}, medium);
    // A quad is two triangles and so takes six indices.
    built out{.quads = b.indices.size() / 6, .split = b.split};
    if (b.vertices.empty()) return out;
    double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
    // The first three quads are the shard's faces.
    for (size_t k = 0; k < std::min<size_t>(12, b.vertices.size()); ++k) {
        // Twelve vertices are three quads of four, so the quads of a glint, which come later, do
        // not widen the measured shard.
        x0 = std::min<double>(x0, b.vertices[k].DstX);
        x1 = std::max<double>(x1, b.vertices[k].DstX);
        y0 = std::min<double>(y0, b.vertices[k].DstY);
        y1 = std::max<double>(y1, b.vertices[k].DstY);
    }
    out.width = x1 - x0;
    out.height = y1 - y0;
    return out;
}

TEST(BreathGrains, WaterShardsAreSmallerAndFlatterThanFrost) {
    const breathGrain chunk{.kind = grainKind::grainChunk, .pos = {200, 100}, .velocity = {1, 0}, .size = 10, .alpha = 1};
    const built frost = buildOne("frost", chunk), water = buildOne("water", chunk);
    ASSERT_EQ(frost.quads, 3u);
    ASSERT_EQ(water.quads, 3u);
    EXPECT_LT(water.width, frost.width);
    EXPECT_LT(water.height, frost.height);
    // Comparing the ratios shows that water is flatter in shape, which two smaller sides alone
    // would not prove.
    EXPECT_LT(water.height / water.width, frost.height / frost.width);
}

TEST(BreathGrains, OnlyFrostGlints) {
    // spin π/2: the grain is at its brightest, so a glint shows where the medium has them.
    const breathGrain chunk{.kind = grainKind::grainChunk, .pos = {200, 100}, .velocity = {1, 0}, .size = 10,
                            .alpha = 1, .spin = std::numbers::pi / 2};
    struct Case { const char* medium; size_t quads; };
    // Three quads are the shard's faces; a glint adds two more.
    for (const Case& k : {Case{"frost", 5}, Case{"", 5}, Case{"water", 3}, Case{"mist", 3}})
        EXPECT_EQ(buildOne(k.medium, chunk).quads, k.quads) << k.medium;
}

TEST(BreathGrains, SplitBetweenBehindAndInFront) {
    const breathGrain behind{.kind = grainKind::grainDrop, .pos = {50, 50}, .depth = -0.5, .size = 4, .alpha = 1};
    breathGrains b;
    b.dots = {behind, behind, behind};
    b.build({255, 145, 68, 255}, "water");
    ASSERT_FALSE(b.indices.empty());
    // split counts indices, not grains or quads, so it can equal the size of the whole index list.
    EXPECT_EQ(b.split, int64_t(b.indices.size())) << "all behind: nothing after the jet";

    breathGrain front = behind;
    front.depth = 0;
    b.dots = {behind, front, front};
    b.build({255, 145, 68, 255}, "water");
    // A depth of exactly 0 belongs to the front. One of three equal drops lies behind, so the
    // split falls at a third.
    EXPECT_EQ(b.split, int64_t(b.indices.size()) / 3);
    // A faint grain is not drawn but still counts for the split.
    breathGrain faint = behind;
    faint.alpha = 0.01;
    b.dots = {faint, front};
    b.build({255, 145, 68, 255}, "water");
    EXPECT_EQ(b.split, 0);
    // Twelve indices are the two quads of the front drop. The count also shows that build starts
    // from empty buffers, since b was built before.
    EXPECT_EQ(b.indices.size(), 12u);
}

TEST(BreathGrains, FacesArePremultipliedOnTheStrokeSprite) {
    breathGrains b;
    b.dot({200, 100, 50, 255}, 10.4, 20.6, 3, 0.5);
    ASSERT_EQ(b.vertices.size(), 4u);
    EXPECT_EQ(b.indices, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
    const engine::Vertex& v = b.vertices[0];
    // A dot 3 wide around 10.4 would start at 8.9, and around 20.6 at 19.1. The corners are
    // expected on whole pixels, 9 and 19, with the opposite side at 9 + 3 = 12.
    EXPECT_EQ(v.DstX, 9);
    EXPECT_EQ(v.DstY, 19);
    EXPECT_EQ(b.vertices[2].DstX, 12);
    EXPECT_EQ(v.SrcX, 1.5f);
    EXPECT_EQ(v.SrcY, 1.5f);
    EXPECT_FLOAT_EQ(v.R, 200.0f / 255 * 0.5f);
    EXPECT_FLOAT_EQ(v.A, 0.5f);
    b.dot({200, 100, 50, 255}, 0, 0, 1, 1);
    // The second quad's indices start after the first four vertices, so the last one is 4 + 3 = 7.
    EXPECT_EQ(b.indices.back(), 7u);
}

TEST(BreathGrains, SameBreathSameQuads) {
    const animation::Clip c = breathClip("flame");
    shot a = breathAt(c, 30), b = breathAt(c, 30);
    a.grains.build({255, 145, 68, 255}, "flame");
    b.grains.build({255, 145, 68, 255}, "flame");
    // The sizes must match before memcmp, which reads as many bytes from b as a holds.
    ASSERT_EQ(a.grains.vertices.size(), b.grains.vertices.size());
    EXPECT_EQ(0, std::memcmp(a.grains.vertices.data(), b.grains.vertices.data(),
                             a.grains.vertices.size() * sizeof(engine::Vertex)));
    EXPECT_GT(a.grains.vertices.size(), 40u);
}

}  // namespace
}  // namespace kubra::editor
