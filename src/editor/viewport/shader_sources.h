#pragma once
// GLSL sources of the viewport's fragment shaders, in the engine's Fragment() form.

namespace kubra::editor {

// The voxel ray-marcher: background, ground grid, contact shadow and the shading of the looks.
extern const char* const kVoxelShaderSource;
// The ray-marcher's background alone, for the backdrop pass.
extern const char* const kBackgroundShaderSource;
// The horizontal spread of the model's coverage that the ink compositor widens vertically.
extern const char* const kInkSpreadShaderSource;
// Ink around the silhouette, laid over a backdrop or paper.
extern const char* const kOutlineShaderSource;
// The compositor where no ink reaches: the model pass over a backdrop or paper.
extern const char* const kPaperShaderSource;

}  // namespace kubra::editor
