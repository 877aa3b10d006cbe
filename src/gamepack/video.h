#pragma once
// Short H.264 MP4 clips from raw frames, made by the external ffmpeg found on the search
// path: raw RGBA frames go to its standard input, the MP4 comes back on its standard
// output and is kept in memory only. The whole run is bounded in time and output size.

#include <chrono>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace kubra::gamepack {

using base::Error;
using base::Result;

// What bounds a piece of work: a stop request and a deadline.
struct Context {
    using Clock = std::chrono::steady_clock;
    std::stop_token Stop;
    Clock::time_point Deadline = Clock::time_point::max();
};

// The encoder's standard input as the frame writer sees it. Writing also collects what
// the encoder writes meanwhile, so neither side can block the other on a full pipe.
class VideoInput {
public:
    // Blocks until every byte is taken. Fails when the encoder has ended, the output grew
    // past its cap, or the context ended; the failure is the one the whole call reports.
    Result<void> Write(std::string_view bytes);

private:
    friend struct Encoder;
    explicit VideoInput(struct Encoder& e) : e_(e) {}
    struct Encoder& e_;
};

// Writes every frame in order: width × height × 4 bytes each, RGBA, rows top to bottom.
using FrameWriter = std::function<Result<void>(const Context&, VideoInput&)>;

inline constexpr std::chrono::seconds kVideoTimeLimit{30};
inline constexpr size_t kMaxVideoBytes = 4u << 20;

// The MP4 of the frames at 60 frames a second.
Result<std::string> EncodeVideo(const Context& ctx, int width, int height, const FrameWriter& writeFrames);

// The encoder's arguments after the program name.
std::vector<std::string> videoArguments(int width, int height);

// EncodeVideo with its program, time limit and output cap given, for tests.
struct EncoderSettings {
    std::string Program = "ffmpeg";
    std::chrono::milliseconds TimeLimit = kVideoTimeLimit;
    size_t MaxBytes = kMaxVideoBytes;
    // When set, replaces videoArguments: for callers that feed the encoder another kind of
    // frame or let it write a file instead of its standard output.
    std::vector<std::string> Arguments;
};
Result<std::string> encodeVideoWith(const EncoderSettings& settings, const Context& ctx, int width, int height,
                                    const FrameWriter& writeFrames);

}  // namespace kubra::gamepack
