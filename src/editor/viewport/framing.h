#pragma once
#include <array>

#include "voxel/document.h"

namespace kubra::editor {

// The framing of a model: the diagonal of its occupied bounds and their centre; zero for
// an empty model.
struct modelFit {
    double span = 0;
    std::array<double, 3> centre{};
};
modelFit homeFit(const voxel::Document& doc);

}  // namespace kubra::editor
