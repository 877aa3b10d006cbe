/*
 * Pins the two built-in models and the test for an untouched cat, so that an accidental edit to
 * either shows up. The counts by colour and the bounds say roughly what changed, while the
 * revision catches the rest.
 */
#include "studio/starter_models.h"

#include <gtest/gtest.h>

#include <map>

namespace kubra::studio {
namespace {

struct Census {
    std::map<int64_t, int> byColour;
    // Start outside the models' coordinates, so the first cell sets both ends; a model without
    // cells would leave 99 and -1.
    std::array<int64_t, 3> lo{99, 99, 99}, hi{-1, -1, -1};
};

Census census(const voxel::Document& d) {
    Census c;
    for (const auto& [p, colour] : d.Cells) {
        ++c.byColour[colour];
        const std::array<int64_t, 3> xyz{p.X, p.Y, p.Z};
        for (int a = 0; a < 3; ++a) {
            c.lo[a] = std::min(c.lo[a], xyz[a]);
            c.hi[a] = std::max(c.hi[a], xyz[a]);
        }
    }
    return c;
}

TEST(StarterModels, TheCatIsExactlyTheSeedModel) {
    const voxel::Document cat = harborCat();
    EXPECT_EQ(cat.Cells.size(), 1020u);
    const Census c = census(cat);
    // The counts add up to the 1020 cells above, so no cell has a colour missing from this list.
    EXPECT_EQ(c.byColour, (std::map<int64_t, int>{{0, 454}, {1, 354}, {2, 127}, {3, 6}, {4, 6}, {7, 1}, {9, 23}, {10, 10}, {11, 39}}));
    EXPECT_EQ(c.lo, (std::array<int64_t, 3>{0, 2, 0}));
    EXPECT_EQ(c.hi, (std::array<int64_t, 3>{12, 13, 15}));
    EXPECT_EQ(cat.Palette[0], (voxel::RGB{0xf9, 0xa6, 0x5a}));
    EXPECT_EQ(cat.Palette[11], (voxel::RGB{0xa0, 0x43, 0x25}));
    // Pinned so that any change to the cat shows: workspaces recognise their untouched seed by it.
    EXPECT_EQ(cat.Revision(), "ff10c181f9dc8bf7c87bee59f08652463588cd11f51c0e9cef76471e4c2a5035");
}

TEST(StarterModels, TheTree) {
    const voxel::Document tree = harborTree();
    EXPECT_EQ(tree.Cells.size(), 316u);
    EXPECT_EQ(census(tree).byColour, (std::map<int64_t, int>{{1, 28}, {5, 288}}));
    EXPECT_EQ(tree.Revision(), "55320df0eb0c157ac4ef0a87c89a271239e1cf592253b3749e865f075428df47");
}

TEST(StarterModels, RecognisesOnlyTheUntouchedCat) {
    voxel::Document a = harborCat();
    voxel::Document b = harborCat();
    EXPECT_EQ(a.Revision(), b.Revision());
    EXPECT_TRUE(IsStarterModel(&a));
    EXPECT_FALSE(IsStarterModel(nullptr));
    // This corner lies outside the cat's bounds, so the call adds a cell instead of recolouring
    // one.
    b.Cells.set({15, 15, 15}, 0);
    EXPECT_FALSE(IsStarterModel(&b));
    EXPECT_TRUE(IsStarterModel(&a)) << "changing one cat changed the other";
    voxel::Document c = harborCat();
    c.Materials[1] = voxel::Material::Cloth;
    EXPECT_FALSE(IsStarterModel(&c));
    voxel::Document p = harborCat();
    // No cell of the cat uses colour 5, yet changing it must count as an edit: the palette
    // matters, not just what is visible.
    p.Palette[5] = {0, 0, 0};
    EXPECT_FALSE(IsStarterModel(&p));
}

TEST(StarterModels, OutlineNames) {
    const char* names[] = {"Auto", "Solid", "Brush", "Voxel", "Tone"};
    // Relies on the values running from 0 to 4 in this order, so reordering the enumeration breaks
    // it.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(String(static_cast<Outline>(i)), names[i]);
}

}  // namespace
}  // namespace kubra::studio
