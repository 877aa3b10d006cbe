#pragma once
#include <string>
#include <vector>

namespace kubra::editor {

// What a link of the program carries: its release version and its update service.
struct buildInfo {
    std::string version;
    std::string updateOrigin;
};

// The editor's entry: hands commands over, checks the flags, builds the studio and runs
// the window's loop. Returns the exit status; fatal errors end the process with status 1.
int runEditor(const std::vector<std::string>& args, const buildInfo& build);

// A run without a display can still write batch outputs off-screen.
bool haveDisplay();

}  // namespace kubra::editor
