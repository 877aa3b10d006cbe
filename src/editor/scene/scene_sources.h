#pragma once
// Sets whose layers came from production assets of the workspace: the record kept when such
// a set is saved, the three-way comparison of each layer with its source (recorded revision,
// source now, layer now), and the updated copy that takes the safe changes. A saved archive
// is never changed: every update is a new time-stamped file with a record of its own.
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"
#include "editor/scene/scene_archive.h"
#include "studio/set_links.h"

namespace kubra::studio {
class Workspace;
}

namespace kubra::editor {

struct gameView;
struct mainModel;
struct studio;
struct workspaceUI;

// One layer of the set against its source.
struct sourceChange {
    int64_t layer = 0;
    std::string asset;   // the linked asset; empty for an unlinked layer
    std::string title;   // the layer's name
    std::string detail;  // what the layer's state or pending update is
    // The compared state: source revision "." layer revision, and "." the motion set's
    // revision when it was read.
    std::string stamp;
    bool update = false;    // an update can be applied
    bool conflict = false;  // the layer cannot be updated; detail says why
    friend bool operator==(const sourceChange&, const sourceChange&) = default;
};

// The "sources" popup's state.
struct sourcePanel {
    std::vector<sourceChange> changes;
    size_t selected = 0;
    int64_t page = 0;  // of the use list
    std::vector<kubra::studio::SetLinks> uses;  // saved sets using the selected row's asset, newest first
    std::string notice;  // replaces the summary line when set
};

// The open set's source links: one per layer whose link names an asset.
std::vector<kubra::studio::SourceLink> sceneSources(const gameView* game, const workspaceUI& workspace,
                                                    const mainModel& model);

// Writes the archive as a new export file and, when it has sources, records the set in the
// workspace: the write's error, then the record's.
std::pair<base::Result<void>, base::Result<void>> writeLinkedScene(const workspaceUI& workspace,
                                                                   const std::string& path,
                                                                   const sceneArchive& archive);

// What replacing a layer's model by its source changes, in words.
std::string modelChanges(const voxel::Document& layer, const voxel::Document& source);
// What a new registration of a layer's motions changes against the recorded one.
std::string bankChanges(const animation::BankLink& recorded, const animation::BankLink& next);

// Layer i of the archive against its source; the returned archive carries the update, or is
// the one given on a conflict.
std::pair<sceneArchive, sourceChange> refreshLayer(sceneArchive archive, const kubra::studio::Workspace& store,
                                                   size_t i);
// The open set with every layer refreshed in order, and the rows of the comparison.
std::pair<sceneArchive, std::vector<sourceChange>> refreshCandidate(const studio& s);

// Opens the "sources" popup on fresh rows.
base::Result<void> openSources(studio& s);
// Selects a row and lists the saved sets that use its asset.
void sourceSelection(sourcePanel& panel, const workspaceUI& workspace, size_t row);
// Writes the updated copy of the set as a new file when the rows still hold.
base::Result<void> applySourceUpdates(studio& s);
// Opens a saved set that uses the asset, only while its file is the one recorded.
base::Result<void> verifyUse(studio& s, const kubra::studio::SetLinks& use);
// verifyUse, with its error shown in the panel.
void openUse(studio& s, const kubra::studio::SetLinks& use);

}  // namespace kubra::editor
