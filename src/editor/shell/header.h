#pragma once
// The header bar over every screen (brand, project switcher, view tabs, assistant, undo,
// export and save) and the edit toolbar row under it in every mode but the model desk.
#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "editor/ui/frame.h"
#include "editor/ui/layout.h"

namespace kubra::editor {

struct studio;

// Computes the header's rectangles from the layout.
studioHeader header(const studioLayout& l);

// The look picker's and the finish button's rectangles of the edit toolbar.
std::pair<Rect, Rect> lookControls(const studioLayout& l);

// Draws and wires the header bar.
void chrome(studio& s, uiFrame& f);
// The logo and wordmark.
void brand(uiFrame& f);
void navTab(uiFrame& f, const Rect& r, std::string_view iconName, std::string_view label, std::string_view hint,
            bool selected, bool enabled, std::function<void()> action, bool wide);
// A small caption over a large title at the left of a toolbar that ends at `right`.
void contextTitle(uiFrame& f, int right, std::string_view caption, std::string_view title);
void lookPicker(studio& s, uiFrame& f, Point min, Point max);
void editToolbar(studio& s, uiFrame& f);

// Goes to the model desk (the diorama shown or not).
void openPreview(studio& s, bool diorama);

// Label texts of the open model's place.
std::string activeProjectLabel(const studio& s);
std::string scopeName(const studio& s);
std::string mainScope(const studio& s);

}  // namespace kubra::editor
