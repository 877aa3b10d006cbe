// The motion pages at 1440×900 over a library at its limits (96 clips, 32 sequences, one of
// 128 events): the input pass and the draw pass of each page without the set's render,
// against the model view's two passes in the same run; and the gallery's slices of
// comparison frames on a page of twelve cards.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "support/offscreen_main.h"
#include "base/log.h"
#include "editor/game/set_motion.h"
#include "editor/game/game_view.h"
#include "editor/motion/gallery.h"
#include "editor/motion/motion_pages.h"
#include "editor/motion/pages.h"
#include "editor/scene/scene_studio.h"
#include "editor/shell/studio.h"
#include "editor/shell/workbench.h"
#include "editor/stage/actor_frame.h"
#include "editor/stage/motion_example.h"
#include "editor/ui/palette.h"
#include "engine/game.h"

namespace kubra::editor {
namespace {

using animation::Clip;
using animation::Event;
using animation::Library;

std::unique_ptr<studio> gpuStudio(std::string_view view) {
    auto s = std::move(*newStudio(""));
    auto orbit = newOrbit();
    if (!orbit) base::Fatalf("{}", orbit.error().message());
    s->orbit = std::make_unique<orbitViewport>(std::move(*orbit));
    if (auto r = startWorkbench(*s, view, "1440x900"); !r) base::Fatalf("{}", r.error().message());
    return s;
}

// The example scene with its library filled up to the limits.
std::unique_ptr<studio> fullStudio() {
    auto s = gpuStudio("");
    auto scene = motionExample();
    if (!scene) base::Fatalf("{}", scene.error().message());
    restoreScene(*s, std::move(*scene));
    enterMotion(*s);
    Library lib = s->game->motion.library().Clone();
    const int64_t roles[] = {2, 3, 4};
    for (int64_t i = 0; lib.Clips->size() < animation::kMaxClips; ++i) {
        Clip c = *lib.Clip(1);
        c.ID = 1000 + i;
        c.Role = roles[i % 3];
        c.Name = "動作 " + std::to_string(i);
        lib.Clips->push_back(c);
    }
    while (lib.Sequences->size() < animation::kMaxSequences) {
        animation::Sequence q = lib.Sequences->front();
        q.ID = 2000 + int64_t(lib.Sequences->size());
        q.Name = "演出 " + std::to_string(q.ID);
        lib.Sequences->push_back(q);
    }
    animation::Sequence& big = lib.Sequences->back();
    big.Events.emplace();
    for (int64_t k = 0; k < int64_t(animation::kMaxEvents); ++k) {
        Event e;
        e.ID = k + 1;
        e.Clip = lib.ClipList()[size_t(k % 7)].ID;
        e.Start = k * 20;
        e.Length = 18;
        big.Events->push_back(e);
    }
    s->game->motion.book = std::make_shared<const Library>(std::move(lib));
    return s;
}

void showPage(studio& s, int64_t page) {
    motionStudio m = motionView(s);
    if (page == pageSequences) {
        m.motionTab(pageSequences);
        m.desk.selection.sequence = m.desk.library().SequenceList().back().ID;
        m.desk.selection.event = 3;
    } else if (page == pageEffects) {
        m.desk.previewClip(*m.desk.library().Clip(14));
    } else {
        m.desk.previewClip(*m.desk.library().Clip(7));
    }
}

// The reference: the model view of the same scene (the header's checks of the scene are
// paid by both).
std::unique_ptr<studio> modelStudio() {
    auto s = fullStudio();
    setMode(*s, 0);
    return s;
}

void BM_ModelInputPass(benchmark::State& state) {
    static auto s = modelStudio();
    for (auto _ : state) {
        uiFrame f = studioFrame(*s, nullptr);
        workbenchPass(*s, f);
        benchmark::DoNotOptimize(f.over);
    }
}
BENCHMARK(BM_ModelInputPass)->Unit(benchmark::kMicrosecond);

void BM_ModelDrawPass(benchmark::State& state) {
    static auto s = modelStudio();
    engine::Image screen = engine::Image::New(1440, 900);
    for (auto _ : state) {
        screen.Fill(uiCanvas);
        uiFrame f = studioFrame(*s, &screen);
        workbenchPass(*s, f);
        engine::Finish();
    }
}
BENCHMARK(BM_ModelDrawPass)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MotionInputPass(benchmark::State& state) {
    static auto s = fullStudio();
    showPage(*s, state.range(0));
    for (auto _ : state) {
        uiFrame f = studioFrame(*s, nullptr);
        workbenchPass(*s, f);
        benchmark::DoNotOptimize(f.over);
    }
}
BENCHMARK(BM_MotionInputPass)->DenseRange(1, 3)->Unit(benchmark::kMicrosecond);

// The page's own drawing: frames, transport, time line and inspector, not the set's render.
void BM_MotionDrawPass(benchmark::State& state) {
    static auto s = fullStudio();
    showPage(*s, state.range(0));
    engine::Image screen = engine::Image::New(1440, 900);
    for (auto _ : state) {
        screen.Fill(uiCanvas);
        uiFrame f = studioFrame(*s, &screen);
        const motionRects l = motionLayout(*s);
        motionTransport(*s, f, l.timelineRect);
        if (state.range(0) == pageSequences) {
            scoreTimeline(*s, f, l);
            sequencePanel(*s, f, l.inspectorRect);
        } else {
            clipTimeline(*s, f, l);
            clipPanel(*s, f, l.inspectorRect);
        }
        motionTabs(*s, f, 900);
        engine::Finish();
    }
}
BENCHMARK(BM_MotionDrawPass)->DenseRange(1, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

// One prepare slice after another until the page's comparison frames are rendered, once the
// comparison has started; the first and the worst slice and the slowest single actor frame
// are reported.
void BM_GallerySlices(benchmark::State& state) {
    static auto s = fullStudio();
    for (auto _ : state) {
        popup(*s, "motion-gallery");
        motionGallery& g = *(s->gallery = std::make_shared<motionGallery>());
        auto all = galleryClips(s->game->motion, castOf(s->game.get(), s->model, s->workspace));
        all.resize(12);
        g.ready = 12;
        g.compare(s->game.get(), s->model, s->edges, all);
        engine::Finish();
        double worst = 0, first = 0;
        int slices = 0;
        while (!g.loaded) {
            const auto t0 = std::chrono::steady_clock::now();
            g.prepare(*s->game, s->model, s->edges, all);
            engine::Finish();
            const double took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            worst = std::max(worst, took);
            if (slices == 0) first = took;
            ++slices;
        }
        // The slowest single frame, rendered cold.
        double frame = 0;
        motionRenderer cold;
        const stageSource src{.game = s->game.get(), .edited = s->model.doc, .book = s->game->motion.book};
        for (const animation::Sample& sample : comparisonPoses({all.front()})) {
            const gameLayer* layer = nullptr;
            for (const gameLayer& l : s->game->layers)
                if (l.role == sample.Source && l.view != s->game->stage) layer = &l;
            if (!layer) continue;
            const auto t0 = std::chrono::steady_clock::now();
            actorFrame(cold, src, sample, false, nullptr, 0, 0.88, *layer);
            engine::Finish();
            frame = std::max(frame, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
        state.counters["first_slice_ms"] = first;
        state.counters["worst_slice_ms"] = worst;
        // The goal: no slice past 8 ms and one frame.
        state.counters["first_ratio"] = first / (8 + frame);
        state.counters["worst_ratio"] = worst / (8 + frame);
        state.counters["slowest_frame_ms"] = frame;
        state.counters["slices"] = slices;
        state.counters["frames"] = double(g.queued);
        g.clear();
    }
}
BENCHMARK(BM_GallerySlices)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kubra::editor

int main(int argc, char** argv) {
    return kubra::bench::runOffscreen(argc, argv, [] {
        if (auto r = kubra::engine::InitGraphics(); !r) kubra::base::Fatalf("{}", r.error().message());
    });
}
