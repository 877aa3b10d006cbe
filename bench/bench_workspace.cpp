// Workspace store: open and list a workspace of 500 assets in 20 projects, and save one
// asset again and again (lock file, temporary file, flush, rename).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "studio/workspace.h"

using namespace kubra;

namespace {

struct Fixture {
    std::string root;
    std::string catID;
    Fixture() {
        // The process id in the name keeps two runs at the same time out of each other's
        // directory.
        root = (std::filesystem::temp_directory_path() / ("kubra-bench-ws-" + std::to_string(::getpid()))).string();
        // Clears what an earlier process with the same id may have left, since the counts checked
        // in BM_OpenAndList need a new workspace.
        std::filesystem::remove_all(root);
        auto ws = *studio::Workspace::Open(root);
        // Adds 19 projects; the twentieth that BM_OpenAndList expects isn't created here and must
        // already be in the workspace.
        for (int p = 1; p < 20; ++p)
            if (!ws->CreateProject("Project " + std::to_string(p))) std::abort();
        const auto projects = ws->Projects();
        // Adds 498 of the expected 500 assets, dealt out over the projects in turn: with 20
        // projects, asset 21 goes to projects[1].
        for (int i = 2; i < 500; ++i)
            if (!ws->NewProjectAsset(projects[size_t(i) % projects.size()], "Asset " + std::to_string(i))) std::abort();
        catID = ws->List().front().ID;
    }
    // Runs at normal program exit, as the fixture is a static object; an abort skips it and leaves
    // the directory behind.
    ~Fixture() { std::filesystem::remove_all(root); }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_OpenAndList(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        auto ws = studio::Workspace::Open(f.root);
        if (!ws) state.SkipWithError(ws.error().message().c_str());
        auto assets = (*ws)->List();
        auto projects = (*ws)->Projects();
        // The counts must match exactly, so this has to run before BM_NewAssetWithIndexUpdate adds
        // to the same workspace.
        if (assets.size() != 500 || projects.size() != 20) state.SkipWithError("unexpected workspace");
        benchmark::DoNotOptimize(assets);
    }
}

void BM_SaveAsset(benchmark::State& state) {
    Fixture& f = fixture();
    auto ws = *studio::Workspace::Open(f.root);
    voxel::Document doc = *ws->Load(f.catID);
    std::string base = doc.Revision();
    int64_t z = 0;
    for (auto _ : state) {
        // Walks up the column at x = y = 15 and starts again at z = 0 after 16 saves.
        doc.Cells.set({15, 15, z++ % 16}, 1);
        auto r = ws->Save(f.catID, doc, base);
        if (!r) state.SkipWithError(r.error().message().c_str());
        // The document just saved becomes the base of the next save; the first base is the
        // revision as loaded.
        base = doc.Revision();
    }
}

void BM_NewAssetWithIndexUpdate(benchmark::State& state) {
    Fixture& f = fixture();
    auto ws = *studio::Workspace::Open(f.root);
    int n = 0;
    for (auto _ : state) {
        // The running number gives each asset of the loop its own name.
        auto a = ws->NewProjectAsset("Harbor Lab", "bench " + std::to_string(n++));
        if (!a) state.SkipWithError(a.error().message().c_str());
    }
}

BENCHMARK(BM_OpenAndList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveAsset)->Iterations(100)->Unit(benchmark::kMillisecond);
// Registered last because its 50 new assets stay in the shared fixture. The fixed iteration count
// also bounds how far the workspace grows.
BENCHMARK(BM_NewAssetWithIndexUpdate)->Iterations(50)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
