#pragma once
#include <string_view>

#include "voxel/document.h"

namespace kubra::studio {

// The starter cat a new workspace is seeded with; built anew on every call.
voxel::Document harborCat();
// The read-only starter tree of the seed.
voxel::Document harborTree();

// True for a present document that is still exactly the untouched starter cat.
bool IsStarterModel(const voxel::Document* doc);

// Outline styles of game previews.
enum class Outline : int { Auto = 0, Solid = 1, Brush = 2, Voxel = 3, Tone = 4 };
std::string_view String(Outline o);

}  // namespace kubra::studio
