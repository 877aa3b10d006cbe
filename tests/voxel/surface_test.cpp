/*
 * Runs the surface scan over small voxel models built in code and checks which cells it reports as
 * likely mistakes: an empty cell within a level patch of one colour, or a cell whose colour
 * differs from the patch around it. Each model comes from a batch of edits applied in order, so
 * later edits overwrite the opening fill. The tests start at the raw scan callback with its axis
 * and direction, go on to the limited list and the summary with a total, and end with the
 * comparison of two documents. Expected JSON is matched as exact text, so key names and their
 * order count too.
 */
#include "voxel/surface.h"

#include <gtest/gtest.h>

#include "base/json.h"
#include "voxel_fixtures.h"

namespace kubra::voxel {
namespace {

using namespace fixtures;

// One callback of the scan. The hint itself carries no view, so axis and direction are kept beside
// it for the tests that check which projection reported the cell.
struct Seen {
    int axis, direction;
    SurfaceHint hint;
};

std::vector<Seen> scanAll(const Document& d, int64_t limit = kSurfaceScanLimit) {
    std::vector<Seen> out;
    scanSurface(d, limit, [&](int a, int dir, const SurfaceHint& h) { out.push_back({a, dir, h}); });
    return out;
}

// A 3 × 3 slab of colour 1 on the floor of a 5 × 5 × 3 document, with the middle changed.
Document slab(std::vector<Op> extra) {
    std::vector<Op> ops = {Fill({1, 1, 0}, {3, 3, 0}, 1)};
    // The extra edits go after the fill, otherwise the fill would paint over an erased or
    // recoloured middle.
    ops.insert(ops.end(), extra.begin(), extra.end());
    return Model({5, 5, 3}, ops);
}

TEST(Surface, HoleInFlatSlabIsOneGapSeenFromBelow) {
    const auto seen = scanAll(slab({Erase({2, 2, 0})}));
    // Both Z projections can see through the hole, yet one report is expected, so a cell found
    // from below is not repeated from above.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].axis, 2);
    EXPECT_EQ(seen[0].direction, -1);
    EXPECT_EQ(seen[0].hint, (SurfaceHint{.At = {2, 2, 0}, .Kind = "gap", .Current = std::nullopt, .Color = 1, .Support = 8}));
    // An empty cell has no current colour, and the key is left out of the JSON rather than written
    // as null.
    EXPECT_EQ(*base::json::Encode(seen[0].hint),
              R"({"at":[2,2,0],"issue":"gap","suggested_color":1,"matching_neighbors":8})");
}

TEST(Surface, LoneColourInFlatSlabIsIsolated) {
    const auto seen = scanAll(slab({Set({2, 2, 0}, 7)}));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].hint, (SurfaceHint{.At = {2, 2, 0}, .Kind = "isolated_color", .Current = 7, .Color = 1, .Support = 8}));
    EXPECT_EQ(*base::json::Encode(seen[0].hint),
              R"({"at":[2,2,0],"issue":"isolated_color","current_color":7,"suggested_color":1,"matching_neighbors":8})");
}

TEST(Surface, CandidateRulesFireAndHoldBack) {
    struct Case {
        const char* name;
        Document doc;
        size_t count;                       // candidates in the whole model
        std::array<int64_t, 3> at;          // the position the case is about
        std::optional<SurfaceHint> expect;  // the candidate there, or none
    };
    auto gapAt = [](std::array<int64_t, 3> at, int64_t support) {
        return SurfaceHint{.At = at, .Kind = "gap", .Current = std::nullopt, .Color = 1, .Support = support};
    };
    // A 5 × 5 slab on a 7 × 7 × 2 floor with a hole at (3, 3); both Z projections see it.
    auto wide = [](std::vector<Op> extra) {
        // The hole sits two cells from the slab's edge, so its diagonal neighbours are surrounded
        // as well. A diagonal painted 4 becomes a candidate itself, which is why one odd diagonal
        // gives a count of 2: the hole plus that cell.
        std::vector<Op> ops = {Fill({1, 1, 0}, {5, 5, 0}, 1), Erase({3, 3, 0})};
        ops.insert(ops.end(), extra.begin(), extra.end());
        return Model({7, 7, 2}, ops);
    };
    const std::array<int64_t, 3> mid{2, 2, 0}, hole{3, 3, 0};
    // The four direct neighbours must all be present and share a colour, while diagonals may
    // differ as long as at least six of the eight match: two odd diagonals leave support 6 and a
    // gap, three leave 5 and none. Metal or glow holds a candidate back, on the slab's colour for
    // a hole and on the cell's own colour for a lone cell.
    const Case cases[] = {
        {"plain hole", slab({Erase(mid)}), 1, mid, gapAt(mid, 8)},
        {"metal slab", slab({Erase(mid), MaterialOf(1, "metal")}), 0, mid, std::nullopt},
        {"glow slab", slab({Erase(mid), MaterialOf(1, "glow")}), 0, mid, std::nullopt},
        {"cloth slab", slab({Erase(mid), MaterialOf(1, "cloth")}), 1, mid, gapAt(mid, 8)},
        {"metal lone cell", slab({Set(mid, 7), MaterialOf(7, "metal")}), 0, mid, std::nullopt},
        {"glow lone cell", slab({Set(mid, 7), MaterialOf(7, "glow")}), 0, mid, std::nullopt},
        {"skin lone cell", slab({Set(mid, 7), MaterialOf(7, "skin")}), 1, mid,
         SurfaceHint{.At = mid, .Kind = "isolated_color", .Current = 7, .Color = 1, .Support = 8}},
        {"left of the hole another colour", slab({Erase(mid), Set({1, 2, 0}, 4)}), 0, mid, std::nullopt},
        {"one diagonal another colour", wide({Set({2, 2, 0}, 4)}), 2, hole, gapAt(hole, 7)},
        {"two diagonals another colour", wide({Set({2, 2, 0}, 4), Set({4, 4, 0}, 4)}), 3, hole, gapAt(hole, 6)},
        {"three diagonals another colour", wide({Set({2, 2, 0}, 4), Set({4, 4, 0}, 4), Set({4, 2, 0}, 4)}), 3,
         hole, std::nullopt},
        {"right neighbour missing", wide({Erase({4, 3, 0})}), 0, hole, std::nullopt},
        {"upper neighbour another colour", wide({Set({3, 2, 0}, 4)}), 0, hole, std::nullopt},
        {"lower neighbour another colour", wide({Set({3, 4, 0}, 4)}), 0, hole, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto hints = SurfaceHints(c.doc, kSurfaceScanLimit);
        EXPECT_EQ(hints.size(), c.count) << c.name;
        const auto it = std::find_if(hints.begin(), hints.end(), [&](const SurfaceHint& h) { return h.At == c.at; });
        if (c.expect) {
            // The assertion leaves the test when nothing was found, so the end iterator is not
            // dereferenced below.
            ASSERT_NE(it, hints.end()) << c.name;
            EXPECT_EQ(*it, *c.expect) << c.name;
        } else {
            EXPECT_EQ(it, hints.end()) << c.name << ": reported";
        }
    }
}

TEST(Surface, RecessedCellIsGapOnlyWhenItsSurroundIsLevel) {
    // From above, the slab stands at Z = 1 and the cell at (3, 3) one step lower.
    std::vector<Op> ops = {Fill({1, 1, 1}, {5, 5, 1}, 1), Erase({3, 3, 1}), Set({3, 3, 0}, 1)};
    auto seen = scanAll(Model({7, 7, 2}, ops));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].axis, 2);
    EXPECT_EQ(seen[0].direction, 1);
    // The reported position is the empty cell level with the slab, at Z = 1, not the filled cell
    // seen below it at Z = 0.
    EXPECT_EQ(seen[0].hint, (SurfaceHint{.At = {3, 3, 1}, .Kind = "gap", .Current = std::nullopt, .Color = 1, .Support = 8}));

    // With its right neighbour lowered too, the pixel is an ordinary one of the slab's colour.
    ops.push_back(Erase({4, 3, 1}));
    ops.push_back(Set({4, 3, 0}, 1));
    EXPECT_TRUE(scanAll(Model({7, 7, 2}, ops)).empty());
}

TEST(Surface, NoInteriorPixelsWhenTwoAxesAreTwoWide) {
    // A 2 × 2 × 6 tower with a hole and a stray colour: every projection is all border.
    const Document d = Model({2, 2, 6}, {Fill({0, 0, 0}, {1, 1, 5}, 1), Erase({0, 0, 2}), Set({1, 1, 3}, 5)});
    // A candidate needs a pixel on every side within its projection. The views here are 2 × 6 or 2
    // × 2, so no pixel has that.
    EXPECT_TRUE(scanAll(d).empty());
}

// A 17 × 8 floor with ten holes: ten gaps, in scan order row by row.
Document tenHoles() {
    std::vector<Op> ops = {Fill({0, 0, 0}, {16, 7, 0}, 2)};
    // Five holes at x = 2, 5, 8, 11 and 14 in each of two rows. The spacing of three keeps every
    // hole out of its neighbours' rings of eight, so each has full support.
    for (int64_t y : {2, 5})
        for (int64_t x = 2; x <= 14; x += 3) ops.push_back(Erase({x, y, 0}));
    return Model({17, 8, 1}, ops);
}

TEST(Surface, LimitsAndSummary) {
    const Document d = tenHoles();
    const auto all = SurfaceHints(d, kSurfaceScanLimit);
    ASSERT_EQ(all.size(), 10u);
    EXPECT_EQ(all[0].At, (std::array<int64_t, 3>{2, 2, 0}));
    EXPECT_EQ(all[4].At, (std::array<int64_t, 3>{14, 2, 0}));
    EXPECT_EQ(all[5].At, (std::array<int64_t, 3>{2, 5, 0}));

    EXPECT_TRUE(SurfaceHints(d, 0).empty());
    // A negative limit gives an empty list, as zero does.
    EXPECT_TRUE(SurfaceHints(d, -3).empty());
    EXPECT_EQ(*base::json::Encode(SurfaceHints(d, 0)), "[]");
    const auto one = SurfaceHints(d, 1);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0], all[0]);
    EXPECT_EQ(SurfaceHints(d, 4).size(), 4u);

    const auto [first, total] = SurfaceSummary(d, 3);
    // The total counts past the limit: three hints come back, but all ten are counted.
    EXPECT_EQ(total, 10);
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[2], all[2]);
    EXPECT_EQ(SurfaceSummary(d, 0).first.size(), 0u);
    EXPECT_EQ(SurfaceSummary(d, 50).first.size(), 10u);
}

TEST(Surface, EmptyModelAndLimitModel) {
    EXPECT_TRUE(SurfaceHints(*New(128, 128, 128), kSurfaceScanLimit).empty());
    const Document big = LimitModel();
    const auto hints = SurfaceHints(big, kSurfaceScanLimit);
    ASSERT_EQ(hints.size(), 8u);  // the eight cells missing from the top layer
    for (size_t i = 0; i < hints.size(); ++i) {
        EXPECT_EQ(hints[i].Kind, "gap");
        // Both coordinates grow with i, from (3, 5) to (66, 54), so scan order matches the order
        // of erasing.
        EXPECT_EQ(hints[i].At, (std::array<int64_t, 3>{int64_t(i) * 9 + 3, int64_t(i) * 7 + 5, 11}));
        // The top layer is z = 11, filled with 11 % 4 = 3. Colour 2 of the layer below shows
        // through the hole, but the suggestion follows the surrounding level.
        EXPECT_EQ(hints[i].Color, 3);
    }
}

TEST(CompareSurface, CountsResolvedAndAdded) {
    const Document holed = slab({Erase({2, 2, 0})});
    const SurfaceDelta same = CompareSurface(holed, holed);
    EXPECT_EQ(same, SurfaceDelta{});
    EXPECT_EQ(*base::json::Encode(same), R"({"resolved":0,"added":0})");

    const Document filled = slab({});
    // The newer document comes first and the earlier one second; swapping them would turn resolved
    // into added.
    const SurfaceDelta fixed = CompareSurface(filled, holed);
    EXPECT_EQ(fixed.Resolved, 1);
    EXPECT_EQ(fixed.Added, 0);
    EXPECT_EQ(fixed.ResolvedAt, (std::vector<std::array<int64_t, 3>>{{2, 2, 0}}));
    EXPECT_TRUE(fixed.AddedAt.empty());
    EXPECT_EQ(*base::json::Encode(fixed), R"({"resolved":1,"added":0,"resolved_examples":[[2,2,0]]})");

    // Same position, other issue: one resolved and one added.
    const SurfaceDelta changed = CompareSurface(slab({Set({2, 2, 0}, 7)}), holed);
    EXPECT_EQ(changed.Resolved, 1);
    EXPECT_EQ(changed.Added, 1);
    EXPECT_EQ(changed.AddedAt, (std::vector<std::array<int64_t, 3>>{{2, 2, 0}}));

    // Examples stop at 12, counts do not; documents of other sizes compare by position.
    std::vector<Op> ops = {Fill({0, 0, 0}, {40, 7, 0}, 2)};
    // x runs from 2 to 38 in steps of 3, which makes 13 holes, one more than the example list
    // holds. The twelfth, at index 11, is at 2 + 11 × 3 = 35.
    for (int64_t x = 2; x <= 38; x += 3) ops.push_back(Erase({x, 3, 0}));
    const Document many = Model({41, 8, 1}, ops);
    const SurfaceDelta gone = CompareSurface(Model({41, 8, 1}, {Fill({0, 0, 0}, {40, 7, 0}, 2)}), many);
    EXPECT_EQ(gone.Resolved, 13);
    ASSERT_EQ(gone.ResolvedAt.size(), 12u);
    EXPECT_EQ(gone.ResolvedAt[11], (std::array<int64_t, 3>{35, 3, 0}));
    const SurfaceDelta back = CompareSurface(many, tenHoles());
    // These holes lie in row 3 and those of the earlier document in rows 2 and 5, so no position
    // is shared and every candidate counts as added or resolved.
    EXPECT_EQ(back.Added, 13);
    EXPECT_EQ(back.Resolved, 10);
    EXPECT_EQ(back.AddedAt.size(), 12u);
}

}  // namespace
}  // namespace kubra::voxel
