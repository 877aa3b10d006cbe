// Measuring models, projecting onto the canvas and standing actors on it.
#include <gtest/gtest.h>

#include <cmath>

#include "editor/game/geometry.h"
#include "editor/game/set.h"
#include "set_fixture.h"

namespace kubra::editor {
namespace {

using testing::Box;

TEST(MeasureGame, RadiusFootAndSpan) {
    struct Case {
        const char* name;
        voxel::Document doc;
        double radius;
        std::array<double, 3> foot;
        double span;
    };
    const Case cases[] = {
        {"one voxel", Box({1, 1, 1}, {0, 0, 0}, {0, 0, 0}), std::sqrt(0.75), {0.5, 0.5, 0}, std::sqrt(2.0)},
        {"empty", *voxel::New(4, 4, 4), 0, {0, 0, 0}, 0},
        // The foot is the centre of the lowest layer only: the wide top does not move it.
        {"a post under a slab", [] {
             voxel::Document d = Box({8, 8, 4}, {0, 0, 3}, {7, 7, 3});
             d.Cells.set({2, 5, 1}, 0);
             return d;
         }(),
         6, {2.5, 5.5, 1}, std::sqrt(2.0)},
    };
    for (const auto& c : cases) {
        const gameGeometry g = measureGame(c.doc);
        EXPECT_NEAR(g.radius, c.radius, 1e-12) << c.name;
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(g.foot[size_t(i)], c.foot[size_t(i)], 1e-12) << c.name;
        EXPECT_NEAR(g.span, c.span, 1e-12) << c.name;
    }
}

TEST(Project, ThePointsOfTheCanvas) {
    orbitViewport v;
    v.game = true;
    v.ortho = true;
    v.dimensions = {10, 10, 10};
    v.yaw = -2.02;
    v.pitch = 0.444;
    // The model's centre is what the camera looks at: the canvas centre, moved by the offset.
    v.offset = {7, -3};
    const projected c = project(v, {5, 5, 5});
    EXPECT_NEAR(c.x, 247, 1e-9);
    EXPECT_NEAR(c.y, 132, 1e-9);
    EXPECT_GT(c.scale, 0);
    // Up in the model is up on the canvas.
    EXPECT_LT(project(v, {5, 5, 9}).y, c.y);
}

TEST(Project, APointBehindAPerspectiveCameraHasNoPlace) {
    orbitViewport v;
    v.game = true;
    v.ortho = false;
    v.dimensions = {10, 10, 10};
    v.yaw = 0;
    v.pitch = 0;
    // The camera stands on +X looking back at the centre; a point far beyond it is behind.
    const projected p = project(v, {1000, 5, 5});
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
    EXPECT_EQ(p.scale, 0);
}

TEST(PlaceActor, FeetLandOnTheTargetAndTheClampsHold) {
    struct Case {
        const char* name;
        int x, y;
        double radius, height;
        double zoom;  // expected, 0 when inside the range
        bool feetOnTarget;
    };
    const Case cases[] = {
        {"centre front", 240, 213, 8, 166, 0, true},
        {"tiny on screen", 240, 213, 8, 2, 6, false},
        {"huge on screen", 240, 213, 8, 100000, 0.56, true},
        {"far off the canvas", 2000, -900, 8, 100, 0, false},
    };
    for (const auto& c : cases) {
        orbitViewport v;
        v.game = true;
        v.ortho = true;
        v.yaw = -2.02;
        v.pitch = 0.444;
        placeActor(v, c.x, c.y, c.radius, c.height, {16, 16, 16}, {8, 8, 0});
        EXPECT_GE(v.zoom, 0.56) << c.name;
        EXPECT_LE(v.zoom, 6) << c.name;
        if (c.zoom != 0) EXPECT_DOUBLE_EQ(v.zoom, c.zoom) << c.name;
        EXPECT_LE(std::abs(v.offset.X), 240) << c.name;
        EXPECT_LE(std::abs(v.offset.Y), 135) << c.name;
        EXPECT_TRUE(v.dirty) << c.name;
        if (c.feetOnTarget) {
            const projected feet = project(v, {8, 8, 0});
            EXPECT_NEAR(feet.x, c.x, 0.5) << c.name;
            EXPECT_NEAR(feet.y, c.y, 0.5) << c.name;
        }
    }
}

TEST(ChooseSlot, WideModelsGoBackAndSlotsAreTakenInTurn) {
    std::array<bool, 4> taken{};
    const actorPlace wide = chooseSlot(taken, {40, 40, 20}, false);
    EXPECT_EQ(wide.slot, 1) << "40 > 20 × 6 / 5: wide";
    EXPECT_EQ(wide.height, 249);
    EXPECT_EQ(wide.x, 311);
    EXPECT_EQ(wide.y, 165);
    const actorPlace tall = chooseSlot(taken, {8, 8, 20}, false);
    EXPECT_EQ(tall.slot, 0);
    EXPECT_EQ(tall.height, 100);
    const actorPlace third = chooseSlot(taken, {8, 8, 20}, false);
    EXPECT_EQ(third.slot, 2);
    EXPECT_EQ(third.height, 78) << "slots 2 and 3 stand further back";
    chooseSlot(taken, {8, 8, 20}, false);
    const actorPlace again = chooseSlot(taken, {8, 8, 20}, false);
    EXPECT_EQ(again.slot, 0) << "all taken: the first slot tried";
    // A model not quite wide (24 = 20 × 6 / 5) and lower than it is long in slot 1 is tall.
    std::array<bool, 4> front{true, false, false, false};
    const actorPlace low = chooseSlot(front, {24, 8, 20}, false);
    EXPECT_EQ(low.slot, 1);
    EXPECT_EQ(low.height, 249);
}

TEST(FitActors, ASingleLayerStandsCentreFront) {
    auto s = testing::SetStudio();
    fitActors(s->game.get(), s->model, s->flipbook, s->bench.status);
    const orbitViewport& v = *s->game->main;
    const gameGeometry g = measureGame(*s->model.doc);
    const projected feet = project(v, g.foot);
    EXPECT_NEAR(feet.x, 240, 0.5);
    EXPECT_NEAR(feet.y, 213, 0.5);
    const auto& size = s->model.doc->Size;
    const double D = std::sqrt(double(size[0] * size[0] + size[1] * size[1] + size[2] * size[2]));
    EXPECT_NEAR(v.zoom, 270 * 2 * g.radius / (0.82 * 166 * 1.12 * D), 1e-12);
    EXPECT_EQ(s->bench.status, "舞台に合わせて、各モデルの足元と大きさを調整しました");
}

TEST(FitActors, TheStageStaysAndMainGrowsIntoItsPoses) {
    auto s = testing::SetStudio();
    ASSERT_TRUE(s->game->add("ground", testing::Box({64, 64, 4}, {0, 0, 0}, {63, 63, 3})));
    const engine::Point stageOffset = s->game->stage->offset;
    const double stageZoom = s->game->stage->zoom;
    fitActors(s->game.get(), s->model, s->flipbook, s->bench.status);
    EXPECT_EQ(s->game->stage->offset, stageOffset);
    EXPECT_EQ(s->game->stage->zoom, stageZoom);
    EXPECT_EQ(s->game->selected, 1u) << "Main becomes the selected layer";
    const double alone = s->game->main->zoom;

    // A pose reaching further out than Main makes Main's frame larger (a larger zoom).
    const auto& size = s->model.doc->Size;
    voxel::Document pose = testing::Box(size, {0, 0, 0}, {size[0] - 1, size[1] - 1, size[2] - 1});
    s->flipbook.poses.push_back(std::make_shared<voxel::Document>(pose));
    fitActors(s->game.get(), s->model, s->flipbook, s->bench.status);
    EXPECT_GT(s->game->main->zoom, alone);
}

}  // namespace
}  // namespace kubra::editor
