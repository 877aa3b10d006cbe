/*
 * Tests three operations that see a model from the front, the side of small Y. FrontSurface()
 * finds the nearest cell of each X/Z column, FlattenFront() repeats that picture through a chosen
 * depth, and SoftenFront() moves single columns towards the level around them. Each test builds a
 * small model, compares cells of the result, and for the two operations that return a new model
 * also checks by revision that the source is untouched. The error cases cover bad parameters,
 * empty models and the limit of 200,000 cells.
 */
#include "voxel/relief.h"

#include <gtest/gtest.h>

#include "voxel_fixtures.h"

namespace kubra::voxel {
namespace {

using namespace fixtures;

TEST(FrontSurface, KeepsTheNearestCellOfEachColumn) {
    // Column X = 4, Z = 2 gets its far cell first, so the expected answer, Y = 9, cannot come from
    // taking the first cell set.
    const Document d = Model({6, 12, 4}, {Set({4, 11, 2}, 1), Set({4, 9, 2}, 3), Set({0, 5, 0}, 2)});
    const auto front = FrontSurface(d);
    ASSERT_EQ(front.size(), 2u);
    EXPECT_EQ(front.at({4, 2}), (Pos{4, 9, 2}));
    EXPECT_EQ(front.at({0, 0}), (Pos{0, 5, 0}));
    EXPECT_TRUE(FrontSurface(*New(3, 3, 3)).empty());
}

TEST(FlattenFront, ExtrudesTheFrontPicture) {
    Document d = Model({6, 12, 4}, {Set({4, 11, 2}, 1), Set({4, 9, 2}, 3), Set({1, 2, 0}, 5), MaterialOf(3, "skin")});
    // An extra colour makes the palette differ from the one the model started with, so the
    // comparison below notices a result that has a fresh palette.
    d.Palette.push_back({1, 2, 3});
    const std::string before = d.Revision();
    auto flat = FlattenFront(d, 5);
    ASSERT_TRUE(flat);
    // Only Y changes, from 12 to the depth 5. Two occupied columns times 5 layers make the 10
    // cells expected below; colour 3 wins over the hidden colour 1.
    EXPECT_EQ(flat->Size, (std::array<int64_t, 3>{6, 5, 4}));
    EXPECT_EQ(flat->Palette, d.Palette);
    EXPECT_EQ(flat->Materials, d.Materials);
    EXPECT_EQ(flat->Cells.size(), 10u);
    for (int64_t y = 0; y < 5; ++y) {
        EXPECT_EQ(flat->Cells.get({4, y, 2}), 3) << y;
        EXPECT_EQ(flat->Cells.get({1, y, 0}), 5) << y;
    }
    EXPECT_EQ(d.Revision(), before) << "the source changed";
}

TEST(FlattenFront, Limits) {
    const Document d = Model({3, 3, 3}, {Set({1, 1, 1}, 0)});
    // 0 and 129 lie just outside the allowed range; 128 is accepted below, although the source is
    // only 3 deep.
    for (const int64_t depth : {0, 129, -4}) {
        auto r = FlattenFront(d, depth);
        ASSERT_FALSE(r) << depth;
        EXPECT_EQ(r.error().message(), "depth must be 1..128 voxels");
    }
    EXPECT_TRUE(FlattenFront(d, 128));
    auto empty = FlattenFront(*New(4, 4, 4), 3);
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().message(), "no visible voxels to copy");

    // A full 128 × 128 front: 13 deep would be 212,992 cells, 12 deep is 196,608.
    const Document wall = Model({128, 1, 128}, {Fill({0, 0, 0}, {127, 0, 127}, 2)});
    auto deep = FlattenFront(wall, 13);
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error().message(), "flat model would exceed 200000 occupied voxels");
    auto ok = FlattenFront(wall, 12);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->Cells.size(), 196'608u);
    EXPECT_EQ(ok->Size[1], 12);
}

// A flat wall at Y = 1 covering X and Z from 0 to 4, with changes.
Document wall(std::vector<Op> extra, int64_t depth = 4) {
    // The extra operations come after the fill, so they can overwrite or erase cells of the wall.
    std::vector<Op> ops = {Fill({0, 1, 0}, {4, 1, 4}, 1)};
    ops.insert(ops.end(), extra.begin(), extra.end());
    return Model({5, depth, 5}, ops);
}

TEST(SoftenFront, EvensOutTheRelief) {
    struct Case {
        const char* name;
        Document doc;
        int64_t strength;
        // Counts columns, not cells: the case of strength 2 fills two cells, at Y = 1 and Y = 2,
        // yet expects 1.
        int64_t adjusted;
        // An empty optional means that the cell must be unoccupied.
        std::vector<std::pair<Pos, std::optional<int64_t>>> expect;  // cells of the result
    };
    const Case cases[] = {
        {"cell standing out is pushed back", wall({Set({2, 0, 2}, 5)}), 1, 1,
         {{{2, 0, 2}, std::nullopt}, {{2, 1, 2}, 5}}},
        {"missing cell is filled from behind", wall({Erase({2, 1, 2}), Set({2, 2, 2}, 6)}), 1, 1,
         {{{2, 1, 2}, 6}, {{2, 2, 2}, 6}}},
        {"two cells deep with strength 2", wall({Erase({2, 1, 2}), Set({2, 3, 2}, 6)}), 2, 1,
         {{{2, 1, 2}, 6}, {{2, 2, 2}, 6}, {{2, 3, 2}, 6}}},
        {"two cells deep is beyond strength 1", wall({Erase({2, 1, 2}), Set({2, 3, 2}, 6)}), 1, 0,
         {{{2, 1, 2}, std::nullopt}, {{2, 2, 2}, std::nullopt}}},
        {"border column is never adjusted", wall({Set({0, 0, 2}, 5), Set({2, 0, 4}, 5)}), 1, 0,
         {{{0, 0, 2}, 5}, {{2, 0, 4}, 5}}},
        {"hollow behind the front is left", wall({Set({2, 0, 2}, 5), Erase({2, 1, 2})}), 1, 0,
         {{{2, 0, 2}, 5}}},
    };
    for (const auto& c : cases) {
        const std::string before = c.doc.Revision();
        auto r = SoftenFront(c.doc, c.strength);
        ASSERT_TRUE(r) << c.name << ": " << r.error().message();
        EXPECT_EQ(r->second, c.adjusted) << c.name;
        for (const auto& [p, color] : c.expect)
            EXPECT_EQ(r->first.Cells.get(p), color) << c.name << " at " << p.X << "," << p.Y << "," << p.Z;
        EXPECT_EQ(c.doc.Revision(), before) << c.name << ": the source changed";
        // With nothing adjusted, the whole result must equal the source, not just the cells listed
        // in the case.
        if (c.adjusted == 0) EXPECT_EQ(r->first.Revision(), before) << c.name;
    }
}

TEST(SoftenFront, Failures) {
    // 0 and 3 are the nearest values outside the range of 1 to 2.
    for (const int64_t s : {0, 3, -1}) {
        auto r = SoftenFront(wall({}), s);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), "softening strength must be 1 or 2 voxels");
    }
    auto empty = SoftenFront(*New(5, 5, 5), 1);
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().message(), "no visible voxels to adjust");

    // A block 11 deep behind a plate on two of every three rows: each row between plates is
    // brought forward two cells, which takes the model past 200,000 cells.
    std::vector<Op> ops = {Fill({0, 2, 0}, {127, 12, 127}, 1)};
    for (int64_t z = 0; z < 128; ++z)
        if (z % 3 != 0) ops.push_back(Fill({0, 0, z}, {127, 0, z}, 2));
    const Document block = Model({128, 13, 128}, ops);
    // The block has 128 × 11 × 128 = 180,224 cells and the 85 plate rows add 10,880. Of the 43
    // rows between them, the one at Z = 0 is border, as are the columns at both ends of X. Filling
    // two cells in 42 × 126 columns adds 10,584, which makes 201,688.
    ASSERT_EQ(block.Cells.size(), 191'104u);
    auto over = SoftenFront(block, 2);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().message(), "softened model would exceed 200000 occupied voxels");
}

}  // namespace
}  // namespace kubra::voxel
