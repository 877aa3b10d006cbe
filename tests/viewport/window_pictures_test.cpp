// The window's pictures as a batch run writes them, for the sample and the starter cat in
// the first seven looks and in each ink style.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/png.h"
#include "support/editor_process.h"
#include "support/pictures.h"
#include "support/scratch_dir.h"
#include "voxel/document.h"

namespace {

namespace fs = std::filesystem;

kubra::base::Image smokePicture(const fs::path& dir, const std::string& name, std::vector<std::string> args) {
    const fs::path out = dir / (name + ".png");
    args.insert(args.begin(), {"--smoke-png", out.string(), "--smoke-size", "1140x760"});
    const auto r = kubra::testing::runEditor(dir, args);
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    std::ifstream in(out, std::ios::binary);
    auto png = kubra::base::DecodePNG(std::string(std::istreambuf_iterator<char>(in), {}));
    EXPECT_TRUE(png) << name;
    return png ? *png : kubra::base::Image{};
}

TEST(WindowPictures, LooksAndInkStylesOfTheSampleAndTheCat) {
    const fs::path dir = kubra::testing::FreshDir("window-pictures");
    {
        auto bytes = kubra::voxel::Sample().Encode();
        ASSERT_TRUE(bytes);
        std::ofstream(dir / "sample.kubra", std::ios::binary) << *bytes;
    }
    const std::string looks[] = {"neutral", "studio", "diorama", "anime", "highland", "storybook", "pixel flat"};
    for (int i = 0; i < 7; ++i) {
        const std::string look = looks[i];
        // No model file: the workspace opens its starter cat.
        kubra::testing::expectStoredPicture(smokePicture(dir, "cat-look" + std::to_string(i), {"--look", look}),
                                            "window", "cat-look" + std::to_string(i));
        kubra::testing::expectStoredPicture(
            smokePicture(dir, "sample-look" + std::to_string(i), {"--smoke-look", look, "sample.kubra"}), "window",
            "sample-look" + std::to_string(i));
    }
    for (const std::string style : {"solid", "brush", "voxel", "tone"}) {
        kubra::testing::expectStoredPicture(smokePicture(dir, "cat-" + style, {"--outline", style, "--ink", "4"}),
                                            "window", "cat-ink-" + style);
        kubra::testing::expectStoredPicture(
            smokePicture(dir, "sample-" + style, {"--outline", style, "--smoke-yaw", "0.7", "sample.kubra"}), "window",
            "sample-ink-" + style);
    }
    // The camera flags: a lower, closer view.
    kubra::testing::expectStoredPicture(
        smokePicture(dir, "sample-camera", {"--smoke-pitch", "0.2", "--smoke-zoom", "1.6", "--smoke-yaw", "-1.2", "sample.kubra"}),
        "window", "sample-camera");
    // The slice editor over the cat, in the slice and the front view.
    for (const std::string view : {"edit", "front"}) {
        kubra::testing::expectStoredPicture(smokePicture(dir, "cat-" + view, {"--smoke-view", view}), "window",
                                            "cat-view-" + view);
    }
}

// The styled looks by the names of --smoke-look, in any case.
TEST(WindowPictures, StyledLooksOfTheSampleAndTheCat) {
    const fs::path dir = kubra::testing::FreshDir("window-pictures-styled");
    {
        auto bytes = kubra::voxel::Sample().Encode();
        ASSERT_TRUE(bytes);
        std::ofstream(dir / "sample.kubra", std::ios::binary) << *bytes;
    }
    const std::string looks[] = {"quarter", "Toon Sky", "toon ink", "DARK FANTASY", "gothic",
                                 "realistic", "cinematic", "miniature", "dark pixel"};
    for (int i = 0; i < 9; ++i) {
        const std::string name = "look" + std::to_string(i + 7);
        kubra::testing::expectStoredPicture(smokePicture(dir, "cat-" + name, {"--smoke-look", looks[i]}), "window",
                                            "cat-" + name);
        kubra::testing::expectStoredPicture(smokePicture(dir, "sample-" + name, {"--smoke-look", looks[i], "sample.kubra"}),
                                            "window", "sample-" + name);
    }
}

bool samePicture(const kubra::base::Image& a, const kubra::base::Image& b) { return a.Pix == b.Pix; }

// The painted-edge preview of the QA flags: bevel alone leaves the picture plain, painted
// edges change it, and the tint is kept within 0..100.
TEST(WindowPictures, PaintedEdgePreviewFlags) {
    const fs::path dir = kubra::testing::FreshDir("window-pictures-edges");
    {
        // A block with a column on it: the column's foot has inner corners on the front,
        // and the upper corners of both are cut by the bevel.
        kubra::voxel::Document step = *kubra::voxel::New(6, 6, 6);
        for (int64_t z = 0; z < 6; ++z)
            for (int64_t y = 0; y < 6; ++y)
                for (int64_t x = 0; x < 6; ++x)
                    if (z < 3 || (x >= 2 && x < 4)) step.Cells.set({x, y, z}, 6);
        std::ofstream(dir / "step.kubra", std::ios::binary) << *step.Encode();
    }
    const auto shot = [&](const std::string& name, std::vector<std::string> flags) {
        flags.push_back("step.kubra");
        return smokePicture(dir, name, flags);
    };
    const auto plain = shot("plain", {});
    const auto bevelOnly = shot("bevel-only", {"--smoke-bevel"});
    const auto tinted = shot("tint-100", {"--smoke-painted-edge", "--smoke-tint", "100"});
    const auto over = shot("tint-250", {"--smoke-painted-edge", "--smoke-tint", "250"});
    const auto none = shot("tint-0", {"--smoke-painted-edge", "--smoke-tint", "-5"});
    const auto beveled = shot("bevel", {"--smoke-painted-edge", "--smoke-bevel", "--smoke-tint", "0"});
    EXPECT_TRUE(samePicture(plain, bevelOnly)) << "bevel without painted edges";
    EXPECT_FALSE(samePicture(plain, tinted)) << "painted edges at tint 100";
    EXPECT_TRUE(samePicture(tinted, over)) << "250 draws as 100";
    EXPECT_TRUE(samePicture(none, plain)) << "-5 draws as 0, which paints nothing";
    EXPECT_FALSE(samePicture(beveled, none)) << "the bevel cuts corners";
    kubra::testing::expectStoredPicture(tinted, "window", "step-painted-edge");
}

}  // namespace
