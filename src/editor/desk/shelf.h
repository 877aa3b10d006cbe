#pragma once
// The desk's behaviour on the studio: the shelf's entries, the model in focus, the camera
// fitted to the stage, the adopted look, and the shelf panel in the dock.
#include <memory>
#include <string>
#include <vector>

#include "editor/desk/desk_layout.h"
#include "editor/desk/model_desk.h"
#include "editor/ui/frame.h"

namespace kubra::editor {

struct gameView;
struct mainModel;
struct poseList;
struct studio;
struct workspaceUI;

// A set is open while the flip-book has poses or a scene is open.
bool setOpen(const gameView* game, const poseList& list, const mainModel& model);

// Rebuilds the shelf's entries from the workspace index: the active project's assets.
void refreshShelf(modelDesk& d, const workspaceUI& workspace);
// The shelf's entries; the active asset's entry carries the live model.
std::vector<modelItem> modelItems(studio& s);

struct focusedEntry {
    std::string name;
    std::shared_ptr<const voxel::Document> doc;
    orbitViewport* layer = nullptr;  // none for Main
};
focusedEntry focusedModel(studio& s);
// The desk shows a model of the shelf other than Main: in model mode, the diorama hidden. Main's
// undo and save then do not apply to what the user looks at.
bool otherModelFocused(studio& s);

// Brings an entry into focus (ending every drag and forcing a new fit), or opens the asset
// of an entry that is not open.
void chooseModel(studio& s, const modelItem& entry);
// Shows (expanded) or hides the diorama.
void showDiorama(studio& s, bool on);
void toggleCompare(studio& s);
// Makes the set the diorama previews when there is none: Main alone, in the adopted look;
// without an open set, the set as it stands counts as saved.
void ensurePreviewSet(studio& s);
// The assistant's entry on the desk: points to the proposal's preview when one waits for the
// open model and has not been looked at, otherwise opens the brief.
void openDeskBrief(studio& s);
// Adopts the viewport's current look for the active asset, recording it in the workspace.
void applyDeskLook(studio& s);
// Fits the camera to the stage for the model; refits only when needed.
void setupModelCamera(studio& s, const std::shared_ptr<const voxel::Document>& model, bool force,
                      const deskLayout& d);

// The number with thousands separators: 1234567 gives 1,234,567.
std::string countText(int64_t n);

// The shelf in the dock: title and count, paged slots with thumbnails or asset icons, and
// the focused model's palette and size.
void modelShelf(uiFrame& f, studio& s, const focusedEntry& e, const deskLayout& d);

}  // namespace kubra::editor
