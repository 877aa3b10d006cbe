#pragma once
#include "editor/shell/studio.h"

namespace kubra::editor {

// The slice editor's two rails around the grid: the palette on the left; the view switch,
// slice stepper, layer strip, pointer readout and zoom on the right. The grid itself is
// drawn in the drawing pass.
void editRails(studio& s, uiFrame& f, const kubra::studio::Brief& brief);

// The left rail's asset list: tabs, the list's title, one page of assets and the pager.
void assetRail(studio& s, uiFrame& f);

// The palette of the left rail: pages of twelve swatches and the chosen colour.
void palette(studio& s, uiFrame& f);

// Switches between the slice and the front view; the grid's camera starts over.
void setFront(studio& s, bool on);

// What the readout under the grid says.
std::string gridReadout(const studio& s, const uiFrame& f);

}  // namespace kubra::editor
