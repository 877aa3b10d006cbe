#pragma once
// The assistant link in front of the user: the dock under the stage, with the prompt, the
// brief's state and one main action, and the agent settings in the modal, which start and
// stop the server, copy the client configuration and take a longer prompt.
#include <string>

#include "editor/desk/model_desk.h"
#include "editor/ui/frame.h"
#include "studio/agent.h"

namespace kubra::editor {

struct studio;
struct mainModel;
struct workspaceUI;

// The brief's state as the panels show it.
struct briefState {
    bool pending = false;    // queued or proposed
    bool draft = false;      // a proposal the editor can take
    bool connected = false;  // the server listens
    bool usable = false;     // an active asset outside the pack
    bool elsewhere = false;  // pending for an asset other than the active one
};
briefState stateOf(const workspaceUI& w, const mainModel& m, const kubra::studio::Brief& brief);

// The dock's status line: its label, its colour and the prompt's placeholder.
struct dockStatus {
    std::string label;
    base::RGBA color;
    std::string placeholder;
};
dockStatus dockStatusOf(const workspaceUI& w, const mainModel& m, const kubra::studio::Brief& brief);

// The dock's main button: label, kind, whether it is enabled, and what it runs.
struct dockAction {
    std::string label;
    uint8_t kind = 0;
    bool enabled = true;
    std::function<void()> run;
};
dockAction dockActionOf(studio& s, const kubra::studio::Brief& brief);

// Makes the desk's focused set layer an asset of the current project and opens it, so that
// a brief can be sent about it.
void copyForBrief(studio& s, const modelItem& item);

void agentDock(studio& s, uiFrame& f, const kubra::studio::Brief& brief);
void agentSettings(studio& s, uiFrame& f, const Rect& content, const kubra::studio::Brief& brief);

}  // namespace kubra::editor
