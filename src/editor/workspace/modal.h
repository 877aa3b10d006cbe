#pragma once
// The workspace modal: the window's asset manager over the whole window, with the
// project, library and pack tabs, five assets a page, and the forms for new projects and
// new models. The same frame holds the agent settings.
#include <string>

#include <array>
#include <optional>

#include "editor/desk/model_desk.h"
#include "editor/ui/frame.h"
#include "studio/agent.h"
#include "studio/workspace.h"

namespace kubra::editor {

struct studio;
struct gameView;
struct mainModel;
struct poseList;
struct workspaceUI;

// Draws (or hit-tests) the open modal; nothing when none is open. Drawn last, over all.
void modal(studio& s, uiFrame& f, const kubra::studio::Brief& brief);

// The drawing pass of a frame with the modal open: the blocked workbench (`content`) under
// the shade, from the picture kept of it while nothing beneath has changed, then the modal.
void modalFrame(studio& s, uiFrame& f, const kubra::studio::Brief& brief, const std::function<void()>& content);
// The body of the "workspace" modal inside its content rectangle.
void workspace(studio& s, uiFrame& f, const Rect& content);

void switchTab(workspaceUI& w, const std::string& tab);
// Opens the form "create" (new asset) or "project" (new project) with an empty name.
void newForm(workspaceUI& w, const std::string& kind);
// Runs the open form with the typed name.
void createItem(studio& s);
// Copies an asset into the current project (and opens the copy) or into the library.
void copyAsset(studio& s, const kubra::studio::Asset& asset, const std::string& scope);

// Loads an asset into the set: in the motion mode as a pose (of the selected clip on a
// motion page, else of the pose strip), otherwise as a new layer bound to the asset.
void addFromWorkspace(studio& s, const kubra::studio::Asset& asset);
// A model of the desk stored as a new asset of the current project; none (and the error as
// the status) when it fails.
std::optional<kubra::studio::Asset> copyModelItem(workspaceUI& w, std::string& status, const modelItem& item);
// The same for a set layer, reported in the status line.
void copyLayerAsset(workspaceUI& w, std::string& status, const modelItem& item);
// Copies the set's selected layer, unless it is Main's.
void copySelectedLayer(const gameView* game, workspaceUI& w, std::string& status);

// The model poses are added to in the motion mode: Main, or the selected role's layer while
// a motion page is open; its name and size.
struct poseTarget {
    std::string name;
    std::array<int64_t, 3> size{};
};
poseTarget poseTargetOf(const gameView* g, const mainModel& m, const workspaceUI& w);
// The frames a pose would be added to: Main and the strip's poses, or on a motion page the
// keys of the selected clip (1 with none, or when a new pose list is started).
int64_t poseFrameCount(const gameView* game, const poseList& list);

// The add button of an asset's row in modes 2 and 3, for the model size its icon gives (zero
// while unknown): its label and whether it is enabled.
struct addChoice {
    std::string label;
    bool enabled = false;
};
addChoice addChoiceOf(const studio& s, const kubra::studio::Asset& asset, const std::array<int64_t, 3>& size);

// The number of list pages for a count of assets, at least one.
int64_t pageCount(size_t assets);

}  // namespace kubra::editor
