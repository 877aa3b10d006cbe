#include "editor/workspace/open_asset.h"

#include "editor/shell/slice_grid.h"
#include "editor/workspace/art_preset.h"
#include "editor/viewport/framing.h"
#include "editor/viewport/looks.h"
#include "studio/starter_models.h"

namespace kubra::editor {

std::string currentProject(const studio& s) {
    if (!s.workspace.projectName.empty()) return s.workspace.projectName;
    if (!s.workspace.active.Project.empty()) return s.workspace.active.Project;
    return "Harbor Lab";
}

std::vector<kubra::studio::Asset> refreshContent(const studio& s) {
    std::vector<kubra::studio::Asset> out;
    if (!s.workspace.store) return out;
    const std::string project = currentProject(s);
    for (auto& a : s.workspace.store->List()) {
        if (a.Scope != s.workspace.tab) continue;
        if (s.workspace.tab == "project" && a.Project != project) continue;
        out.push_back(a);
    }
    return out;
}

bool leaveSetFor(const studio&, const kubra::studio::Asset&) {
    // Sets of layers live in the game view; a studio without one holds only Main.
    return false;
}

void openAsset(studio& s, const kubra::studio::Asset& asset) {
    const bool leaving = leaveSetFor(s, asset);
    if (!s.dirty() && !leaving && !s.poses.empty()) {
        // The poses would go with Main; nothing here can keep them, so say so instead of
        // dropping them silently.
        s.workspace.message = "ポーズを保存してから素材を切り替えてください";
        return;
    }
    loadAsset(s, asset);
}

void loadAsset(studio& s, const kubra::studio::Asset& asset) {
    auto& ws = s.workspace;
    if (s.dirty()) {
        ws.message = "未保存の編集があります。保存するか、元に戻してから切り替えてください";
        return;
    }
    auto loaded = ws.store->Load(asset.ID);
    if (!loaded) {
        ws.message = loaded.error().message();
        return;
    }
    if (asset.ID != ws.active.ID) ws.prompt.SetTextAndSelection("", 0, 0);
    resetSliceCamera(s);
    s.bench.sceneName.clear();
    ws.active = asset;
    if (!asset.Project.empty()) ws.projectName = asset.Project;
    s.path.clear();
    s.poses.clear();
    s.playing = false;
    s.poseTick = 0;
    s.poseIndex = 0;
    s.doc = std::make_shared<voxel::Document>(std::move(*loaded));
    s.saved = std::make_shared<voxel::Document>(s.doc->Clone());
    s.base = s.doc->Revision();
    s.z = initialSlice(*s.doc);
    s.swatch = 0;
    s.paletteFirst = 0;
    s.turn = 1;
    s.undo.clear();
    s.undoLabels.clear();
    s.invalidateModel();
    s.stage.reviewed.clear();
    s.bench.assetRefresh = 0;
    s.bench.currentDoc = nullptr;
    s.bench.popup.clear();
    s.frontDoc.reset();
    s.status = asset.Name + " を開きました";
    restoreArtPreset(s);
    if (s.orbit) {
        s.orbit->manualProjection = false;
        const auto fit = homeFit(*s.doc);
        s.orbit->fitSpan = fit.span;
        s.orbit->focus = fit.centre;
        s.orbit->zoom = 1.0;
        s.orbit->dirty = true;
        restoreDeskLook(s);
    }
    // A batch run leaves the workspace's remembered selection alone.
    if (!s.batch && asset.Scope == "project") {
        if (!ws.store->RememberView(asset.ID, "")) s.status = "素材を開きましたが、選択位置を保存できませんでした";
    }
    closeModal(s);
}

bool startupAsset(studio& s) {
    auto& store = *s.workspace.store;
    const auto prefs = store.ViewPrefs();
    const auto assets = store.List();
    const std::string last = prefs ? prefs->LastProject : std::string();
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
    return prefs.has_value() && last.empty() && assets.size() == 2 && asset.Project == "Harbor Lab" &&
           asset.Name == "Harbor Cat" && s.workspace.active.ID == asset.ID && store.Projects().size() == 1 &&
           kubra::studio::IsStarterModel(s.doc.get());
}

void restoreDeskLook(studio& s) {
    if (!s.orbit) return;
    if (!s.workspace.active.ID.empty() && s.workspace.store) {
        auto prefs = s.workspace.store->ViewPrefs();
        if (!prefs) {
            s.status = "ローカルの表示設定を読み込めませんでした";
        } else if (auto it = prefs->Looks.find(s.workspace.active.ID); it != prefs->Looks.end()) {
            if (auto look = lookIndex(it->second); look && *look != s.orbit->look) s.orbit->setLook(*look);
        }
    }
    s.bench.acceptedLook = s.orbit->look;
}

}  // namespace kubra::editor
