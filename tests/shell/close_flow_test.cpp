// Opening a stage scene by name inside the exports folder, and the shortcuts that need no
// window of their own.
#include "editor/shell/close_flow.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "editor/shell/shortcuts.h"
#include "editor/shell/workbench.h"
#include "support/scratch_home.h"
#include "tick_input.h"

namespace kubra::editor {
namespace {

namespace fs = std::filesystem;

using kubra::testing::scratchHome;

TEST(LastSetFile, OpensOnlyRegularStageScenesInsideTheExportsFolder) {
    scratchHome home("last-set-file");
    const fs::path ex = home.exports();
    std::ofstream(ex / "stage-20260101-101010.000.kubscene") << "scene";
    std::ofstream(home.dir() / "stage-20260101-101010.003.kubscene") << "outside";
    fs::create_symlink(home.dir() / "stage-20260101-101010.003.kubscene", ex / "stage-20260101-101010.001.kubscene");
    fs::create_symlink(ex / "stage-20260101-101010.000.kubscene", ex / "stage-20260101-101010.004.kubscene");
    fs::create_directory(ex / "stage-20260101-101010.002.kubscene");
    ASSERT_EQ(::mkfifo((ex / "stage-20260101-101010.005.kubscene").c_str(), 0600), 0);
    const struct {
        std::string name, error;
    } cases[] = {
        {"stage-20260101-101010.000.kubscene", ""},
        {"", "invalid set filename"},
        {"../stage-20260101-101010.003.kubscene", "invalid set filename"},
        {"notes.txt", "invalid set filename"},
        {"stage-20261399-101010.000.kubscene", "invalid set filename"},
        {"stage-20260101-101010.001.kubscene", "set file not available"},  // a link out of the folder
        {"stage-20260101-101010.004.kubscene", "set file not available"},  // a link within it
        {"stage-20260101-101010.002.kubscene", "set file not available"},  // a folder
        {"stage-20260101-101010.005.kubscene", "set file not available"},  // a pipe
        {"stage-20260101-101010.006.kubscene", "set file not available"},  // missing
    };
    for (const auto& c : cases) {
        auto fd = lastSetFile(c.name);
        if (c.error.empty()) {
            ASSERT_TRUE(fd) << c.name << ": " << fd.error().message();
            auto bytes = fd->Read(16);
            ASSERT_TRUE(bytes) << c.name;
            EXPECT_EQ(*bytes, "scene");
            continue;
        }
        ASSERT_FALSE(fd) << c.name;
        EXPECT_EQ(fd.error().message(), c.error) << c.name;
    }
}

TEST(LastSetFile, AMissingExportsFolderIsNotAvailable) {
    scratchHome home("last-set-file-none");
    fs::remove_all(home.exports());
    auto fd = lastSetFile("stage-20260101-101010.000.kubscene");
    ASSERT_FALSE(fd);
    EXPECT_EQ(fd.error().message(), "set file not available");
}

TEST(Shortcuts, KeysWithoutAViewportAndTheCommandKeyAlone) {
    kubra::testing::tickInput in;
    auto s = std::move(*newStudio(""));
    ASSERT_TRUE(startWorkbench(*s, "edit", "1440x900"));
    ASSERT_FALSE(s->orbit);
    // A thirteenth colour gives the palette a second page.
    s->model.doc->Palette.push_back(s->model.doc->Palette[0]);
    ASSERT_EQ(s->model.doc->Palette.size(), 13u);
    const auto material = s->model.doc->Materials[0];
    const struct {
        SDL_Scancode key;
        bool taken;
    } cases[] = {
        {SDL_SCANCODE_L, false},  // looks need the viewport
        {SDL_SCANCODE_I, false},  // outlines too
        {SDL_SCANCODE_M, false},  // and materials
        {SDL_SCANCODE_RIGHTBRACKET, true},
        {SDL_SCANCODE_UP, true},
        {SDL_SCANCODE_Q, false},
    };
    for (const auto& c : cases) {
        in.keyDown(c.key);
        in.tick();
        EXPECT_EQ(shortcut(*s), c.taken) << SDL_GetScancodeName(c.key);
        in.keyUp(c.key);
        in.tick();
    }
    EXPECT_EQ(s->editing.paletteFirst, 12);
    EXPECT_EQ(s->model.doc->Materials[0], material);
    // The command key alone takes the tick, so nothing paints or orbits under it.
    in.keyDown(SDL_SCANCODE_LCTRL);
    in.tick();
    EXPECT_TRUE(shortcut(*s));
    in.tick();
    EXPECT_TRUE(shortcut(*s));
    // Ctrl+Shift+S without a game view only points to the diorama.
    in.keyDown(SDL_SCANCODE_LSHIFT);
    in.keyDown(SDL_SCANCODE_S);
    in.tick();
    EXPECT_TRUE(shortcut(*s));
    EXPECT_EQ(s->bench.status, "ジオラマを開くとシーン一式を保存できます");
}

}  // namespace
}  // namespace kubra::editor
