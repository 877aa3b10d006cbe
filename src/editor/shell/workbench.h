#pragma once
#include <string>
#include <string_view>

#include "base/result.h"
#include "editor/shell/studio.h"

namespace kubra::editor {

// Prepares the workbench for its first frame: the window size of batch runs, the
// interface font, the viewport's framing and the QA view of `view`.
base::Result<void> startWorkbench(studio& s, std::string_view view, std::string_view size);

// The QA views that only a GPU viewport can show.
bool viewNeedsGPU(std::string_view view);

// Switches the content mode; gestures end and popups close first.
void setMode(studio& s, int mode);

// Opens the named popup, or closes any with an empty name.
void popup(studio& s, const std::string& name);

// Reloads the asset lists of the open panels, at most once a second.
void refreshAssets(studio& s);

// One pass of the interface: the hit-testing pass without a target, the drawing pass
// with the screen.
uiFrame studioFrame(studio& s, engine::Image* target);
void workbenchPass(studio& s, uiFrame& f);

// The input of one tick, handed to fields, widgets, popups, shortcuts, painting and the
// viewport in a fixed order; the first that takes it ends the tick.
void updateWorkbench(studio& s);

// Recomputes the layout rectangles for a logical size and the current mode.
void layoutStudio(studio& s, int w, int h);

}  // namespace kubra::editor
