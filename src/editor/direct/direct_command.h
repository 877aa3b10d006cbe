#pragma once
#include <string>
#include <vector>

#include "base/result.h"

namespace kubra::editor {

inline constexpr std::string_view kDirectUsage = "direct --scene input.kubscene [--out new.kubscene]";

// The direct command: loads a scene archive, opens the director window and serves the
// direct_motion tool on standard input and output until the client goes away, the window
// closes or the run is interrupted. A help request is returned as the flag set's help error.
base::Result<void> directCommand(const std::vector<std::string>& args);

// True when the path's extension (from the last dot after the last slash) is exactly
// ".kubscene".
bool sceneExtension(std::string_view path);

}  // namespace kubra::editor
