#pragma once
#include <cstdint>
#include <ostream>

#include "voxel/document.h"

namespace kubra::voxel {

// At most this many faces (two triangles each) go into one exported mesh.
inline constexpr size_t kMaxGLBFaces = 300'000;

// Writes the model as binary glTF 2.0: one mesh of its visible cell faces (Y up, standing on
// y = 0, centred in x and z, the front facing +z), flat normals, linear vertex colours from
// the palette, one plain material. unit is a cell's edge length (above 0, at most 100).
// Nothing is written on error, except what a failing stream kept of the final copy.
Result<void> GLB(const Document& doc, std::ostream& w, double unit);

// An sRGB component 0..255 in linear light.
float linear(uint8_t c);

}  // namespace kubra::voxel
