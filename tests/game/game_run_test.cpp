// The set's batch outputs, run the way a script runs the editor.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/png.h"
#include "base/zip.h"
#include "support/editor_process.h"
#include "support/scratch_dir.h"
#include "voxel/document.h"

namespace {

namespace fs = std::filesystem;
using kubra::testing::EditorResult;
using kubra::testing::runEditor;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeFile(const fs::path& p, std::string_view bytes) { std::ofstream(p, std::ios::binary) << bytes; }

kubra::voxel::Document box(std::array<int64_t, 3> size, std::array<int64_t, 3> hi, int64_t colour) {
    kubra::voxel::Document d = *kubra::voxel::New(size[0], size[1], size[2]);
    for (int64_t z = 0; z <= hi[2]; ++z)
        for (int64_t y = 0; y <= hi[1]; ++y)
            for (int64_t x = 0; x <= hi[0]; ++x) d.Cells.set({x, y, z}, colour);
    return d;
}

// Main (the sample), a pose of it, a ground and an actor.
fs::path setFolder(const std::string& name) {
    const fs::path dir = kubra::testing::FreshDir(name);
    const kubra::voxel::Document main = kubra::voxel::Sample();
    kubra::voxel::Document pose = main;
    pose.Cells.set({0, 0, main.Size[2] - 1}, 1);
    writeFile(dir / "main.kubra", *main.Encode());
    writeFile(dir / "pose.kubra", *pose.Encode());
    writeFile(dir / "stage.kubra", *box({48, 40, 3}, {47, 39, 2}, 2).Encode());
    writeFile(dir / "actor.kubra", *box({8, 8, 16}, {7, 7, 15}, 3).Encode());
    return dir;
}

std::vector<std::pair<std::string, std::string>> entries(const fs::path& p) {
    auto zip = kubra::base::zip::Reader::Open(slurp(p));
    EXPECT_TRUE(zip) << p;
    std::vector<std::pair<std::string, std::string>> out;
    if (!zip) return out;
    for (const auto& n : zip->Names()) out.emplace_back(n, *zip->Read(n, 1 << 28));
    return out;
}

TEST(SetRun, TheSceneImageIsTheTransparentSet) {
    const fs::path dir = setFolder("set-run-png");
    const EditorResult r = runEditor(dir, {"--game", "--scene-png", "out.png", "main.kubra"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto png = kubra::base::DecodePNG(slurp(dir / "out.png"));
    ASSERT_TRUE(png);
    EXPECT_EQ(png->Width, 480);
    EXPECT_EQ(png->Height, 270);
    for (auto [x, y] : {std::pair{0, 0}, {479, 0}, {0, 269}, {479, 269}}) EXPECT_EQ(png->at(x, y).A, 0) << x << "," << y;
    EXPECT_EQ(png->at(240, 135).A, 255);
    EXPECT_EQ(fs::status(dir / "out.png").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST(SetRun, ASavedSetReopensToTheSamePictureAndArchive) {
    const fs::path dir = setFolder("set-run-trip");
    EditorResult r = runEditor(dir, {"--game", "--pose", "pose.kubra", "--scene-out", "set.kubscene", "--scene-png",
                                     "set.png", "main.kubra", "stage.kubra", "actor.kubra"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto saved = entries(dir / "set.kubscene");
    std::vector<std::string> names;
    for (const auto& [n, _] : saved) names.push_back(n);
    EXPECT_EQ(names, (std::vector<std::string>{"scene.json", "model-00.json", "model-01.json", "model-02.json",
                                               "model-03.json"}));
    const std::string manifest = saved.at(0).second;
    EXPECT_EQ(manifest.find('\n'), manifest.size() - 1) << "one line and one final line feed";
    EXPECT_NE(manifest.find("\"schema\":\"kubra-scene/v1\""), std::string::npos);
    EXPECT_EQ(manifest.find("\"role\""), std::string::npos);
    EXPECT_NE(manifest.find(R"({"stage":true,"name":"stage","offset":[0,-22],"zoom":0.36,"ink":0})"), std::string::npos);
    EXPECT_NE(manifest.find(R"("main":1,)"), std::string::npos);
    EXPECT_NE(manifest.find(R"({"name":"main",)"), std::string::npos);
    EXPECT_NE(manifest.find(R"("motion":{"fps":10,"frames":[{"hold":1},{"hold":1}]})"), std::string::npos);
    EXPECT_NE(manifest.find(R"("look":"Quarter","outline":"Auto")"), std::string::npos);

    // Reopened under a name in capitals, the scene draws and saves the same.
    fs::copy_file(dir / "set.kubscene", dir / "Copy.KUBSCENE");
    r = runEditor(dir, {"--scene-out", "again.kubscene", "--scene-png", "again.png", "Copy.KUBSCENE"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(entries(dir / "again.kubscene"), saved);
    auto first = kubra::base::DecodePNG(slurp(dir / "set.png"));
    auto second = kubra::base::DecodePNG(slurp(dir / "again.png"));
    ASSERT_TRUE(first && second);
    size_t off = 0;
    for (size_t i = 0; i < first->Pix.size(); ++i) off += std::abs(int(first->Pix[i]) - int(second->Pix[i])) > 2;
    EXPECT_EQ(off, 0u);
}

TEST(SetRun, OutputsComeInOrderAndNeverReplaceAFile) {
    const fs::path dir = setFolder("set-run-order");
    writeFile(dir / "taken.kubscene", "mine");
    const EditorResult r =
        runEditor(dir, {"--timing-out", "t.json", "--scene-out", "taken.kubscene", "--scene-png", "p.png", "main.kubra"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.lastLine, "open taken.kubscene: file exists");
    EXPECT_EQ(slurp(dir / "taken.kubscene"), "mine");
    EXPECT_TRUE(fs::exists(dir / "t.json")) << "the timing comes first";
    EXPECT_FALSE(fs::exists(dir / "p.png")) << "nothing after the failure";
}

TEST(SetRun, TimingFilesComeBackAsTheyWere) {
    const fs::path dir = setFolder("set-run-timing");
    const std::string canonical = R"({"fps":12,"frames":[{"hold":2},{"hold":5,"cue":"impact"}]})" "\n";
    writeFile(dir / "t.json", canonical);
    EditorResult r = runEditor(dir, {"--pose", "pose.kubra", "--timing", "t.json", "--timing-out", "u.json", "main.kubra"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(slurp(dir / "u.json"), canonical);

    r = runEditor(dir, {"--timing", "t.json", "--timing-out", "v.json", "main.kubra"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.lastLine, "expected 1..60 fps and 1 frames (1..32)");
    EXPECT_FALSE(fs::exists(dir / "v.json"));
}

TEST(SetRun, RefusedInputsEndTheRunWithTheirOwnMessage) {
    const fs::path dir = setFolder("set-run-refused");
    writeFile(dir / "broken.kubscene", "PK\3\4 not really");
    writeFile(dir / "big.json", std::string(65537, ' '));
    std::vector<std::string> many = {"--timing-out", "m.json"};
    for (int i = 0; i < 32; ++i) many.insert(many.end(), {"--pose", "pose.kubra"});
    many.push_back("main.kubra");
    struct Case {
        std::vector<std::string> args;
        std::string last;
    };
    const Case cases[] = {
        {{"--scene-png", "b.png", "broken.kubscene"}, "zip: not a zip archive"},
        {{"--scene-png", "b.png", "missing.kubscene"}, "open missing.kubscene: no such file or directory"},
        {{"--timing-out", "b.json", "--pose", "actor.kubra", "main.kubra"},
         "pose \"actor.kubra\": expected grid size [16 16 16], got [8 8 16]"},
        {{"--timing-out", "b.json", "--pose", "nothing.kubra", "main.kubra"}, ""},
        {many, "at most 32 poses including Main"},
        {{"--timing", "big.json", "--timing-out", "b.json", "main.kubra"}, "settings too large"},
        {{"--game", "--scene-png", "b.png", "main.kubra", "stage.kubra", "nothing.kubra"}, ""},
        // What the set cannot draw yet is refused rather than left out of the picture.
        {{"--cue-light", "ice", "--scene-png", "b.png", "main.kubra"}, "--cue-light requires a game scene with a stage"},
        {{"--cue-light", "ice", "--scene-png", "b.png", "main.kubra", "stage.kubra"},
         "--cue-light needs the field light, which is not built yet"},
        {{"--animation-zip", "b.zip", "set.kubscene"}, "--animation-zip needs the frame archives, which are not built yet"},
    };
    for (const auto& c : cases) {
        const EditorResult r = runEditor(dir, c.args);
        EXPECT_EQ(r.status, 1) << c.args[1] << "\n" << r.err;
        if (!c.last.empty()) EXPECT_EQ(r.lastLine, c.last) << c.args[1];
    }
    for (auto name : {"b.png", "b.json", "m.json", "b.zip"}) EXPECT_FALSE(fs::exists(dir / name)) << name;
}

TEST(SetRun, TheGameAndExportViewsDrawTheWindow) {
    const fs::path dir = setFolder("set-run-views");
    const std::vector<std::vector<std::string>> runs = {
        {"--smoke-view", "game", "--smoke-png", "game.png", "main.kubra", "stage.kubra"},
        {"--smoke-view", "export", "--smoke-png", "export.png"},
    };
    for (const auto& args : runs) {
        const EditorResult r = runEditor(dir, args);
        ASSERT_EQ(r.status, 0) << r.err;
        auto png = kubra::base::DecodePNG(slurp(dir / args[3]));
        ASSERT_TRUE(png);
        EXPECT_EQ(png->Width, 1440);
        EXPECT_EQ(png->Height, 900);
    }
}

}  // namespace
