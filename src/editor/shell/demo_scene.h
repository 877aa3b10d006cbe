#pragma once
// The demo set the studio opens on a fresh workspace, built from a recipe so that the
// program carries no hand-made files: a ferry landing at dawn as the stage, a ferryman with
// four poses that push the pole, a heron on the post, and the timing of the push.
#include "editor/scene/scene_archive.h"

namespace kubra::editor {

// The demo as it is embedded: three layers (landing, ferryman, heron), the ferryman's
// poses and their timing.
sceneArchive demoSource();

}  // namespace kubra::editor
