/*
 * Decides which stored asset becomes Main and switches the whole editor over to it. A choice from
 * a panel enters through openAsset, which may park it in `pending` behind a popup and otherwise
 * goes on to loadAsset; startupAsset picks an asset itself and calls loadAsset directly. Loading
 * reads the store before it touches the studio, so a refusal leaves Main and the set as they were.
 * Most steps read or replace `workspace.active`, so their order around that assignment matters.
 */
#include "editor/workspace/open_asset.h"

#include "editor/scene/scene_studio.h"
#include "editor/shell/slice_grid.h"
#include "editor/shell/studio.h"
#include "editor/shell/workbench.h"
#include "editor/stage/stage_studio.h"
#include "editor/workspace/art_preset.h"
#include "editor/viewport/framing.h"
#include "editor/viewport/looks.h"
#include "studio/starter_models.h"

namespace kubra::editor {

std::string currentProject(const workspaceUI& w) {
    if (!w.projectName.empty()) return w.projectName;
    if (!w.active.Project.empty()) return w.active.Project;
    return "Harbor Lab";
}

std::vector<kubra::studio::Asset> refreshContent(const workspaceUI& w) {
    std::vector<kubra::studio::Asset> out;
    if (!w.store) return out;
    const std::string project = currentProject(w);
    for (auto& a : w.store->List()) {
        if (a.Scope != w.tab) continue;
        if (w.tab == "project" && a.Project != project) continue;
        out.push_back(a);
    }
    return out;
}

// Reads the active asset, the scene name and the strip's poses, so loadAsset has to ask before it
// overwrites them. A lone layer with no poses counts as leaving, even for an asset of the same
// project.
bool leaveSetFor(const studio& s, const kubra::studio::Asset& asset) {
    if (!s.game) return false;
    const auto& g = *s.game;
    if (g.motion.book) return true;  // motion editing is under way
    if (g.saved && g.saved->manifest.Animation) return true;
    if (s.bench.mode == 0) return true;
    if (!s.model.sceneName.empty()) return true;
    if (g.layers.size() <= 1 && s.flipbook.poses.empty()) return true;
    return asset.Project != s.workspace.active.Project || asset.Scope != s.workspace.active.Scope;
}

namespace {

// The set keeps Main's layer: it now shows the opened asset, linked when it is a project's.
void relinkMain(studio& s, const kubra::studio::Asset& asset, const std::string& revision) {
    auto& g = *s.game;
    // Main's layer is found by its view, but the link goes to the first layer with the same role.
    // The old link is dropped for every scope, so a library or pack asset leaves that layer
    // unlinked.
    const gameLayer* main = nullptr;
    for (auto& l : g.layers)
        if (l.view && l.view == g.main) main = &l;
    if (!main) return;
    const int64_t role = main->role;
    for (auto& l : g.layers) {
        if (l.role != role) continue;
        l.source.reset();
        l.asset.clear();
        l.actionRev.clear();
        l.actionsLoaded = false;
        if (asset.Scope == "project") {
            l.asset = asset.ID;
            l.source = kubra::studio::SourceLink{.Layer = 0, .Asset = asset.ID, .Model = revision, .Bank = {}};
        }
        break;
    }
    s.game->motion.clearHistory();
}

}  // namespace

void openAsset(studio& s, const kubra::studio::Asset& asset) {
    const bool leaving = leaveSetFor(s, asset);
    // With unsaved edits the question is skipped, because loadAsset then refuses and says why.
    // Otherwise it is asked when leaving a changed scene, or when staying in the set with poses
    // that loading would clear.
    if (!s.model.dirty() && ((leaving && sceneChanged(s)) || (!leaving && !s.flipbook.poses.empty()))) {
        closeModal(s.workspace);
        s.pending = {};
        s.pending.asset = asset;
        popup(s, "scene");
        return;
    }
    loadAsset(s, asset);
}

void loadAsset(studio& s, const kubra::studio::Asset& asset) {
    auto& ws = s.workspace;
    if (s.model.dirty()) {
        tellUser(ws, s.bench.status, "未保存の編集があります。保存するか、元に戻してから切り替えてください");
        return;
    }
    auto loaded = ws.store->Load(asset.ID);
    if (!loaded) {
        tellUser(ws, s.bench.status, loaded.error().message());
        return;
    }
    if (leaveSetFor(s, asset)) detachSet(s);
    // The desk starts afresh on the opened model: no layer in focus (its viewport may be gone
    // with the set), the diorama closed, and the asset's icon drawn again from its file.
    s.desk.focus = nullptr;
    s.desk.expanded = false;
    s.desk.scrubbing = false;
    s.desk.icons.forget(asset.ID);
    if (asset.ID != ws.active.ID) ws.prompt.SetTextAndSelection("", 0, 0);
    resetSliceCamera(s.editing);
    s.model.sceneName.clear();
    ws.active = asset;
    // The revision has to be taken here, while `loaded` still holds the document; further down it
    // is moved into the model.
    if (s.game) relinkMain(s, asset, loaded->Revision());
    if (!asset.Project.empty()) ws.projectName = asset.Project;
    s.model.path.clear();
    s.flipbook.poses.clear();
    s.flipbook.playing = false;
    s.flipbook.poseTick = 0;
    s.flipbook.poseIndex = 0;
    s.flipbook.timeline = {};
    s.desk.strip = {};
    s.model.doc = std::make_shared<voxel::Document>(std::move(*loaded));
    // The painted-edge preview is off for the opened model, at its default settings.
    s.edges = {};
    // A separate clone, so that edits to `doc` cannot reach the saved copy. The base set next is
    // the revision a later save is checked against.
    s.model.saved = std::make_shared<voxel::Document>(s.model.doc->Clone());
    s.model.base = s.model.doc->Revision();
    s.editing.z = initialSlice(*s.model.doc);
    s.editing.swatch = 0;
    s.editing.paletteFirst = 0;
    s.stage.turn = 1;
    s.model.undo.clear();
    s.model.undoLabels.clear();
    s.invalidateModel();
    s.stage.reviewed.clear();
    s.workspace.assetRefresh = 0;
    s.stage.currentDoc = nullptr;
    s.bench.popup.clear();
    s.editing.frontDoc.reset();
    s.bench.status = asset.Name + " を開きました";
    restoreArtPreset(s.workspace, s.editing, s.orbit.get(), s.bench.status);
    if (s.orbit) {
        s.orbit->manualProjection = false;
        frameHome(*s.orbit, *s.model.doc);
        restoreDeskLook(s.orbit.get(), s.workspace, s.desk, s.bench.status);
    }
    // A batch run leaves the workspace's remembered selection alone.
    if (!s.outputs.batch && asset.Scope == "project") {
        if (!ws.store->RememberView(asset.ID, "")) s.bench.status = "素材を開きましたが、選択位置を保存できませんでした";
    }
    closeModal(ws);
}

bool startupAsset(studio& s) {
    auto& store = *s.workspace.store;
    const auto prefs = store.ViewPrefs();
    const auto assets = store.List();
    const std::string last = prefs ? prefs->LastProject : std::string();
    // Points into `assets`, which must outlive it. Three passes try the asset remembered for the
    // last project, then that project's first asset, then the first project asset of all; a
    // remembered ID that is no longer listed falls through to the second pass.
    const kubra::studio::Asset* chosen = nullptr;
    if (prefs) {
        if (auto it = prefs->Recent.find(last); it != prefs->Recent.end()) {
            for (auto& a : assets)
                if (a.Scope == "project" && a.Project == last && a.ID == it->second) chosen = &a;
        }
    }
    if (!chosen) {
        for (auto& a : assets)
            if (a.Scope == "project" && a.Project == last) {
                chosen = &a;
                break;
            }
    }
    if (!chosen) {
        for (auto& a : assets)
            if (a.Scope == "project") {
                chosen = &a;
                break;
            }
    }
    if (!chosen) return false;
    const kubra::studio::Asset asset = *chosen;
    loadAsset(s, asset);
    // `last` was read before loading, which itself stores a remembered view, so it still tells how
    // the workspace was found. The active ID is compared because loadAsset returns nothing when it
    // fails.
    return prefs.has_value() && last.empty() && assets.size() == 2 && asset.Project == "Harbor Lab" &&
           asset.Name == "Harbor Cat" && s.workspace.active.ID == asset.ID && store.Projects().size() == 1 &&
           kubra::studio::IsStarterModel(s.model.doc.get());
}

void restoreDeskLook(orbitViewport* orbit, const workspaceUI& w, modelDesk& desk, std::string& status) {
    if (!orbit) return;
    if (!w.active.ID.empty() && w.store) {
        auto prefs = w.store->ViewPrefs();
        if (!prefs) {
            status = "ローカルの表示設定を読み込めませんでした";
        } else if (auto it = prefs->Looks.find(w.active.ID); it != prefs->Looks.end()) {
            if (auto look = lookIndex(it->second); look && *look != orbit->look) orbit->setLook(*look);
        }
    }
    // Reached with unreadable settings or no remembered look too; the look the viewport already
    // has is then the accepted one.
    desk.acceptedLook = orbit->look;
}

}  // namespace kubra::editor
