// The model desk as a batch run draws it: the shelf's slots with the live thumbnail and the
// asset icons, paging from five entries, a broken asset, and the palette part.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/png.h"
#include "studio/starter_models.h"
#include "studio/workspace.h"
#include "support/editor_process.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

struct workspaceRun {
    kubra::base::Image picture;
    int status = -1;
    std::string err;
};

// A fresh workspace whose starter project gets `extra` more copies of the cat (the ones
// listed in `broken` with a model file that does not decode), drawn by the desk or another
// view.
workspaceRun deskPicture(const fs::path& dir, int extra, std::vector<int> broken = {}, const std::string& view = "model") {
    const fs::path root = dir / "ws";
    auto ws = kubra::studio::Workspace::Open(root.string());
    EXPECT_TRUE(ws) << ws.error().message();
    const auto list = (*ws)->List();
    std::string project;
    for (const auto& a : list)
        if (a.Scope == "project") project = a.Project;
    const auto cat = kubra::studio::harborCat().Encode();
    for (int i = 0; i < extra; ++i) {
        auto a = (*ws)->ImportProjectAsset(project, "Copy " + std::to_string(i), *cat);
        EXPECT_TRUE(a) << a.error().message();
        if (std::find(broken.begin(), broken.end(), i) != broken.end())
            std::ofstream((*ws)->modelPath(a->ID), std::ios::trunc) << "{not a model";
    }
    const fs::path out = dir / "desk.png";
    const auto r = kubra::testing::runEditor(dir, {"--workspace", root.string(), "--smoke-view", view,
                                                   "--smoke-png", out.string()});
    workspaceRun run{{}, r.status, r.err};
    std::ifstream in(out, std::ios::binary);
    auto png = kubra::base::DecodePNG(std::string(std::istreambuf_iterator<char>(in), {}));
    if (png) run.picture = *png;
    return run;
}

bool same(kubra::base::RGBA a, uint32_t hex) {
    return a.R == ((hex >> 16) & 255) && a.G == ((hex >> 8) & 255) && a.B == (hex & 255);
}

// Pixels of a rectangle that are warm and bright, as the cat's fur is.
int furPixels(const kubra::base::Image& img, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const auto p = img.at(x, y);
            if (p.R > 150 && p.R > p.B + 60) ++n;
        }
    return n;
}

constexpr int kShelfTop = 779, kShelfBottom = 858;

TEST(DeskPictures, FourEntriesWithTheLiveThumbnailAndIcons) {
    const fs::path dir = kubra::testing::FreshDir("desk-four");
    const workspaceRun run = deskPicture(dir, 3);
    ASSERT_EQ(run.status, 0) << run.err;
    const auto& img = run.picture;
    ASSERT_EQ(img.Width, 1440);
    for (int k = 0; k < 4; ++k) {
        const int x = 34 + 238 * k, x2 = x + 232;
        SCOPED_TRACE(k);
        // Face: the main entry is selected and carries the amber bar.
        EXPECT_TRUE(same(img.at(x2 - 4, kShelfTop + 3), k == 0 ? 0x373b3f : 0x252628));
        EXPECT_EQ(same(img.at(x + 60, kShelfBottom - 4), 0xf2b15e), k == 0);
        EXPECT_TRUE(same(img.at(x2 + 3, kShelfTop + 30), 0x1c1d1e)) << "the gap shows the dock panel";
        if (k == 0)
            EXPECT_GT(furPixels(img, x + 3, kShelfTop + 6, x + 83, kShelfTop + 70), 300) << "Main's thumbnail";
        else
            EXPECT_GT(furPixels(img, x + 11, kShelfTop + 6, x + 75, kShelfTop + 70), 200) << "the asset's icon";
    }
    EXPECT_TRUE(same(img.at(34 + 4 * 238 + 10, kShelfTop + 30), 0x1c1d1e)) << "no fifth slot";
    // The palette part: the rule left of it and the cat's first swatch.
    EXPECT_TRUE(same(img.at(1000, 800), 0x35373a));
    const auto cat = kubra::studio::harborCat();
    const auto swatch = img.at(1014 + 10, 745 + 41 + 11);
    EXPECT_EQ(swatch.R, cat.Palette[0].R);
    EXPECT_EQ(swatch.G, cat.Palette[0].G);
    EXPECT_EQ(swatch.B, cat.Palette[0].B);
    fs::remove_all(dir);
}

TEST(DeskPictures, FiveEntriesShowPagesOfThree) {
    const fs::path dir = kubra::testing::FreshDir("desk-five");
    const workspaceRun run = deskPicture(dir, 4);
    ASSERT_EQ(run.status, 0) << run.err;
    const auto& img = run.picture;
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(same(img.at(34 + 244 * k + 236, kShelfTop + 3), k == 0 ? 0x373b3f : 0x252628)) << k;
    EXPECT_TRUE(same(img.at(34 + 3 * 244 + 10, kShelfTop + 30), 0x1c1d1e)) << "the fourth entry is on page 2";
    fs::remove_all(dir);
}

TEST(DeskPictures, ABrokenAssetKeepsThePlaceholderAndTheRunGoesOn) {
    const fs::path dir = kubra::testing::FreshDir("desk-broken");
    const workspaceRun run = deskPicture(dir, 2, {0});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto& img = run.picture;
    const int x1 = 34 + 244, x2 = 34 + 488;  // the broken copy and the good one; three slots of 244
    EXPECT_TRUE(same(img.at(x1 + 43, kShelfTop + 38), 0x252628)) << "the placeholder's face";
    EXPECT_TRUE(same(img.at(x1 + 11 + 9, kShelfTop + 38), 0x595c60)) << "the placeholder's frame";
    EXPECT_EQ(furPixels(img, x1 + 11, kShelfTop + 6, x1 + 75, kShelfTop + 70), 0);
    EXPECT_GT(furPixels(img, x2 + 11, kShelfTop + 6, x2 + 75, kShelfTop + 70), 200) << "the next icon still comes";
    fs::remove_all(dir);
}

// The slice editor's asset rail: each row carries the asset's icon left of its name, and a
// model that cannot be read keeps the placeholder.
TEST(AssetRailPictures, RowsShowTheAssetsIconOrThePlaceholder) {
    const fs::path dir = kubra::testing::FreshDir("rail-icons");
    const workspaceRun run = deskPicture(dir, 2, {1}, "edit");
    ASSERT_EQ(run.status, 0) << run.err;
    const auto& img = run.picture;
    ASSERT_EQ(img.Width, 1440);
    // The rail spans x 20…258 from y 116; rows of 44 from y 205, icons at x 35…73.
    const int rows[] = {205, 249, 293};  // Harbor Cat, Copy 0, Copy 1 (broken)
    EXPECT_GT(furPixels(img, 35, rows[0] + 1, 73, rows[0] + 39), 150) << "Harbor Cat's icon";
    EXPECT_GT(furPixels(img, 35, rows[1] + 1, 73, rows[1] + 39), 150) << "its copy's icon";
    EXPECT_EQ(furPixels(img, 35, rows[2] + 1, 73, rows[2] + 39), 0);
    EXPECT_TRUE(same(img.at(35 + 9, rows[2] + 20), 0x595c60)) << "the placeholder's frame";
    fs::remove_all(dir);
}

// The expanded diorama of Main and two poses from the command line, the second one current,
// with holds and a cue from a timing file: the strip's tiles and hold bars.
TEST(DeskPictures, DioramaStripFromPoseFrameAndTimingFlags) {
    const fs::path dir = kubra::testing::FreshDir("desk-diorama");
    const auto cat = kubra::studio::harborCat().Encode();
    for (const char* name : {"main.kubra", "b.kubra", "c.kubra"}) std::ofstream(dir / name) << *cat;
    std::ofstream(dir / "timing.json") << R"({"fps":10,"frames":[{"hold":2},{"hold":6},{"hold":3,"cue":"impact"}]})";
    auto run = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = {"--smoke-view", "diorama", "--pose", (dir / "b.kubra").string(), "--pose",
                                         (dir / "c.kubra").string(), "--smoke-png", (dir / "d.png").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back((dir / "main.kubra").string());
        fs::remove(dir / "d.png");
        return kubra::testing::runEditor(dir, args);
    };
    const auto r = run({"--frame", "1", "--timing", (dir / "timing.json").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    std::ifstream in(dir / "d.png", std::ios::binary);
    auto png = kubra::base::DecodePNG(std::string(std::istreambuf_iterator<char>(in), {}));
    ASSERT_TRUE(png);
    // Three frames: a pitch of 232, tiles 228 wide from x 34 + 232·j, y 790…843; the bars
    // at y 836…839 are hold · 220 ÷ 8 long.
    const struct {
        int hold;
        uint32_t bar;
        bool selected;
    } frames[] = {{2, 0xc3c0b8, false}, {6, 0xf2b15e, true}, {3, 0x8fd9ba, false}};
    for (int j = 0; j < 3; ++j) {
        SCOPED_TRACE(j);
        const int left = 34 + 232 * j, length = frames[j].hold * 220 / 8;
        EXPECT_TRUE(same(png->at(left + 200, 792), frames[j].selected ? 0x373b3f : 0x252628));
        EXPECT_TRUE(same(png->at(left + 4 + length - 2, 837), frames[j].bar));
        EXPECT_TRUE(same(png->at(left + 4 + length + 2, 837), frames[j].selected ? 0x373b3f : 0x252628));
        EXPECT_GT(furPixels(*png, left + 2, 791, left + 47, 836), 100) << "the frame's thumbnail";
    }

    const auto far = run({"--frame", "3"});
    EXPECT_EQ(far.status, 1);
    EXPECT_EQ(far.lastLine, "frame out of range");
    fs::remove_all(dir);
}

}  // namespace
