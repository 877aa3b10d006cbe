/*
 * Checks how a voxel document is built, edited, copied and listed, judged by error texts, changed
 * counts, cells and revisions. Four small builders make operations, which the tests pass to Apply
 * in batches. A batch takes effect as a whole or leaves the document as it was, so tests compare
 * state from before and after the call. Several tests build up state over successive batches,
 * where the order of the calls matters.
 */
#include "voxel/document.h"

#include <gtest/gtest.h>

namespace kubra::voxel {
namespace {

Op set(std::array<int64_t, 3> at, int64_t color) { return {.Material = "", .Kind = "set", .At = at, .To = {}, .Color = color}; }
Op fill(std::array<int64_t, 3> at, std::array<int64_t, 3> to, int64_t color) {
    return {.Material = "", .Kind = "fill", .At = at, .To = to, .Color = color};
}
Op erase(std::array<int64_t, 3> at) { return {.Material = "", .Kind = "erase", .At = at, .To = {}, .Color = 0}; }
// A material operation carries its palette slot in Color and leaves both positions at zero; a
// position other than zero is refused below.
Op material(int64_t slot, std::string name) { return {.Material = std::move(name), .Kind = "material", .At = {}, .To = {}, .Color = slot}; }

TEST(DocumentNew, ChecksEachDimension) {
    for (auto [x, y, z] : std::vector<std::array<int64_t, 3>>{{0, 1, 1}, {1, 1, 129}, {-1, 5, 5}, {1, 200, 1}}) {
        auto d = New(x, y, z);
        ASSERT_FALSE(d);
        EXPECT_EQ(d.error().message(), "each dimension must be 1..128");
    }
    auto big = New(128, 128, 128);
    ASSERT_TRUE(big);
    EXPECT_EQ(big->Palette.size(), 12u);
    EXPECT_EQ(big->Palette[3], (RGB{37, 56, 69}));
    EXPECT_EQ(big->Palette[11], (RGB{101, 112, 128}));
    EXPECT_TRUE(big->Cells.empty());
}

TEST(DocumentApply, RejectsWholeBatchOnAnyBadOp) {
    struct Case { const char* name; std::vector<Op> ops; const char* message; };
    Op paint = set({0, 0, 0}, 1);
    paint.Kind = "paint";
    // This operation breaks two rules: an unknown kind, and a material name outside a material
    // operation. The expected text is about the material, so that check has to come before the one
    // for the kind.
    Op paintMetal = paint;
    paintMetal.Material = "metal";
    Op materialAt = material(2, "metal");
    materialAt.At = {0, 0, 1};
    Op setWithMaterial = set({0, 0, 0}, 1);
    setWithMaterial.Material = "matte";
    const Case cases[] = {
        {"outside in the third op", {set({0, 0, 0}, 1), fill({1, 1, 1}, {2, 2, 2}, 2), set({8, 0, 0}, 1)},
         "operation 3: position outside document"},
        {"outside after overwriting a cell", {fill({2, 2, 2}, {4, 4, 4}, 7), erase({3, 3, 3}), set({9, 0, 0}, 1)},
         "operation 3: position outside document"},
        {"negative position", {set({0, -1, 0}, 1)}, "operation 1: position outside document"},
        {"fill corner outside", {fill({0, 0, 0}, {0, 0, 8}, 1)}, "operation 1: position outside document"},
        {"colour = palette length", {set({0, 0, 0}, 12)}, "operation 1: palette index outside document"},
        {"negative colour", {fill({0, 0, 0}, {1, 1, 1}, -1)}, "operation 1: palette index outside document"},
        {"unknown kind", {paint}, "operation 1: unrecognized kind \"paint\""},
        {"material on another kind", {paintMetal}, "operation 1: material only applies to a palette slot"},
        {"material on a set", {setWithMaterial}, "operation 1: material only applies to a palette slot"},
        {"material with a position", {materialAt}, "operation 1: expected palette index and material name"},
        {"material name in capitals", {material(2, "Metal")}, "operation 1: expected palette index and material name"},
        {"material slot outside palette", {material(12, "metal")}, "operation 1: expected palette index and material name"},
        {"material after a valid set", {set({1, 1, 1}, 0), material(0, "glass")},
         "operation 2: expected palette index and material name"},
    };
    for (const auto& c : cases) {
        Document d = *New(8, 8, 8);
        // The seeded cell lies inside the fill from (2, 2, 2) to (4, 4, 4) in the second case.
        // That batch recolours it to 7, erases it and then fails, so undoing it must bring back
        // colour 4 and not just remove added cells.
        ASSERT_TRUE(d.Apply(std::vector<Op>{set({3, 3, 3}, 4)}));
        const std::string before = d.Revision();
        auto r = d.Apply(c.ops);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().message(), c.message) << c.name;
        EXPECT_EQ(d.Revision(), before) << c.name << ": a failed batch changed the model";
        EXPECT_EQ(d.Materials[0], Material::Matte) << c.name;
    }
}

TEST(DocumentApply, BatchLimits) {
    Document d = *New(8, 8, 8);
    // All 1024 operations hit one cell, so the batch is at the size limit while the result is 1:
    // it counts positions, not operations.
    std::vector<Op> ops(1024, set({1, 1, 1}, 1));
    auto ok = d.Apply(ops);
    ASSERT_TRUE(ok) << ok.error().message();
    EXPECT_EQ(*ok, 1);
    ops.push_back(set({2, 2, 2}, 1));
    auto tooMany = d.Apply(ops);
    ASSERT_FALSE(tooMany);
    EXPECT_EQ(tooMany.error().message(), "too many operations");
    EXPECT_EQ(*d.Apply({}), 0);
}

TEST(DocumentApply, TouchedAndOccupiedCellLimits) {
    Document d = *New(128, 128, 128);
    // Exactly 200,000 cells touched and occupied is allowed.
    auto exact = d.Apply(std::vector<Op>{fill({0, 0, 0}, {99, 99, 19}, 1)});
    ASSERT_TRUE(exact) << exact.error().message();
    EXPECT_EQ(*exact, 200000);
    EXPECT_EQ(d.Cells.size(), 200000u);

    Document e = *New(128, 128, 128);
    // The fill touches 100 × 100 × 20 = 200,000 cells and the set makes it 200,001. The error
    // names operation 2, and the cells of operation 1 must be gone afterwards.
    auto over = e.Apply(std::vector<Op>{fill({0, 0, 0}, {99, 99, 19}, 1), set({120, 120, 120}, 1)});
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().message(), "operation 2: edit touches too many cells");
    EXPECT_TRUE(e.Cells.empty());

    // Erasing empty cells counts toward the touched limit too.
    auto erasing = e.Apply(std::vector<Op>{
        Op{.Material = "", .Kind = "erase", .At = {0, 0, 0}, .To = {}, .Color = 0},
        fill({0, 0, 0}, {99, 99, 19}, 1)});
    // The erased cell lies inside the fill, so there are just 200,000 distinct positions, yet 1 +
    // 200,000 exceeds the limit. A position counts again for a later operation that touches it.
    ASSERT_FALSE(erasing);
    EXPECT_EQ(erasing.error().message(), "operation 2: edit touches too many cells");

    // One more occupied cell than the limit, reached over two batches.
    ASSERT_TRUE(d.Apply(std::vector<Op>{erase({0, 0, 0})}));
    ASSERT_TRUE(d.Apply(std::vector<Op>{set({127, 127, 127}, 2)}));
    auto full = d.Apply(std::vector<Op>{set({126, 127, 127}, 2)});
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error().message(), "operation 1: document has too many occupied cells");
    EXPECT_EQ(d.Cells.size(), 200000u);
}

TEST(DocumentApply, CountsChangedPositions) {
    Document d = *New(8, 8, 8);
    // Corners in any order; the cuboid is inclusive.
    EXPECT_EQ(*d.Apply(std::vector<Op>{fill({3, 0, 0}, {1, 2, 0}, 2)}), 9);
    EXPECT_EQ(*d.Apply(std::vector<Op>{fill({1, 0, 0}, {3, 2, 0}, 2)}), 0);  // same colour: nothing changed
    // A set ignores its To, even outside the document; an erase ignores its colour.
    Op farTo = set({5, 5, 5}, 1);
    farTo.To = {100, 100, 100};
    EXPECT_EQ(*d.Apply(std::vector<Op>{farTo}), 1);
    Op negColour = erase({5, 5, 5});
    negColour.Color = -5;
    EXPECT_EQ(*d.Apply(std::vector<Op>{negColour}), 1);
    // Changing the material of a used slot changes every cell of it, once.
    d.Cells.set({7, 7, 7}, 2);  // 10 cells of slot 2 now
    EXPECT_EQ(*d.Apply(std::vector<Op>{material(2, "metal")}), 10);
    EXPECT_EQ(*d.Apply(std::vector<Op>{material(2, "metal")}), 0);
    // No cell uses slot 9, so the count is 0, but the material is stored all the same. A result of
    // 0 does not mean that the document is unchanged.
    EXPECT_EQ(*d.Apply(std::vector<Op>{material(9, "glow")}), 0);
    EXPECT_EQ(d.Materials[9], Material::Glow);
    // Set then erase in one batch leaves nothing changed.
    EXPECT_EQ(*d.Apply(std::vector<Op>{set({0, 7, 0}, 3), erase({0, 7, 0})}), 0);
}

TEST(DocumentApply, ChangedCountMatchesTheCellsThatDiffer) {
    // Random batches of sets, erases and fills that overlap each other and themselves.
    uint32_t seed = 12345;
    // A linear congruential generator with a fixed seed, so a failing round comes back on the next
    // run. Unsigned arithmetic wraps at 2^32, and the shift drops the low 8 bits, which repeat
    // with short periods in such generators. The result lies in 0..n-1, so n must be positive.
    auto next = [&seed](int64_t n) {
        seed = seed * 1664525u + 1013904223u;
        return int64_t((seed >> 8) % uint32_t(n));
    };
    Document d = *New(6, 5, 4);
    for (int round = 0; round < 200; ++round) {
        std::vector<Op> ops;
        for (int64_t k = next(6) + 1; k > 0; --k) {
            const std::array<int64_t, 3> a{next(6), next(5), next(4)}, b{next(6), next(5), next(4)};
            switch (next(3)) {
            case 0: ops.push_back(set(a, next(4))); break;
            case 1: ops.push_back(erase(a)); break;
            default: ops.push_back(fill(a, b, next(4))); break;
            }
        }
        // d carries over from round to round, so later batches meet cells left by earlier ones.
        // The clone must be taken before Apply, as it is the reference for the independent count.
        const Document before = d.Clone();
        auto changed = d.Apply(ops);
        ASSERT_TRUE(changed) << changed.error().message();
        int64_t differ = 0;
        // The batches hold no material operations, so cell contents are all that can differ.
        // Walking the full 6 × 5 × 4 grid also covers cells that the batch erased.
        for (int64_t z = 0; z < 4; ++z)
            for (int64_t y = 0; y < 5; ++y)
                for (int64_t x = 0; x < 6; ++x) differ += before.Cells.get({x, y, z}) != d.Cells.get({x, y, z});
        ASSERT_EQ(*changed, differ) << "round " << round;
    }
}

TEST(DocumentSortedPositions, ZThenYThenX) {
    Document d = *New(4, 4, 4);
    for (Pos p : {Pos{1, 0, 0}, Pos{0, 1, 0}, Pos{0, 0, 1}, Pos{0, 0, 0}}) d.Cells.set(p, 0);
    EXPECT_EQ(d.SortedPositions(), (std::vector<Pos>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}));
}

TEST(DocumentMaterials, NamesAndStrings) {
    Document d = *New(2, 2, 2);
    EXPECT_FALSE(d.MaterialNames().has_value());
    // One material other than matte makes the list appear, even in a slot past the 12 palette
    // entries, but the list itself covers the palette slots alone.
    d.Materials[200] = Material::Metal;  // beyond the palette: listed slots stay matte
    auto names = d.MaterialNames();
    ASSERT_TRUE(names);
    EXPECT_EQ(*names, std::vector<std::string>(12, "matte"));
    EXPECT_EQ(String(Material::Water), "water");
    EXPECT_EQ(String(static_cast<Material>(6)), "invalid");
    EXPECT_FALSE(ParseMaterial("Glow"));
    EXPECT_EQ(ParseMaterial("skin"), Material::Skin);
}

TEST(DocumentClone, SharesNothing) {
    Document a = Sample();
    Document b = a.Clone();
    ASSERT_TRUE(b.Apply(std::vector<Op>{erase({5, 5, 0}), material(1, "cloth")}));
    b.Palette[0] = {1, 2, 3};
    EXPECT_TRUE(a.Cells.contains({5, 5, 0}));
    EXPECT_EQ(a.Materials[1], Material::Matte);
    EXPECT_EQ(a.Palette[0], (RGB{242, 183, 114}));
}

TEST(DocumentSample, IsTheBuiltInModel) {
    Document s = Sample();
    EXPECT_EQ(s.Size, (std::array<int64_t, 3>{16, 16, 16}));
    // Cells of the batch, overlaps counted once.
    EXPECT_EQ(s.Cells.get({5, 5, 0}), 2);
    EXPECT_EQ(s.Cells.get({10, 10, 5}), 1);
    EXPECT_EQ(s.Cells.get({4, 4, 6}), 0);  // the head overwrote the body's top layer
    EXPECT_EQ(s.Cells.get({5, 3, 9}), 3);
    EXPECT_EQ(s.Cells.get({13, 10, 7}), 2);
    EXPECT_FALSE(s.Cells.contains({0, 0, 0}));
    // The parts add up to 16 + 180 + 210 + 36 + 8 + 2 + 15 = 467. Cells shared by two parts are
    // subtracted once, since a position holds one colour.
    const size_t legs = 2 * 8, body = 180, head = 240 - 30 /* shares a layer with the body */, ears = 2 * 18,
                 snout = 8, eyes = 2, tail = 12 + 4 - 1 /* the tip starts inside the tail */;
    EXPECT_EQ(s.Cells.size(), legs + body + head + ears + snout + eyes + tail);
}

}  // namespace
}  // namespace kubra::voxel
