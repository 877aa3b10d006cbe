#pragma once
// The "motion" command: prints the motion plan of a source scene and, on request, checks an
// edited plan against that source, adds preset clips and writes the result as a new scene
// archive or motion set. It needs no window and no GPU.

#include <ostream>
#include <string>
#include <vector>

#include "base/result.h"

namespace kubra::editor {

// Runs the command over the arguments after its name; the plan goes to out only when every
// step succeeded. A request for help is the flag parser's help error.
base::Result<void> motionCommand(const std::vector<std::string>& args, std::ostream& out);

}  // namespace kubra::editor
