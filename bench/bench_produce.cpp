// The produce batch on one worker and on every processor, and the interior trim of a
// solid stage. The batch part prints items per second, the processors, the speed-up, and
// whether both output folders are identical.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "editor/produce/fitting.h"
#include "editor/produce/produce_batch.h"
#include "editor/produce/production_sources.h"

namespace {

namespace fs = std::filesystem;
using namespace kubra;
using namespace kubra::editor;

// Reads the files directly inside one folder into a map from name to bytes. The map sorts by name,
// so two folders compare equal whatever order the directory listing gives, and a missing file
// counts as a difference just as a changed byte does.
std::map<std::string, std::string> filesOf(const fs::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        std::ifstream in(e.path(), std::ios::binary);
        out[e.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return out;
}

// 36 items: the example scene under every look with lights, finishes and presets, and
// model sources with presets.
std::string recipe() {
    const char* lights[] = {"Day", "Dusk", "Night"};
    const char* finishes[] = {"Raw", "Cel", "AA4"};
    std::string items;
    // Every third item is a model source, which gives 12 of those and 24 scenes. Item 4, for
    // example, becomes rediz04 with the fifth look, light Dusk, finish Cel, yaw 0.4 and, as 4
    // divides by 4, an idle preset on role 2. The doubled braces in the patterns are how fmt
    // writes a single one.
    for (int i = 0; i < 36; ++i) {
        std::string item;
        if (i % 3 == 2)
            item = fmt::format(R"({{"key":"model{:02}","source":"hero.kubra","look":"{}","layers":[{{"role":1,"presets":["{}"]}}]}})",
                               i, kLookNames[size_t(i) % 16], i % 2 ? "character" : "walk");
        else
            item = fmt::format(R"({{"key":"rediz{:02}","source":"@rediz","look":"{}","style":{{"light":"{}","finish":"{}","yaw":0.{}}}{}}})",
                               i, kLookNames[size_t(i) % 16], lights[i % 3], finishes[(i / 3) % 3], i % 10,
                               i % 4 == 0 ? R"(,"layers":[{"role":2,"presets":["idle"]}])" : "");
        items += (i ? "," : "") + item;
    }
    return R"({"schema":"kubra-recipe/v1","items":[)" + items + "]}";
}

// Produces the same recipe twice, first with one worker and then with as many as there are
// processors, and prints the comparison. It measures by hand, outside the benchmark library.
void batchFigures() {
    const fs::path dir = fs::temp_directory_path() / ("bench-produce-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "in");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the input folder is opened.
    std::ofstream(dir / "in" / "hero.kubra", std::ios::binary) << *voxel::Sample().Encode();
    auto spec = decodeRecipe(recipe());
    if (!spec) {
        std::fprintf(stderr, "recipe: %s\n", spec.error().message().c_str());
        return;
    }
    const sourceMakers makers = editorSources();
    auto input = *productionFolder::Open((dir / "in").string());
    (void)exampleSceneBytes();  // made once per process, outside the timed runs
    const size_t cpus = availableCPUs();
    double seconds[2] = {};
    for (int k = 0; k < 2; ++k) {
        // Each run writes into a folder of its own, since the two results are compared afterwards.
        const fs::path out = dir / (k == 0 ? "one" : "all");
        fs::create_directory(out);
        // The place holds plain pointers to the input folder and the makers, so both are declared
        // outside the loop and outlive the two runs.
        buildPlace place{input.get(), nullptr, out.string(), &makers};
        batchOptions options;
        options.workers = k == 0 ? 1 : cpus;
        const auto start = std::chrono::steady_clock::now();
        auto r = produceBatch(*spec, place, options);
        seconds[k] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!r) std::fprintf(stderr, "batch: %s\n", r.error().message().c_str());
    }
    const size_t n = spec->Items.size();
    // Both folders must be read before the scratch directory is removed below.
    const bool same = filesOf(dir / "one") == filesOf(dir / "all");
    // The speed-up is the first time divided by the second: 12 s against 3 s prints 4.00. The goal
    // is 0.7 per processor up to eight, so 2.80 on 4 processors and 5.60 on 16.
    std::printf("produce batch of %zu items: W=1 %.2f items/s, W=%zu %.2f items/s, speed-up %.2f (goal %.2f), folders %s\n",
                n, double(n) / seconds[0], cpus, double(n) / seconds[1], seconds[0] / seconds[1],
                0.7 * double(std::min<size_t>(cpus, 8)), same ? "identical" : "DIFFERENT");
    fs::remove_all(dir);
}

// The stage is completely filled, 2,097,152 cells, so nearly all of them lie in the interior.
// Filling it stays outside the loop.
void BM_TrimSolidStage128(benchmark::State& state) {
    voxel::Document stage = *voxel::New(128, 128, 128);
    for (int64_t z = 0; z < 128; ++z)
        for (int64_t y = 0; y < 128; ++y)
            for (int64_t x = 0; x < 128; ++x) stage.Cells.set({x, y, z}, 1);
    for (auto _ : state) {
        voxel::Document out = trimStage(stage);
        benchmark::DoNotOptimize(out.Cells.size());
    }
}
BENCHMARK(BM_TrimSolidStage128)->Unit(benchmark::kMillisecond);

}  // namespace

// Written out in place of BENCHMARK_MAIN so that the batch figures are printed first, whatever
// benchmark filter is given.
int main(int argc, char** argv) {
    batchFigures();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
