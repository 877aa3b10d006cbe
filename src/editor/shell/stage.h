#pragma once
// The large view of Main in the edit mode and on the model desk: the current model, an
// earlier one, or both with the divider; an assistant's proposal before it is applied.
#include <memory>
#include <string>

#include "editor/ui/frame.h"
#include "editor/viewport/stage_state.h"
#include "engine/image.h"
#include "studio/agent.h"
#include "voxel/document.h"

namespace kubra::editor {

struct studio;
struct orbitViewport;
struct workspaceUI;
struct mainModel;

// The two models the stage compares and their labels; a plain pair is one model shown in
// its plain colours and in its finished look.
struct stagePair {
    std::shared_ptr<const voxel::Document> before, after;
    std::string beforeLabel, afterLabel;
    bool plain = false;
};

// The model's display name: the asset's, the scene's, "新規モデル" without a file, else
// the file's base name without its last extension.
std::string title(const workspaceUI& w, const mainModel& m);

stagePair pair(studio& s, const kubra::studio::Brief& brief);

// Draws the stage rectangle of the layout into the target.
void drawStage(studio& s, uiFrame& f, const kubra::studio::Brief& brief);

// The axes gizmo of a viewport's camera around (x, y).
void drawAxes(engine::Image& dst, int x, int y, const orbitViewport& v);

// The dock's row of recent undo snapshots and the version switch, under the dock's top
// edge D.
void historyBar(studio& s, uiFrame& f, int D);

// The three-way switch between the earlier model, the current one and the comparison.
void versionSwitch(studio& s, uiFrame& f, Point min, Point max, const kubra::studio::Brief& brief);

// Sets what the stage shows: 0 the current model, 1 the earlier one, 2 both.
void setVersion(studio& s, int version);

// Copies the open model into the current workspace project as an independent asset.
void importActive(studio& s);

}  // namespace kubra::editor
