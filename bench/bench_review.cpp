// The review mode and linked sources: refreshing the review's four tiles of a limit-size model
// against one candidate render (goal ≤ 4.5×; an unchanged frame renders nothing); the
// eight-direction sheet against sixteen candidate renders (goal ≤ 1.2 × 16); comparing four
// linked limit-size layers with their sources against decoding the four sources (goal ≤ 2×).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "support/offscreen_main.h"
#include "support/window_studio.h"
#include "bench_models.h"
#include "base/log.h"
#include "editor/game/set.h"
#include "editor/scene/review_panel.h"
#include "editor/scene/scene_sources.h"
#include "editor/shell/game_request.h"
#include "editor/shell/studio.h"
#include "editor/shell/workbench.h"
#include "studio/workspace.h"

namespace kubra::editor {
namespace {

namespace fs = std::filesystem;

// One studio serves all the benchmarks that call this, so the review state left by one, such as
// its direction and render count, is what the next one starts from.
studio& reviewStudio() {
    static std::unique_ptr<studio> s = bench::batchWindow();
    return *s;
}

// Returns the same document object on each call, so the slab is built once and callers share it
// read-only.
std::shared_ptr<const voxel::Document> limitModel() {
    static auto doc = std::make_shared<const voxel::Document>(bench::slab());
    return doc;
}

// The second document is a separate object with equal cells. The refresh before the loop takes the
// first-time work out of the measurement.
void BM_RefreshReview(benchmark::State& state) {
    studio& s = reviewStudio();
    auto before = limitModel();
    auto after = std::make_shared<const voxel::Document>(*before);
    refreshReview(s.review, s.orbit.get(), before, after, false);
    for (auto _ : state) {
        // A turn changes every tile.
        s.review.direction = (s.review.direction + 1) % 8;
        refreshReview(s.review, s.orbit.get(), before, after, false);
    }
}
BENCHMARK(BM_RefreshReview)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both sides are the same object and nothing changes between calls, so after the first refresh no
// tile has a reason to be drawn again.
void BM_RefreshReviewUnchanged(benchmark::State& state) {
    studio& s = reviewStudio();
    auto before = limitModel();
    refreshReview(s.review, s.orbit.get(), before, before, false);
    // Read after the first refresh, which may render; from here on the count must stand still, or
    // the benchmark is reported as failed.
    const int64_t renders = s.review.renders;
    for (auto _ : state) refreshReview(s.review, s.orbit.get(), before, before, false);
    if (s.review.renders != renders) state.SkipWithError("an unchanged frame rendered tiles");
}
BENCHMARK(BM_RefreshReviewUnchanged)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The reference for the review figures: one render of the limit model per iteration, stepping
// through the eight directions so that no single view decides the result.
void BM_CandidateRender(benchmark::State& state) {
    studio& s = reviewStudio();
    const voxel::Document& m = *limitModel();
    int64_t direction = 0;
    for (auto _ : state) {
        kubra::studio::GameView view;
        view.Direction = direction++ % 8;
        orbitViewport v = candidateCamera(*s.orbit, m, view);
        v.geometry = measureGame(m);
        v.render();
        // The viewport is made anew in each iteration, so its images are released here before it
        // goes out of scope.
        v.disposeImages();
    }
}
BENCHMARK(BM_CandidateRender)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExportReview(benchmark::State& state) {
    studio& s = reviewStudio();
    const fs::path home = fs::temp_directory_path() / "bench-review-home";
    fs::create_directories(home);
    // Points the home folder at a scratch directory, so the exports stay out of the user's own;
    // the folder cleared after each pass lies beneath it.
    setenv("HOME", home.c_str(), 1);
    const voxel::Document& m = *limitModel();
    for (auto _ : state) {
        // The status text doubles as the error message when the export returns false.
        if (!exportReview(s.orbit.get(), s.bench.status, m, m, false)) state.SkipWithError(s.bench.status.c_str());
        state.PauseTiming();
        fs::remove_all(home / "Kubra Exports");
        state.ResumeTiming();
    }
    fs::remove_all(home);
}
BENCHMARK(BM_ExportReview)->Unit(benchmark::kMillisecond)->UseRealTime();

// Four layers of limit size, each linked to a project asset with the same model.
struct linkedSet {
    fs::path root = fs::temp_directory_path() / "bench-review-sources";
    std::unique_ptr<studio> s;
    std::vector<std::string> ids;
    // Builds a workspace with one project, imports the same model four times and links each layer
    // to its own asset. The root has a fixed name, so leftovers of an earlier run are deleted
    // before the workspace is opened there.
    linkedSet() {
        fs::remove_all(root);
        auto st = bench::batchWindow();
        auto ws = kubra::studio::Workspace::Open(root.string());
        if (!ws) base::Fatalf("{}", ws.error().message());
        st->workspace.store = *ws;
        if (auto r = (*ws)->CreateProject("Bench"); !r) base::Fatalf("{}", r.error().message());
        const voxel::Document m = bench::slab();
        const std::string bytes = *m.Encode();
        st->model.doc = std::make_shared<voxel::Document>(m);
        st->model.saved = std::make_shared<voxel::Document>(m);
        toggleGame(*st);
        for (int i = 0; i < 4; ++i) {
            auto asset = (*ws)->ImportProjectAsset("Bench", "layer " + std::to_string(i), bytes);
            if (!asset) base::Fatalf("{}", asset.error().message());
            ids.push_back(asset->ID);
            // The set already has the main model as its first layer, so the first pass imports an
            // asset without adding a layer: four assets, three additions, four layers.
            if (i > 0)
                if (auto r = st->game->add("layer " + std::to_string(i), m); !r) base::Fatalf("{}", r.error().message());
        }
        // Links are set once all layers exist. Layer i takes asset i, and the revision is that of
        // the very model whose bytes were imported, so link and source agree.
        for (size_t i = 0; i < st->game->layers.size(); ++i)
            st->game->layers[i].source = kubra::studio::SourceLink{.Layer = int64_t(i), .Asset = ids[i], .Model = m.Revision()};
        s = std::move(st);
    }
    // Members are destroyed after this body has run, so the studio is released by hand to let go
    // of the workspace before its folder is deleted.
    ~linkedSet() {
        s.reset();
        fs::remove_all(root);
    }
};

// Nothing is edited between iterations, so each pass compares four layers with sources that still
// match them.
void BM_RefreshCandidateFourLinked(benchmark::State& state) {
    linkedSet set;
    for (auto _ : state) benchmark::DoNotOptimize(refreshCandidate(*set.s));
}
BENCHMARK(BM_RefreshCandidateFourLinked)->Unit(benchmark::kMillisecond)->UseRealTime();

// One iteration loads all four assets, the same number that the comparison above has to deal with,
// so the two times can be set against each other directly.
void BM_DecodeFourSources(benchmark::State& state) {
    linkedSet set;
    for (auto _ : state)
        for (const auto& id : set.ids) benchmark::DoNotOptimize(set.s->workspace.store->Load(id));
}
BENCHMARK(BM_DecodeFourSources)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kubra::editor

int main(int argc, char** argv) { return kubra::bench::runOffscreen(argc, argv); }
