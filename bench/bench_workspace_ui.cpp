// The window's workspace panels: stopping the server while a preview call waits for the
// window, a frame with the workspace modal over 200 assets against one without, and the
// proposal's changed layers over a 128 × 128 × 128 model, first and cached.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <semaphore>

#include "support/offscreen_main.h"
#include "base/log.h"
#include "support/http_client.h"
#include "bench_models.h"
#include "editor/shell/game_request.h"
#include "editor/shell/studio.h"
#include "editor/shell/workbench.h"
#include "editor/ui/interface_font.h"
#include "editor/ui/palette.h"
#include "editor/workspace/open_asset.h"
#include "editor/workspace/workspace_ui.h"
#include "engine/game.h"

namespace kubra::editor {
namespace {

namespace fs = std::filesystem;

// Makes a studio on an empty workspace directory of its own. The name separates the benchmarks and
// the process id separates runs; calling it again with the same name deletes the earlier directory
// first. The workspace is opened before startupAsset, and the callers rely on an active asset
// afterwards.
std::unique_ptr<studio> workspaceStudio(const std::string& name) {
    const fs::path root = fs::temp_directory_path() / ("kubra-bench-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(root);
    auto s = std::move(*newStudio(""));
    if (auto r = openWorkspace(s->workspace, root.string()); !r) base::Fatalf("{}", r.error().message());
    startupAsset(*s);
    return s;
}

// The server's stop while one preview_game call waits for a picture no frame draws.
void BM_StopWithWaitingPreview(benchmark::State& state) {
    auto s = workspaceStudio("stop");
    // entered tells this thread that the preview call has reached the hook, released that the hook
    // has its answer. Both start at 0, so each acquire waits for its release.
    std::binary_semaphore entered{0}, released{0};
    std::string answer;
    auto wrap = [&] {
        auto inner = gameRequestHook(*s);
        // Puts a layer around the window's own hook. The semaphores and the answer are captured by
        // reference, so they must outlive the call, while inner is kept by value because it's
        // local to wrap.
        s->workspace.agent->RenderGame = [&entered, &released, &answer, inner](
                                             auto deadline, const voxel::Document& d, const kubra::studio::GameView& v) {
            entered.release();
            auto r = inner(deadline, d, v);
            // Stored before released is signalled, so the benchmark thread can read answer without
            // a lock once it has acquired released.
            answer = r ? std::string() : r.error().message();
            released.release();
            return r;
        };
    };
    // The preview call names a brief and its base revision, so one has to be queued before the
    // loop.
    if (!s->workspace.agent->Queue(s->workspace.active.ID, "a picture")) state.SkipWithError("queue");
    for (auto _ : state) {
        state.PauseTiming();
        wrap();  // the stop put the window's own hook back
        // Starts the server for this round, outside the timing; the second toggle below is the
        // stop that gets measured.
        toggleConnection(*s);
        const auto [url, token] = s->workspace.agent->Connection();
        const auto brief = s->workspace.agent->Current();
        // Cuts off the fixed start of the URL. stoi stops at the first character that isn't a
        // digit, so 8080/x would give 8080.
        const int port = std::stoi(url.substr(std::string("http://127.0.0.1:").size()));
        const std::string body = R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"preview_game",)"
                                 R"("arguments":{"brief_id":")" + brief.ID + R"(","base_revision":")" + brief.Base +
                                 R"("}}})";
        // The request blocks until the server answers, so it runs on its own thread while this one
        // does the stop. Port, token and body are captured by value.
        auto call = std::async(std::launch::async, [port, token, body] {
            kubra::testing::http::Client cli("127.0.0.1", port);
            return cli.Post("/mcp", {{"Authorization", "Bearer " + token}}, body, "application/json");
        });
        // Timing may only start once the call is inside the hook; otherwise the stop could come
        // before there is a waiting call to release.
        entered.acquire();
        state.ResumeTiming();
        toggleConnection(*s);
        state.PauseTiming();
        released.acquire();
        // Joins the client before the next round, so no old request overlaps the new server.
        call.get();
        // Checks the reason too, since a call that ended in some other way would make the time
        // meaningless.
        if (answer.find("stopped before the window drew") == std::string::npos)
            state.SkipWithError("the waiting call was not released");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StopWithWaitingPreview)->Unit(benchmark::kMillisecond)->UseRealTime();

// One drawn frame of the model mode, with (1) or without (0) the workspace modal open on
// a project of 200 assets; both with the software renderer's rasterising counted in.
void BM_FrameWithModal(benchmark::State& state) {
    // Built once and used by both arguments, so the costly imports happen a single time and both
    // frames come from the same studio.
    static std::unique_ptr<studio> s = [] {
        auto made = workspaceStudio("modal");
        const std::string bytes = *voxel::Sample().Encode();
        // Imports 199 models; together with the asset already in the project, that makes the 200
        // checked at the end.
        for (int i = 1; i < 200; ++i)
            if (!made->workspace.store->ImportProjectAsset("Harbor Lab", "Model " + std::to_string(i), bytes))
                base::Fatalf("import");
        auto orbit = newOrbit();
        if (!orbit) base::Fatalf("{}", orbit.error().message());
        made->orbit = std::make_unique<orbitViewport>(std::move(*orbit));
        if (auto r = startWorkbench(*made, "", "1440x900"); !r) base::Fatalf("{}", r.error().message());
        return made;
    }();
    // The studio keeps its state between runs, so the modal is set explicitly both ways instead of
    // relying on how the last run left it.
    if (state.range(0)) openModal(*s, "workspace");
    else closeModal(s->workspace);
    engine::Image screen = engine::Image::New(1440, 900);
    auto frameOnce = [&] {
        s->ui.uiMotion.now = wallClock();
        screen.Fill(uiCanvas);
        refreshAssets(*s);
        uiFrame f = studioFrame(*s, &screen);
        workbenchPass(*s, f);
        engine::Finish();
    };
    // One frame before the count and the clock start, so work done only on the first frame stays
    // out of both.
    frameOnce();
    const int64_t calls = engine::DrawCallCount();
    for (auto _ : state) frameOnce();
    // Only the difference since the first frame is divided by the iterations: 300 more calls in 10
    // frames give 30 draws/frame.
    state.counters["draws/frame"] = double(engine::DrawCallCount() - calls) / double(state.iterations());
    if (state.range(0) && s->workspace.assets.size() != 200) state.SkipWithError("the modal does not list 200 assets");
}
BENCHMARK(BM_FrameWithModal)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The changed layers of a proposal that recolours one column through the whole slab.
struct proposalOverSlab {
    // Initialised before the constructor body runs, which needs the studio and its active asset.
    std::unique_ptr<studio> s = workspaceStudio("layers");
    kubra::studio::Brief brief;
    proposalOverSlab() {
        auto doc = std::make_shared<voxel::Document>(kubra::bench::slab());
        // The studio shares this document, while saved gets a clone of its own, so a later edit to
        // one doesn't show in the other.
        s->model.doc = doc;
        s->model.saved = std::make_shared<voxel::Document>(doc->Clone());
        s->model.base = doc->Revision();
        // The proposal is applied to another clone, so the open model stays as it was and the two
        // can be compared.
        voxel::Document after = doc->Clone();
        std::vector<voxel::Op> ops;
        for (int64_t z = 0; z < 128; ++z) ops.push_back({.Kind = "set", .At = {5, 7, z}, .Color = 2});
        if (!after.Apply(ops)) base::Fatalf("proposal");
        // The brief names the active asset and the model's own base revision, so it's a proposal
        // for exactly the document that is open. after is moved into Preview and must not be used
        // from here on.
        brief = {.ID = "b", .AssetID = s->workspace.active.ID, .Base = s->model.base, .Status = "proposed",
                 .Preview = std::make_shared<const voxel::Document>(std::move(after))};
    }
};

void BM_ChangedLayersFirst(benchmark::State& state) {
    proposalOverSlab p;
    for (auto _ : state) {
        // Throws away the stored result, so each round works the layers out anew. This small reset
        // is part of the measured time.
        p.s->editing.changes = {};
        benchmark::DoNotOptimize(changedLayers(p.s->editing, p.s->workspace, p.s->model, p.brief).size());
    }
}
BENCHMARK(BM_ChangedLayersFirst)->Unit(benchmark::kMillisecond);

void BM_ChangedLayersCached(benchmark::State& state) {
    proposalOverSlab p;
    // Fills the stored result before the clock starts, so the loop measures only repeated calls
    // with unchanged input.
    changedLayers(p.s->editing, p.s->workspace, p.s->model, p.brief);
    for (auto _ : state)
        benchmark::DoNotOptimize(changedLayers(p.s->editing, p.s->workspace, p.s->model, p.brief).size());
}
BENCHMARK(BM_ChangedLayersCached)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kubra::editor

// The graphics setup is handed to runOffscreen as a callback, and if it fails the run ends with
// the error message. BM_FrameWithModal needs graphics for its screen image and viewport.
int main(int argc, char** argv) {
    return kubra::bench::runOffscreen(argc, argv, [] {
        if (auto r = kubra::engine::InitGraphics(); !r) kubra::base::Fatalf("{}", r.error().message());
    });
}
