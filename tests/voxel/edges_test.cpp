#include "voxel/edges.h"

#include <gtest/gtest.h>

#include "voxel_fixtures.h"

namespace kubra::voxel {
namespace {

using namespace fixtures;

// A front of colour 0 on the wall Y = 0: four cells at Z = 1 and two at Z = 2, so (1, 0, 2)
// sits on an inner corner of the silhouette.
Document step() {
    Document d = Model({5, 2, 4}, {Fill({0, 0, 1}, {3, 0, 1}, 0), Fill({0, 0, 2}, {1, 0, 2}, 0), MaterialOf(0, "cloth")});
    d.Palette[0] = {0, 0, 0};
    return d;
}

TEST(PaintedEdges, LightensInnerCornersOfTheFront) {
    const Document d = step();
    const std::string before = d.Revision();
    const Document lit = PaintedEdges(d, 100, false);
    ASSERT_EQ(lit.Palette.size(), 13u);
    EXPECT_EQ(lit.Palette[12], (RGB{128, 113, 99}));
    EXPECT_EQ(lit.Materials[12], Material::Cloth);
    EXPECT_EQ(lit.Cells.get({1, 0, 2}), 12);
    for (const auto& [p, c] : lit.Cells)
        if (!(p == Pos{1, 0, 2})) EXPECT_EQ(c, 0) << p.X << "," << p.Z;
    EXPECT_EQ(d.Revision(), before) << "the source changed";

    // Above 100 the blend stays at halfway; lower strengths blend less.
    EXPECT_EQ(PaintedEdges(d, 250, false).Revision(), lit.Revision());
    EXPECT_EQ(PaintedEdges(d, 40, false).Palette[12], (RGB{51, 45, 40}));  // (255·40 + 100) div 200, …

    // Nothing to do: strength 0 gives an equal copy.
    EXPECT_EQ(PaintedEdges(d, 0, false).Revision(), before);
    EXPECT_EQ(PaintedEdges(d, -5, false).Revision(), before);
}

TEST(PaintedEdges, ReusesAMatchingSlotAndRespectsAFullPalette) {
    Document d = step();
    d.Palette.push_back({128, 113, 99});  // slot 12, matte: another material, not reused
    d.Palette.push_back({128, 113, 99});  // slot 13, cloth: reused
    d.Palette.push_back({128, 113, 99});  // slot 14, cloth: a later twin, not chosen
    d.Materials[13] = d.Materials[14] = Material::Cloth;
    const Document lit = PaintedEdges(d, 100, false);
    EXPECT_EQ(lit.Palette.size(), 15u);
    EXPECT_EQ(lit.Cells.get({1, 0, 2}), 13);

    Document full = step();
    while (full.Palette.size() < 256) full.Palette.push_back({9, 9, 9});
    const Document kept = PaintedEdges(full, 100, false);
    EXPECT_EQ(kept.Revision(), full.Revision());
}

TEST(PaintedEdges, FloorRowIsNeverLightened) {
    // The same step one row lower: the inner corner now lies on Z = 1 above a Z = 0 row.
    Document d = Model({5, 1, 3}, {Fill({0, 0, 0}, {3, 0, 0}, 0), Fill({0, 0, 1}, {1, 0, 1}, 0)});
    EXPECT_EQ(PaintedEdges(d, 100, false).Cells.get({1, 0, 1}), 12);
    // Turned upside down the corner is on the floor row and stays.
    Document flipped = Model({5, 1, 3}, {Fill({0, 0, 1}, {3, 0, 1}, 0), Fill({0, 0, 0}, {1, 0, 0}, 0)});
    EXPECT_EQ(PaintedEdges(flipped, 100, false).Revision(), flipped.Revision());
}

TEST(PaintedEdges, TrimCutsOnlyCornersStillSupportedInTheCopy) {
    const Document block = Model({2, 2, 2}, {Fill({0, 0, 0}, {1, 1, 1}, 4)});
    for (const Pos p : {Pos{0, 0, 1}, Pos{1, 0, 1}, Pos{0, 1, 1}, Pos{1, 1, 1}}) EXPECT_TRUE(supportedCorner(block, p));
    const Document trimmed = PaintedEdges(block, 0, true);
    EXPECT_EQ(trimmed.Cells.size(), 7u);
    EXPECT_FALSE(trimmed.Cells.contains({0, 0, 1}));
    EXPECT_EQ(block.Cells.size(), 8u);

    // A floor-only block is never trimmed.
    const Document floor = Model({2, 2, 1}, {Fill({0, 0, 0}, {1, 1, 0}, 4)});
    EXPECT_EQ(PaintedEdges(floor, 0, true).Cells.size(), 4u);
}

TEST(SupportedCorner, Rules) {
    struct Case {
        const char* name;
        std::vector<Op> ops;
        bool want;
    };
    const Pos p{1, 1, 1};
    const Case cases[] = {
        {"two-by-two group", {Set({2, 1, 1}, 0), Set({1, 2, 1}, 0), Set({2, 2, 1}, 0)}, true},
        {"towards negative X and Y", {Set({0, 1, 1}, 0), Set({1, 0, 1}, 0), Set({0, 0, 1}, 0)}, true},
        {"no diagonal", {Set({2, 1, 1}, 0), Set({1, 2, 1}, 0)}, false},
        {"both X neighbours", {Set({0, 1, 1}, 0), Set({2, 1, 1}, 0), Set({1, 2, 1}, 0), Set({2, 2, 1}, 0)}, false},
        {"no Y neighbour", {Set({2, 1, 1}, 0), Set({2, 2, 1}, 0)}, false},
        {"cell above resting inwards",
         {Set({2, 1, 1}, 0), Set({1, 2, 1}, 0), Set({2, 2, 1}, 0), Set({1, 1, 2}, 0), Set({2, 1, 2}, 0)}, true},
        {"cell above hanging",
         {Set({2, 1, 1}, 0), Set({1, 2, 1}, 0), Set({2, 2, 1}, 0), Set({1, 1, 2}, 0)}, false},
        {"cell below hanging",
         {Set({2, 1, 1}, 0), Set({1, 2, 1}, 0), Set({2, 2, 1}, 0), Set({1, 1, 0}, 0), Set({0, 1, 0}, 0)}, false},
        {"cell below resting inwards",
         {Set({2, 1, 1}, 0), Set({1, 2, 1}, 0), Set({2, 2, 1}, 0), Set({1, 1, 0}, 0), Set({1, 2, 0}, 0)}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(supportedCorner(Model({3, 3, 3}, c.ops), p), c.want) << c.name;
}

}  // namespace
}  // namespace kubra::voxel
