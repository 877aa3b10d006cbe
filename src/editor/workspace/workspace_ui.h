#pragma once
// The window's side of the workspace: saving the active asset, and how an assistant's
// proposal relates to the model that is open.
#include <memory>
#include <vector>

#include "base/result.h"
#include "engine/geometry.h"
#include "voxel/document.h"

namespace kubra::studio {
struct Brief;
}

namespace kubra::editor {

struct studio;

// The Z layers in which a proposal differs from the saved model: one rectangle of X and Y
// cells per layer, empty where nothing changed. Kept for one pair of models.
struct proposalLayers {
    std::shared_ptr<const voxel::Document> before;  // the saved model the regions were computed from
    std::shared_ptr<const voxel::Document> after;   // the proposal's model
    std::vector<engine::Rect> regions;
};

// Saves Main over the active workspace asset against its base revision. False when there is
// no workspace or no active asset (the caller then saves the file); true when the save was
// taken, whether it succeeded or not.
bool saveAsset(studio& s);

// True, with the status line saying so, when the active asset is a pack original, which
// is read-only.
bool refusePackAsset(studio& s);

// Takes the outcome of a save of Main: the error in the status line, or Main's new base
// revision and saved copy.
void settleSave(studio& s, const base::Result<void>& saved);

// The brief carries a proposal that may be shown and applied over the open model.
bool validDraft(studio& s, const kubra::studio::Brief& brief);

// The per-layer regions of the brief's proposal; empty when it is no valid draft.
const std::vector<engine::Rect>& changedLayers(studio& s, const kubra::studio::Brief& brief);

}  // namespace kubra::editor
