/*
 * Checks Render and renderTurn on a sample voxel document: still views must match directly encoded
 * orbit previews byte for byte, and the turn must be an MP4 whose frames ffprobe can count. The
 * fixture points TMPDIR at an empty folder, so anything found there after a turn counts as a
 * leftover. Turns are also run with a missing program, with one that exits early and with a stop
 * already requested.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stop_token>

#include "base/png.h"
#include "posting/media.h"
#include "voxel/preview.h"

namespace kubra::posting {
namespace {

namespace fs = std::filesystem;

// Every test gets its own temporary folder, so leftovers of the encoder show.
class PostingMedia : public ::testing::Test {
protected:
    void SetUp() override {
        tmp = fs::path(::testing::TempDir()) /
              ("posting-media-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // A folder kept from an earlier run would make leftovers() true before the test has done
        // anything.
        fs::remove_all(tmp);
        fs::create_directories(tmp);
        ::setenv("TMPDIR", tmp.c_str(), 1);
    }
    bool leftovers() const { return !fs::is_empty(tmp); }
    fs::path tmp;
    voxel::Document doc = voxel::Sample();
};

TEST_F(PostingMedia, StillsAreOrbitPreviewsAtTheirSteps) {
    // A full circle is 32 steps, so each quarter turn adds 8: right is 8, back 16 and left 24.
    const std::pair<const char*, int> views[] = {{"front", 0}, {"right", 8}, {"back", 16}, {"left", 24}};
    for (auto [view, step] : views) {
        auto m = Render({}, doc, view);
        ASSERT_TRUE(m) << view << ": " << m.error().message();
        EXPECT_EQ(m->Type, "image/png") << view;
        auto want = base::EncodePNG(voxel::OrbitPreview(doc, step));
        ASSERT_TRUE(want);
        EXPECT_EQ(m->Data, *want) << view;
        auto img = base::DecodePNG(m->Data);
        ASSERT_TRUE(img);
        EXPECT_EQ(img->Width, 512);
        EXPECT_EQ(img->Height, 512);
    }
    // The sides differ: a wrong step would show the same picture twice.
    EXPECT_NE(Render({}, doc, "front")->Data, Render({}, doc, "right")->Data);
}

TEST_F(PostingMedia, UnknownViewIsNamed) {
    auto m = Render({}, doc, "top");
    ASSERT_FALSE(m);
    EXPECT_EQ(m.error().message(), "unknown view \"top\"");
}

TEST_F(PostingMedia, TurnIsOneTurnOf32FramesAt8PerSecond) {
    auto m = Render({}, doc, "turn");
    ASSERT_TRUE(m) << m.error().message();
    EXPECT_EQ(m->Type, "video/mp4");
    // An MP4 file opens with a four byte box size followed by the box type, hence offset 4.
    EXPECT_EQ(m->Data.compare(4, 4, "ftyp"), 0);
    EXPECT_FALSE(leftovers()) << "the kubra-turn- folder was left behind";

    // Written only after the leftovers check, because the probe file lands in the same folder and
    // would make that check fail.
    const auto file = tmp / "probe.mp4";
    std::ofstream(file, std::ios::binary) << m->Data;
    const std::string cmd = "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                            "stream=codec_name,width,height,r_frame_rate,nb_read_frames -of csv=p=0 '" +
                            file.string() + "'";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[256] = {};
    ASSERT_NE(fgets(line, sizeof line, p), nullptr);
    pclose(p);
    EXPECT_EQ(std::string(line), "h264,512,512,8/1,32\n");
}

TEST_F(PostingMedia, TurnWithoutTheEncoder) {
    auto m = renderTurn({}, doc, TurnSettings{.Program = "kubra-no-such-encoder"});
    ASSERT_FALSE(m);
    EXPECT_EQ(m.error().message(), "動画にはffmpegが必要です");
    EXPECT_FALSE(leftovers());
    // The stills do not need it.
    EXPECT_TRUE(Render({}, doc, "front"));
}

TEST_F(PostingMedia, CancelledTurnEndsAndCleansUp) {
    std::stop_source stop;
    // Stopping before Render is called keeps the result independent of how fast the encoder runs.
    stop.request_stop();
    Context ctx;
    ctx.Stop = stop.get_token();
    auto m = Render(ctx, doc, "turn");
    ASSERT_FALSE(m);
    EXPECT_EQ(m.error().message(), "動画を書き出せません");
    EXPECT_FALSE(leftovers());
}

TEST_F(PostingMedia, FailingEncoderIsReported) {
    // "false" starts but takes no frames.
    auto m = renderTurn({}, doc, TurnSettings{.Program = "false"});
    ASSERT_FALSE(m);
    EXPECT_EQ(m.error().message(), "動画を書き出せません");
    EXPECT_FALSE(leftovers());
}

}  // namespace
}  // namespace kubra::posting
