#pragma once
// The models of the built-in example scene, built procedurally so that the program carries
// a recipe instead of hand-made files: a stone terrace, a traveller with seven poses that
// gather light in the hand and cast it, a winged creature, and a torch.
#include "editor/scene/scene_archive.h"
#include "voxel/document.h"

namespace kubra::editor {

// The torch: 16 × 16 × 32 cells, a metal stand under a flame of glowing slots.
voxel::Document torchModel();

// The example as it is embedded: the older schema, three layers (terrace, traveller,
// creature) and the traveller's seven poses, without roles or motions.
sceneArchive exampleSource();

}  // namespace kubra::editor
