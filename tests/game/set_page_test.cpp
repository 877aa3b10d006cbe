// The set page through the window: dropped files, the wheel on the canvas, the layer panel's
// buttons and the switch of a layer between stage and actor.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "animation/library.h"
#include "editor/game/geometry.h"
#include "editor/game/set_page.h"
#include "editor/motion/pages.h"
#include "set_fixture.h"
#include "support/input_script.h"
#include "support/scratch_dir.h"
#include "support/studio_script.h"

namespace kubra::editor {
namespace {

namespace fs = std::filesystem;
using kubra::testing::dropFile;
using kubra::testing::mouseButton;
using kubra::testing::moveMouse;
using kubra::testing::scriptedGame;

const auto play = kubra::testing::playStudio;

// At 1440 × 900 the canvas is 960 × 540 at (99, 218) and the panel's column runs from
// x 1164 to 1406.
constexpr int kPanelLeft = 1164, kPanelRight = 1406;

const auto click = kubra::testing::clickSteps;

class SetPage : public ::testing::Test {
protected:
    void SetUp() override {
        dir = kubra::testing::FreshDir("set-page");
        if (const char* h = std::getenv("HOME")) oldHome = h;
        ::setenv("HOME", dir.c_str(), 1);
    }
    void TearDown() override { ::setenv("HOME", oldHome.c_str(), 1); }
    fs::path write(const std::string& name, const voxel::Document& d) {
        std::ofstream(dir / name) << *d.Encode();
        return dir / name;
    }
    fs::path dir;
    std::string oldHome;
};

TEST(SetZoom, TheWheelScalesByItsStepWithinTheFloorAndSix) {
    const struct {
        double zoom, w;
        bool ortho;
        double want;
    } cases[] = {
        {1, 1, true, std::exp(-0.12)},
        {1, -2, false, std::exp(0.24)},
        {0.21, 1, true, 0.2},    // never below the orthographic floor
        {0.6, 1, false, 0.56},   // nor the perspective one
        {0.1, 0, false, 0.56},   // a zoom under the floor is read as the floor
        {5.9, -3, true, 6},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(wheelZoom(c.zoom, c.w, c.ortho), c.want) << c.zoom << " " << c.w << " " << c.ortho;
}

TEST_F(SetPage, ADropBecomesALayerOnTheGamePageAndAPoseOnTheMotionPage) {
    auto s = testing::SetStudio(false);
    const fs::path ground = write("Ground.kubra", testing::Box({16, 16, 2}, {0, 0, 0}, {15, 15, 1}));
    setMode(*s, 2);
    play(*s, {[&] { dropFile(ground); }, [] {}});
    ASSERT_EQ(s->game->layers.size(), 2u);
    EXPECT_EQ(s->bench.status, "レイヤーを追加しました  /  Ground") << "the layer's name, without the extension";
    EXPECT_EQ(s->game->layers[0].view, s->game->stage);

    // The same kind of drop in the motion mode, without a motion page, adds a pose of Main.
    const fs::path pose = write("Pose.kubra", s->model.doc->Clone());
    setMode(*s, 3);
    s->game->motion.selection.page = pageNone;
    play(*s, {[&] { dropFile(pose); }, [] {}});
    EXPECT_EQ(s->bench.status, "ポーズを追加しました  /  Pose.kubra");
    EXPECT_EQ(s->flipbook.poses.size(), 1u);
    EXPECT_EQ(s->game->layers.size(), 2u);
}

TEST_F(SetPage, AFifthLayerIsRefusedAndChangesNothing) {
    auto s = testing::SetStudio(false);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(s->game->add("l" + std::to_string(i), testing::Box({4, 4, 4}, {0, 0, 0}, {3, 3, 3})));
    const fs::path extra = write("Extra.kubra", testing::Box({4, 4, 4}, {0, 0, 0}, {1, 1, 1}));
    setMode(*s, 2);
    const size_t selected = s->game->selected;
    play(*s, {[&] { dropFile(extra); }, [] {}});
    EXPECT_EQ(s->game->layers.size(), 4u);
    EXPECT_EQ(s->game->selected, selected);
    EXPECT_EQ(s->bench.status, "Main を含めて最大 4 レイヤーです");
}

TEST_F(SetPage, TheWheelOverTheCanvasZoomsTheSelectedLayer) {
    auto s = testing::SetStudio(false);
    ASSERT_TRUE(s->game->add("ground", testing::Box({16, 16, 2}, {0, 0, 0}, {15, 15, 1})));
    setMode(*s, 2);
    ASSERT_EQ(s->layout.player, MakeRect(99, 218, 1059, 758));
    orbitViewport& v = *s->game->layers[s->game->selected].view;
    const double before = v.zoom;
    play(*s, {[] { moveMouse(579, 488); }, [] { kubra::testing::wheel(1); }, [] {}});
    EXPECT_NEAR(v.zoom, wheelZoom(before, 1, s->game->main->orthographic()), 1e-12);
    EXPECT_LT(v.zoom, before);
    // Outside the canvas the wheel leaves the layer alone.
    const double inside = v.zoom;
    play(*s, {[] { moveMouse(1200, 500); }, [] { kubra::testing::wheel(1); }, [] {}});
    EXPECT_EQ(v.zoom, inside);
}

TEST_F(SetPage, OneButtonPerLayerSelectsItAndTheOrderButtonsMoveIt) {
    auto s = testing::SetStudio(false);
    ASSERT_TRUE(s->game->add("ground", testing::Box({16, 16, 2}, {0, 0, 0}, {15, 15, 1})));
    ASSERT_TRUE(s->game->add("prop", testing::Box({4, 4, 4}, {0, 0, 0}, {3, 3, 3})));
    setMode(*s, 2);
    // Layer buttons start at y 170, 33 high every 34: the first (the stage) is selected.
    play(*s, click(1250, 170 + 16));
    EXPECT_EQ(s->game->selected, 0u);
    EXPECT_EQ(s->game->layers[0].name, "ground");
    // Three layers, room for a fourth: the add hint takes a row, then the order buttons.
    const int orderY = 170 + 3 * 34 + 30 + 8 + 15;
    play(*s, click(kPanelLeft + 30, orderY));  // "奥へ" is disabled for the backmost layer
    EXPECT_EQ(s->game->layers[0].name, "ground");
    play(*s, click(kPanelLeft + 76 + 6 + 30, orderY));  // "手前へ"
    EXPECT_EQ(s->game->layers[1].name, "ground");
    EXPECT_EQ(s->game->selected, 1u) << "the selection follows the layer";
}

TEST_F(SetPage, ALayerWhoseRoleAnEventUsesCannotBeRemovedAndSaysWhy) {
    auto s = testing::SetStudio(false);
    ASSERT_TRUE(s->game->add("ground", testing::Box({16, 16, 2}, {0, 0, 0}, {15, 15, 1})));
    ASSERT_TRUE(s->game->add("prop", testing::Box({4, 4, 4}, {0, 0, 0}, {3, 3, 3})));
    gameView& g = *s->game;
    const int64_t role = g.layers[g.selected].role;
    animation::Library lib;
    animation::Sequence seq;
    seq.ID = 1;
    seq.Name = "s";
    animation::Event e;
    e.Clip = 0;
    e.Source = role;
    seq.Events = std::vector<animation::Event>{e};
    lib.Sequences = std::vector<animation::Sequence>{seq};
    g.motion.book = std::make_shared<const animation::Library>(lib);
    ASSERT_TRUE(g.roleInUse(role));
    setMode(*s, 2);
    const int removeY = 170 + 3 * 34 + 30 + 8 + 15;
    play(*s, click(kPanelRight - 30, removeY));
    EXPECT_EQ(g.layers.size(), 3u);

    // Hovering the disabled button tells what holds the layer.
    uiFrame f = newFrame(s->ui, nullptr, {kPanelRight - 30, removeY}, false);
    gamePanel(*s, f);
    EXPECT_EQ(f.hint, "動作や演出で使用中です。先に参照を外してください");
}

TEST_F(SetPage, TheStageTurnsIntoAnActorStandingAtItsPlaceAndBack) {
    auto s = testing::SetStudio(false);
    ASSERT_TRUE(s->game->add("ground", testing::Box({16, 16, 2}, {0, 0, 0}, {15, 15, 1})));
    gameView& g = *s->game;
    g.glow = 2;
    g.selected = 0;
    setMode(*s, 2);
    // The role row sits above the save button at the bottom of the rail.
    const int roleY = 860 - 14 - 36 - 40 + 16;
    play(*s, click(1285, roleY));
    EXPECT_EQ(g.stage, nullptr);
    EXPECT_EQ(g.glow, 0);
    EXPECT_EQ(s->bench.status, "小物・演者としてモーションを設定できます");
    const gameLayer& l = g.layers[0];
    const projected feet = project(*l.view, measureGame(*l.doc).foot);
    EXPECT_NEAR(feet.x, 335, 0.5);
    EXPECT_NEAR(feet.y, 205, 0.5);

    // Without a stage the layer can go back: "舞台に戻す" is now the upper of two rows.
    play(*s, click(1285, roleY - 40));
    EXPECT_EQ(g.stage, l.view);
    EXPECT_DOUBLE_EQ(l.view->zoom, 0.36);
    EXPECT_EQ(l.view->offset, (engine::Point{0, -22}));
    EXPECT_EQ(s->bench.status, "舞台に設定しました");
}

TEST_F(SetPage, AnActorDoesNotBecomeTheStageWhileTheSetHasOne) {
    auto s = testing::SetStudio(false);
    ASSERT_TRUE(s->game->add("ground", testing::Box({16, 16, 2}, {0, 0, 0}, {15, 15, 1})));
    ASSERT_TRUE(s->game->add("prop", testing::Box({4, 4, 4}, {0, 0, 0}, {3, 3, 3})));
    gameView& g = *s->game;
    const auto stage = g.stage;
    const engine::Point offset = g.layers[g.selected].view->offset;
    toggleStageRole(*s);
    EXPECT_EQ(g.stage, stage);
    EXPECT_EQ(g.layers[g.selected].view->offset, offset);
}

// Once the motion pages were shown, the scene rows lead back to the effects page in place of
// the cue light; a set whose motion pages were never shown keeps the cue light.
TEST_F(SetPage, AShownMotionPageLeadsBackToTheEffects) {
    struct Case {
        const char* name;
        bool shown;
    } cases[] = {{"never shown", false}, {"shown, then the set page", true}};
    // With Main alone the row stands 446 pixels down the panel.
    const int rowY = 446 + 15;
    for (const auto& c : cases) {
        auto s = testing::SetStudio(false);
        if (c.shown) {
            enterMotion(*s);
            ASSERT_EQ(s->bench.mode, 3);
            ASSERT_EQ(s->game->motion.selection.page, pageMotions);
        }
        setMode(*s, 2);
        play(*s, click(kPanelLeft + 100, rowY));
        EXPECT_EQ(s->bench.mode, c.shown ? 3 : 2) << c.name;
        EXPECT_EQ(s->game->motion.selection.page, c.shown ? pageEffects : pageNone) << c.name;
        EXPECT_EQ(s->game->glow, 0) << c.name << ": without a stage the cue light stays off";
    }
}

// The look picker, the looks and finish popups and the look keys follow the viewport in use:
// the set's Main viewport on the set and motion pages, the studio's own in the slice editor.
TEST_F(SetPage, LookControlsActOnTheSetOnTheSetAndMotionPages) {
    using kubra::testing::key;
    struct Case {
        int mode;
        bool set;  // the set's Main viewport is the one in use
    } cases[] = {{1, false}, {2, true}, {3, true}};
    for (const auto& c : cases) {
        auto s = testing::SetStudio(false);
        orbitViewport& main = *s->game->main;
        main.setLook(9);  // Toon Ink in the dusk
        main.setLight(1);
        s->orbit->setLook(0);
        s->orbit->setLight(0);
        setMode(*s, c.mode);
        orbitViewport& used = c.set ? main : *s->orbit;
        orbitViewport& other = c.set ? *s->orbit : main;
        const int otherLook = other.look, otherLight = other.light;
        int drawnLook = -1, keyed = -1;
        std::vector<scriptedGame::step> steps;
        steps.push_back([&] { popup(*s, "looks"); });
        steps.push_back([] {});
        steps.push_back([&] { drawnLook = s->lookMenu.look; });
        // The third row of the looks menu, then the finish popup's light.
        for (auto& st : click(1100, 195)) steps.push_back(st);
        steps.push_back([&] { popup(*s, "finish"); });
        for (auto& st : click(1150, 180)) steps.push_back(st);
        steps.push_back([&] { popup(*s, ""); });
        steps.push_back([] { key(SDL_SCANCODE_L, true); });
        steps.push_back([] { key(SDL_SCANCODE_L, false); });
        steps.push_back([&] { keyed = used.look; });
        play(*s, steps);
        EXPECT_EQ(drawnLook, c.set ? 9 : 0) << "mode " << c.mode << ": the menu marks another viewport's look";
        // Row 2 (Diorama), then the light, which takes a plain look to Quarter, then L.
        EXPECT_EQ(keyed, 8) << "mode " << c.mode;
        EXPECT_EQ(used.light, c.set ? 2 : 1) << "mode " << c.mode;
        EXPECT_EQ(other.look, otherLook) << "mode " << c.mode;
        EXPECT_EQ(other.light, otherLight) << "mode " << c.mode;
    }
}

}  // namespace
}  // namespace kubra::editor
