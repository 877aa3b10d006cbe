/*
 * Renders one view of a model to bytes, either a PNG still or an MP4 turntable. Render picks the
 * path by the view's place in kViews. For the turntable, worker threads draw frames into a small
 * ring, the encoder callback takes them out in order and writes them to ffmpeg, and the finished
 * file is read back from a temporary folder. A stop request is passed down to the workers, and a
 * frame that could not be drawn ends the whole video.
 */
#include "posting/media.h"

#include <stdlib.h>

#include <cerrno>
#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/files.h"
#include "base/png.h"
#include "base/png_fast.h"
#include "base/text.h"
#include "voxel/preview.h"

namespace kubra::posting {

namespace {

constexpr std::string_view kNeedFFmpeg = "動画にはffmpegが必要です";
constexpr std::string_view kEncodeFailed = "動画を書き出せません";
constexpr std::string_view kTooLarge = "動画が50MBを超えました";
// One full turn. The stills use steps 0, 8, 16 and 24 of it, a quarter turn apart, and at 8 frames
// a second the video lasts 4 seconds.
constexpr int64_t kTurnSteps = 32;

base::Result<std::string> stillPNG(const voxel::Document& doc, int64_t step) {
    return base::EncodePNG(voxel::OrbitPreview(doc, step));
}

// A temporary folder removed with everything in it when the holder goes away.
class TempFolder {
public:
    static base::Result<TempFolder> Make(std::string_view prefix) {
        std::error_code ec;
        auto root = std::filesystem::temp_directory_path(ec);
        if (ec) root = "/tmp";
        std::string pattern = (root / (std::string(prefix) + "XXXXXX")).string();
        // mkdtemp replaces the six X characters in place, so the pattern is the real folder name
        // afterwards.
        if (!mkdtemp(pattern.data())) return base::sysError("mkdtemp", pattern, errno);
        return TempFolder(std::move(pattern));
    }
    // The source's path is cleared so that its destructor does not delete the folder the new
    // holder now owns.
    TempFolder(TempFolder&& o) noexcept : path_(std::move(o.path_)) { o.path_.clear(); }
    TempFolder& operator=(TempFolder&&) = delete;
    ~TempFolder() {
        if (path_.empty()) return;
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }

private:
    explicit TempFolder(std::string p) : path_(std::move(p)) {}
    std::string path_;
};

// Draws the turntable's frames a few at a time on worker threads, so drawing overlaps the
// encoder's work; frames are handed over in order and at most kAhead of them are held at
// once, so the video is still streamed, never stored.
class FramePipeline {
public:
    static constexpr int64_t kAhead = 4;

    FramePipeline(const voxel::Document& doc, int64_t frames, std::stop_token stop)
        : doc_(doc), frames_(frames), stop_(std::move(stop)), ready_(size_t(kAhead)) {
        // hardware_concurrency may report 0, which becomes one worker. More than kAhead workers
        // would have nothing to do, since no more frames than that may be open at once.
        const int64_t workers = std::clamp<int64_t>(std::thread::hardware_concurrency(), 1, kAhead);
        for (int64_t i = 0; i < workers; ++i) workers_.emplace_back([this] { work(); });
    }
    ~FramePipeline() {
        {
            // The flag is set under the mutex so that a worker between its test and its sleep
            // cannot miss the wake-up. A worker that is drawing finishes its frame first, and the
            // joins wait for that because it still uses this object and the model.
            std::lock_guard l(mu_);
            done_ = true;
        }
        cv_.notify_all();
        for (auto& w : workers_) w.join();
    }

    // The PNG of the next frame in order; fails when a frame could not be drawn.
    base::Result<std::string> next() {
        std::unique_lock l(mu_);
        const size_t slot = size_t(taken_ % kAhead);
        cv_.wait(l, [&] { return ready_[slot].has_value(); });
        auto frame = std::move(*ready_[slot]);
        ready_[slot].reset();
        ++taken_;
        cv_.notify_all();
        return frame;
    }

private:
    void work() {
        for (;;) {
            int64_t step;
            {
                std::unique_lock l(mu_);
                // Keeps two frames out of one slot. Frames 0 to 3 can start at once; frame 4
                // shares slot 0 and starts after frame 0 has been taken.
                cv_.wait(l, [&] { return done_ || (started_ < frames_ && started_ < taken_ + kAhead); });
                if (done_) return;
                step = started_++;
            }
            // The result starts as an error so that a stopped worker still fills its slot. If it
            // left the slot empty, next() would wait for ever.
            base::Result<std::string> png = base::Error(std::string(kEncodeFailed));
            if (!stop_.stop_requested()) {
                const base::Image img = voxel::OrbitPreview(doc_, step);
                png = base::EncodePNGFast(img.Pix.data(), img.Width, img.Height, size_t(img.Width) * 4);
            }
            {
                std::lock_guard l(mu_);
                ready_[size_t(step % kAhead)] = std::move(png);
            }
            cv_.notify_all();
        }
    }

    const voxel::Document& doc_;
    const int64_t frames_;
    std::stop_token stop_;
    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<std::optional<base::Result<std::string>>> ready_;
    // Frames claimed by workers and frames handed out, both guarded by mu_. started_ stays between
    // taken_ and taken_ + kAhead.
    int64_t started_ = 0, taken_ = 0;
    bool done_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace

// The options before -i describe the PNG stream on standard input, those after it the output. The
// faststart flag moves the index to the front in a second pass, which needs a seekable file and
// not a pipe.
std::vector<std::string> turnArguments(const std::string& output) {
    return {"-nostdin", "-loglevel", "error",   "-f",      "image2pipe", "-framerate",  "8",
            "-vcodec",  "png",       "-i",      "pipe:0",  "-an",        "-c:v",        "libx264",
            "-pix_fmt", "yuv420p",   "-movflags", "+faststart", "-f",    "mp4",         output};
}

base::Result<Media> renderTurn(const Context& caller, const voxel::Document& doc, const TurnSettings& settings) {
    // The folder's holder must live until the video has been read back below; its destructor then
    // removes the file on success and failure alike.
    auto folder = TempFolder::Make("kubra-turn-");
    if (!folder) return folder.error();
    const std::string output = folder->path() + "/preview.mp4";

    gamepack::EncoderSettings enc;
    enc.Program = settings.Program;
    enc.TimeLimit = settings.TimeLimit;
    enc.Arguments = turnArguments(output);
    // The video goes to the file; anything on the encoder's standard output is noise.
    enc.MaxBytes = 1 << 20;
    auto streamed = gamepack::encodeVideoWith(
        enc, caller, voxel::kPreviewSize, voxel::kPreviewSize,
        [&doc](const Context& ctx, gamepack::VideoInput& in) -> base::Result<void> {
            if (ctx.Stop.stop_requested()) return base::Error(std::string(kEncodeFailed));
            FramePipeline frames(doc, kTurnSteps, ctx.Stop);
            for (int64_t step = 0; step < kTurnSteps; ++step) {
                if (ctx.Stop.stop_requested()) return base::Error(std::string(kEncodeFailed));
                auto png = frames.next();
                if (!png) return base::Error(std::string(kEncodeFailed));
                if (!in.Write(*png)) return base::Error(std::string(kEncodeFailed));
            }
            return {};
        });
    if (!streamed) {
        const auto& e = streamed.error();
        // These two kinds are reported as a missing ffmpeg; other failures, a stop included,
        // become the general message.
        if (e.is(base::ErrorKind::NotExist) || e.is(base::ErrorKind::Permission))
            return base::Error(std::string(kNeedFFmpeg));
        return base::Error(std::string(kEncodeFailed));
    }
    // One byte above the cap, so that a video of exactly 50000000 bytes passes and a longer one is
    // recognized.
    auto bytes = base::ReadFileLimited(output, kMaxTurnBytes + 1);
    if (!bytes) return bytes.error();
    if (bytes->size() > kMaxTurnBytes) return base::Error(std::string(kTooLarge));
    return Media{"video/mp4", std::move(*bytes)};
}

base::Result<Media> Render(const Context& ctx, const voxel::Document& doc, std::string_view view) {
    for (size_t i = 0; i < kViews.size(); ++i) {
        if (kViews[i] != view) continue;
        if (view == "turn") return renderTurn(ctx, doc, TurnSettings{});
        // The index gives the camera step: "back" is at index 2, so step 16 of 32, half a turn.
        // "turn" has already been handled.
        auto png = stillPNG(doc, int64_t(i) * 8);
        if (!png) return png.error();
        return Media{"image/png", std::move(*png)};
    }
    return base::Error("unknown view " + base::Quote(view));
}

}  // namespace kubra::posting
