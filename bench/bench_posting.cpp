// The site studio's hot answers and the turntable video.
//   BM_StudioModel, BM_StudioFront: 500 GETs each over one kept-alive connection; the
//   median of the 500 is the figure (goal: under 2 ms).
//   BM_Turn against BM_FFmpegAlone: the whole "turn" rendering beside the encoder fed the
//   same 32 frames already drawn (goal: within 1.3 times).
#include <benchmark/benchmark.h>

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <vector>

#include "base/png_fast.h"
#include "gamepack/video.h"
#include "posting/media.h"
#include "posting/studio.h"
#include "voxel/document.h"
#include "voxel/preview.h"

namespace {

using namespace kubra;

// libcurl takes a returned count that differs from the bytes offered as a write error and aborts
// the transfer, so the full size is reported although the body is dropped.
size_t discard(char*, size_t size, size_t n, void*) { return size * n; }

// Starts a studio on the sample model, fetches one answer repeatedly with a single curl handle and
// times each request by hand. The handle must live through the loop, since the open connection is
// kept in it between requests.
void studioGets(benchmark::State& state, const std::string& name) {
    const voxel::Document doc = voxel::Sample();
    const auto dir = std::filesystem::temp_directory_path() / "kubra-bench-posting";
    std::filesystem::create_directories(dir);
    ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
    const std::string model = (dir / "model.kubra").string();
    (void)doc.Save(model);
    auto studio = posting::StartStudio(&doc, "https://account.invalid", model);
    if (!studio) {
        state.SkipWithError(studio.error().message().c_str());
        return;
    }
    CURL* c = curl_easy_init();
    const std::string url = studio->URL + name;
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_perform(c);  // the first answer of a medium renders it
    std::vector<double> ms;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const CURLcode rc = curl_easy_perform(c);
        const auto t1 = std::chrono::steady_clock::now();
        // The result is checked after the clock has stopped. On failure the loop is left with
        // break, not return, so that the handle is still cleaned up and the studio stopped.
        if (rc != CURLE_OK) {
            state.SkipWithError(curl_easy_strerror(rc));
            break;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        // With UseManualTime the library counts just what is reported here, so storing the sample
        // in the vector adds nothing to the figure.
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    curl_easy_cleanup(c);
    studio->Stop();
    // The list is empty when the first timed request fails, and then there is no middle or last
    // element to read.
    if (!ms.empty()) {
        std::sort(ms.begin(), ms.end());
        // For 500 samples this is element 250 of the sorted list, the upper of the two middle
        // values.
        state.counters["median_ms"] = ms[ms.size() / 2];
        state.counters["max_ms"] = ms.back();
    }
}

void BM_StudioModel(benchmark::State& state) { studioGets(state, "model"); }
void BM_StudioFront(benchmark::State& state) { studioGets(state, "front.png"); }
// The count is fixed because the median is drawn from the samples of a single run.
BENCHMARK(BM_StudioModel)->Iterations(500)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StudioFront)->Iterations(500)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Turn(benchmark::State& state) {
    const voxel::Document doc = voxel::Sample();
    for (auto _ : state) {
        auto m = posting::Render({}, doc, "turn");
        if (!m) state.SkipWithError(m.error().message().c_str());
        benchmark::DoNotOptimize(m);
    }
}
BENCHMARK(BM_Turn)->Iterations(3)->Unit(benchmark::kMillisecond);

// The frames are drawn and compressed to PNG before the loop, so the timed part holds the folder's
// reset and the encoding but no rendering.
void BM_FFmpegAlone(benchmark::State& state) {
    const voxel::Document doc = voxel::Sample();
    std::vector<std::string> frames;
    for (int step = 0; step < 32; ++step) {
        const base::Image img = voxel::OrbitPreview(doc, step);
        frames.push_back(*base::EncodePNGFast(img.Pix.data(), img.Width, img.Height, size_t(img.Width) * 4));
    }
    const auto dir = std::filesystem::temp_directory_path() / "kubra-bench-ffmpeg";
    for (auto _ : state) {
        // Clearing the folder in each pass keeps the encoder from finding the preview.mp4 of the
        // pass before.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        gamepack::EncoderSettings enc;
        // The arguments come from the posting code itself, so the encoder runs with that module's
        // settings for a turn.
        enc.Arguments = posting::turnArguments((dir / "preview.mp4").string());
        auto r = gamepack::encodeVideoWith(enc, {}, 512, 512, [&](const gamepack::Context&, gamepack::VideoInput& in) {
            // The first failed write ends the feed and hands its error back to the encoder call.
            for (auto& f : frames)
                if (auto w = in.Write(f); !w) return w;
            return kubra::base::Result<void>();
        });
        if (!r) state.SkipWithError(r.error().message().c_str());
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_FFmpegAlone)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
