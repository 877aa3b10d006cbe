// Runs the built editor the way a script does and checks what it says and how it ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/png.h"
#include "support/editor_process.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using kubra::testing::EditorResult;
using kubra::testing::runEditor;

void writeFile(const fs::path& p, std::string_view bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(EditorRun, CommandLinesEndWithTheirStatusAndMessage) {
    const fs::path dir = kubra::testing::FreshDir("editor-run");
    writeFile(dir / "broken.kubra", "{\"not\": \"a model\"}");
    writeFile(dir / "taken.png", "keep me");
    struct Case { std::vector<std::string> args; int status; std::string first; };
    const Case cases[] = {
        {{"--bogus"}, 2, "flag provided but not defined: -bogus"},
        {{"--ink", "9"}, 2, "invalid value \"9\" for flag -ink: ink must be 0..8"},
        {{"-ink"}, 2, "flag needs an argument: -ink"},
        {{"--toon-mix", "-1"}, 1, "toon parameters must be 0..100"},
        {{"--smoke-size", "100x100", "--smoke-png", "a.png"}, 1, "expected --smoke-size 1140x760 .. 2560x1600"},
        {{"--smoke-size", "2561x1600", "--smoke-png", "a.png"}, 1, "expected --smoke-size 1140x760 .. 2560x1600"},
        {{"--finish", "shiny"}, 1, "expected raw, cel or aa4"},
        {{"a.kubra", "b.kubra"}, 2, "Usage: kubra-editor [--game] [project.json [background.json [actor.json ...]] | scene.kubscene]"},
        {{"s.kubscene", "b.kubra"}, 1, "open a .kubscene on its own"},
        {{"--game-zip", "g.zip", "--actions-zip", "a.zip", "s.kubscene"}, 1,
         "--game-zip exports the entire scene and cannot be combined with another animation export"},
        {{"--smoke-png", "taken.png"}, 1, "open taken.png: file exists"},
        {{"--smoke-png", "b.png", "broken.kubra"}, 1, "json: unknown field \"not\""},
        {{"--smoke-yaw", "NaN", "--smoke-png", "c.png"}, 1, "--smoke-yaw must be a finite number"},
        {{"--smoke-pitch", "inf", "--smoke-png", "c.png"}, 1, "--smoke-pitch must be a finite number"},
        {{"--smoke-zoom", "-Inf", "--smoke-png", "c.png"}, 1, "--smoke-zoom must be a finite number"},
        {{"--cpu-preview", "--look", "glossy"}, 1, "unknown look"},
        {{"--cpu-preview", "--smoke-look", "glossy", "--smoke-png", "d.png"}, 1, "unknown smoke look"},
        {{"--cpu-preview", "--cue-light", "fire"}, 1, "--cue-light requires a game scene with a stage"},
        {{"--cpu-preview", "--frame", "1"}, 1, "frame out of range"},
        {{"--smoke-view", "nowhere", "--smoke-png", "e.png"}, 1, "unknown --smoke-view \"nowhere\""},
        {{"--smoke-view", "looks", "--smoke-png", "e.png"}, 1, "--smoke-view \"looks\" is not built yet"},
        {{"motion", "--help"}, 1, "the motion command is not built yet"},
        {{"produce"}, 1, "the produce command is not built yet"},
        {{"Motion"}, 1, "lstat " + (dir / "Motion").string() + ": no such file or directory"},
        {{"--sheet-png", "s.png", "--game"}, 1, "--sheet-png needs the motion sheets, which are not built yet"},
        {{"-h"}, 0, "Usage: kubra-editor [--game] [project.json [background.json [actor.json ...]] | scene.kubscene]"},
    };
    for (const auto& c : cases) {
        const EditorResult r = runEditor(dir, c.args);
        std::string cmd;
        for (auto& a : c.args) cmd += a + " ";
        EXPECT_EQ(r.status, c.status) << cmd << "\n" << r.err;
        if (!c.first.empty()) {
            // A fatal message ends what the run said; parse errors and help come first.
            EXPECT_EQ(c.status == 1 ? r.lastLine : r.firstLine, c.first) << cmd;
        }
    }
    EXPECT_EQ(slurp(dir / "taken.png"), "keep me");
    for (auto name : {"a.png", "b.png", "c.png", "d.png", "e.png"}) EXPECT_FALSE(fs::exists(dir / name)) << name;
}

TEST(EditorRun, SmokePictureIsTheWindowAtTheAskedSize) {
    const fs::path dir = kubra::testing::FreshDir("editor-smoke");
    const struct { std::vector<std::string> args; int w, h; } cases[] = {
        {{"--smoke-png", "default.png"}, 1440, 900},
        {{"--smoke-png", "small.png", "--smoke-size", "1140x760", "--workspace", (dir / "other").string()}, 1140, 760},
    };
    for (const auto& c : cases) {
        const EditorResult r = runEditor(dir, c.args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("preview: GPU ray cast"), std::string::npos) << r.err;
        auto png = kubra::base::DecodePNG(slurp(dir / c.args[1]));
        ASSERT_TRUE(png) << png.error().message();
        EXPECT_EQ(png->Width, c.w);
        EXPECT_EQ(png->Height, c.h);
        // The canvas colour in the corner, and the model somewhere in the middle of the stage.
        EXPECT_EQ(png->at(2, 2).R, 0x14);
        int lit = 0;
        for (int x = c.w / 3; x < 2 * c.w / 3; ++x) {
            const auto p = png->at(x, c.h / 2);
            if (p.R > 150) ++lit;
        }
        EXPECT_GT(lit, 20) << c.args[1];
        EXPECT_EQ(fs::status(dir / c.args[1]).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    }
    // The run without --workspace made the default workspace under the home folder.
    EXPECT_TRUE(fs::exists(dir / ".config/Kubra/Kubra Editor/Workspace/workspace.json"));
}

}  // namespace
