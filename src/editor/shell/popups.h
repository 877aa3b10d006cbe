#pragma once
// The popups drawn over the workbench (shape presets, looks, finish) and the finish
// controls they share with the edit rail: light, finish, outline, ink, toon and painted edges.
#include <string_view>
#include <utility>

#include "editor/shell/studio.h"

namespace kubra::editor {

// The looks menu's frame for a window w pixels wide.
Rect lookMenuBounds(int w);
// The looks menu row under a point of the menu r; false in the 8-pixel border and outside.
std::pair<int, bool> lookAt(const Rect& r, int x, int y);
// The shape presets' frame: under the grid by the right rail, raised to end 39 pixels above
// the window's bottom at the latest.
Rect artMenuBounds(int w, int h, const Rect& grid);

// The light, finish, outline, toon and painted-edge controls between min and max; the
// compact form (the edit rail) has tighter rows and no toon sliders.
void finishControls(studio& s, uiFrame& f, Point min, Point max, bool compact);
// A labelled track with a knob; a press starts a drag of the setting `kind` (1 edge tint,
// 2 ink width, 3 toon mix, 4 toon cut).
void slider(studio& s, uiFrame& f, Point min, Point max, int kind, std::string_view label, int value, int maximum,
            std::string_view unit, bool enabled);
// Applies the slider drag in progress at pointer x, snapped to the setting's steps.
void dragSetting(studio& s, int x);

void artPopup(studio& s, uiFrame& f);
void looksPopup(studio& s, uiFrame& f);
void finishPopup(studio& s, uiFrame& f);

}  // namespace kubra::editor
