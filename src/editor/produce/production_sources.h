#pragma once
// The editor's own ways of turning a source into a scene: a model file is opened as the
// editor opens it and archived from its set, and "@rediz" is the built-in example scene.

#include "editor/produce/recipe.h"

namespace kubra::editor {

// The archive of the example scene, made once per process.
base::Result<std::string> exampleSceneBytes();

// The scene that the editor archives from a model opened under that name.
base::Result<sceneArchive> modelSourceScene(const std::string& name, voxel::Document model);

sourceMakers editorSources();

}  // namespace kubra::editor
