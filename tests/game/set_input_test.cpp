// The set and its popups used through the window: scripted mouse events and dropped files.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "../scene/fixtures.h"
#include "base/png.h"
#include "editor/game/exports.h"
#include "editor/scene/scene_studio.h"
#include "editor/shell/frame_loop.h"
#include "set_fixture.h"
#include "studio/side_files.h"
#include "support/input_script.h"
#include "support/studio_script.h"
#include "support/scratch_dir.h"

namespace kubra::editor {
namespace {

namespace fs = std::filesystem;
using kubra::testing::mouseButton;
using kubra::testing::moveMouse;
using kubra::testing::scriptedGame;

const auto play = kubra::testing::playStudio;

// Builds steps and clicks nothing itself: the list goes to play or is appended to a longer script.
const auto click = kubra::testing::clickSteps;

void drop(const fs::path& file) {
    SDL_Event e{};
    e.type = SDL_DROPFILE;
    // The receiver of a drop event frees its file name with SDL_free, so the text must come from
    // SDL's allocator. The event is merely queued here; its effect can be checked from a later
    // step on.
    e.drop.file = SDL_strdup(file.c_str());
    SDL_PushEvent(&e);
}

class SetInput : public ::testing::Test {
protected:
    // HOME must point at the scratch folder before an export runs, as the tests look for the
    // results in Kubra Exports below it. TearDown puts it back even when an ASSERT ends the test
    // early.
    void SetUp() override {
        dir = kubra::testing::FreshDir("set-input");
        if (const char* h = std::getenv("HOME")) oldHome = h;
        ::setenv("HOME", dir.c_str(), 1);
    }
    void TearDown() override { ::setenv("HOME", oldHome.c_str(), 1); }
    fs::path dir;
    std::string oldHome;
};

TEST_F(SetInput, TheExportMenuSavesTheSceneAsAStampedCopy) {
    auto s = testing::SetStudio(false);
    setMode(*s, 2);
    popup(*s, "export");
    // The menu hangs from the header's export button, which ends 117 pixels from the right.
    const int J = 1440 - 117, I = J - 300, y = 53 + 13;
    // The menu spans x 1023 to 1323 and is measured from y 66, so the click lands at (1173, 347).
    play(*s, click((I + J) / 2, y + 281));
    const fs::path folder = dir / "Kubra Exports";
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(folder)) files.push_back(e.path());
    ASSERT_EQ(files.size(), 1u) << s->bench.status;
    const std::string name = files[0].filename().string();
    EXPECT_TRUE(kubra::studio::ValidSetName(name)) << name;
    EXPECT_EQ(s->bench.status, "書き出しました  ~/Kubra Exports/" + name);
    EXPECT_EQ(s->bench.popup, "");
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permissions: the owner has full access,
    // group and others none.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_FALSE(sceneChanged(*s)) << "the copy is the new reference";
}

TEST_F(SetInput, ImageRowsWriteAfterTheNextComposedFrame) {
    const struct {
        int row;
        const char* stem;
        int w, h;
        // True for a row that is enabled only once the set has a stage; the ground model added
        // below becomes it.
        bool stage;
    } rows[] = {{0, "scene-", 480, 270, false}, {1, "sheet-", 1920, 540, false}, {4, "field-", 480, 398, true}};
    for (const auto& r : rows) {
        auto s = testing::SetStudio(false);
        if (r.stage) ASSERT_TRUE(s->game->add("ground", testing::Box({16, 16, 2}, {0, 0, 0}, {15, 15, 1})));
        setMode(*s, 2);
        popup(*s, "export");
        const int J = 1440 - 117, I = J - 300, y = 53 + 13;
        // The image rows are 38 pixels apart: row 0 is clicked at y 66 + 76 + 15 = 157, row 1 at
        // 195 and row 4 at 309.
        play(*s, click((I + J) / 2, y + 76 + 38 * r.row + 15));
        // The click leaves a request in pending and the file is written after a later composed
        // frame; an empty path together with the file found below shows that it was carried out.
        EXPECT_TRUE(s->game->pending.path.empty()) << "written and cleared";
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(dir / "Kubra Exports"))
            if (e.path().filename().string().starts_with(r.stem)) files.push_back(e.path());
        ASSERT_EQ(files.size(), 1u) << s->bench.status;
        EXPECT_EQ(s->bench.status, "書き出しました  ~/Kubra Exports/" + files[0].filename().string());
        std::ifstream in(files[0], std::ios::binary);
        auto png = base::DecodePNG(std::string(std::istreambuf_iterator<char>(in), {}));
        ASSERT_TRUE(png);
        EXPECT_EQ(png->Width, r.w);
        EXPECT_EQ(png->Height, r.h);
    }
}

TEST_F(SetInput, AModelDroppedOnTheGamePageBecomesALayer) {
    std::ofstream(dir / "Ground.KUBRA") << *testing::Box({16, 16, 2}, {0, 0, 0}, {15, 15, 1}).Encode();
    std::ofstream(dir / "notes.txt") << "x";
    auto s = testing::SetStudio(false);
    setMode(*s, 2);
    std::string refused;
    // The refusal is read in a step of its own because the second drop replaces the status. The
    // empty last step gives the studio a turn to handle the drop pushed before it.
    play(*s, {[&] { drop(dir / "notes.txt"); }, [&] { refused = s->bench.status; }, [&] { drop(dir / "Ground.KUBRA"); }, [] {}});
    EXPECT_EQ(refused, "expected .json or .kubra");
    ASSERT_EQ(s->game->layers.size(), 2u);
    // The name loses the extension, whose upper case does not matter, and the flat model is put at
    // index 0 as the stage without being told.
    EXPECT_EQ(s->game->layers[0].name, "Ground");
    EXPECT_EQ(s->game->layers[0].view, s->game->stage);
}

TEST_F(SetInput, TheModelRowWritesAGLBOfMain) {
    kubra::testing::requireGraphics();
    auto s = std::move(*newStudio(""));
    s->orbit = std::make_unique<orbitViewport>(std::move(*newOrbit()));
    // Started on the popup named export and without a set, so the null game at the end shows that
    // the click did not create one.
    ASSERT_TRUE(startWorkbench(*s, "export", "1440x900"));
    ASSERT_EQ(s->bench.popup, "export");
    const int J = 1440 - 117, I = J - 300, y = 53 + 13;
    play(*s, click((I + J) / 2, y + 52));
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir / "Kubra Exports")) files.push_back(e.path());
    ASSERT_EQ(files.size(), 1u) << s->bench.status;
    EXPECT_TRUE(files[0].filename().string().starts_with("model-")) << files[0];
    EXPECT_EQ(files[0].extension(), ".glb");
    std::ifstream in(files[0], std::ios::binary);
    std::string magic(4, '\0');
    in.read(magic.data(), 4);
    // A binary glTF file begins with these four ASCII characters.
    EXPECT_EQ(magic, "glTF");
    EXPECT_FALSE(s->game) << "the model row needs no set";
}

TEST_F(SetInput, TheSetButtonOpensTheGamePage) {
    kubra::testing::requireGraphics();
    auto s = std::move(*newStudio(""));
    s->orbit = std::make_unique<orbitViewport>(std::move(*newOrbit()));
    ASSERT_TRUE(startWorkbench(*s, "export", "1440x900"));
    const int J = 1440 - 117, I = J - 300, y = 53 + 13;
    // No set exists before this click; the button has to make it, show it, change to mode 2 and
    // close the popup.
    play(*s, click((I + J) / 2, y + 133));
    EXPECT_EQ(s->bench.mode, 2);
    ASSERT_TRUE(s->game);
    EXPECT_TRUE(s->game->shown);
    EXPECT_EQ(s->bench.popup, "");
}

TEST_F(SetInput, DisabledRowsDoNothing) {
    auto s = testing::SetStudio(false);
    setMode(*s, 2);
    popup(*s, "export");
    const int J = 1440 - 117, I = J - 300, y = 53 + 13;
    // "地形データ PNG": no stage in the set.
    play(*s, click((I + J) / 2, y + 76 + 38 * 4 + 15));
    // The same row writes a field- image once a ground is in the set; with Main alone the click
    // must leave neither a pending request nor a folder behind.
    EXPECT_TRUE(s->game->pending.path.empty());
    EXPECT_FALSE(fs::exists(dir / "Kubra Exports"));
}

TEST_F(SetInput, ADroppedSceneOpensAtOnceAndAsksOnceTheSetChanged) {
    sceneArchive first = testing::MinimalScene();
    first.manifest.Layers[0].Name = "一幕";
    sceneArchive second = testing::MinimalScene();
    second.manifest.Layers[0].Name = "二幕";
    std::ofstream(dir / "one.kubscene", std::ios::binary) << *first.encode();
    std::ofstream(dir / "two.KUBSCENE", std::ios::binary) << *second.encode();

    kubra::testing::requireGraphics();
    auto s = std::move(*newStudio(""));
    s->orbit = std::make_unique<orbitViewport>(std::move(*newOrbit()));
    ASSERT_TRUE(startWorkbench(*s, "", "1440x900"));
    std::string afterFirst, popupAfterSecond;
    const Rect player = studioBounds(1440, 900, 2).player;
    const int cx = (player.Min.X + player.Max.X) / 2, cy = (player.Min.Y + player.Max.Y) / 2;
    // The second button of the "scene" popup opens without saving.
    const int I = (1440 - 508) / 2, H = (900 - 172) / 2;
    std::vector<scriptedGame::step> steps = {
        [&] { drop(dir / "one.kubscene"); },
        [&] {
            // The drop was queued in the step before, so its result can be read from here on.
            afterFirst = s->model.sceneName;
            // A dropped scene is presented on the model page; the set is on the game page.
            setMode(*s, 2);
        },
        // Turning the set's camera with the right button changes the set.
        [=] { moveMouse(cx, cy); },
        [=] { mouseButton(cx, cy, true, SDL_BUTTON_RIGHT); },
        [=] { moveMouse(cx + 60, cy); },
        [=] { mouseButton(cx + 60, cy, false, SDL_BUTTON_RIGHT); },
        [&] { drop(dir / "two.KUBSCENE"); },
        [&] { popupAfterSecond = s->bench.popup; },
    };
    // The popup is 508 by 172 pixels and centred, with its corner at (466, 364), so these steps
    // click at (684, 498).
    for (auto& step : click(I + 218, H + 134)) steps.push_back(step);
    play(*s, steps);
    EXPECT_EQ(afterFirst, "一幕");
    EXPECT_EQ(popupAfterSecond, "scene");
    EXPECT_EQ(s->model.sceneName, "二幕");
    EXPECT_EQ(s->bench.popup, "");
}

}  // namespace
}  // namespace kubra::editor
