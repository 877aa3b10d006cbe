#pragma once
#include <string_view>

#include "base/files.h"
#include "editor/shell/studio.h"

namespace kubra::editor {

// The answer to the window's close request: ends the loop when nothing is unsaved, else
// asks in the "quit" popup.
void requestClose(studio& s);

// The quit popup's save button: saves, and ends the loop only when nothing is left unsaved.
void saveBeforeClose(studio& s);

// Opens a set file the stage wrote, by name, inside "~/Kubra Exports" and nowhere else:
// the name must be a stage scene name, and a link or anything but a regular file is refused.
base::Result<base::RegularFile> lastSetFile(const std::string& name);

// Switches to a project: opens its last or first asset, or, for a project without assets,
// the workspace window on it. Refused while Main has unsaved edits; every failure is a
// message and the open model stays.
void chooseProject(studio& s, const std::string& project);
// Opens the built-in demo set as a copy.
void openDemo(studio& s);
// The demo set's archive as the program carries it.
std::string_view demoArchive();
// Opens the set a project last saved, as a copy titled after the project.
void openProjectSet(studio& s, const std::string& project);

// A popup menu's panel: its shadow, border and body; clicks on it go no further. Inside keep
// nothing is drawn: the caller covers that part of the body itself.
void menuFrame(uiFrame& f, Point min, Point max, const Rect& keep = {});

// Draws (or hit-tests) the open popup.
void popupPanel(studio& s, uiFrame& f);

}  // namespace kubra::editor
