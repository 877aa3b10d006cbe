#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "voxel/document.h"

namespace kubra::voxel {

// Model files and operation batches are read whole, up to 24 MiB.
inline constexpr size_t kMaxModelBytes = 25'165'824;

// Reads one model document ("kubra/v1" or "kubra/v2") with every check of the format.
Result<Document> Decode(std::string_view bytes);

// Reads one batch of edit operations, ready for Document::Apply.
Result<std::vector<Op>> DecodeOps(std::string_view bytes);

// Reads a model file.
Result<Document> Load(const std::string& path);

}  // namespace kubra::voxel
