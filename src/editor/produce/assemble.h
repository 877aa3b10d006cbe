#pragma once
// Assembly: one recipe item and its input files become a finished scene, ready to be
// audited. Everything happens in memory; the scene is discarded on any error.

#include <cstdint>
#include <map>
#include <string>

#include "base/result.h"
#include "editor/produce/recipe.h"
#include "editor/scene/scene_archive.h"

namespace kubra::editor {

inline constexpr int64_t kMaxRecipePoseCells = 2'400'000;

struct assembled {
    sceneArchive scene;
    int64_t added = 0;  // clips that the item brought into the library
};

base::Result<assembled> assemble(const productionItem& item, const inputFiles& files, const sourceMakers& makers);

// The style's settings on the scene's manifest; ranges are left to the manifest's check.
base::Result<void> apply(const productionStyle& style, sceneArchive& scene);

// Finds or adds the layer of the change and applies its placement and model (model bytes
// empty: none); returns the layer's index.
base::Result<size_t> prepareLayer(sceneArchive& scene, const std::string* modelBytes, const layerRecipe& change);

// Replaces palette colours, in ascending palette index.
base::Result<void> recolorDocument(voxel::Document& model, const std::map<int64_t, std::string>& colors);

// Six hexadecimal digits, optionally after one "#".
std::optional<voxel::RGB> parseRGB(std::string_view text);

}  // namespace kubra::editor
