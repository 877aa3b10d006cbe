#pragma once
// Making one recipe item into its result: inputs and fingerprint, the take-over of a
// verified earlier result, or assembly, audit, fitting, budget and the scene file.

#include <string>

#include "editor/produce/production_file.h"
#include "editor/produce/production_result.h"
#include "editor/produce/recipe.h"

namespace kubra::editor {

struct buildPlace {
    const productionFolder* input = nullptr;     // the recipe's folder
    const productionFolder* previous = nullptr;  // an earlier output folder, or none
    std::string out;                             // the output folder's path
    const sourceMakers* makers = nullptr;
    std::string shown;                           // the output folder as messages name it; out when empty
};

// Writes a new file of the output folder, named in errors under the folder's shown name.
base::Result<void> writeProduced(const buildPlace& place, const std::string& name, const std::string& bytes);

// Never fails: a failure is a record with status "failed" and its error text, keeping what
// the build had set until then. The record's checksum is left to the caller.
productionResult build(const productionItem& item, const buildPlace& place);

}  // namespace kubra::editor
