#pragma once
// Alternatives that keep every length and change only the staging: the lean of attacks and
// guards, the arc of bolts and breaths, and a bend of the middle of pose lists. The first
// idea pushes forward and low, the second back and high.
#include <array>
#include <optional>

#include "animation/bend.h"
#include "animation/library.h"
#include "editor/direct/takes.h"

namespace kubra::editor {

std::array<takeIdea, 2> choreography(const takeInfo& take);

// A bend that moves the middle poses of the clip towards its release and back, small
// enough that no moved cell leaves the grid; none for short lists or when nothing can move.
std::optional<animation::Bend> poseIdea(const animation::Sockets& sockets, int64_t sign, const animation::Clip& clip);

}  // namespace kubra::editor
