/*
 * Audits fixture scenes and checks how cells are counted: actors get an entry in Models, while the
 * stage layer goes to StageCells alone.
 */
#include <gtest/gtest.h>

#include "editor/produce/scene_audit.h"
#include "scene/fixtures.h"

namespace kubra::editor {
namespace {

using testing::FullScene;
using testing::Layer;
using testing::Model;

TEST(SceneAudit, StageCellsAreCountedApartFromTheActors) {
    sceneArchive scene = FullScene();
    auto report = audit(scene);
    ASSERT_TRUE(report) << report.error().message();
    EXPECT_EQ(report->StageCells, int64_t(scene.layers[2].Cells.size()));
    // The scene has three layers, but the stage at index 2 gets no entry here.
    ASSERT_EQ(report->Models.size(), 2u);
    EXPECT_EQ(report->Models[0].Role, 1);
    EXPECT_EQ(report->Models[1].Role, 2);
    EXPECT_EQ(report->Models[1].Cells, int64_t(scene.layers[1].Cells.size()));
}

TEST(SceneAudit, ALayerWithoutRoleStandsForItsPosition) {
    sceneArchive scene = FullScene();
    // Manifest and models are parallel lists, so both must grow together. The prop lands at index
    // 3 and has no role of its own, so it is reported as role 3 + 1 = 4.
    scene.manifest.Layers.push_back(Layer("prop"));
    scene.layers.push_back(Model(4, 4, 4, {{0, 0, 0}, {1, 0, 0}}, 1));
    auto report = audit(scene);
    ASSERT_TRUE(report) << report.error().message();
    ASSERT_EQ(report->Models.size(), 3u);
    EXPECT_EQ(report->Models[2].Role, 4);  // the prop, fourth layer
    EXPECT_EQ(report->Models[2].Cells, 2);
}

TEST(SceneAudit, ASceneWithoutLibraryAuditsItsModelsOnly) {
    sceneArchive scene = testing::MinimalScene();
    auto report = audit(scene);
    ASSERT_TRUE(report) << report.error().message();
    EXPECT_EQ(report->Models.size(), 1u);
    EXPECT_TRUE(report->Motions.empty());
    EXPECT_EQ(report->StageCells, 0);
}

}  // namespace
}  // namespace kubra::editor
