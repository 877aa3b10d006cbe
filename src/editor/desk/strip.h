#pragma once
// The flip-book's panels: the strip of frame tiles with their hold bars, and the timeline
// panel with the rate, hold and cue controls around it.
#include <string_view>

#include "editor/ui/frame.h"

namespace kubra::editor {

struct studio;

// The strip of frames over the rectangle, with the footer text under it.
void poseStrip(uiFrame& f, studio& s, const Rect& r, std::string_view footer);
// The whole flip-book panel.
void timelinePanel(uiFrame& f, studio& s, const Rect& r);
// Brings the strip's thumbnails up to date: all of them at once for a batch output,
// otherwise one per drawn frame.
void prepareFilmstrip(studio& s);

}  // namespace kubra::editor
