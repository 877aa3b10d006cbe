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

}  // namespace
