/*
 * Checks how a path is turned into a scene: an empty path gives the built-in example, a scene
 * archive is read as it stands, and a single model is wrapped into a scene with one layer. Where
 * two scenes have to agree, both are run through plan and their Base values are compared.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "editor/motion/motion_plan.h"
#include "editor/motion/plan_source.h"
#include "editor/stage/motion_example.h"
#include "scene/fixtures.h"
#include "support/scratch_dir.h"
#include "voxel/model_file.h"

namespace kubra::editor {
namespace {

using namespace kubra::editor::testing;

TEST(PlanSource, RefusesOtherFiles) {
    // The test creates none of these files, so the refusal rests on the name. The last extension
    // of the last path component decides: a .kubscene directory or a .kubscene.bak ending does not
    // count.
    for (const char* path : {"a.txt", "noext", "dir.kubscene/model", "scene.kubscene.bak"}) {
        auto r = planSource(path);
        ASSERT_FALSE(r) << path;
        EXPECT_EQ(r.error().message(), "入力は .kubscene、.kubra、.json のいずれかです") << path;
    }
}

TEST(PlanSource, ReadsASceneArchiveWhateverTheExtensionsCase) {
    const auto dir = kubra::testing::FreshDir("plan-source");
    sceneArchive scene = FullScene();
    const std::string path = (dir / "duel.KUBSCENE").string();
    ASSERT_TRUE(writeNewScene(path, scene));
    auto read = planSource(path);
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_EQ(plan(*read)->Base, plan(scene)->Base);
    std::ofstream(dir / "broken.kubscene") << "not a zip";
    EXPECT_FALSE(planSource((dir / "broken.kubscene").string()));
    // A missing file has to keep its NotExist kind, so that a caller can tell it from an archive
    // that is there but unreadable.
    auto missing = planSource((dir / "none.kubscene").string());
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().is(base::ErrorKind::NotExist)) << missing.error().message();
}

TEST(PlanSource, NoPathIsTheBuiltInExample) {
    auto scene = planSource("");
    ASSERT_TRUE(scene) << scene.error().message();
    auto example = motionExample();
    ASSERT_TRUE(example);
    const motionPlan p = *plan(*scene);
    EXPECT_EQ(p.Base, plan(*example)->Base);
    ASSERT_TRUE(scene->manifest.Animation);
    EXPECT_EQ(scene->manifest.Animation->Clips->size(), 17u);
    EXPECT_EQ(scene->manifest.Animation->Sequences->size(), 2u);
}

TEST(PlanSource, AModelBecomesASetOfItsOwn) {
    const auto dir = kubra::testing::FreshDir("plan-source");
    const voxel::Document model = Model(6, 4, 9, {{0, 0, 0}, {5, 3, 8}}, 2);
    // Both names receive the same encoded bytes, and the upper-case one shows that the extension's
    // case does not matter for models either.
    for (const char* name : {"knight.kubra", "knight.JSON"}) {
        const std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary) << *model.Encode();
        auto scene = planSource(path);
        ASSERT_TRUE(scene) << name << ": " << scene.error().message();
        EXPECT_EQ(scene->manifest.Schema, "kubra-scene/v1") << name;
        ASSERT_EQ(scene->layers.size(), 1u) << name;
        EXPECT_EQ(scene->layers[0].Revision(), model.Revision()) << name;
        EXPECT_EQ(scene->manifest.Motion.Fps, 10) << name;
        const motionPlan p = *plan(*scene);
        ASSERT_EQ(p.Actors.size(), 1u);
        EXPECT_EQ(p.Actors[0].Role, 1);
        EXPECT_EQ(p.Actors[0].Size, (std::array<int64_t, 3>{6, 4, 9}));
        // Loading the same file again must give the same Base, so nothing that feeds it may vary
        // from load to load.
        EXPECT_EQ(plan(*planSource(path))->Base, p.Base) << name << ": two loads differ";
    }
    // This is well-formed JSON but no model, so parsing alone must not be enough.
    std::ofstream(dir / "broken.kubra") << "{}";
    EXPECT_FALSE(planSource((dir / "broken.kubra").string()));
}

}  // namespace
}  // namespace kubra::editor
