#pragma once
// Fitting a produced scene so that it renders cleanly: a shadow baked into an actor's
// lowest level removed, an actor's grid padded so that its motions stay inside (its zoom
// corrected to keep its size on screen), and the solid interior of a static stage thinned.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "animation/audit.h"
#include "base/result.h"
#include "editor/produce/recipe.h"
#include "editor/scene/scene_archive.h"

namespace kubra::editor {

// Role to the cells added on each side of that role's grid.
using paddingMap = std::map<int64_t, std::array<int64_t, 3>>;

// Removes the cells of the colour at Z = 0 from the models in place; the first is the
// layer's own model. A model listed twice is changed once.
base::Result<void> omitBakedShadow(const std::vector<voxel::Document*>& models, const std::string& color);

struct fitResult {
    std::optional<paddingMap> padding;  // none when nothing was padded
    std::optional<base::Error> error;   // the padding stands even when this is set
};

// Pads the layers whose changes ask for it by what the audit says their motions need;
// when anything was padded the audit is replaced by a fresh one.
fitResult fitProduction(sceneArchive& scene, const std::vector<layerRecipe>& changes, animation::Audit& report);

base::Result<void> padLayer(sceneArchive& scene, size_t layer, std::array<int64_t, 3> padding);

// A copy of a static stage without its deep interior, or the model unchanged.
voxel::Document trimStage(const voxel::Document& model);

}  // namespace kubra::editor
