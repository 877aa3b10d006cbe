/*
 * Checks how a studio is opened and how its state answers to edits. newStudio yields either a
 * studio or an error with a message, and the tests then read the model, editing, stage and bench
 * parts directly. The dirty test depends on the order of its steps, because dirty() keeps a cached
 * cell comparison until invalidateModel() drops it. The other tests cover the choice of the first
 * slice, the slice limits and two drawing helpers.
 */
#include "editor/shell/studio.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/scratch_dir.h"

namespace fs = std::filesystem;

namespace kubra::editor {
namespace {

// Builds a 4 by 4 document of 8 levels from pairs of position and colour. The third coordinate is
// the level that initialSlice chooses among, so it has to stay within 0 to 7.
voxel::Document withLevels(std::vector<std::pair<voxel::Pos, int64_t>> cells) {
    voxel::Document d = *voxel::New(4, 4, 8);
    for (auto [p, c] : cells) d.Cells.set(p, c);
    return d;
}

TEST(InitialSlice, DistinctColoursWinThenCells) {
    EXPECT_EQ(initialSlice(voxel::Sample()), 6) << "head, snout, body and tail tip meet on level 6";
    EXPECT_EQ(initialSlice(*voxel::New(3, 3, 3)), 0);
    // Two colours on level 5 beat more cells of one colour on level 2.
    EXPECT_EQ(initialSlice(withLevels({{{0, 0, 2}, 1}, {{1, 0, 2}, 1}, {{2, 0, 2}, 1}, {{0, 0, 5}, 1}, {{1, 0, 5}, 2}})), 5);
    // One colour each: more cells win; equal counts: the lower level.
    EXPECT_EQ(initialSlice(withLevels({{{0, 0, 2}, 1}, {{0, 0, 5}, 3}, {{1, 0, 5}, 3}})), 5);
    EXPECT_EQ(initialSlice(withLevels({{{0, 0, 2}, 1}, {{0, 0, 5}, 3}})), 2);
}

class NewStudio : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = kubra::testing::FreshDir("kubra-studio");
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(NewStudio, OpensTheSampleOrAFile) {
    auto sample = newStudio("");
    ASSERT_TRUE(sample);
    EXPECT_EQ((*sample)->editing.z, 6);
    EXPECT_EQ((*sample)->stage.turn, 1);
    EXPECT_EQ((*sample)->bench.status, "サンプルを開きました");
    EXPECT_TRUE((*sample)->model.path.empty());
    EXPECT_FALSE((*sample)->model.dirty());

    const fs::path file = dir_ / "cat.kubra";
    ASSERT_TRUE(voxel::Sample().Save(file.string()));
    fs::create_symlink(file, dir_ / "link.kubra");
    auto opened = newStudio((dir_ / "link.kubra").string());
    ASSERT_TRUE(opened) << opened.error().message();
    // The expected path goes through canonical() too, since the scratch folder's own path may pass
    // through a link.
    EXPECT_EQ((*opened)->model.path, fs::canonical(file).string()) << "the path is stored resolved";
    EXPECT_EQ((*opened)->model.base, voxel::Sample().Revision());
    EXPECT_EQ((*opened)->editing.z, initialSlice(voxel::Sample()));
    EXPECT_TRUE((*opened)->bench.status.empty());

    EXPECT_EQ(newStudio(dir_.string()).error().message(), "expected a regular project file");
    EXPECT_FALSE(newStudio((dir_ / "none.kubra").string()));
    { std::ofstream(dir_ / "bad.kubra") << "{}"; }
    EXPECT_EQ(newStudio((dir_ / "bad.kubra").string()).error().message(), "unsupported schema \"\"");
}

TEST(Studio, DirtyFollowsMaterialsPaletteAndCells) {
    auto s = std::move(*newStudio(""));
    EXPECT_FALSE(s->model.dirty());
    // Materials are compared by value on each call, not tracked by a flag, so putting the old
    // material back makes the model clean again.
    s->model.doc->Materials[1] = voxel::Material::Metal;
    EXPECT_TRUE(s->model.dirty()) << "a material change is an edit even without cell changes";
    s->model.doc->Materials[1] = voxel::Material::Matte;
    EXPECT_FALSE(s->model.dirty());
    // The cell comparison is cached for the pair of documents...
    s->model.doc->Cells.set({0, 0, 0}, 1);
    EXPECT_FALSE(s->model.dirty()) << "the cached comparison of the same pair is reused";
    // ...and recomputed once the model's caches are dropped.
    s->invalidateModel();
    EXPECT_TRUE(s->model.dirty());
    s->model.doc->Palette[0] = {1, 2, 3};
    EXPECT_TRUE(s->model.dirty());
    s->model.saved.reset();
    EXPECT_TRUE(s->model.dirty());
}

TEST(Studio, SliceClampsAndEndsTheStroke) {
    auto s = std::move(*newStudio(""));
    s->editing.stroke = s->editing.pointerStroke = s->editing.lastValid = true;
    // The sample's top level is 15, so 99 is cut to 15 and the -3 below to 0.
    s->slice(99);
    EXPECT_EQ(s->editing.z, 15);
    EXPECT_FALSE(s->editing.stroke || s->editing.pointerStroke || s->editing.lastValid);
    s->slice(-3);
    EXPECT_EQ(s->editing.z, 0);
}

TEST(Studio, DrawingHelpers) {
    base::Image img(5, 4, {0, 0, 0, 255});
    border(img, {255, 0, 0, 255}, 1, 1, 3, 3);
    EXPECT_EQ(img.at(1, 1), (base::RGBA{255, 0, 0, 255}));
    // The second corner belongs to the frame: (3, 3) is painted, while column 4 is not.
    EXPECT_EQ(img.at(3, 3), (base::RGBA{255, 0, 0, 255}));
    EXPECT_EQ(img.at(2, 2), (base::RGBA{0, 0, 0, 255})) << "only the frame is drawn";
    EXPECT_EQ(img.at(4, 1), (base::RGBA{0, 0, 0, 255}));
    // Each channel is multiplied by the factor, capped at 255 and truncated: 200 * 1.5 = 300 gives
    // 255, 3 * 1.5 = 4.5 gives 4, and 11 * 0.5 = 5.5 gives 5.
    EXPECT_EQ(voxelColor(200, 100, 3, 1.5), (base::RGBA{255, 150, 4, 255}));
    EXPECT_EQ(voxelColor(10, 11, 12, 0.5), (base::RGBA{5, 5, 6, 255}));
}

}  // namespace
}  // namespace kubra::editor
