#pragma once
#include <functional>

#include "editor/ui/frame.h"

namespace kubra::editor {

// One selectable row or tile of a list: a rounded face, lighter when hovered, lighter still
// when selected; a click runs the action. Returns whether the pointer is over it.
bool stripItem(uiFrame& f, const Rect& r, bool selected, std::function<void()> action);

}  // namespace kubra::editor
