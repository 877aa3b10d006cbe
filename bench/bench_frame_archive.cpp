// Frame archives: 600 frames of 480 × 270 encoded as PNG and streamed into a draft file,
// against the PNG encoding alone; the peak memory of writing 600 and 6,000 frames (which
// must not grow with the archive); closing an archive of 70,000 entries; and a game pack
// of 480 frames written through the builder into a draft.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/image.h"
#include "base/png_fast.h"
#include "base/zip_stream.h"
#include "gamepack/builder.h"

using namespace kubra;

namespace {

constexpr int kPool = 48;

uint32_t hash(uint32_t x) {
    x ^= x >> 16, x *= 0x7feb352d, x ^= x >> 15, x *= 0x846ca68b, x ^= x >> 16;
    return x;
}

// An actor alone on a transparent stage: a shaded figure that moves with the tick.
base::Image render(int n) {
    base::Image img(480, 270);
    const int w = 160, h = 210, x0 = 60 + (n * 7) % 240, y0 = 30;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int dx = x - w / 2, dy = y - h / 2;
            const int r2 = dx * dx * 4 / (w * w / 100 + 1) + dy * dy * 4 / (h * h / 100 + 1);
            if (r2 > 100) continue;
            const uint8_t a = r2 < 90 ? 255 : 128;
            const uint32_t noise = hash(uint32_t(x / 3 + (y / 3) * 977 + n * 131)) & 15;
            uint8_t* p = &img.Pix[(size_t(y0 + y) * 480 + size_t(x0 + x)) * 4];
            p[0] = uint8_t(60 + (x * 2) % 120 + noise);
            p[1] = uint8_t(40 + (y + n) % 150 + noise);
            p[2] = uint8_t(90 + noise * 4);
            p[3] = a;
        }
    return img;
}

const std::vector<base::Image>& pool() {
    static const std::vector<base::Image> frames = [] {
        std::vector<base::Image> out;
        for (int n = 0; n < kPool; ++n) out.push_back(render(n));
        return out;
    }();
    return frames;
}

std::string png(const base::Image& img) {
    auto r = base::EncodePNGFast(img.Pix.data(), img.Width, img.Height, size_t(img.Width) * 4);
    if (!r) std::abort();
    return std::move(*r);
}

// Frame i of an export, encoded as it comes.
std::string encodeFrame(int i) { return png(pool()[size_t(i % kPool)]); }

// A draft file beside nothing in particular; removed again by the caller.
int draft(std::string& path) {
    char name[] = "/tmp/.kubra-frames-bench-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0) std::abort();
    path = name;
    return fd;
}

// Writes n frames, each made by frame(i) as it comes, into a streamed archive in a draft file.
template <typename Frame>
void writeArchive(int n, Frame frame) {
    std::string path;
    const int fd = draft(path);
    {
        base::zip::FileSink sink(fd);
        base::zip::StreamWriter w(sink);
        if (!w.Add("timeline.json", "{}\n")) std::abort();
        char name[32];
        for (int i = 0; i < n; ++i) {
            std::snprintf(name, sizeof name, "frames/%04d.png", i);
            if (!w.Create(name, base::zip::Method::Store) || !w.Write(frame(i))) std::abort();
        }
        if (!w.Close() || !sink.Flush()) std::abort();
    }
    ::close(fd);
    ::unlink(path.c_str());
}

void BM_PNGOnly(benchmark::State& state) {
    const int n = int(state.range(0));
    pool();
    for (auto _ : state)
        for (int i = 0; i < n; ++i) benchmark::DoNotOptimize(png(pool()[size_t(i % kPool)]));
    state.counters["frames/s"] = benchmark::Counter(double(n) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PNGOnly)->Arg(600)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PNGIntoArchive(benchmark::State& state) {
    const int n = int(state.range(0));
    pool();
    for (auto _ : state) writeArchive(n, encodeFrame);
    state.counters["frames/s"] = benchmark::Counter(double(n) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PNGIntoArchive)->Arg(600)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the writer adds by itself: the same 600 entries from PNGs encoded beforehand.
void BM_ArchiveOfEncoded(benchmark::State& state) {
    const int n = int(state.range(0));
    std::vector<std::string> encoded;
    for (const base::Image& img : pool()) encoded.push_back(png(img));
    for (auto _ : state) writeArchive(n, [&](int i) -> const std::string& { return encoded[size_t(i % kPool)]; });
    state.counters["frames/s"] = benchmark::Counter(double(n) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ArchiveOfEncoded)->Arg(600)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peak resident size of a child that writes the archive; the frames it encodes come
// from the pool made before the fork, so both counts start from the same footprint.
void BM_PeakMemory(benchmark::State& state) {
    const int n = int(state.range(0));
    pool();
    double peak = 0;
    for (auto _ : state) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            writeArchive(n, encodeFrame);
            ::_exit(0);
        }
        int status = 0;
        struct rusage ru {};
        ::wait4(pid, &status, 0, &ru);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
        peak = double(ru.ru_maxrss) / 1024;
    }
    state.counters["peak_MiB"] = peak;
}
BENCHMARK(BM_PeakMemory)->Arg(600)->Arg(6000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Closing writes the central directory of every entry.
void BM_CloseManyEntries(benchmark::State& state) {
    const int n = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        std::string path;
        const int fd = draft(path);
        auto sink = std::make_unique<base::zip::FileSink>(fd);
        auto w = std::make_unique<base::zip::StreamWriter>(*sink);
        char name[48];
        for (int i = 0; i < n; ++i) {
            std::snprintf(name, sizeof name, "actors/01/000001-walk/%04d.png", i);
            if (!w->Add(name, "x", base::zip::Method::Store)) std::abort();
        }
        state.ResumeTiming();
        if (!w->Close() || !sink->Flush()) std::abort();
        state.PauseTiming();
        ::close(fd);
        ::unlink(path.c_str());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CloseManyEntries)->Arg(70000)->Unit(benchmark::kMillisecond)->UseRealTime();

// A game pack of 480 frames (4 tracks of 120) through the builder, streamed into a draft.
void BM_GamePack(benchmark::State& state) {
    constexpr int kFrames = 480;
    std::vector<base::Image> premultiplied;
    for (const auto& img : pool()) {
        base::Image p = img;
        for (size_t i = 0; i < p.Pix.size(); i += 4)
            for (size_t k = 0; k < 3; ++k) p.Pix[i + k] = uint8_t((p.Pix[i + k] * p.Pix[i + 3] + 127) / 255);
        premultiplied.push_back(std::move(p));
    }
    for (auto _ : state) {
        std::string path;
        const int fd = draft(path);
        {
            base::zip::FileSink sink(fd);
            base::zip::StreamWriter w(sink);
            std::vector<gamepack::Track> tracks;
            for (int i = 0; i < 4; ++i) {
                gamepack::Track t;
                t.ID = i + 1, t.Role = 1, t.Kind = "walk", t.Name = "walk " + std::to_string(i), t.Ticks = kFrames / 4;
                tracks.push_back(t);
            }
            auto b = gamepack::Builder::New(w, {{1, {.Name = "hero"}}}, tracks);
            if (!b) std::abort();
            gamepack::Placement p{.Pivot = {240, 250}, .Hurt = gamepack::Rect{-20, -200, 40, 200},
                                  .Ground = gamepack::Rect{-20, -4, 40, 8}};
            for (int n = 0; n < kFrames; ++n)
                if (!b->Add(premultiplied[size_t(n % kPool)], p)) std::abort();
            if (!b->Finish() || !w.Close() || !sink.Flush()) std::abort();
        }
        ::close(fd);
        ::unlink(path.c_str());
    }
    state.counters["frames/s"] = benchmark::Counter(double(kFrames) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GamePack)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
