#pragma once
// The window's side of the workspace: the store and the assistant link it opened, the
// modal that manages them, and the operations that move models between the store and the
// editor. Everything here runs on the window's loop; each result is one line of text, the
// panel's `message` or the studio's status line.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "editor/ui/motion.h"
#include "engine/geometry.h"
#include "engine/image.h"
#include "engine/input.h"
#include "studio/agent.h"
#include "studio/workspace.h"
#include "voxel/document.h"

namespace kubra::editor {

struct studio;
struct mainModel;
struct sliceEditing;
struct stageState;

// The workspace panel's state beside the studio.
struct workspaceUI {
    std::shared_ptr<kubra::studio::Workspace> store;
    std::shared_ptr<kubra::studio::Agent> agent;
    kubra::studio::Asset active;    // the asset Main was loaded from; empty identifier when none
    std::string artMode;            // the open asset's art preset; empty for none
    std::string view;               // the open modal: empty, "workspace" or "agent"
    std::string tab = "project";    // the modal's tab: project, library or pack
    std::string message;            // the modal's message line
    int64_t page = 0;               // page of the asset list, five assets a page
    std::string projectName;        // chosen in the modal; empty means the active asset's project
    std::string form;               // the modal's open form: empty, "create" or "project"
    int64_t side = 0;               // side of the next new asset; 32 once a form has opened
    bool revealToken = false;       // the settings show the bearer token instead of a warning
    engine::TextField input;        // the name field of the modal's forms
    engine::TextField prompt;       // the brief's prompt (dock and settings)
    // What lies under the open modal, shade and panel included, while it stays the same:
    // the blocked workbench does not change under the modal, and drawing it again each
    // frame would double the cost of a frame.
    engine::Image underlay;
    std::string underlayKey;
    std::vector<kubra::studio::Asset> assets;  // the asset list of the workspace panel
    uiTime assetRefresh = 0;      // when the asset lists are next refreshed
    std::vector<std::string> projects;
    std::map<std::string, std::string> sets;  // project → its last set file, as the projects menu loaded it
};

// Opens the store at path (the default root when empty) and an assistant link over it,
// not started.
base::Result<void> openWorkspace(workspaceUI& w, const std::string& path);

// Opens the modal "workspace" or "agent" over the workbench, ending what was under way.
void openModal(studio& s, const std::string& view);
void closeModal(workspaceUI& w);

// A refusal or error of an operation that runs with or without the modal: its message line
// while the modal is open, else the status line, where the user looks then.
void tellUser(workspaceUI& w, std::string& status, std::string text);

// Saves Main over the active workspace asset against its base revision. False when there is
// no workspace or no active asset (the caller then saves the file); true when the save was
// taken, whether it succeeded or not.
bool saveAsset(workspaceUI& w, mainModel& m, std::string& status);

// True, with the status line saying so, when the active asset is a pack original, which
// is read-only.
bool refusePackAsset(const workspaceUI& w, std::string& status);

// Takes the outcome of a save of Main: the error in the status line, or Main's new base
// revision and saved copy.
void settleSave(mainModel& m, std::string& status, const base::Result<void>& saved);

// The brief carries a proposal that may be shown and applied over the open model.
bool validDraft(const workspaceUI& w, const mainModel& m, const kubra::studio::Brief& brief);

// The per-layer regions of the brief's proposal; empty when it is no valid draft.
const std::vector<engine::Rect>& changedLayers(sliceEditing& e, const workspaceUI& w, const mainModel& m,
                                               const kubra::studio::Brief& brief);

// Imports one dropped model file as a new asset of the current project. False when there
// was nothing to handle; true when the drop was taken, with or without success.
bool importDropped(studio& s, const std::vector<std::string>& files);

// The longest prompt the window sends, in characters after trimming.
inline constexpr size_t kMaxWindowPrompt = 3000;

// Queues the prompt on the active asset for the assistant.
void submitBrief(workspaceUI& w, mainModel& m);
// Saves the proposal the stage has shown over the asset, as one undo step of Main.
void applyBrief(studio& s);
void discardBrief(workspaceUI& w, stageState& stage);

// Starts the assistant server, or stops it when it runs.
void toggleConnection(studio& s);
// Stops the server without freezing the window: pictures that tool calls wait for are
// refused first, so that those calls end at once, and the next start gets a fresh channel.
base::Result<void> stopConnection(studio& s);

// The client configuration for the server at url with the token, as copied.
std::string clientConfig(std::string_view url, std::string_view token);
// Copies the configuration of the running server to the clipboard.
void copyConfig(workspaceUI& w);
// Puts text on the system clipboard through the engine.
base::Result<void> copyToClipboard(const std::string& text);

// The focused field's keyboard input of this tick, with Backspace for fields whose input
// method did not take it.
void handleField(engine::TextField& field, const engine::Rect& bounds);

// Closes the modal and shows the proposal beside Main on the model stage.
void compareProposal(studio& s);

}  // namespace kubra::editor
