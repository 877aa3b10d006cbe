#pragma once
#include <optional>
#include <string>

#include "base/result.h"

namespace kubra::editor {

// Where a program started from inside its application bundle should work: when the
// executable lies in ".../Contents/MacOS", the working directory is ".../Contents/Resources"
// (where the system starts bundles) and PWD names an absolute directory, that directory;
// otherwise nothing. exe may be relative to cwd.
std::optional<std::string> bundleWorkingDirectory(const std::string& exe, const std::string& cwd,
                                                  const char* pwd);

// Applies it to this process (only called when the program has arguments).
base::Result<void> restoreWorkingDirectory();

}  // namespace kubra::editor
