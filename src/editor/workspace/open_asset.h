#pragma once
#include <string>
#include <vector>

namespace kubra::studio {
struct Asset;
}

namespace kubra::editor {

struct studio;
struct workspaceUI;
struct orbitViewport;
struct modelDesk;

// The project the workspace panel works in: the chosen one, else the active asset's, else
// the starter project.
std::string currentProject(const workspaceUI& w);

// The workspace's assets of the panel's tab (and, on the project tab, of the current
// project), in index order.
std::vector<kubra::studio::Asset> refreshContent(const workspaceUI& w);

// True when opening the asset means leaving the set that is open. Without a game view
// there is no set to leave.
bool leaveSetFor(const studio& s, const kubra::studio::Asset& asset);

// Opens an asset from the panels: loads it, or asks first where poses would be lost.
void openAsset(studio& s, const kubra::studio::Asset& asset);

// Makes a workspace asset Main. Refuses while Main has unsaved edits; a failed load changes
// nothing but the panel's message.
void loadAsset(studio& s, const kubra::studio::Asset& asset);

// Opens the asset a run without a model file starts on: the project's last opened asset,
// else its first. True when the workspace is still the untouched starter workspace.
bool startupAsset(studio& s);

// Gives the viewport the look remembered for the active asset.
void restoreDeskLook(orbitViewport* orbit, const workspaceUI& w, modelDesk& desk, std::string& status);

}  // namespace kubra::editor
