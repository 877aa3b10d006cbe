#pragma once
// GLSL sources of the viewport's fragment shaders, in the engine's Fragment() form.
#include <string>

namespace kubra::editor {

// The voxel ray-marcher: background, ground grid, contact shadow and the shading of the looks.
extern const char* const kVoxelShaderSource;
// The shading of looks 7–15, which the ray-marcher carries only under LOOK_FAMILY.
extern const char* const kStyledShadingSource;
// The ray-marcher of one family of looks 7–15 (see lookFamily).
const char* lookFamilySource(int family);
inline constexpr int kLookFamilies = 4;
// The family of a look: 0 Quarter, 1 the toon looks, 2 Dark Fantasy, Gothic and Dark
// Pixel, 3 the physically lit looks; -1 for looks 0–6, which the plain ray-marcher draws.
int lookFamily(int look);
// The ray-marcher's background alone, for the backdrop pass.
extern const char* const kBackgroundShaderSource;
// The same for looks 7–15 only, without what only looks 0–6 paint.
extern const char* const kStyledBackgroundShaderSource;
// The horizontal spread of the model's coverage that the ink compositor widens vertically.
extern const char* const kInkSpreadShaderSource;
// Ink around the silhouette, laid over a backdrop or paper.
extern const char* const kOutlineShaderSource;
// The field light over a stage: a light between two actors with occlusion by the cells.
extern const char* const kFieldShaderSource;
// The field light in two parts for a light that stays in place: 1 what each pixel takes of
// the light before its strength and colour, into a float image; 2 the picture lit from that.
std::string fieldShaderPart(int part);
// A breath's jet and splash over the stage.
extern const char* const kFlowShaderSource;
// The breath shader with its medium (flame or not) and contact fixed, for the trimmed pass.
std::string flowShaderVariant(bool hot, bool contact);
// The compositor where no ink reaches: the model pass over a backdrop or paper.
extern const char* const kPaperShaderSource;

}  // namespace kubra::editor
