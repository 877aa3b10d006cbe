#pragma once
// The produce command: a batch of scenes from a recipe into a new output folder, or the
// check of one existing scene, model or game ZIP.

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "base/result.h"

namespace kubra::editor {

// What a caller inside the program may set beyond the flags.
struct produceSettings {
    size_t workers = 0;  // 0: one per processor this process may run on
};

base::Result<void> produceCommand(const std::vector<std::string>& args, std::ostream& out,
                                  const produceSettings& settings = {});

}  // namespace kubra::editor
