#pragma once
// Pictures of the pose list: the eight-direction sheet of Main and every pose, and the
// four-column strip of one view of each. Both are new PNG files; an existing file is never
// replaced.

#include <string>

#include "base/result.h"

namespace kubra::editor {

struct studio;

// The sheet holds Main and at most seven poses.
inline constexpr size_t kMaxSheetPoses = 7;

// One 1920 × 540 row of eight views for Main and each pose, all at the zoom that fits every
// one of them; without poses the set's own sprite sheet.
base::Result<void> exportMotion(studio& s, const std::string& path);
// One 480 × 270 view of Main and each pose, four to a row.
base::Result<void> exportClip(studio& s, const std::string& path);

}  // namespace kubra::editor
