#pragma once
// The header's menus (tools under the brand, projects under the project switcher, save
// under the save button), the row every popup menu is built of, and the history popup over
// the dock.
#include <functional>
#include <string_view>

#include "editor/shell/studio.h"

namespace kubra::editor {

// One menu row: a quiet button with an 18-pixel icon, a label and an optional shortcut.
void menuRow(uiFrame& f, Point min, Point max, std::string_view iconName, std::string_view label,
             std::string_view shortcut, bool selected, bool enabled, std::function<void()> action);

// The panels of the three header menus for the studio as it is now.
Rect toolsMenuBounds(const studio& s);
Rect projectsMenuBounds(const studio& s);
Rect saveMenuBounds(const studio& s);

void toolsMenu(studio& s, uiFrame& f);
void projectsMenu(studio& s, uiFrame& f);
void saveMenu(studio& s, uiFrame& f);

// Toggles the projects menu; opening it loads the project names, their sets and the page
// that holds the current project.
void openProjects(studio& s);

// The recent undo steps over the dock, with a button that closes them.
void historyPopup(studio& s, uiFrame& f);

}  // namespace kubra::editor
