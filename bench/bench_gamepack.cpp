// Game export: build a game ZIP from 480 rendered frames of 480 × 270 (30% of them repeat
// an earlier frame), check it, and encode 300 frames to MP4 beside ffmpeg itself reading
// the same raw frames from a file.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "gamepack/builder.h"
#include "gamepack/check.h"
#include "gamepack/sheet.h"
#include "gamepack/video.h"

using namespace kubra;

namespace {

// Must stay a multiple of 4: buildZip gives each of its four tracks a quarter of the frames as
// ticks, and the sum has to match the number of Add calls.
constexpr int kFrames = 480;

// Mixes the bits of x without any state, so a given pixel block and tick get the same noise in
// every run. Unsigned overflow in the products wraps by definition.
uint32_t hash(uint32_t x) {
    x ^= x >> 16, x *= 0x7feb352d, x ^= x >> 15, x *= 0x846ca68b, x ^= x >> 16;
    return x;
}

// A rendered tick, premultiplied: a shaded figure of wh × ht that moves and changes with
// the tick, soft at its rim; or, for full-screen frames, the whole screen painted.
base::Image render(int n, bool fullScreen) {
    base::Image img(480, 270);
    const int w = fullScreen ? 480 : 180, h = fullScreen ? 270 : 220;
    // The figure shifts by 5 pixels a tick and starts over after 48 ticks. It stays inside the
    // image, which the unchecked writes below rely on: x0 is at most 60 + 235 = 295, and 295 + 180
    // = 475; the bottom edge is 30 + 220 = 250.
    const int x0 = fullScreen ? 0 : 60 + (n * 5) % 240, y0 = fullScreen ? 0 : 30;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int dx = x - w / 2, dy = y - h / 2;
            // The squared distance from the centre as a percentage of the ellipse's, in whole
            // numbers. At the left edge of the figure dx = -90 gives 8,100 * 4 / 325 = 99, just
            // inside. Values from 90 to 100 form the half-transparent rim.
            const int r2 = dx * dx * 4 / (w * w / 100 + 1) + dy * dy * 4 / (h * h / 100 + 1);
            if (!fullScreen && r2 > 100) continue;
            const uint8_t a = fullScreen || r2 < 90 ? 255 : 128;
            // One noise value from 0 to 15 for each block of 3 × 3 pixels. A row has at most 160
            // blocks, fewer than 977, so no two blocks of a frame share an input.
            const uint32_t noise = hash(uint32_t(x / 3 + (y / 3) * 977 + n * 131)) & 15;
            uint8_t* p = &img.Pix[(size_t(y0 + y) * 480 + size_t(x0 + x)) * 4];
            // The sums stay below 256 before scaling (at most 193, 204 and 150), so no channel
            // wraps, and after scaling none exceeds the alpha. On the rim a blue of 150 becomes
            // 150 * 128 / 255 = 75.
            p[0] = uint8_t((60 + (x * 2) % 120 + noise) * a / 255);
            p[1] = uint8_t((40 + (y + n) % 150 + noise) * a / 255);
            p[2] = uint8_t((90 + noise * 4) * a / 255);
            p[3] = a;
        }
    return img;
}

// 480 frames in 4 tracks of 120 ticks; every tick with n % 10 < 3 repeats an earlier picture.
struct Frames {
    // Holds the distinct pictures only; order maps each tick to an index in it.
    std::vector<base::Image> images;
    std::vector<int> order;
    explicit Frames(bool fullScreen) {
        for (int n = 0; n < kFrames; ++n) {
            // The first ten ticks are all new, so a repeat has pictures to go back to. That leaves
            // 141 repeats and 339 distinct pictures.
            const bool repeat = n % 10 < 3 && n >= 10;
            // A repeat reaches 1 to 7 pictures back from the end. At n = 10 there are ten pictures
            // and 10 % 7 = 3, so it takes index 9 - 3 = 6. With at least ten pictures the index
            // cannot fall below 3.
            order.push_back(repeat ? int(images.size()) - 1 - (n % 7) : int(images.size()));
            if (!repeat) images.push_back(render(n, fullScreen));
        }
    }
};

const Frames& frames(bool fullScreen) {
    // The first call renders both sets, whichever is asked for, and keeps them until exit: 678
    // images of 518,400 bytes, about 350 MB. The benchmarks call this before their loops, so
    // rendering is not timed.
    static const Frames actor(false), screen(true);
    return fullScreen ? screen : actor;
}

std::string buildZip(const Frames& f) {
    std::map<int64_t, gamepack::Actor> actors{{1, {.Name = "hero"}}};
    std::vector<gamepack::Track> tracks;
    for (int i = 0; i < 4; ++i) {
        gamepack::Track t;
        t.ID = i + 1, t.Role = 1, t.Kind = "walk", t.Name = "walk " + std::to_string(i), t.Ticks = kFrames / 4;
        tracks.push_back(t);
    }
    // The archive is built in memory. The builder writes into w, so w is declared first and
    // outlives it, and the builder is finished before w is.
    base::zip::Writer w;
    auto b = gamepack::Builder::New(w, actors, tracks);
    if (!b) std::abort();
    gamepack::Placement p{.Pivot = {240, 250}, .Hurt = gamepack::Rect{-20, -200, 40, 200},
                          .Ground = gamepack::Rect{-20, -4, 40, 8}};
    // Add is given no track or tick, so the order of the calls alone tells where a frame belongs.
    for (int n = 0; n < kFrames; ++n)
        if (auto r = b->Add(f.images[size_t(f.order[size_t(n)])], p); !r) {
            std::fprintf(stderr, "%s\n", r.error().message().c_str());
            std::abort();
        }
    if (!b->Finish()) std::abort();
    return *w.Finish();
}

void BM_Build(benchmark::State& state) {
    const Frames& f = frames(state.range(0) != 0);
    size_t bytes = 0;
    for (auto _ : state) bytes = buildZip(f).size();
    // kIsRate divides the total by the elapsed time, which is wall time because of UseRealTime: 10
    // rounds in 2 s would show 2,400 frames/s.
    state.counters["frames/s"] = benchmark::Counter(double(kFrames) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["zip_MiB"] = double(bytes) / (1 << 20);
    state.SetLabel(state.range(0) ? "full-screen frames" : "actor frames");
}
BENCHMARK(BM_Build)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Check(benchmark::State& state) {
    // Built once outside the loop, so only the check is timed.
    const std::string zip = buildZip(frames(state.range(0) != 0));
    for (auto _ : state) {
        auto r = gamepack::OpenReview(zip);
        if (!r) std::abort();
    }
    state.counters["frames/s"] = benchmark::Counter(double(kFrames) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(state.range(0) ? "full-screen frames" : "actor frames");
}
BENCHMARK(BM_Check)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The check with every page decoded, as the review of a ZIP does it.
void BM_CheckPages(benchmark::State& state) {
    const std::string zip = buildZip(frames(state.range(0) != 0));
    for (auto _ : state) {
        auto r = gamepack::Inspect(zip, 0, -1);
        if (!r) std::abort();
    }
    state.counters["frames/s"] = benchmark::Counter(double(kFrames) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(state.range(0) ? "full-screen frames" : "actor frames");
}
BENCHMARK(BM_CheckPages)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int kVideoFrames = 300;

// 300 opaque frames of a moving picture, as the raw bytes the encoder reads.
const std::string& videoFrames() {
    static const std::string raw = [] {
        std::string out;
        for (int n = 0; n < kVideoFrames; ++n) {
            base::Image img = render(n, false);
            for (size_t i = 0; i < img.Pix.size(); i += 4) {
                // The picture is premultiplied, so laying it over the background only adds the
                // background's share, (255 - a) / 255. An empty pixel becomes 20, 30, 45. The sum
                // cannot pass 255, since a channel is at most a. Alpha is read first because it is
                // overwritten below.
                const int a = img.Pix[i + 3];
                img.Pix[i] = uint8_t(img.Pix[i] + (255 - a) * 20 / 255);
                img.Pix[i + 1] = uint8_t(img.Pix[i + 1] + (255 - a) * 30 / 255);
                img.Pix[i + 2] = uint8_t(img.Pix[i + 2] + (255 - a) * 45 / 255);
                img.Pix[i + 3] = 255;
            }
            out.append(reinterpret_cast<const char*>(img.Pix.data()), img.Pix.size());
        }
        return out;
    }();
    return raw;
}

void BM_EncodeVideo(benchmark::State& state) {
    const std::string& raw = videoFrames();
    size_t bytes = 0;
    for (auto _ : state) {
        auto mp4 = gamepack::EncodeVideo({}, 480, 270, [&](const gamepack::Context&, gamepack::VideoInput& in) -> base::Result<void> {
            // A frame is 480 * 270 * 4 = 518,400 bytes. Slicing a string_view hands over each
            // frame without copying it, and TRY ends the callback at the first failed write.
            for (int n = 0; n < kVideoFrames; ++n) TRY(in.Write(std::string_view(raw).substr(size_t(n) * 518'400, 518'400)));
            return {};
        });
        if (!mp4) {
            state.SkipWithError(mp4.error().message().c_str());
            return;
        }
        bytes = mp4->size();
    }
    state.counters["frames/s"] = benchmark::Counter(double(kVideoFrames) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["mp4_KiB"] = double(bytes) / 1024;
}
BENCHMARK(BM_EncodeVideo)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// ffmpeg alone with the same arguments, reading the raw frames from a file (range 0) or
// through a plain pipe from cat (range 1).
void BM_FFmpegReference(benchmark::State& state) {
    // The process id in the name keeps two runs at the same time from sharing a file.
    const std::string file = (std::filesystem::temp_directory_path() / ("kubra-bench-raw-" + std::to_string(getpid()))).string();
    // The temporary stream closes at the end of this statement, so the file is complete before
    // ffmpeg opens it.
    std::ofstream(file, std::ios::binary) << videoFrames();
    std::string cmd = "ffmpeg";
    for (const auto& a : gamepack::videoArguments(480, 270)) cmd += " " + a;
    // The video goes to /dev/null, so no disk write is timed. In the piped form the shell returns
    // the status of the last command, which is ffmpeg, so the test below sees its failure in both
    // forms.
    cmd = state.range(0) ? "cat " + file + " | " + cmd + " > /dev/null" : cmd + " < " + file + " > /dev/null";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("ffmpeg failed");
    std::filesystem::remove(file);
    state.counters["frames/s"] = benchmark::Counter(double(kVideoFrames) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(state.range(0) ? "ffmpeg reading a pipe from cat" : "ffmpeg reading a file");
}
BENCHMARK(BM_FFmpegReference)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
