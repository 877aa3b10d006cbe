#pragma once
#include <string>
#include <vector>

namespace kubra::editor {

// The editor's entry: hands commands over, checks the flags, builds the studio and runs
// the window's loop. Returns the exit status; fatal errors end the process with status 1.
int runEditor(const std::vector<std::string>& args);

}  // namespace kubra::editor
