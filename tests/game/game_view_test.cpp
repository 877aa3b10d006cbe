// The set's layers, dropped models, the backdrop, drags and shadows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>

#include "editor/game/game_view.h"
#include "editor/game/geometry.h"
#include "set_fixture.h"
#include "support/scratch_dir.h"

namespace kubra::editor {
namespace {

namespace fs = std::filesystem;
using testing::Box;

voxel::Document Prop() { return Box({8, 8, 8}, {2, 2, 0}, {5, 5, 6}); }

TEST(SetLayers, TheFirstAddedIsTheStageAndActorsTakeTheirPlaces) {
    auto s = testing::SetStudio();
    gameView& g = *s->game;
    ASSERT_EQ(g.layers.size(), 1u);
    EXPECT_EQ(g.layers[0].name, "Main");
    EXPECT_EQ(g.layers[0].role, 1);

    ASSERT_TRUE(g.add("ground", Box({32, 32, 2}, {0, 0, 0}, {31, 31, 1})));
    ASSERT_EQ(g.layers.size(), 2u);
    EXPECT_EQ(g.layers[0].name, "ground") << "the stage goes behind Main";
    EXPECT_EQ(g.layers[0].view, g.stage);
    EXPECT_EQ(g.selected, 0u);
    EXPECT_EQ(g.stage->zoom, 0.36);
    EXPECT_EQ(g.stage->inkWidth, 0);
    EXPECT_EQ(g.stage->offset, (engine::Point{0, -22}));
    EXPECT_EQ(g.mainIndex(), 1u);
    EXPECT_TRUE(g.contentDirty);

    ASSERT_TRUE(g.add("left", Prop()));
    EXPECT_EQ(g.layers.back().view->offset, (engine::Point{-95, 36}));
    EXPECT_EQ(g.layers.back().view->zoom, 2.9);
    EXPECT_EQ(g.selected, 2u);
    ASSERT_TRUE(g.add("right", Prop()));
    EXPECT_EQ(g.layers.back().view->offset, (engine::Point{95, 36}));
    EXPECT_EQ(g.selected, 3u);
    // Each layer's viewport shares Main's shaders but draws its own picture.
    EXPECT_NE(g.layers.back().view, g.main);
    EXPECT_TRUE(g.layers.back().view->game);
    EXPECT_EQ(g.layers.back().view->look, 7);
}

TEST(SetLayers, AFifthLayerIsRefusedAndChangesNothing) {
    auto s = testing::SetStudio();
    gameView& g = *s->game;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(g.add("p" + std::to_string(i), Prop()));
    g.contentDirty = false;
    const size_t selected = g.selected;
    auto r = g.add("fifth", Prop());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "Main を含めて最大 4 レイヤーです");
    EXPECT_EQ(g.layers.size(), 4u);
    EXPECT_EQ(g.selected, selected);
    EXPECT_FALSE(g.contentDirty);
}

TEST(SetLayers, RolesFillTheGaps) {
    auto s = testing::SetStudio();
    gameView& g = *s->game;
    ASSERT_TRUE(g.add("stage", Prop()));  // role 2
    ASSERT_TRUE(g.add("a", Prop()));      // role 3
    g.selected = 0;                       // the stage
    g.removeSelected();
    ASSERT_EQ(g.layers.size(), 2u);
    EXPECT_FALSE(g.stage) << "the stage went with its layer";
    ASSERT_TRUE(g.add("b", Prop()));
    EXPECT_EQ(g.layers[0].role, 2) << "roles 1 and 3 in use: the next is 2";
    EXPECT_EQ(g.layers[0].view, g.stage) << "a set without a stage takes the next as its stage";
}

TEST(SetLayers, MainAndRolesInPlayAreNeverRemoved) {
    auto s = testing::SetStudio();
    gameView& g = *s->game;
    ASSERT_TRUE(g.add("stage", Prop()));
    ASSERT_TRUE(g.add("hero", Prop()));
    g.selected = g.mainIndex();
    g.removeSelected();
    EXPECT_EQ(g.layers.size(), 3u) << "Main stays";

    // An event of a sequence that has the hero as its target holds the hero in the set.
    animation::Library lib;
    animation::Sequence seq;
    seq.ID = 7;
    seq.Name = "fight";
    animation::Event e;
    e.ID = 1;
    e.Clip = 1;
    e.Target = g.layers[2].role;
    seq.Events = std::vector<animation::Event>{e};
    lib.Sequences = std::vector<animation::Sequence>{seq};
    g.motion.book = std::make_shared<const animation::Library>(lib);
    g.selected = 2;
    g.contentDirty = false;
    g.removeSelected();
    EXPECT_EQ(g.layers.size(), 3u);
    EXPECT_FALSE(g.contentDirty);

    g.motion.book.reset();
    g.removeSelected();
    EXPECT_EQ(g.layers.size(), 2u);
    EXPECT_EQ(g.selected, 1u) << "the selection stays within the layers";
    EXPECT_TRUE(g.contentDirty);
}

TEST(DroppedModel, OnlyOneModelFileIsTaken) {
    const fs::path dir = kubra::testing::FreshDir("dropped");
    const std::string model = *Prop().Encode();
    std::ofstream(dir / "Model.KUBRA") << model;
    std::ofstream(dir / "other.json") << model;
    std::ofstream(dir / "notes.txt") << model;
    std::ofstream(dir / "broken.kubra") << "{";
    fs::create_directory(dir / "folder.kubra");
    fs::create_symlink(dir / "other.json", dir / "link.json");
    ::mkfifo((dir / "pipe.json").c_str(), 0600);

    struct Case {
        const char* name;
        std::vector<fs::path> files;
        const char* error;  // empty when accepted
    };
    const Case cases[] = {
        {"two files", {dir / "Model.KUBRA", dir / "other.json"}, "drop one Kubra .json or .kubra file"},
        {"a folder", {dir / "folder.kubra"}, "drop one Kubra .json or .kubra file"},
        {"a link", {dir / "link.json"}, "drop one Kubra .json or .kubra file"},
        {"a pipe", {dir / "pipe.json"}, "drop one Kubra .json or .kubra file"},
        {"a text file", {dir / "notes.txt"}, "expected .json or .kubra"},
    };
    for (const auto& c : cases) {
        auto r = droppedModel(c.files);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().message(), c.error) << c.name;
    }
    EXPECT_FALSE(droppedModel({dir / "broken.kubra"})) << "a decoding error is returned";

    auto none = droppedModel({});
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->name.empty());
    EXPECT_FALSE(none->doc);

    auto upper = droppedModel({dir / "Model.KUBRA"});
    ASSERT_TRUE(upper) << upper.error().message();
    EXPECT_EQ(upper->name, "Model");
    ASSERT_TRUE(upper->doc);
    EXPECT_EQ(upper->doc->Revision(), Prop().Revision());
}

TEST(Backdrop, CheckerboardSkyAndStars) {
    const base::Image checker = backdropPixels(0, true);
    EXPECT_EQ(checker.at(0, 0), (base::RGBA{60, 75, 94, 255}));
    EXPECT_EQ(checker.at(12, 0), (base::RGBA{43, 55, 74, 255}));
    EXPECT_EQ(checker.at(12, 12), (base::RGBA{60, 75, 94, 255}));
    // Day at the top-left corner: a = 0, w = exp(-(134/147)² - (78/72)²).
    const double w = std::exp(-std::pow(134 / 147.0, 2) - std::pow(78 / 72.0, 2));
    const base::Image day = backdropPixels(0, false);
    EXPECT_EQ(day.at(0, 0), (base::RGBA{uint8_t(123 + 122 * w), uint8_t(176 + 69 * w), uint8_t(206 + 8 * w), 255}));
    // Night: a star wherever (x·3817 + y·29 + x·y·7) mod 567 = 1.
    const base::Image night = backdropPixels(2, false);
    int stars = 0;
    for (int y = 0; y < 270; ++y)
        for (int x = 0; x < 480; ++x)
            if ((int64_t(x) * 3817 + y * 29 + int64_t(x) * y * 7) % 567 == 1) {
                ++stars;
                EXPECT_EQ(night.at(x, y), (base::RGBA{191, 225, 248, 255}));
            }
    EXPECT_GT(stars, 0);

    struct Mode {
        int look, light, mode;
    };
    for (const Mode m : {Mode{7, 1, 1}, Mode{13, 2, 2}, Mode{10, 0, 2}, Mode{15, 1, 2}, Mode{11, 0, 3}, Mode{3, 2, 0}})
        EXPECT_EQ(backdropMode(m.look, m.light), m.mode) << "look " << m.look;
}

TEST(Backdrop, RebuiltWhenTheLightModeChanges) {
    auto s = testing::SetStudio();
    gameView& g = *s->game;
    g.main->setLook(7);
    g.main->setLight(0);
    const engine::Image first = g.background();
    EXPECT_EQ(g.background().texture(), first.texture()) << "cached";
    g.main->setLight(2);
    const base::Image night = g.background().ReadPixels();
    EXPECT_NE(g.background().texture(), first.texture());
    EXPECT_EQ(night.at(0, 269), backdropPixels(2, false).at(0, 269));
}

TEST(DragLayer, RightTurnsTheCameraOtherButtonsMoveTheLayer) {
    auto s = testing::SetStudio();
    gameView& g = *s->game;
    g.main->yaw = 3.0;
    g.main->pitch = 1.4;
    g.drag = 3;
    g.last = {100, 100};
    g.dragLayer({200, 110});
    EXPECT_NEAR(g.main->yaw, std::remainder(3.0 - 1.2, 2 * std::numbers::pi), 1e-12);
    EXPECT_EQ(g.main->pitch, 1.43) << "pitch never leaves ±1.43";
    g.main->dirty = false;
    g.dragLayer({200, 110});
    EXPECT_FALSE(g.main->dirty) << "the same point again is no step";

    g.drag = 1;
    g.selected = 0;
    g.dragLayer({-5000, 5000});
    EXPECT_EQ(g.main->offset, (engine::Point{-240, 135}));
}

TEST(GroundShadow, NoneFromBelowOrWithoutAFloor) {
    auto s = testing::SetStudio();
    gameView& g = *s->game;
    engine::Image img = engine::Image::New(480, 270);
    orbitViewport v = derivedViewport(*g.main);
    v.dimensions = {8, 8, 8};
    v.geometry = measureGame(Prop());
    v.pitch = -0.2;
    g.drawShadowOn(img, v);
    v.pitch = 0.444;
    v.geometry.span = 0;
    g.drawShadowOn(img, v);
    const base::Image none = img.ReadPixels();
    for (size_t i = 3; i < none.Pix.size(); i += 4) ASSERT_EQ(none.Pix[i], 0);

    // From above, a flattened disc under the feet.
    v.geometry = measureGame(Prop());
    g.drawShadowOn(img, v);
    const base::Image shadow = img.ReadPixels();
    const projected feet = project(v, v.geometry.foot);
    const base::RGBA under = shadow.at(int(feet.x), int(feet.y));
    EXPECT_GT(under.A, 100);
    EXPECT_EQ(shadow.at(0, 0).A, 0);
}

TEST(ShadowDisc, FadesFromTheCentre) {
    const base::Image disc = shadowDisc();
    EXPECT_EQ(disc.at(63, 63), (base::RGBA{28, 18, 48, 148}));
    EXPECT_EQ(disc.at(0, 0).A, 0);
}

}  // namespace
}  // namespace kubra::editor

namespace kubra::editor {
namespace {

// Main recoloured in place after another view has taken it (which clears the stage's dirty flag):
// the set still shows the change on its next frame.
TEST(SetMain, AnInPlaceEditReachesTheSetAfterAnotherViewTookIt) {
    auto s = testing::SetStudio();
    composeSet(*s);
    const base::Image before = s->game->main->surface.ReadPixels();
    std::vector<voxel::Pos> cells;
    for (const auto& [p, c] : s->model.doc->Cells) cells.push_back(p);
    ASSERT_FALSE(cells.empty());
    const int64_t colour = int64_t(s->model.doc->Palette.size()) - 1;
    for (const auto& p : cells) s->model.doc->Cells.set(p, colour);
    s->invalidateModel();
    s->stage.previewDirty = false;  // as when the stage uploads Main first
    composeSet(*s);
    EXPECT_NE(s->game->main->surface.ReadPixels().Pix, before.Pix);
}

}  // namespace
}  // namespace kubra::editor
