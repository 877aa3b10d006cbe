// The audit of a whole scene: every actor's model and motions, and the stage's cells.
#pragma once

#include "animation/audit.h"
#include "base/result.h"
#include "editor/scene/scene_archive.h"

namespace kubra::editor {

// Audits the scene's layers against its animation library (an empty library when it has
// none). A stage layer only counts its cells; every other layer stands for its role, or
// for its 1-based position when it has no role.
Result<animation::Audit> audit(const sceneArchive& scene);

}  // namespace kubra::editor
