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
        {{"--cue-light", "ice", "--scene-png", "b.png", "main.kubra"}, "--cue-light requires a game scene with a stage"},
        {{"--cue-light", "Ice", "--scene-png", "b.png", "main.kubra", "stage.kubra"}, "expected off, ice or fire"},
        {{"--cue-light", "2", "--scene-png", "b.png", "main.kubra", "stage.kubra"}, "expected off, ice or fire"},
        {{"--field-png", "b.png", "main.kubra"}, "--field-png requires a stage"},
        {{"--animation-zip", "b.zip", "set.kubscene"}, "open set.kubscene: no such file or directory"},
    };
    for (const auto& c : cases) {
        const EditorResult r = runEditor(dir, c.args);
        EXPECT_EQ(r.status, 1) << c.args[1] << "\n" << r.err;
        if (!c.last.empty()) EXPECT_EQ(r.lastLine, c.last) << c.args[1];
    }
    for (auto name : {"b.png", "b.json", "m.json", "b.zip"}) EXPECT_FALSE(fs::exists(dir / name)) << name;
}

kubra::base::Image picture(const fs::path& p) {
    auto png = kubra::base::DecodePNG(slurp(p));
    EXPECT_TRUE(png) << p;
    return png ? *png : kubra::base::Image();
}

// The stage's field image: what each canvas pixel shows of the stage, then its heights.
TEST(SetRun, TheFieldImageHoldsTheStagesCellsFacesAndHeights) {
    const fs::path dir = setFolder("set-run-field");
    // A ground of height 3 with one tower of height 6 at (5, 7); the column (20, 30) empty.
    kubra::voxel::Document ground = box({48, 40, 6}, {47, 39, 2}, 2);
    for (int64_t z = 3; z < 6; ++z) ground.Cells.set({5, 7, z}, 4);
    ground.Cells.erase({20, 30, 0}), ground.Cells.erase({20, 30, 1}), ground.Cells.erase({20, 30, 2});
    writeFile(dir / "ground.kubra", *ground.Encode());
    const EditorResult r = runEditor(dir, {"--field-png", "field.png", "main.kubra", "ground.kubra"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(fs::status(dir / "field.png").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    const kubra::base::Image img = picture(dir / "field.png");
    ASSERT_EQ(img.Width, 480);
    ASSERT_EQ(img.Height, 398);

    // Every covered pixel of the hit rows names a filled cell of the ground and a face of it
    // that looks onto an empty neighbour.
    static const int64_t step[7][3] = {{0, 0, 0}, {-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
    int covered = 0;
    for (int y = 0; y < 270; ++y)
        for (int x = 0; x < 480; ++x) {
            const auto p = img.at(x, y);
            if (p.A == 0) {
                EXPECT_EQ(p.R | p.G | p.B, 0) << x << "," << y;
                continue;
            }
            ASSERT_EQ(p.A, 255) << x << "," << y;
            ++covered;
            const kubra::voxel::Pos cell{p.R & 127, p.G & 127, p.B & 127};
            const int face = (p.R >> 7) | (p.G >> 7) << 1 | (p.B >> 7) << 2;
            ASSERT_TRUE(ground.Cells.contains(cell)) << x << "," << y;
            ASSERT_TRUE(face >= 1 && face <= 6) << x << "," << y;
            const kubra::voxel::Pos out{cell.X + step[face][0], cell.Y + step[face][1], cell.Z + step[face][2]};
            EXPECT_FALSE(ground.Cells.contains(out)) << x << "," << y << " face " << face;
        }
    EXPECT_GT(covered, 2000);

    // Heights: red 1 + the highest z, transparent where a column is empty or outside the model.
    const struct {
        int x, y;
        kubra::base::RGBA want;
    } heights[] = {
        {0, 0, {3, 0, 0, 255}},    {47, 39, {3, 0, 0, 255}}, {5, 7, {6, 0, 0, 255}},  {6, 7, {3, 0, 0, 255}},
        {20, 30, {0, 0, 0, 0}},    {48, 0, {0, 0, 0, 0}},    {0, 40, {0, 0, 0, 0}},   {479, 127, {0, 0, 0, 0}},
    };
    for (const auto& h : heights) EXPECT_EQ(img.at(h.x, 270 + h.y), h.want) << h.x << "," << h.y;

    // A second run never replaces the file.
    const std::string first = slurp(dir / "field.png");
    const EditorResult again = runEditor(dir, {"--field-png", "field.png", "main.kubra", "ground.kubra"});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.lastLine, "open field.png: file exists");
    EXPECT_EQ(slurp(dir / "field.png"), first);
}

TEST(SetRun, TheFieldImageComesAfterTheTimingAndBeforeTheScene) {
    const fs::path dir = setFolder("set-run-field-order");
    writeFile(dir / "taken.png", "mine");
    const EditorResult r = runEditor(dir, {"--timing-out", "t.json", "--field-png", "taken.png", "--scene-out",
                                           "s.kubscene", "main.kubra", "stage.kubra"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.lastLine, "open taken.png: file exists");
    EXPECT_EQ(slurp(dir / "taken.png"), "mine");
    EXPECT_TRUE(fs::exists(dir / "t.json"));
    EXPECT_FALSE(fs::exists(dir / "s.kubscene"));
}

// Summed red minus blue over the pixels where two pictures differ, and how many those are.
struct change {
    int pixels = 0;
    long warmth = 0;
};
change compare(const kubra::base::Image& from, const kubra::base::Image& to) {
    change c;
    for (int y = 0; y < from.Height; ++y)
        for (int x = 0; x < from.Width; ++x) {
            const auto a = from.at(x, y), b = to.at(x, y);
            if (a == b) continue;
            ++c.pixels;
            c.warmth += (int(b.R) - int(b.B)) - (int(a.R) - int(a.B));
        }
    return c;
}

// The cue light over a set: off leaves the stage as it is; fire warms it and ice cools it
// around Main's feet; the light is drawn into the set picture and the window alike.
TEST(SetRun, TheCueLightLightsTheStageAroundMainsFeet) {
    const fs::path dir = setFolder("set-run-cue-light");
    // A dark ground, so that the light has room to brighten it.
    kubra::voxel::Document ground = box({48, 40, 3}, {47, 39, 2}, 2);
    ground.Palette[2] = {70, 70, 80};
    writeFile(dir / "ground.kubra", *ground.Encode());
    const auto shot = [&](const std::string& light) {
        const std::string name = "lit-" + light + ".png";
        const EditorResult r =
            runEditor(dir, {"--game", "--cue-light", light, "--scene-png", name, "main.kubra", "ground.kubra"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("not built"), std::string::npos) << r.err;
        return picture(dir / name);
    };
    const kubra::base::Image off = shot("off"), fire = shot("fire"), ice = shot("ice");
    const EditorResult plainRun = runEditor(dir, {"--game", "--scene-png", "plain.png", "main.kubra", "ground.kubra"});
    ASSERT_EQ(plainRun.status, 0) << plainRun.err;
    EXPECT_EQ(picture(dir / "plain.png").Pix, off.Pix) << "off is no light";
    const change warm = compare(off, fire), cool = compare(off, ice);
    EXPECT_GT(warm.pixels, 100);
    EXPECT_GT(cool.pixels, 100);
    EXPECT_GT(warm.warmth, 0);
    EXPECT_LT(cool.warmth, 0);
    // The light only brightens: no channel of a lit pixel goes down, and transparency stays.
    for (size_t i = 0; i < off.Pix.size(); i += 4) {
        for (size_t c = 0; c < 3; ++c) ASSERT_GE(fire.Pix[i + c] + 1, off.Pix[i + c]) << i / 4;
        ASSERT_EQ(fire.Pix[i + 3], off.Pix[i + 3]) << i / 4;
    }
}

// With an impact cue the light has travelled to the other actor's feet; without a cue it
// stays above Main's.
TEST(SetRun, AnImpactCueCarriesTheLightToTheOtherActor) {
    const fs::path dir = setFolder("set-run-cue-travel");
    kubra::voxel::Document ground = box({48, 40, 3}, {47, 39, 2}, 2);
    ground.Palette[2] = {70, 70, 80};
    writeFile(dir / "ground.kubra", *ground.Encode());
    writeFile(dir / "impact.json", R"({"fps":12,"frames":[{"hold":2,"cue":"impact"},{"hold":5}]})");
    writeFile(dir / "plain.json", R"({"fps":12,"frames":[{"hold":2},{"hold":5}]})");
    // The light's middle across the canvas: the x of the brightening, weighted by it.
    const auto lightX = [&](const std::string& timing) {
        std::vector<kubra::base::Image> shots;
        for (const std::string light : {"off", "fire"}) {
            const std::string name = timing + "-" + light;
            // Writing the scene arranges the actors on the stage.
            const EditorResult r = runEditor(
                dir, {"--game", "--pose", "pose.kubra", "--timing", timing + ".json", "--cue-light", light, "--scene-out",
                      name + ".kubscene", "--scene-png", name + ".png", "main.kubra", "ground.kubra", "actor.kubra"});
            EXPECT_EQ(r.status, 0) << r.err;
            shots.push_back(picture(dir / (name + ".png")));
        }
        double sum = 0, weighted = 0;
        for (int y = 0; y < shots[0].Height; ++y)
            for (int x = 0; x < shots[0].Width; ++x) {
                const auto a = shots[0].at(x, y), b = shots[1].at(x, y);
                const double gain = (b.R + b.G + b.B) - (a.R + a.G + a.B);
                sum += gain;
                weighted += gain * x;
            }
        EXPECT_GT(sum, 1000) << timing;
        return sum > 0 ? weighted / sum : 0.0;
    };
    const double still = lightX("plain"), travelled = lightX("impact");
    EXPECT_GT(std::abs(travelled - still), 40) << "still at " << still << ", travelled to " << travelled;
}

// The set shows Main as the stage previews it: with painted edges on, their variant.
TEST(SetRun, TheSetShowsMainsPaintedEdges) {
    const fs::path dir = setFolder("set-run-edges");
    kubra::voxel::Document step = *kubra::voxel::New(6, 6, 6);
    for (int64_t z = 0; z < 6; ++z)
        for (int64_t y = 0; y < 6; ++y)
            for (int64_t x = 0; x < 6; ++x)
                if (z < 3 || (x >= 2 && x < 4)) step.Cells.set({x, y, z}, 6);
    writeFile(dir / "step.kubra", *step.Encode());
    const auto shot = [&](const std::string& name, std::vector<std::string> flags) {
        flags.insert(flags.end(), {"--game", "--scene-png", name, "step.kubra"});
        const EditorResult r = runEditor(dir, flags);
        EXPECT_EQ(r.status, 0) << r.err;
        return picture(dir / name);
    };
    const auto plain = shot("plain.png", {});
    const auto tinted = shot("tinted.png", {"--smoke-painted-edge", "--smoke-tint", "100"});
    const auto bevelOnly = shot("bevel-only.png", {"--smoke-bevel"});
    EXPECT_NE(plain.Pix, tinted.Pix);
    EXPECT_EQ(plain.Pix, bevelOnly.Pix);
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

TEST(SetRun, TheMotionViewOpensAStoredScene) {
    const fs::path dir = setFolder("set-run-motion-view");
    const std::string scene = KUBRA_TEST_DATA "/scene/full.kubscene";
    const EditorResult r =
        runEditor(dir, {"--smoke-view", "motion", "--smoke-png", "motion.png", "--scene-out", "again.kubscene", scene});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("not built yet"), std::string::npos) << r.err;
    auto png = kubra::base::DecodePNG(slurp(dir / "motion.png"));
    ASSERT_TRUE(png);
    EXPECT_EQ(png->Width, 1440);
    EXPECT_EQ(entries(dir / "again.kubscene"), entries(scene)) << "the motion page changes nothing of the scene";
}

}  // namespace
