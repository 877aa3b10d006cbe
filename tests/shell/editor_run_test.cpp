// Runs the built editor the way a script does and checks what it says and how it ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/png.h"
#include "engine/geometry.h"
#include "support/editor_process.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using kubra::testing::EditorResult;
using kubra::testing::runEditor;

// Replaces whatever the file held. The stream closes at the end of the statement, so the bytes are
// on hand for the editor process started next.
void writeFile(const fs::path& p, std::string_view bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

// A missing file reads as an empty string, so a comparison with expected bytes fails instead of
// throwing.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// In this table status 2 goes with a command line that cannot be parsed or has the wrong shape, 1
// with a fatal error after parsing, and 0 with help. All rows run in one folder, so relative names
// such as taken.png mean the files made here.
TEST(EditorRun, CommandLinesEndWithTheirStatusAndMessage) {
    const fs::path dir = kubra::testing::FreshDir("editor-run");
    // This is well-formed JSON, so the row that opens it tests the refusal of an unknown field and
    // not a syntax error.
    writeFile(dir / "broken.kubra", "{\"not\": \"a model\"}");
    writeFile(dir / "taken.png", "keep me");
    // Despite its name, first holds the last line of the output for rows with status 1, and the
    // first line for the others.
    struct Case { std::vector<std::string> args; int status; std::string first; };
    // Some rows sit right at a limit: 2561x1600 is one pixel too wide, and ink 9 is one above the
    // range. Flags given with two dashes are reported with one. "Motion" differs from the
    // subcommand only in its capital, and is taken as a path.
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
        {{"motion", "--help"}, 0, "Usage of kubra-editor motion:"},
        {{"produce"}, 1, "--spec と未使用の --out ディレクトリを指定してください"},
        {{"Motion"}, 1, "lstat " + (dir / "Motion").string() + ": no such file or directory"},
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
    // These are the pictures named by the rows that must fail; a refused run may not leave even an
    // empty file behind.
    for (auto name : {"a.png", "b.png", "c.png", "d.png", "e.png"}) EXPECT_FALSE(fs::exists(dir / name)) << name;
}

// The same unusable display is tried three ways: opened for a window, ignored because the run is
// off-screen, and ignored because the run only writes a picture. One more row has no display at
// all.
TEST(EditorRun, AWindowNobodyCanSeeEndsTheRunWithOneLine) {
    const fs::path dir = kubra::testing::FreshDir("editor-display");
    const std::vector<std::string> interactive = {"--workspace", (dir / "ws").string()};
    struct Case {
        const char* name;
        std::vector<std::string> args;
        kubra::testing::EditorOptions opts;
        int status;          // -1: still running when the test stopped it
        std::string line;    // the one line said, or its start up to ": " ("" when nothing fatal)
    };
    const std::string noServer = "DISPLAY=:97";  // no X server listens there
    const std::vector<std::string> batch = {"--workspace", (dir / "ws-batch").string(), "--smoke-png", "shot.png"};
    // The time limits differ by purpose. The off-screen run is expected to be alive after 3
    // seconds, giving -1, while the failing runs must end by themselves within 20 and the batch
    // run within 60.
    const Case cases[] = {
        {"a display with no server", interactive, {.display = false, .env = {noServer}, .stopAfter = std::chrono::seconds(20)}, 1,
         "cannot open the display DISPLAY=:97: "},
        {"no display at all", interactive, {.display = false, .stopAfter = std::chrono::seconds(20)}, 1,
         "no display to open the window on; a batch output still works, for example: kubra-editor --smoke-png out.png"},
        {"off-screen asked for", interactive, {.env = {noServer}, .stopAfter = std::chrono::seconds(3)}, -1, ""},
        {"a batch run with a display that cannot open", batch, {.display = false, .env = {noServer}, .stopAfter = std::chrono::seconds(60)},
         0, ""},
    };
    for (const auto& c : cases) {
        const EditorResult r = runEditor(dir, c.args, c.opts);
        EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.err;
        // An empty line means no fatal message is expected, so other output is allowed as long as
        // it does not complain about the display.
        if (c.line.empty()) {
            EXPECT_EQ(r.err.find("cannot open the display"), std::string::npos) << c.name << "\n" << r.err;
        } else {
            EXPECT_TRUE(r.lastLine.starts_with(c.line)) << c.name << "\n" << r.err;
            // A line ending in ": " is only the fixed start of the message. The system's own
            // reason must follow it, so the real line has to be longer.
            if (c.line.ends_with(": ")) {
                EXPECT_GT(r.lastLine.size(), c.line.size()) << c.name << ": the error is missing";
            }
            // One newline in the whole error output means the message is the only thing said.
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.name << "\n" << r.err;
        }
    }
    EXPECT_TRUE(fs::exists(dir / "shot.png")) << "the batch run went on off-screen";
}

TEST(EditorRun, SmokePictureIsTheWindowAtTheAskedSize) {
    const fs::path dir = kubra::testing::FreshDir("editor-smoke");
    // The picture's name must stay the second argument in each row, since the checks below find
    // the file through args[1].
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
        // Scans one row, halfway down, over the middle third: x from 480 to 959 in the 1440 wide
        // picture. Red above 150 stands out from the dark canvas, whose red is 0x14, and more than
        // 20 such pixels are needed.
        int lit = 0;
        for (int x = c.w / 3; x < 2 * c.w / 3; ++x) {
            const auto p = png->at(x, c.h / 2);
            if (p.R > 150) ++lit;
        }
        EXPECT_GT(lit, 20) << c.args[1];
        // Only the owner may read or write the picture, mode 0600, whatever other bits the folder
        // would allow.
        EXPECT_EQ(fs::status(dir / c.args[1]).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    }
    // The run without --workspace made the default workspace under the home folder.
    EXPECT_TRUE(fs::exists(dir / ".config/Kubra/Kubra Editor/Workspace/workspace.json"));
}

TEST(EditorRun, CpuPreviewChecksEverythingBeforeWritingAnything) {
    const fs::path dir = kubra::testing::FreshDir("editor-cpu-checks");
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--look", "glossy"}, "unknown look"},
        {{"--smoke-look", "glossy"}, "unknown smoke look"},
        {{"--frame", "1"}, "frame out of range"},
        {{"--cue-light", "ice"}, "--cue-light requires a game scene with a stage"},
        {{"--smoke-yaw", "NaN"}, "--smoke-yaw must be a finite number"},
        {{"--game"}, "game preview requires the GPU renderer"},
        {{"--smoke-view", "game"}, "game preview requires the GPU renderer"},
        {{"--smoke-view", "compare"}, "view \"compare\" requires a GPU"},
        {{"--smoke-view", "review"}, "view \"review\" requires a GPU"},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each row gets its own workspace name, ws0 to ws8. With a shared name, a folder made by
        // one row would make the later rows fail too.
        const std::string ws = "ws" + std::to_string(n++);
        std::vector<std::string> args = {"--cpu-preview", "--workspace", ws, "--smoke-png", "out.png"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const EditorResult r = runEditor(dir, args);
        EXPECT_EQ(r.status, 1) << c.message << "\n" << r.err;
        EXPECT_EQ(r.lastLine, c.message);
        EXPECT_FALSE(fs::exists(dir / ws)) << c.message << ": the workspace was made first";
    }
    EXPECT_FALSE(fs::exists(dir / "out.png"));
}

// want is packed as 0xRRGGBB, so 0xffb160 is compared as 255, 177, 96. Each channel may differ by
// up to the tolerance, both ends included, and alpha is ignored.
bool near(kubra::base::RGBA got, uint32_t want, int tolerance = 0) {
    const int r = int(want >> 16) & 255, g = int(want >> 8) & 255, b = int(want) & 255;
    return std::abs(got.R - r) <= tolerance && std::abs(got.G - g) <= tolerance && std::abs(got.B - b) <= tolerance;
}

std::string hex(kubra::base::RGBA c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.R, c.G, c.B);
    return buf;
}

// Counts exact matches only. The rectangle is half open: Max.X and Max.Y are the first column and
// row outside it.
size_t countColour(const kubra::base::Image& img, const kubra::engine::Rect& r, uint32_t want) {
    size_t n = 0;
    for (int y = r.Min.Y; y < r.Max.Y; ++y)
        for (int x = r.Min.X; x < r.Max.X; ++x)
            if (near(img.at(x, y), want)) ++n;
    return n;
}

struct pin {
    int x, y;
    uint32_t colour;
    const char* what;
};

// Allows 2 steps of difference per channel. The checks do not stop at the first miss, so one run
// reports every wrong pin with the colour found there.
void expectPins(const kubra::base::Image& img, std::initializer_list<pin> pins, const std::string& name) {
    for (const auto& p : pins) EXPECT_TRUE(near(img.at(p.x, p.y), p.colour, 2)) << name << ": " << p.what << " is " << hex(img.at(p.x, p.y));
}

// On a file that does not decode, the failure is recorded and an empty image is returned, so the
// error result is never dereferenced.
kubra::base::Image picture(const fs::path& file) {
    auto png = kubra::base::DecodePNG(slurp(file));
    EXPECT_TRUE(png) << file;
    return png ? *png : kubra::base::Image{};
}

TEST(EditorRun, CpuPreviewDrawsTheIsometricStage) {
    const fs::path dir = kubra::testing::FreshDir("editor-cpu");
    for (const auto& [w, h] : {std::pair{1140, 760}, std::pair{1440, 900}}) {
        const std::string size = std::to_string(w) + "x" + std::to_string(h);
        const std::vector<std::string> args = {"--workspace", "ws", "--cpu-preview", "--smoke-size", size, "--smoke-png",
                                               "cpu-" + size + ".png"};
        const EditorResult r = runEditor(dir, args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.firstLine.rfind("preview: CPU isometric, graphics: ", 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        const fs::path out = dir / ("cpu-" + size + ".png");
        EXPECT_EQ(fs::status(out).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
        const std::string first = slurp(out);
        // The same command is run again on purpose: the picture now exists, so the run must fail
        // and leave its bytes alone.
        const EditorResult again = runEditor(dir, args);
        EXPECT_EQ(again.status, 1);
        EXPECT_EQ(slurp(out), first) << "a second run touched the first picture";

        const auto img = picture(out);
        ASSERT_EQ(img.Width, w);
        ASSERT_EQ(img.Height, h);
        // The stage's rectangle follows from the window size. At 1440x900 it spans x 20 to 1420
        // and y 116 to 723, so it is 607 high; at 1140x760 it ends at y 583.
        const auto S = kubra::engine::MakeRect(20, 116, w - 20, h - 177);
        expectPins(img,
                   {{S.Min.X + 1, S.Min.Y + 1, 0x242528, "the stage's top left"},
                    {S.Max.X - 2, S.Max.Y - 2, 0x242528, "the stage's bottom right"},
                    {S.Min.X - 2, S.Min.Y + 50, 0x141516, "the canvas beside the stage"}},
                   size);
        // The starter cat's main orange in its three shades, each truncated after scaling.
        EXPECT_GT(countColour(img, S, 0xffb160), 300u) << size << ": top faces";
        // The side shades are not one factor of the top shade in every channel. Red is at its
        // ceiling of 255 on top, so 151/255 is 0.59 here while green gives 101/177, or 0.57. Use
        // measured colours when changing them.
        EXPECT_GT(countColour(img, S, 0x976536), 300u) << size << ": +X faces";
        EXPECT_GT(countColour(img, S, 0xbf7f45), 300u) << size << ": +Y faces";
        // The floor runs down to its near corner below the model, on the stage's middle.
        size_t floor = 0;
        // Each match adds one, as true converts to 1. The column is half the window's width: 570
        // or 720.
        for (int y = S.Min.Y; y < S.Max.Y; ++y) floor += near(img.at((S.Min.X + S.Max.X) / 2, y), 0x35373a);
        EXPECT_GT(floor, 20u) << size;
    }
}

TEST(EditorRun, HeaderEditToolbarAndCompareInBatchPictures) {
    const fs::path dir = kubra::testing::FreshDir("editor-chrome");
    // All runs share one workspace, but each needs a name of its own, because the editor refuses
    // to write over an existing picture. The common flags go in front of the caller's.
    auto run = [&](const std::string& name, std::vector<std::string> args) {
        args.insert(args.begin(), {"--workspace", "ws", "--smoke-png", name + ".png"});
        const EditorResult r = runEditor(dir, args);
        EXPECT_EQ(r.status, 0) << r.err;
        return picture(dir / (name + ".png"));
    };
    const auto model = run("model", {});
    ASSERT_EQ(model.Width, 1440);
    expectPins(model,
               {{35, 21, 0xffcb84, "the brand cube's top"},
                {27, 34, 0xf2a547, "the brand cube's left"},
                {43, 34, 0xb7692e, "the brand cube's right"},
                {700, 59, 0x35373a, "the header's bottom rule"},
                {460, 46, 0xf2b15e, "the model tab's bar"},
                {519, 47, 0xf2b15e, "the model tab's bar end"},
                {455, 15, 0x252628, "the model tab's plate"},
                {880, 46, 0x141516, "the edit tab, not selected"}},
               "model");
    const auto edit = run("edit", {"--smoke-view", "edit"});
    expectPins(edit,
               {{882, 46, 0xf2b15e, "the edit tab's bar"},
                {460, 46, 0x141516, "the model tab, not selected"},
                {270, 300, 0x35373a, "the stage's outline"},
                {1000, 162, 0xc3c0b8, "the axes gizmo's centre"}},
               "edit");
    // Without the GPU the tag names the CPU picture and there is no gizmo.
    const auto cpuEdit = run("cpu-edit", {"--smoke-view", "edit", "--cpu-preview"});
    expectPins(cpuEdit, {{290, 155, 0x131416, "the stage tag's plate over the stage"}}, "cpu edit");
    // The tolerance is wide because this check is negated: even a colour merely close to the
    // gizmo's counts as a gizmo being there.
    EXPECT_FALSE(near(cpuEdit.at(1000, 162), 0xc3c0b8, 20)) << "a gizmo on the CPU stage";
    // The compare view: the divider at the stage's middle over its full height.
    const auto compare = run("compare", {"--smoke-view", "compare"});
    // The stage covers rows 116 to 722 at this size, so 117 and 722 test the divider's two ends.
    // 200 and 700 lie well away from the handle in the middle.
    for (int y : {117, 200, 700, 722}) {
        expectPins(compare,
                   {{719, y, 0x19191a, "the divider's left band"},
                    {720, y, 0xe8e3d9, "the divider's line"},
                    {721, y, 0x19191a, "the divider's right band"}},
                   "compare y " + std::to_string(y));
    }
    // 607 is the stage's height, and integer division gives 116 + 303 = 419. The pins then fall at
    // y 408 on the disc, y 405 on the ring, and 11 pixels left of the divider's line.
    const int cy = 116 + 607 / 2;
    expectPins(compare,
               {{720, cy - 11, 0xe8e3d9, "the handle's accent disc"},
                {720, cy - 14, 0x19191a, "the handle's ink ring"},
                {709, cy, 0xe8e3d9, "the handle's accent, left of the chevron"}},
               "compare handle");
}

// The popup views: the looks menu with the current look marked, the finish controls and the
// shape presets over the slice editor.
TEST(EditorRun, LooksFinishAndArtPopupPictures) {
    const fs::path dir = kubra::testing::FreshDir("editor-popups");
    // The view's name also names the picture, so a view can be taken only once in this folder.
    auto run = [&](const std::string& view) {
        const EditorResult r =
            runEditor(dir, {"--workspace", "ws", "--smoke-view", view, "--smoke-png", view + ".png"});
        EXPECT_EQ(r.status, 0) << r.err;
        return picture(dir / (view + ".png"));
    };
    const auto looks = run("looks");
    ASSERT_EQ(looks.Width, 1440);
    expectPins(looks,
               {{952, 300, 0x595c60, "the menu's left border"},
                {1301, 300, 0x595c60, "the menu's right border"},
                {1000, 620, 0x595c60, "the menu's bottom border"},
                {970, 163, 0xf2b15e, "the current look's dot, Studio in row 1"},
                {1290, 150, 0x303235, "the current row's plate"},
                {1290, 130, 0x1c1d1e, "row 0 without a plate"},
                {1290, 190, 0x1c1d1e, "row 2 without a plate"}},
               "looks");
    // This is the dot's place one row up, 31 pixels above the current look's dot. The wide
    // tolerance also rules out a dimmed dot.
    EXPECT_FALSE(near(looks.at(970, 132), 0xf2b15e, 40)) << "a dot on a look that is not current";
    const auto finish = run("finish");
    expectPins(finish,
               {{1078, 300, 0x595c60, "the frame's left border"},
                {1419, 300, 0x595c60, "the frame's right border"},
                {1200, 450, 0x595c60, "the frame's bottom border"},
                {1090, 140, 0x1c1d1e, "the frame's body"}},
               "finish");
    const auto art = run("art");
    expectPins(art,
               {{882, 46, 0xf2b15e, "the edit tab's bar: the slice editor under the menu"},
                {1070, 700, 0x595c60, "the menu's left border"},
                {1200, 860, 0x595c60, "the menu's bottom border, 39 above the window's end"}},
               "art");
    // The border's row 860 is the last one before y = 861, which is 900 - 39. Row 866 is just past
    // it and must show something else.
    EXPECT_FALSE(near(art.at(1200, 866), 0x595c60, 10)) << "the menu reaches below h - 39";
}

}  // namespace
