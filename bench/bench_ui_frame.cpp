// Both passes of a busy panel at 1440 × 900 on the off-screen software renderer:
// 300 widgets with 2,000 characters of mixed Japanese and Latin text.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/offscreen_main.h"
#include "base/log.h"
#include "base/utf8.h"
#include "editor/ui/frame.h"
#include "editor/ui/interface_font.h"
#include "editor/ui/palette.h"
#include "engine/game.h"

namespace kubra::editor {
namespace {

// The labels and lines are built once in the constructor, so run() spends its time on widgets and
// not on string building, and both passes replay an identical panel.
struct Panel {
    std::vector<std::string> buttons, lines;
    engine::TextField field;

    Panel() {
        const char* words[] = {"保存", "書出", "Edit", "モデ", "Look", "光源", "Grid", "削除", "層12", "複製"};
        // The number is the tens digit of i, so button 137 reads "削除3ab" and labels repeat after
        // 100 buttons.
        for (int i = 0; i < 250; ++i) buttons.push_back(std::string(words[i % 10]) + std::to_string(i % 100 / 10) + "ab");
        const char* phrases[] = {"ボクセルの色を", "選んでください", "Voxel Studio", "アニメーション", "frame 0042"};
        for (int i = 0; i < 50; ++i) {
            std::string s;
            while (base::RuneCount(s) < 20) s += phrases[(i + s.size()) % 5];
            // Exactly 20 characters a line.
            size_t at = 0, n = 0;
            // The byte offset advances by whole decoded characters, so the cut never splits a
            // multi-byte one.
            while (n < 20 && at < s.size()) {
                size_t len = 1;
                base::DecodeRune(s, at, len);
                at += len;
                ++n;
            }
            lines.push_back(s.substr(0, at));
        }
    }

    void run(uiFrame& f) {
        fill(f, MakeRect(0, 0, 1440, 900), uiPanel);
        for (int i = 0; i < 250; ++i) {
            // Fourteen columns give 18 rows; the last ends at y = 658, above the text block that
            // starts at 680.
            const int col = i % 14, row = i / 14;
            const int x = 16 + col * 100, y = 16 + row * 36;
            button(f, MakeRect(x, y, x + 92, y + 30), buttons[size_t(i)], uint8_t(i % 6), i % 17 != 0, [] {});
        }
        for (int i = 0; i < 50; ++i) {
            const int col = i % 5, row = i / 5;
            text(f, 16 + col * 280, 680 + row * 21, 270, 21, lines[size_t(i)], 14, uiTextSoft);
        }
    }
};

uiStudio& studio() {
    // One instance serves the input and drawing benchmarks, so whatever it keeps between frames
    // stays warm from one run to the next.
    static uiStudio s;
    return s;
}

void BM_InputPass(benchmark::State& state) {
    Panel p;
    int clicks = 0;
    for (auto _ : state) {
        uiFrame f = newFrame(studio(), nullptr, {700, 300}, false);
        p.run(f);
        clicks += f.over;
    }
    benchmark::DoNotOptimize(clicks);
}
BENCHMARK(BM_InputPass)->Unit(benchmark::kMicrosecond);

void drawPass(benchmark::State& state, bool finish) {
    Panel p;
    engine::Image screen = engine::Image::New(1440, 900);
    auto frameOnce = [&] {
        studio().uiMotion.now = wallClock();
        screen.Fill(uiCanvas);
        uiFrame f = newFrame(studio(), &screen, {700, 300}, false);
        p.run(f);
        if (finish) engine::Finish();
    };
    frameOnce();  // masks and glyphs are made once
    engine::Finish();
    // Counted after the warm-up frame, so its one-off work stays out of draws/frame.
    const int64_t calls = engine::DrawCallCount();
    for (auto _ : state) frameOnce();
    // Without finish, work still queued is completed here, outside the timed loop.
    engine::Finish();
    state.counters["draws/frame"] = double(engine::DrawCallCount() - calls) / double(state.iterations());
}

void BM_DrawPass(benchmark::State& state) { drawPass(state, false); }
// The same with the software renderer's rasterising counted in.
void BM_DrawPassFinished(benchmark::State& state) { drawPass(state, true); }
BENCHMARK(BM_DrawPass)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawPassFinished)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kubra::editor

int main(int argc, char** argv) {
    return kubra::bench::runOffscreen(argc, argv, [] {
        if (auto r = kubra::engine::InitGraphics(); !r) kubra::base::Fatalf("{}", r.error().message());
        if (auto r = kubra::editor::loadInterfaceFont(); !r) kubra::base::Fatalf("{}", r.error().message());
    });
}
