#pragma once
// The main of a benchmark program that draws: SDL's offscreen driver, so that it runs
// without a display, then the program's own set-up, then every registered benchmark.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>

namespace kubra::bench {

// setUp runs once the driver is chosen (a GPU context, the interface font); it ends the
// program itself when what it makes cannot be made.
inline int runOffscreen(int argc, char** argv, const std::function<void()>& setUp = nullptr) {
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (setUp) setUp();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace kubra::bench
