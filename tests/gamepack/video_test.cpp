/*
 * Checks how frames are piped through ffmpeg and how its output, errors and end are handled.
 * EncodeVideo finds the program through PATH, so most cases put a small shell script of that name
 * in front and let it misbehave in one chosen way. A writer callback supplies the frames through
 * VideoInput while the encoder runs. The cases without a script use the installed ffmpeg, and one
 * also needs ffprobe.
 */
#include "gamepack/video.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace kubra::gamepack {
namespace {

namespace fs = std::filesystem;

// Runs the test with a folder of stand-in programs first on the search path.
class Video : public ::testing::Test {
protected:
    // The process ID in the folder name keeps test processes running side by side apart. PATH is
    // copied into a string because the pointer from getenv may not survive a later setenv.
    void SetUp() override {
        dir_ = fs::temp_directory_path() / fmt::format("kubra-video-{}", getpid());
        fs::create_directories(dir_);
        const char* path = std::getenv("PATH");
        oldPath_ = path ? path : "";
    }
    // PATH belongs to the whole process, so a script left on it would also be found by later
    // cases.
    void TearDown() override {
        setenv("PATH", oldPath_.c_str(), 1);
        fs::remove_all(dir_);
    }
    // Puts a shell script named ffmpeg in front of the real one.
    void fakeFFmpeg(const std::string& body) {
        const fs::path p = dir_ / "ffmpeg";
        // The temporary stream is flushed and closed at the end of this statement, before anything
        // can run the script.
        std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(p, fs::perms::owner_all);
        // Built from the saved PATH, so a second script in the same case does not add the folder
        // twice, and cat, head and sleep are still found.
        setenv("PATH", (dir_.string() + ":" + oldPath_).c_str(), 1);
    }
    // Like `sh -c`, returning standard output.
    static std::string run(const std::string& cmd) {
        // Gives an empty string when the command cannot be started. The exit status is dropped, so
        // callers judge by the text alone.
        std::string out;
        FILE* f = popen(cmd.c_str(), "r");
        if (!f) return out;
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
        pclose(f);
        return out;
    }
    fs::path dir_;
    std::string oldPath_;
};

// Frames of a moving gradient.
FrameWriter gradient(int width, int height, int frames) {
    // Sizes are captured by value because the returned writer outlives this call.
    return [=](const Context&, VideoInput& in) -> Result<void> {
        std::string frame(size_t(width) * size_t(height) * 4, '\0');
        for (int f = 0; f < frames; ++f) {
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    char* p = &frame[(size_t(y) * size_t(width) + size_t(x)) * 4];
                    // The casts wrap at 256: x = 95 in frame 11 gives 380 + 88 = 468, stored as
                    // 212.
                    p[0] = char(x * 4 + f * 8), p[1] = char(y * 4), p[2] = char(f * 20), p[3] = char(255);
                }
            // One write per frame. The first failed write ends the loop, so a writer does not keep
            // feeding an encoder that has gone.
            TRY(in.Write(frame));
        }
        return {};
    };
}

TEST_F(Video, EncodesH264WithTheRealEncoder) {
    auto mp4 = EncodeVideo({}, 96, 64, gradient(96, 64, 12));
    ASSERT_TRUE(mp4) << mp4.error().message();
    const fs::path file = dir_ / "out.mp4";
    std::ofstream(file, std::ios::binary) << *mp4;
    const std::string probe = run("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                  "stream=codec_name,width,height,nb_read_frames,pix_fmt -of csv=p=0 '" +
                                  file.string() + "'");
    // ffprobe prints fields in its own order, so the pixel format comes before the frame count
    // although it was asked for last. The 12 is a count of decoded frames.
    EXPECT_EQ(probe, "h264,96,64,yuv420p,12\n");
}

TEST_F(Video, PassesExactlyTheEncoderArguments) {
    // Prints one argument per line, then drains its input so that the write succeeds.
    fakeFFmpeg("printf '%s\\n' \"$@\"; cat >/dev/null");
    auto out = EncodeVideo({}, 960, 196, [](const Context&, VideoInput& in) { return in.Write("frame"); });
    ASSERT_TRUE(out) << out.error().message();
    std::string expected;
    for (const auto& a : videoArguments(960, 196)) expected += a + "\n";
    EXPECT_EQ(*out, expected);
    EXPECT_EQ(videoArguments(960, 196).size(), 28u);
    EXPECT_EQ(videoArguments(960, 196)[7], "960x196");
}

TEST_F(Video, SaysSoWhenTheEncoderIsMissing) {
    // PATH is now just the empty folder, so no ffmpeg can be found. The writer must not be called
    // in that case.
    setenv("PATH", dir_.c_str(), 1);
    bool called = false;
    auto out = EncodeVideo({}, 16, 16, [&](const Context&, VideoInput&) -> Result<void> {
        called = true;
        return {};
    });
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().message().rfind("動画には ffmpeg が必要です。video を省略すると PNG で確認できます。", 0), 0u)
        << out.error().message();
    EXPECT_FALSE(called);
}

TEST_F(Video, TheWritersOwnErrorWins) {
    auto out = EncodeVideo({}, 16, 16, [](const Context&, VideoInput& in) -> Result<void> {
        // One complete frame goes through first, so the encoder is already running when the writer
        // fails.
        TRY(in.Write(std::string(16 * 16 * 4, '\x7f')));
        return Error("render failed");
    });
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().message(), "render failed");
}

TEST_F(Video, AnEncoderThatEndsEarlyIsAnError) {
    // It exits without reading: writing many frames must neither hang nor end the test.
    fakeFFmpeg("echo 'unknown encoder' >&2; exit 3");
    // 100 frames of 518,400 bytes are far more than a pipe holds, so the writer is sure to meet
    // the closed end.
    auto out = EncodeVideo({}, 480, 270, gradient(480, 270, 100));
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().message(),
              "MP4 の生成に失敗しました。video を省略すると PNG で確認できます。exit status 3: unknown encoder");
    // Ending with success after reading only part of the frames is still a failure.
    fakeFFmpeg("head -c 1000 >/dev/null");
    out = EncodeVideo({}, 480, 270, gradient(480, 270, 40));
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().message().rfind("MP4 の生成に失敗しました。", 0), 0u) << out.error().message();
}

TEST_F(Video, ReadsOutputWhileFramesAreWritten) {
    // Writes far more than a pipe holds before it reads anything.
    fakeFFmpeg("head -c 3000000 /dev/zero; cat >/dev/null");
    // The script fills its output before it reads, while about 15 MB of frames wait to go in. If
    // output were read only after the last frame, both sides would block for ever.
    auto out = EncodeVideo({}, 480, 270, gradient(480, 270, 30));
    ASSERT_TRUE(out) << out.error().message();
    EXPECT_EQ(out->size(), 3'000'000u);
}

TEST_F(Video, CapsTheOutputAtFourMebibytes) {
    fakeFFmpeg("cat >/dev/null; head -c 4194304 /dev/zero");
    // 4,194,304 is 4 * 1024 * 1024, so exactly the limit is still accepted.
    auto out = EncodeVideo({}, 16, 16, gradient(16, 16, 2));
    ASSERT_TRUE(out) << out.error().message();
    EXPECT_EQ(out->size(), 4'194'304u);
    // One byte more; the encoder would go on for ever, so reading must stop at the cap.
    fakeFFmpeg("cat >/dev/null; head -c 4194305 /dev/zero; exec sleep 60");
    out = EncodeVideo({}, 16, 16, gradient(16, 16, 2));
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().message(), "動画が 4 MiB を超えました。区間を短くしてください");
}

TEST_F(Video, KillsAnEncoderPastItsTimeLimit) {
    // exec makes sleep take over the shell's process, so killing the encoder ends the sleep too
    // and leaves no child holding the pipe open.
    fakeFFmpeg("cat >/dev/null; exec sleep 60");
    EncoderSettings s;
    s.TimeLimit = std::chrono::milliseconds(300);
    const auto start = std::chrono::steady_clock::now();
    auto out = encodeVideoWith(s, {}, 16, 16, gradient(16, 16, 2));
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().message().rfind("MP4 の生成に失敗しました。video を省略すると PNG で確認できます。", 0), 0u)
        << out.error().message();
    // Far above the 300 ms limit but well below the script's 60 seconds, so a slow machine passes
    // and a missed kill does not.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << "the time limit did not hold";
}

TEST_F(Video, StopsWhenAskedTo) {
    fakeFFmpeg("exec cat >/dev/null");
    std::stop_source stop;
    auto out = EncodeVideo({.Stop = stop.get_token()}, 16, 16, [&](const Context& ctx, VideoInput& in) -> Result<void> {
        TRY(in.Write("abc"));
        // The stop is requested between two writes, so the first goes through and the writer's own
        // context already shows the request before the second.
        stop.request_stop();
        EXPECT_TRUE(ctx.Stop.stop_requested());
        return in.Write("def");
    });
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().message(), "MP4 の生成に失敗しました。video を省略すると PNG で確認できます。canceled");
}

}  // namespace
}  // namespace kubra::gamepack
