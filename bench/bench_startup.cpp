// Start-up of the editor: the whole batch process that writes the sample's window picture,
// and the phases of start-up measured in this process (each happens once per process).
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/shell/command_line.h"
#include "editor/shell/frame_loop.h"
#include "editor/shell/studio.h"
#include "editor/workspace/open_asset.h"
#include "editor/shell/workbench.h"
#include "editor/ui/interface_font.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

double since(clock_type::time_point t) { return std::chrono::duration<double, std::milli>(clock_type::now() - t).count(); }

double runProcess(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto t = clock_type::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return since(t);
}

}  // namespace

int main() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    const fs::path dir = fs::temp_directory_path() / ("bench-startup-" + std::to_string(::getpid()));
    fs::create_directories(dir);

    // The whole process, five times on the same workspace (the first run seeds it), each
    // beside the floor: a process that only makes the GPU context and writes a cleared
    // picture of the same size as a PNG.
    std::vector<double> runs, floors;
    for (int i = 0; i < 5; ++i) {
        const std::string out = (dir / ("smoke" + std::to_string(i) + ".png")).string();
        const double ms = runProcess({KUBRA_EDITOR, "--workspace", (dir / "ws").string(), "--smoke-png", out});
        const double floor = runProcess({KUBRA_STARTUP_FLOOR, (dir / ("floor" + std::to_string(i) + ".png")).string()});
        if (ms < 0 || floor < 0) {
            std::fprintf(stderr, "the editor or the floor process failed\n");
            return 1;
        }
        runs.push_back(ms);
        floors.push_back(floor);
    }
    std::sort(runs.begin(), runs.end());
    std::sort(floors.begin(), floors.end());
    std::printf("batch --smoke-png of the sample, whole process: median %.0f ms (min %.0f, max %.0f; goal 1500 ms)\n",
                runs[2], runs[0], runs[4]);
    std::printf("floor (GPU context, cleared 1440x900 picture, PNG): median %.0f ms (min %.0f, max %.0f); "
                "whole / floor %.2f (goal at most 2)\n",
                floors[2], floors[0], floors[4], runs[2] / floors[2]);

    // The phases, in the order start-up takes them.
    using namespace kubra::editor;
    auto t = clock_type::now();
    auto parsed = parseLaunch({"--workspace", (dir / "fresh").string(), "--smoke-png", (dir / "p.png").string()},
                              [](std::string_view) {});
    const double flags = since(t);
    const auto& o = std::get<launchOptions>(parsed);
    t = clock_type::now();
    auto s = std::move(*newStudio(""));
    s->outputs.batch = true;
    s->outputs.smoke = o.smokePNG;
    s->workspace.store = *kubra::studio::Workspace::Open(o.workspace);
    startupAsset(*s);
    const double workspace = since(t);
    // As the editor starts: the GPU context, then the font's first use (read in place).
    t = clock_type::now();
    auto orbit = newOrbit();
    if (!orbit) return 1;
    s->orbit = std::make_unique<orbitViewport>(std::move(*orbit));
    const double gpu = since(t);
    t = clock_type::now();
    if (!loadInterfaceFont()) return 1;
    const double font = since(t);
    t = clock_type::now();
    if (!startWorkbench(*s, "", o.smokeSize) || !runStudio(*s, 1440, 900)) return 1;
    const double frames = since(t);
    std::printf("phases: flag checks %.2f ms, workspace open and seed %.1f ms, GPU context and shaders %.1f ms, "
                "interface font %.1f ms, two frames and the PNG %.1f ms\n",
                flags, workspace, gpu, font, frames);
    fs::remove_all(dir);
    return 0;
}
