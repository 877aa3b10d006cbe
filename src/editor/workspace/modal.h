#pragma once
// The workspace modal: the window's asset manager over the whole window, with the
// project, library and pack tabs, five assets a page, and the forms for new projects and
// new models. The same frame holds the agent settings.
#include <string>

#include "editor/ui/frame.h"
#include "studio/agent.h"
#include "studio/workspace.h"

namespace kubra::editor {

struct studio;

// Draws (or hit-tests) the open modal; nothing when none is open. Drawn last, over all.
void modal(studio& s, uiFrame& f, const kubra::studio::Brief& brief);

// The drawing pass of a frame with the modal open: the blocked workbench (`content`) under
// the shade, from the picture kept of it while nothing beneath has changed, then the modal.
void modalFrame(studio& s, uiFrame& f, const kubra::studio::Brief& brief, const std::function<void()>& content);
// The body of the "workspace" modal inside its content rectangle.
void workspace(studio& s, uiFrame& f, const Rect& content);

void switchTab(studio& s, const std::string& tab);
// Opens the form "create" (new asset) or "project" (new project) with an empty name.
void newForm(studio& s, const std::string& kind);
// Runs the open form with the typed name.
void createItem(studio& s);
// Copies an asset into the current project (and opens the copy) or into the library.
void copyAsset(studio& s, const kubra::studio::Asset& asset, const std::string& scope);

// The number of list pages for a count of assets, at least one.
int64_t pageCount(size_t assets);

}  // namespace kubra::editor
