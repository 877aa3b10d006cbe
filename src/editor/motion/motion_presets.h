#pragma once
// New clips from the fixed table of kinds, made the same way wherever they are added: by
// the desk's "create" buttons and by the motion command's presets.

#include <cstdint>
#include <string_view>

#include "animation/library.h"

namespace kubra::editor {

// A new clip of the kind with the next free ID, the kind's ticks and loop, full strength and
// the kind's extras. Action-channel kinds belong to the role and face as the role faces; the
// other kinds are role-less effects, which keep the default facing whatever the role's is.
// Its name is the kind's label, made unique among the clips of its role. The clip is not
// added to the library.
animation::Clip presetClip(const animation::Library& lib, std::string_view kind, int64_t role);

}  // namespace kubra::editor
