#pragma once
#include <string>
#include <vector>

namespace kubra::editor {

struct studio;
struct launchOptions;

// What a link of the program carries: its release version and its update service.
struct buildInfo {
    std::string version;
    std::string updateOrigin;
};

// The editor's entry: hands commands over, checks the flags, builds the studio and runs
// the window's loop. Returns the exit status; fatal errors end the process with status 1.
int runEditor(const std::vector<std::string>& args, const buildInfo& build);

// The set a window opens on: the demo for a run with no flag but the workspace on the
// untouched starter workspace (`starter`), else a scene named on the command line,
// presented under its file's name. Only interactive runs with a viewport and no QA view,
// game or poses.
void openStartSet(studio& s, const launchOptions& o, bool starter);
// A set open at start in an interactive run counts as saved, for the close check.
void rememberStartSet(studio& s, const launchOptions& o);

}  // namespace kubra::editor
