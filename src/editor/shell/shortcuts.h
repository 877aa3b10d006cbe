#pragma once
#include "editor/shell/studio.h"

namespace kubra::editor {

// The keyboard shortcuts of one tick; true when they took the tick's input, so that
// painting and the viewport see none of it.
bool shortcut(studio& s);

// The status a change of outline style shows: the style's name, or for automatic the name
// of the style the look stands for.
std::string outlineStatus(int style, int look);

}  // namespace kubra::editor
