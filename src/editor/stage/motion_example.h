#pragma once
// The example scene of the motion pages: a traveller gathers light on a terrace and casts
// it at a creature, with a torch flickering beside them, a push-in, a shake and a cut-in.
#include <string_view>

#include "base/result.h"
#include "editor/scene/scene_archive.h"

namespace kubra::editor {

// The scene archive the program carries (made from the example's models at build time).
std::string_view embeddedExample();

// The example scene with its torch, roles and complete animation library, validated.
base::Result<sceneArchive> motionExample();

}  // namespace kubra::editor
