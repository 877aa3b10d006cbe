// Kubra Editor: a voxel studio for small-game art.
#include <cstdio>
#include <string>
#include <vector>

#include "base/log.h"
#include "editor/shell/command_line.h"
#include "editor/shell/working_directory.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty()) {
        if (auto r = kubra::editor::restoreWorkingDirectory(); !r) kubra::base::Fatalf("{}", r.error().message());
    }
    auto print = [](std::string_view s) { std::fwrite(s.data(), 1, s.size(), stderr); };
    auto launch = kubra::editor::parseLaunch(args, print);
    if (auto* exit = std::get_if<kubra::editor::launchExit>(&launch)) {
        if (exit->status == 1) kubra::base::Fatalf("{}", exit->message);
        return exit->status;
    }
    // The window is not built yet: say what this build is and how it is used.
    std::printf("Kubra Editor %s / Voxel Studio\n", KUBRA_VERSION);
    kubra::editor::parseLaunch({"-h"}, [](std::string_view s) { std::fwrite(s.data(), 1, s.size(), stdout); });
    return 0;
}
