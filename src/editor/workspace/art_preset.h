#pragma once
// Art presets of the open asset, and art copies: new project assets made from Main by the
// front relief tools. Also the step through the layers an assistant's proposal changes.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "voxel/document.h"

namespace kubra::studio {
struct Brief;
}

namespace kubra::editor {

struct studio;
struct workspaceUI;
struct sliceEditing;
struct orbitViewport;


// Applies a preset ("character", "character3d", any other word meaning the field look) to
// the editor without storing it.
void applyArtPreset(workspaceUI& w, sliceEditing& e, orbitViewport* orbit, std::string& status,
                    std::string_view preset);
// Stores the applied preset for the active asset; nothing without a workspace or asset.
base::Result<void> persistArtPreset(workspaceUI& w);
// Applies and stores a preset; a failed store keeps it applied and says so.
void selectArtPreset(workspaceUI& w, sliceEditing& e, orbitViewport* orbit, std::string& status,
                     std::string_view preset);
// Applies the active asset's stored preset, or the neutral Studio settings.
void restoreArtPreset(workspaceUI& w, sliceEditing& e, orbitViewport* orbit, std::string& status);

// A flat copy of Main's front, `depth` layers deep, as a new asset of the current project.
base::Result<void> makeFlatAsset(studio& s, int64_t depth);
// A copy of Main with the front's steps softened, as a new asset of the current project.
base::Result<void> softenFrontCopy(studio& s, int64_t depth);
// Saves a model made from Main as a new asset named after Main with the suffix, opens it
// (unless poses are open) and stores its preset.
base::Result<void> saveArtCopy(studio& s, const voxel::Document& model, std::string_view suffix,
                               std::string_view preset, const std::string& status);
// Saves Main's painted-edge variant as a new asset, the camera kept where it was; the
// outcome or the refusal becomes the status.
void saveEdgeVariant(studio& s);

// Moves the slice editor to the next layer the brief's proposal changes.
void showNextChange(studio& s, const kubra::studio::Brief& brief);

}  // namespace kubra::editor
