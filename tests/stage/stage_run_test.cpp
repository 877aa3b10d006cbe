// Moments of the example scene through the editor's batch picture, run as a script runs it:
// the same moment always gives the same PNG bytes, at any thread count of the software
// renderer, and a clip of an actor shows that actor alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/png.h"
#include "editor/stage/motion_example.h"
#include "support/editor_process.h"
#include "support/file_bytes.h"
#include "support/scratch_dir.h"

namespace kubra::editor {
namespace {

namespace fs = std::filesystem;
using kubra::testing::readFile;
using kubra::testing::runEditor;

struct StageRun : ::testing::Test {
    void SetUp() override {
        dir = kubra::testing::FreshDir("stage-run");
        auto scene = motionExample();
        ASSERT_TRUE(scene) << scene.error().message();
        ASSERT_TRUE(writeNewScene((dir / "example.kubscene").string(), *scene));
        fs::create_directories(dir / "ws");
    }
    // The picture of one moment, as PNG bytes; empty when the run failed.
    std::string picture(int64_t id, int64_t tick, const std::string& name) {
        const auto r = runEditor(dir, {"--workspace=" + (dir / "ws").string(), "--scene-png", name, "--play-id",
                                       std::to_string(id), "--play-tick", std::to_string(tick), "example.kubscene"});
        EXPECT_EQ(r.status, 0) << r.err;
        return readFile(dir / name);
    }
    fs::path dir;
};

TEST_F(StageRun, EveryMomentGivesTheSameBytesOnEveryRun) {
    struct Case { int64_t id, tick; bool alone; };
    const Case cases[] = {{18, 72, false}, {18, 123, false}, {7, 30, true}};
    std::vector<std::string> first;
    for (const auto& c : cases) {
        const std::string tag = std::to_string(c.id) + "-" + std::to_string(c.tick);
        const std::string a = picture(c.id, c.tick, tag + "-a.png"), b = picture(c.id, c.tick, tag + "-b.png");
        ASSERT_FALSE(a.empty()) << tag;
        EXPECT_EQ(a, b) << tag;
        auto img = base::DecodePNG(a);
        ASSERT_TRUE(img) << img.error().message();
        ASSERT_EQ(img->Width, 480);
        ASSERT_EQ(img->Height, 270);
        bool clearBorder = true;
        for (int x = 0; x < 480; ++x) clearBorder = clearBorder && !img->at(x, 0).A && !img->at(x, 269).A;
        for (int y = 0; y < 270; ++y) clearBorder = clearBorder && !img->at(0, y).A && !img->at(479, y).A;
        EXPECT_EQ(clearBorder, c.alone) << tag;
        if (c.alone) {
            EXPECT_GT(img->at(240, 135).A, 0) << tag;
        }
        first.push_back(a);
    }
    EXPECT_NE(first[0], first[1]);
    // One rendering thread gives the same pixels as the default.
    setenv("LP_NUM_THREADS", "1", 1);
    const std::string single = picture(18, 123, "single.png");
    unsetenv("LP_NUM_THREADS");
    EXPECT_EQ(single, first[1]);
}

TEST_F(StageRun, UnknownSelectionsAreRefused) {
    struct Case { int64_t id, tick; const char* message; };
    const Case cases[] = {{99, 0, "unknown --play-id"}, {18, 216, "empty animation or --play-tick out of range"}};
    for (const auto& c : cases) {
        const auto r = runEditor(dir, {"--workspace=" + (dir / "ws").string(), "--scene-png", "x.png", "--play-id",
                                       std::to_string(c.id), "--play-tick", std::to_string(c.tick), "example.kubscene"});
        EXPECT_NE(r.status, 0) << c.message;
        EXPECT_EQ(r.lastLine, c.message);
        EXPECT_FALSE(fs::exists(dir / "x.png"));
    }
}

}  // namespace
}  // namespace kubra::editor
