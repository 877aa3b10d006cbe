#include "posting/media.h"

#include <stdlib.h>

#include <cerrno>
#include <filesystem>

#include "base/files.h"
#include "base/png.h"
#include "base/text.h"
#include "voxel/preview.h"

namespace kubra::posting {

namespace {

constexpr std::string_view kNeedFFmpeg = "動画にはffmpegが必要です";
constexpr std::string_view kEncodeFailed = "動画を書き出せません";
constexpr std::string_view kTooLarge = "動画が50MBを超えました";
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
        if (!mkdtemp(pattern.data())) return base::sysError("mkdtemp", pattern, errno);
        return TempFolder(std::move(pattern));
    }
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

}  // namespace

std::vector<std::string> turnArguments(const std::string& output) {
    return {"-nostdin", "-loglevel", "error",   "-f",      "image2pipe", "-framerate",  "8",
            "-vcodec",  "png",       "-i",      "pipe:0",  "-an",        "-c:v",        "libx264",
            "-pix_fmt", "yuv420p",   "-movflags", "+faststart", "-f",    "mp4",         output};
}

base::Result<Media> renderTurn(const Context& caller, const voxel::Document& doc, const TurnSettings& settings) {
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
            // One frame at a time: frames are encoded as they are drawn, never kept.
            for (int64_t step = 0; step < kTurnSteps; ++step) {
                if (ctx.Stop.stop_requested()) return base::Error(std::string(kEncodeFailed));
                auto png = stillPNG(doc, step);
                if (!png) return base::Error(std::string(kEncodeFailed));
                if (!in.Write(*png)) return base::Error(std::string(kEncodeFailed));
            }
            return {};
        });
    if (!streamed) {
        const auto& e = streamed.error();
        if (e.is(base::ErrorKind::NotExist) || e.is(base::ErrorKind::Permission))
            return base::Error(std::string(kNeedFFmpeg));
        return base::Error(std::string(kEncodeFailed));
    }
    auto bytes = base::ReadFileLimited(output, kMaxTurnBytes + 1);
    if (!bytes) return bytes.error();
    if (bytes->size() > kMaxTurnBytes) return base::Error(std::string(kTooLarge));
    return Media{"video/mp4", std::move(*bytes)};
}

base::Result<Media> Render(const Context& ctx, const voxel::Document& doc, std::string_view view) {
    for (size_t i = 0; i < kViews.size(); ++i) {
        if (kViews[i] != view) continue;
        if (view == "turn") return renderTurn(ctx, doc, TurnSettings{});
        auto png = stillPNG(doc, int64_t(i) * 8);
        if (!png) return png.error();
        return Media{"image/png", std::move(*png)};
    }
    return base::Error("unknown view " + base::Quote(view));
}

}  // namespace kubra::posting
