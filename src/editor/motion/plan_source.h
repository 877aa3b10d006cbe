#pragma once
// Where the motion command and batch runs take their source scene from.

#include <string>

#include "base/result.h"
#include "editor/scene/scene_archive.h"

namespace kubra::editor {

// The scene that a motion plan is made for: the built-in example for an empty path, a
// model file (".kubra", ".json") set up as the editor opens it, or a scene archive.
base::Result<sceneArchive> planSource(const std::string& path);

}  // namespace kubra::editor
