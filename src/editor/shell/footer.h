#pragma once
#include "editor/shell/studio.h"

namespace kubra::editor {

// The bar at the bottom of the window: a hint, the status or the mode's keys on the left,
// the status light on the right; brief is the pass's current brief.
void footer(studio& s, uiFrame& f, const kubra::studio::Brief& brief);

// The left text of the footer as it stands now.
std::string footerText(const studio& s, const uiFrame& f);

}  // namespace kubra::editor
