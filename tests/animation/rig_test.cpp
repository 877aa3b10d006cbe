/*
 * Checks how a voxel model is analysed into weighted parts and how those parts are moved into
 * poses. The reference tests decode a JSON table, build a Document from each record and compare
 * weights, cells and stats with the stored ones. The remaining tests use small hand-built models
 * to pin single rules such as phase wrapping, clamping, fallback and socket movement. Data runs
 * from a Document through NewRig to Deform, which yields a document, sockets and stats, or to
 * Pose, from which the tests take just a document. The last tests call bridge directly on a bare
 * Document.
 */
#include "animation/rig.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/files.h"
#include "motion_fixtures.h"

namespace kubra::animation {
namespace {

using testing::Biped;
using testing::Block;
using testing::Box;
using testing::Model;
using testing::Share;
using voxel::Document;
using voxel::Pos;

// --- the reference table: four small creatures with their weights and one pose per kind,
// written independently by tests/data/motion/make_poses.py.

struct LimbRec {
    // side is a sign and is compared exactly; arm and wing are weights compared within 1e-12.
    double side = 0, arm = 0, wing = 0;
    static constexpr auto jsonFields() {
        return std::tuple{json::field("side", &LimbRec::side), json::field("arm", &LimbRec::arm),
                          json::field("wing", &LimbRec::wing)};
    }
};
// Expected values for one rig part. The test pairs records with rig.parts() by index, so the table
// must list them in the same order; at then exposes a shifted list.
struct PartRec {
    std::array<int64_t, 3> at{};
    int64_t color = 0;
    std::array<int64_t, 3> neighbors{};
    double z = 0, upper = 0, leg = 0, tip = 0;
    // Index 0 holds the values along Y, index 1 those along X. As a vector it can decode with a
    // wrong length, so the weights test asserts two entries before it indexes.
    std::vector<LimbRec> lateral;
    static constexpr auto jsonFields() {
        using json::field;
        return std::tuple{field("at", &PartRec::at),       field("color", &PartRec::color),
                          field("neighbors", &PartRec::neighbors), field("z", &PartRec::z),
                          field("upper", &PartRec::upper), field("leg", &PartRec::leg),
                          field("tip", &PartRec::tip),     field("lateral", &PartRec::lateral)};
    }
};
// Table form of a clip plus the phase to sample it at. phase is no part of Clip: clipOf leaves it
// out and the pose test hands it to Deform as its own argument.
struct ClipRec {
    std::string kind;
    int64_t power = 0;
    double phase = 0;
    int64_t lean = 0;
    std::string axis;
    bool reverse = false;
    static constexpr auto jsonFields() {
        using json::field;
        return std::tuple{field("kind", &ClipRec::kind), field("power", &ClipRec::power),
                          field("phase", &ClipRec::phase), field("lean", &ClipRec::lean),
                          field("axis", &ClipRec::axis), field("reverse", &ClipRec::reverse)};
    }
};
struct PoseRec {
    ClipRec clip;
    // Decoded straight into the type that Deform returns, so the test compares the stats as a
    // whole with one ==.
    PoseStats stats;
    // X, Y, Z and colour of a cell. The order matters: it has to be the iteration order of
    // Document::Cells, because the lists are compared position by position.
    std::vector<std::array<int64_t, 4>> cells;
    static constexpr auto jsonFields() {
        return std::tuple{json::field("clip", &PoseRec::clip), json::field("stats", &PoseRec::stats),
                          json::field("cells", &PoseRec::cells)};
    }
};
struct ModelRec {
    std::string name;
    std::array<int64_t, 3> size{};
    // Index of the entry in Materials that build turns to Glow. No value means "none": 0 marks
    // entry 0.
    int64_t glow = 0;
    std::vector<std::array<int64_t, 4>> cells;
    double height = 0;
    int64_t headroom = 0;
    std::vector<PartRec> parts;
    std::vector<PoseRec> poses;
    static constexpr auto jsonFields() {
        using json::field;
        return std::tuple{field("name", &ModelRec::name),     field("size", &ModelRec::size),
                          field("glow", &ModelRec::glow),     field("cells", &ModelRec::cells),
                          field("height", &ModelRec::height), field("headroom", &ModelRec::headroom),
                          field("parts", &ModelRec::parts),   field("poses", &ModelRec::poses)};
    }
};

std::vector<ModelRec> loadTable() {
    // KUBRA_TEST_DATA must expand to a string literal, since it is joined to the path at compile
    // time. The table has to stay within 4 << 20 bytes, which is 4 MiB.
    auto bytes = base::ReadFileLimited(KUBRA_TEST_DATA "/motion/rig_poses.json", 4 << 20);
    EXPECT_TRUE(bytes) << bytes.error().message();
    std::vector<ModelRec> table;
    auto r = json::DecodeOne(*bytes, table);
    EXPECT_TRUE(r) << r.error().message();
    return table;
}

Document build(const ModelRec& m) {
    auto d = Model(m.size[0], m.size[1], m.size[2]);
    d.Materials[size_t(m.glow)] = voxel::Material::Glow;
    for (const auto& c : m.cells) d.Cells.set({c[0], c[1], c[2]}, c[3]);
    return d;
}

// Flattens the cells in iteration order without sorting, so equality with a table list checks the
// order as well as the content.
std::vector<std::array<int64_t, 4>> cellsOf(const Document& d) {
    std::vector<std::array<int64_t, 4>> out;
    for (const auto& [p, c] : d.Cells) out.push_back({p.X, p.Y, p.Z, c});
    return out;
}

// Fields that the table does not carry, Loop among them, keep their Clip defaults.
Clip clipOf(const ClipRec& r) {
    Clip c;
    c.Kind = r.kind;
    c.Power = r.power;
    c.Lean = r.lean;
    c.Axis = r.axis;
    c.Reverse = r.reverse;
    return c;
}

TEST(RigReference, WeightsOfEveryPartMatchTheTable) {
    const auto table = loadTable();
    // An empty table would let the loop below pass without checking a single model.
    ASSERT_EQ(table.size(), 4u);
    for (const ModelRec& m : table) {
        const Rig rig = NewRig(build(m));
        // The height is compared exactly, the weights further down within 1e-12, which leaves room
        // for rounding differences between the generator script and the C++ code.
        EXPECT_EQ(rig.height(), m.height) << m.name;
        EXPECT_EQ(rig.headroom(), m.headroom) << m.name;
        ASSERT_EQ(rig.parts().size(), m.parts.size()) << m.name;
        for (size_t i = 0; i < m.parts.size(); ++i) {
            const auto& want = m.parts[i];
            const auto& got = rig.parts()[i];
            const std::string at = m.name + " part " + std::to_string(i);
            EXPECT_EQ((std::array<int64_t, 3>{got.at.X, got.at.Y, got.at.Z}), want.at) << at;
            EXPECT_EQ(got.color, want.color) << at;
            EXPECT_EQ((std::array<int64_t, 3>{got.neighbors[0], got.neighbors[1], got.neighbors[2]}), want.neighbors)
                << at;
            EXPECT_NEAR(got.z, want.z, 1e-12) << at;
            EXPECT_NEAR(got.upper, want.upper, 1e-12) << at;
            EXPECT_NEAR(got.leg, want.leg, 1e-12) << at;
            EXPECT_NEAR(got.tip, want.tip, 1e-12) << at;
            ASSERT_EQ(want.lateral.size(), 2u);
            for (int k = 0; k < 2; ++k) {
                EXPECT_EQ(got.lateral[size_t(k)].side, want.lateral[size_t(k)].side) << at << " lateral " << k;
                EXPECT_NEAR(got.lateral[size_t(k)].arm, want.lateral[size_t(k)].arm, 1e-12) << at;
                EXPECT_NEAR(got.lateral[size_t(k)].wing, want.lateral[size_t(k)].wing, 1e-12) << at;
            }
        }
    }
}

TEST(RigReference, PoseOfEveryKindMatchesTheTable) {
    for (const ModelRec& m : loadTable()) {
        // One rig serves the model's whole pose list, so state that leaked from one Deform call
        // into the next would show up as a wrong later pose.
        Rig rig = NewRig(build(m));
        for (const PoseRec& p : m.poses) {
            const std::string at = m.name + " " + p.clip.kind + " at " + std::to_string(p.clip.phase);
            const DeformedPose got = rig.Deform(clipOf(p.clip), p.clip.phase, nullptr);
            EXPECT_EQ(got.Stats, p.stats) << at;
            EXPECT_EQ(cellsOf(*got.Doc), p.cells) << at;
            EXPECT_FALSE(got.Sockets) << at;
        }
    }
}

TEST(RigReference, TableShowsEveryKindMoving) {
    // Guards the table itself: a table of unmoved poses would pin nothing.
    for (const ModelRec& m : loadTable()) {
        if (m.name == "dot") continue;
        int moved = 0;
        // Adds 1 for a pose whose cell list differs from the model's own; at least seven such
        // poses are required per model, with "dot" exempt.
        for (const PoseRec& p : m.poses) moved += p.cells != m.cells;
        EXPECT_GE(moved, 7) << m.name;
    }
}

// --- analysis

TEST(Rig, LowGlowLimitsTipsToGlowingCellsAboveIt) {
    auto d = Model(3, 3, 10);
    d.Materials[5] = voxel::Material::Glow;
    // Nine cells, Z 0 to 8, below one free layer.
    Box(d, 1, 1, 1, 1, 0, 8, 2);
    d.Cells.set({1, 1, 2}, 5);  // a glowing band low in the body
    d.Cells.set({1, 1, 8}, 5);  // and a glowing tip
    const Rig rig = NewRig(d);
    // The lowest glowing cell takes part too: Z 2 and Z 8 both expect a positive tip, while a
    // matte cell expects exactly 0 even at Z 7, high in the column.
    for (const auto& part : rig.parts()) {
        const bool glow = part.color == 5;
        if (glow)
            EXPECT_GT(part.tip, 0) << part.at.Z;
        else
            EXPECT_EQ(part.tip, 0) << part.at.Z;
    }
    // Without the glow every cell of the top third gets a tip weight.
    d.Materials[5] = voxel::Material::Matte;
    // A second rig is needed because the first took its weights while colour 5 still glowed. For
    // this column the boundary falls at Z 5: cells 5 to 8 expect a weight, cell 4 none.
    const Rig plain = NewRig(d);
    for (const auto& part : plain.parts()) EXPECT_EQ(part.tip > 0, part.at.Z >= 5) << part.at.Z;
}

TEST(Rig, CentreComesFromTheFootprintUnlessItIsOneCellWide) {
    // One footing column at X 1; the body above spans X 1..3, so the centre is X 2.
    auto d = Model(5, 3, 6);
    Box(d, 1, 1, 1, 1, 0, 2, 1);
    Box(d, 1, 3, 1, 1, 3, 5, 2);
    const Rig narrow = NewRig(d);
    for (const auto& part : narrow.parts()) {
        if (part.at.X == 1) EXPECT_EQ(part.lateral[1].side, 1) << "X 1 lies on the −X side of the centre 2";
        if (part.at.X == 2) EXPECT_EQ(part.lateral[1].side, -1) << "the centre cell counts as −1 along X";
        EXPECT_EQ(part.lateral[0].side, 1) << "the centre cell counts as +1 along Y";
    }
    // A footprint two cells wide at X 1..2 puts the centre at 1.5 instead.
    d.Cells.set({2, 1, 0}, 1);
    // With the centre at 1.5, X 1 and X 2 lie on opposite sides and neither sits on the centre, so
    // the tie rule is not involved here.
    const Rig wide = NewRig(d);
    for (const auto& part : wide.parts())
        if (part.at.X == 2) EXPECT_EQ(part.lateral[1].side, -1);
        else if (part.at.X == 1) EXPECT_EQ(part.lateral[1].side, 1);
}

TEST(Rig, EmptyModelHasNoPartsAndPosesAsItself) {
    auto base = Share(Model(4, 4, 4));
    Rig rig = NewRig(base);
    EXPECT_TRUE(rig.parts().empty());
    Sockets s{{"hand", {1, 2, 3}}};
    Clip walk;
    walk.Kind = "walk";
    walk.Power = 200;
    const auto pose = rig.Deform(walk, 0.3, &s);
    // Pointer equality: without parts Deform returns the shared base itself instead of a copy, and
    // the sockets come back unmoved despite power 200.
    EXPECT_EQ(pose.Doc.get(), base.get());
    ASSERT_TRUE(pose.Sockets);
    EXPECT_EQ(*pose.Sockets, s);
    EXPECT_EQ(pose.Stats, PoseStats{});
    // -1 means "no part", so a caller has to test for it before indexing parts().
    EXPECT_EQ(rig.nearest({1, 1, 1}), -1);
}

// --- deformation

Clip clip(std::string kind, int64_t power = 100) {
    Clip c;
    c.Kind = std::move(kind);
    c.Power = power;
    return c;
}

TEST(Deform, IdleAtWholePhasesIsTheModelItself) {
    auto base = Share(Biped());
    Rig rig = NewRig(base);
    // Whole phases, negative ones included, reduce to the fraction 0, where idle is at rest even
    // at power 200.
    for (double phase : {0.0, 1.0, 2.0, -3.0}) {
        const auto pose = rig.Deform(clip("idle", 200), phase, nullptr);
        EXPECT_EQ(pose.Doc->Cells, base->Cells) << phase;
        EXPECT_EQ(pose.Stats, PoseStats{}) << phase;
    }
}

TEST(Deform, OnlyTheFractionOfThePhaseCounts) {
    // These phases are exact in binary and reduce to 0.25 by subtracting the floor: 1.25 − 1 and
    // −0.75 − (−1). The poses can therefore be compared for equality.
    Rig rig = NewRig(Biped());
    const auto quarter = rig.Pose(clip("walk", 150), 0.25);
    // Without this check the test would also pass if the walk moved nothing.
    EXPECT_NE(quarter->Cells, rig.Base->Cells);
    EXPECT_EQ(rig.Pose(clip("walk", 150), 1.25)->Cells, quarter->Cells);
    EXPECT_EQ(rig.Pose(clip("walk", 150), -0.75)->Cells, quarter->Cells);
}

TEST(Deform, NonFinitePhaseCountsAsTheStart) {
    Rig rig = NewRig(Biped());
    // NaN and the infinities have no usable fraction, and converting one to an integer cell index
    // would be undefined, so they must give the pose of phase 0.
    for (double phase : {std::nan(""), double(INFINITY), -double(INFINITY)}) {
        const auto pose = rig.Deform(clip("walk", 200), phase, nullptr);
        EXPECT_EQ(pose.Doc->Cells, rig.Pose(clip("walk", 200), 0)->Cells);
    }
}

TEST(Deform, WeakWalkOfASmallModelMovesNothing) {
    auto d = Model(4, 6, 10);
    Box(d, 1, 2, 1, 1, 0, 9, 1);
    Box(d, 1, 2, 4, 4, 0, 9, 1);
    Rig rig = NewRig(d);
    for (double phase : {0.125, 0.25, 0.5, 0.75}) {
        // Power 10 is a tenth of the helper's default. The stats are checked besides the cells, so
        // a pose that looks unchanged must also report no work.
        const auto pose = rig.Deform(clip("walk", 10), phase, nullptr);
        EXPECT_EQ(pose.Doc->Cells, d.Cells) << phase;
        EXPECT_EQ(pose.Stats, PoseStats{}) << phase;
    }
}

TEST(Deform, ModelTouchingTheTopSinksOnIdle) {
    // The same column in a grid with one spare layer rises; without it the top sinks.
    auto roomy = Block(1, 1, 10, 11);
    auto tight = Block(1, 1, 10, 10);
    auto top = [](const Document& d) {
        int64_t z = -1;
        for (const auto& [p, c] : d.Cells) z = std::max(z, p.Z);
        return z;
    };
    // Both columns fill Z 0 to 9. At mid-cycle the roomy one reaches the spare layer 10, while the
    // tight one ends at 8. Clamped is 0 there, so the top came down instead of being held at the
    // border.
    EXPECT_EQ(top(*NewRig(roomy).Pose(clip("idle"), 0.5)), 10);
    const auto sunk = NewRig(tight).Deform(clip("idle"), 0.5, nullptr);
    EXPECT_EQ(top(*sunk.Doc), 8);
    EXPECT_EQ(sunk.Stats.Clamped, 0);
}

TEST(Deform, ForwardFollowsTheFacing) {
    // An attack throws the upper body forward: +X, −X with Reverse, +Y on axis "y", −Y with both.
    auto d = Model(12, 12, 10);
    // A 2×2 column whose mean is 5.5 on both axes, with five free cells on either side, so a throw
    // has the same room in the four directions.
    Box(d, 5, 6, 5, 6, 0, 9, 1);
    Rig rig = NewRig(d);
    struct Case {
        std::string axis;
        bool reverse;
        int dx, dy;
    };
    const Case cases[] = {{"", false, 1, 0}, {"", true, -1, 0}, {"y", false, 0, 1}, {"y", true, 0, -1}};
    for (const auto& c : cases) {
        Clip attack = clip("attack", 200);
        attack.Axis = c.axis;
        attack.Reverse = c.reverse;
        const auto pose = rig.Pose(attack, 0.5);
        double mx = 0, my = 0;
        int64_t n = 0;
        for (const auto& [p, col] : pose->Cells)
            if (p.Z == 9 || p.Z == 8) mx += double(p.X), my += double(p.Y), ++n;
        // Guards the divisions below.
        ASSERT_GT(n, 0);
        // Offset of the two top layers from their resting mean. Within ±0.5 it counts as no
        // movement: a mean X of 7.5 gives 2.0 and so direction 1, a mean of 5.8 gives 0.3 and so
        // 0.
        mx = mx / double(n) - 5.5;
        my = my / double(n) - 5.5;
        EXPECT_EQ(mx > 0.5 ? 1 : mx < -0.5 ? -1 : 0, c.dx) << c.axis << c.reverse << " mean x offset " << mx;
        EXPECT_EQ(my > 0.5 ? 1 : my < -0.5 ? -1 : 0, c.dy) << c.axis << c.reverse << " mean y offset " << my;
    }
}

TEST(Deform, ReturnsANewDocumentAndLeavesTheModelAlone) {
    auto d = Biped();
    d.Materials[3] = voxel::Material::Metal;
    d.Palette[1] = {9, 8, 7};
    auto base = Share(d);
    // Taken before the rig exists, so the final comparison covers changes made by NewRig as well
    // as by the poses.
    const std::string before = base->Revision();
    Rig rig = NewRig(base);
    for (const char* kind : {"idle", "walk", "run", "attack", "guard", "knockback", "flicker", "flap", "zoom"}) {
        const auto pose = rig.Pose(clip(kind, 200), 0.37);
        // A fresh document is required here, unlike the empty model and the too large pose, where
        // Deform returns the base pointer.
        EXPECT_NE(pose.get(), base.get()) << kind;
        EXPECT_EQ(pose->Size, base->Size) << kind;
        EXPECT_EQ(pose->Palette, base->Palette) << kind;
        EXPECT_EQ(pose->Materials, base->Materials) << kind;
        for (const auto& [p, c] : pose->Cells) ASSERT_TRUE(base->Cells.inside(p)) << kind;
    }
    EXPECT_EQ(base->Revision(), before);
}

TEST(Deform, AbsurdStrengthStaysInsideTheGrid) {
    // Strengths outside the valid range still give a pose inside the grid, never an overflow.
    Rig rig = NewRig(Biped());
    // 2^40 in both signs does not fit 32 bits. Clamped must show that cells were held back, and
    // the reported padding must stay at or below 2^30.
    for (int64_t power : {int64_t(1) << 40, -(int64_t(1) << 40)}) {
        for (const char* kind : {"attack", "flicker", "walk"}) {
            const auto pose = rig.Deform(clip(kind, power), 0.4, nullptr);
            for (const auto& [p, c] : pose.Doc->Cells) ASSERT_TRUE(rig.Base->Cells.inside(p)) << kind;
            EXPECT_GT(pose.Stats.Clamped, 0) << kind;
            EXPECT_LE(pose.Stats.Padding[0], int64_t(1) << 30) << kind;
        }
    }
}

TEST(Deform, UnknownKindKeepsEveryCell) {
    Rig rig = NewRig(Biped());
    // A kind without a body motion is not an error: the cells stay and the stats keep their
    // defaults.
    const auto pose = rig.Deform(clip("bolt", 200), 0.5, nullptr);
    EXPECT_EQ(pose.Doc->Cells, rig.Base->Cells);
    EXPECT_EQ(pose.Stats, PoseStats{});
}

TEST(Deform, TooLargePoseFallsBackToTheModel) {
    // Lifting the upper layers of a nearly full block opens a gap whose bridging passes the limit.
    auto base = Share(Block(128, 128, 12, 16));
    // The block holds 128 · 128 · 12 = 196,608 cells, and one further full layer would add 16,384.
    Rig rig = NewRig(base);
    Sockets s{{"head", {64, 64, 11}}};
    const auto pose = rig.Deform(clip("idle", 200), 0.5, &s);
    EXPECT_TRUE(pose.Stats.Fallback);
    // The count of bridged cells survives although the bridged pose is dropped. The sockets come
    // back unmoved, matching the returned model.
    EXPECT_GT(pose.Stats.Bridged, 0);
    EXPECT_EQ(pose.Doc.get(), base.get());
    ASSERT_TRUE(pose.Sockets);
    EXPECT_EQ(*pose.Sockets, s);
}

TEST(Deform, SocketsFollowTheirNearestPart) {
    auto d = Model(12, 12, 10);
    Box(d, 5, 6, 5, 6, 0, 9, 1);
    Rig rig = NewRig(d);
    Clip attack = clip("attack", 200);
    // "origin" and "top" start at the same point, so a difference in the result comes from the
    // name alone: "origin" stays put. "foot" stays because the base of the column does not move.
    Sockets s{{"origin", {5.5, 5.5, 9.5}}, {"top", {5.5, 5.5, 9.5}}, {"foot", {5.5, 5.5, 0}}};
    const auto pose = rig.Deform(attack, 0.5, &s);
    ASSERT_TRUE(pose.Sockets);
    EXPECT_EQ(pose.Sockets->at("origin"), s.at("origin"));
    EXPECT_EQ(pose.Sockets->at("foot"), s.at("foot"));
    const Point top = pose.Sockets->at("top");
    EXPECT_GT(top.X, 5.5);  // thrown forward with the top of the body
    // The part under the moved socket is occupied in the pose.
    EXPECT_TRUE(pose.Doc->Cells.contains(Pos{int64_t(std::floor(top.X)), int64_t(std::floor(top.Y)),
                                            int64_t(std::floor(top.Z))}));
    // No sockets, or an empty map, give none back.
    Sockets none;
    EXPECT_FALSE(rig.Deform(attack, 0.5, &none).Sockets);
}

TEST(Rig, NearestPrefersTheEarlierPartOnATieAndCachesAnswers) {
    auto d = Model(4, 4, 4);
    d.Cells.set({0, 0, 0}, 1);
    d.Cells.set({1, 0, 0}, 2);
    Rig rig = NewRig(d);
    // X 1.0 is where the two cells meet, equally far from both, so index 0 wins; 1.01 is already
    // nearer to the second.
    EXPECT_EQ(rig.nearest({1.0, 0.5, 0.5}), 0);
    EXPECT_EQ(rig.nearest({1.01, 0.5, 0.5}), 1);
    // More than 64 distinct points: the cache starts over and answers stay the same.
    for (int i = 0; i < 200; ++i) EXPECT_EQ(rig.nearest({0.01 * i, 0.5, 0.5}), 0.01 * i > 1.0 ? 1 : 0) << i;
    // The point was asked before the loop, so a cache that mixed up answers when starting over
    // would show here.
    EXPECT_EQ(rig.nearest({1.0, 0.5, 0.5}), 0);
}

TEST(Bridge, FillsTheGapBetweenStackedParts) {
    auto d = Model(3, 3, 6);
    d.Cells.set({1, 1, 0}, 1);
    d.Cells.set({1, 1, 4}, 2);
    // Z 1, 2 and 3 take colour 2. With the two end cells, which keep their colours, that makes
    // five.
    bridge(d, {1, 1, 4}, {1, 1, 0}, 2);
    EXPECT_EQ(d.Cells.size(), 5u);
    for (int64_t z = 1; z <= 3; ++z) EXPECT_EQ(d.Cells.get({1, 1, z}), 2) << z;
    EXPECT_EQ(d.Cells.get({1, 1, 0}), 1) << "the walk never overwrites";
}

TEST(Bridge, WalkPrefersCellsAlreadyTaken) {
    auto d = Model(3, 3, 1);
    d.Cells.set({0, 0, 0}, 1);
    d.Cells.set({0, 1, 0}, 1);
    // Four single steps separate the ends. One lands on a taken cell, so three cells are written,
    // the far end (2,2) among them: 2 + 3 = 5.
    bridge(d, {0, 0, 0}, {2, 2, 0}, 3);
    // Through the taken (0,1), then X before Y: (1,1), (2,1), (2,2).
    EXPECT_EQ(d.Cells.get({0, 1, 0}), 1);
    EXPECT_EQ(d.Cells.get({1, 1, 0}), 3);
    EXPECT_EQ(d.Cells.get({2, 1, 0}), 3);
    EXPECT_EQ(d.Cells.get({2, 2, 0}), 3);
    // Plain X before Y would have gone through (1,0) first; its absence shows that the taken cell
    // had priority.
    EXPECT_FALSE(d.Cells.contains({1, 0, 0}));
    EXPECT_EQ(d.Cells.size(), 5u);
}

}  // namespace
}  // namespace kubra::animation
