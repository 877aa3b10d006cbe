/*
 * Applies art presets to the editor, makes altered copies of Main as project assets, and steps
 * through the layers a proposal changes. lookOf turns a preset word into settings, which
 * applyArtPreset spreads over the workspace, the slice editor, the orbit viewport and the status
 * line. The flat, softened and painted-edge tools each build a new document from a saved Main and
 * hand it to saveArtCopy, which relies on them to have checked that a store exists.
 */
#include "editor/workspace/art_preset.h"
#include "editor/shell/stage.h"

#include <filesystem>

#include "base/utf8.h"
#include "editor/shell/edge_preview.h"
#include "editor/shell/slice_grid.h"
#include "editor/shell/studio.h"
#include "editor/shell/workbench.h"
#include "editor/viewport/looks.h"
#include "editor/workspace/open_asset.h"
#include "fmt/format.h"
#include "voxel/relief.h"

namespace kubra::editor {

namespace {

// The views point at string literals, so a presetLook can be returned and kept freely.
struct presetLook {
    bool front;
    std::string_view look;
    double yaw, pitch;
    std::string_view status;
};

presetLook lookOf(std::string_view preset) {
    if (preset == "character")
        return {true, "Pixel Flat", -1.8, 0.16, "平面キャラ  /  形を保ちながら正面に見える色を塗ります"};
    if (preset == "character3d")
        return {false, "Pixel Flat", -1.98, 0.29, "立体キャラ  /  大きな起伏は立体のまま、細部を色で描き込みます"};
    return {false, "Highland", -2.11, 0.64, "地形  /  断面ごとに地面の高低差を作ります"};
}

// The angles are written after setLook, so they hold whatever setLook does to the view.
void setAngles(orbitViewport& v, std::string_view look, double yaw, double pitch) {
    v.setLook(look);
    v.yaw = yaw;
    v.pitch = pitch;
    v.dirty = true;
}

// Callers run this before reading Main or the store; saveArtCopy dereferences the store without a
// test of its own.
base::Result<void> copyAllowed(studio& s) {
    if (!s.workspace.store) return base::Error("ワークスペースを開いてから複製してください");
    if (s.model.dirty()) return base::Error("編集を保存するか、元に戻してから複製してください");
    return {};
}

// The first n code points of text.
std::string firstRunes(const std::string& text, size_t n) {
    // The cut falls on a code point boundary, so no multibyte character is split. With n = 62, up
    // to 63 offsets return the text whole; a longer list cuts it at offsets[62].
    const auto offsets = base::RuneOffsets(text);
    if (offsets.size() <= n + 1) return text;
    return text.substr(0, offsets[n]);
}

}  // namespace

void applyArtPreset(workspaceUI& w, sliceEditing& e, orbitViewport* orbit, std::string& status,
                    std::string_view preset) {
    const presetLook p = lookOf(preset);
    w.artMode = std::string(preset);
    // The slice camera is reset only when front painting flips. Going from "character3d" to the
    // field look keeps the view, since neither paints the front.
    if (e.frontPaint != p.front) {
        e.frontPaint = p.front;
        resetSliceCamera(e);
    }
    // Ends a stroke in progress, so that one begun under the old preset does not run on under the
    // new one.
    e.stroke = false;
    e.pointerStroke = false;
    e.lastValid = false;
    if (orbit) setAngles(*orbit, p.look, p.yaw, p.pitch);
    status = std::string(p.status);
}

// Having nowhere to store the preset counts as success, so selectArtPreset then shows no failure.
base::Result<void> persistArtPreset(workspaceUI& w) {
    if (!w.store || w.active.ID.empty()) return {};
    return w.store->SetArtPreset(w.active.ID, w.artMode);
}

void selectArtPreset(workspaceUI& w, sliceEditing& e, orbitViewport* orbit, std::string& status,
                     std::string_view preset) {
    applyArtPreset(w, e, orbit, status, preset);
    if (auto r = persistArtPreset(w); !r)
        status = "設定を一時的に反映しました。保存に失敗しました  " + r.error().message();
}

void restoreArtPreset(workspaceUI& w, sliceEditing& e, orbitViewport* orbit, std::string& status) {
    // Three outcomes follow: a stored word is applied, an empty one gives the neutral view, and a
    // failed read gives the neutral view with a message. The neutral case without an error leaves
    // the status untouched.
    if (!w.store || w.active.ID.empty()) return;
    auto stored = w.store->ArtPreset(w.active.ID);
    if (stored && !stored->empty()) {
        applyArtPreset(w, e, orbit, status, *stored);
        return;
    }
    w.artMode.clear();
    e.frontPaint = false;
    if (orbit) setAngles(*orbit, "Studio", -2.19, 0.58);
    if (!stored) status = "設定を読み取れないため Studio で表示しています";
}

base::Result<void> saveArtCopy(studio& s, const voxel::Document& model, std::string_view suffix,
                               std::string_view preset, const std::string& status) {
    // Only the title is cut. With the suffix "Painted Edge" the full name has at most 62 + 3 + 12
    // = 77 code points.
    const std::string name = firstRunes(title(s.workspace, s.model), 62);
    const std::string bytes = TRY(model.Encode());
    auto& store = *s.workspace.store;
    const kubra::studio::Asset copy =
        TRY(store.ImportProjectAsset(currentProject(s.workspace), name + " - " + std::string(suffix), bytes));
    // Returning here skips openAsset, which would put the copy in Main's place.
    if (!s.flipbook.poses.empty()) {
        // Main stays open with its poses; the copy only joins the list.
        s.workspace.assetRefresh = 0;
        s.bench.status = status;
        return store.SetArtPreset(copy.ID, preset);
    }
    openAsset(s, copy);
    applyArtPreset(s.workspace, s.editing, s.orbit.get(), s.bench.status, preset);
    // Set after applyArtPreset, which writes the preset's own message into the same status line.
    s.bench.status = status;
    if (!store.SetArtPreset(copy.ID, preset)) s.bench.status += "  プリセットの保存に失敗しました";
    return {};
}

base::Result<void> makeFlatAsset(studio& s, int64_t depth) {
    TRY(copyAllowed(s));
    const voxel::Document flat = TRY(voxel::FlattenFront(*s.model.doc, depth));
    return saveArtCopy(s, flat, fmt::format("Flat {}v", depth), "character",
                       fmt::format("奥行き {} 層の平面コピーを作成しました", depth));
}

base::Result<void> softenFrontCopy(studio& s, int64_t depth) {
    TRY(copyAllowed(s));
    auto [soft, changed] = TRY(voxel::SoftenFront(*s.model.doc, depth));
    // Without this, a copy identical to Main would be added to the project.
    if (changed == 0) return base::Error("指定された範囲に調整できる段差はありません");
    return saveArtCopy(s, soft, fmt::format("Soft {}v", depth), "character3d",
                       fmt::format("正面の段差を {} 箇所調整したコピーを作成しました", changed));
}

void saveEdgeVariant(studio& s) {
    if (!s.edges.settings.painted || !s.workspace.store || s.model.dirty()) {
        s.bench.status = "編集を保存するか、元に戻してから複製してください";
        return;
    }
    const std::shared_ptr<voxel::Document> variant = previewModel(s.edges, s.model);
    // A variant that still has Main's revision is taken as unchanged, so no copy is made.
    if (!variant || variant->Revision() == s.model.doc->Revision()) {
        s.bench.status = "加工の対象になるエッジはありません";
        return;
    }
    struct camera {
        double yaw, pitch, zoom;
        int look;
    };
    std::optional<camera> kept;
    // saveArtCopy may apply "character3d", which turns the camera to yaw -1.98 and pitch 0.29. The
    // view is remembered here and put back after a successful save.
    if (s.orbit) kept = camera{s.orbit->yaw, s.orbit->pitch, s.orbit->zoom, s.orbit->look};
    auto saved = saveArtCopy(s, *variant, "Painted Edge", "character3d", "彩色エッジを別の素材として保存しました");
    if (!saved) {
        s.bench.status = saved.error().message();
        return;
    }
    if (kept && s.orbit) {
        s.orbit->yaw = kept->yaw;
        s.orbit->pitch = kept->pitch;
        s.orbit->zoom = kept->zoom;
        if (s.orbit->look != kept->look) s.orbit->setLook(kept->look);
        s.orbit->dirty = true;
    }
}

void showNextChange(studio& s, const kubra::studio::Brief& brief) {
    const std::vector<engine::Rect> regions = changedLayers(s.editing, s.workspace, s.model, brief);
    const int64_t n = int64_t(regions.size());
    // In the slice view the search starts after the current layer, so repeated calls step forward;
    // from elsewhere it starts at layer 0.
    const int64_t from = s.bench.mode == 1 && !s.editing.frontPaint ? s.editing.z + 1 : 0;
    for (int64_t k = 0; k < n; ++k) {
        // Wraps around. With 32 layers and layer 31 current, the search goes 0, 1 and so on, and
        // reaches 31 last, so a sole changed layer is found again. With no layers the loop does
        // not run, so there is no division by zero.
        const int64_t layer = ((from + k) % n + n) % n;
        const engine::Rect& r = regions[size_t(layer)];
        if (r.Empty()) continue;
        if (s.bench.mode != 1) setMode(s, 1);
        if (s.editing.frontPaint) s.editing.frontPaint = false;
        s.slice(std::clamp<int64_t>(layer, 0, s.model.doc->Size[2] - 1));
        s.editing.stopGesture();
        resetSliceCamera(s.editing);
        // A change of at most 12 cells each way is centred: Min.X = 20 with a width of 5 focuses
        // column 22. A larger one keeps the camera as just reset.
        if (std::max(r.Dx(), r.Dy()) <= 12) focusCell(s, r.Min.X + r.Dx() / 2, r.Min.Y + r.Dy() / 2);
        if (s.orbit) s.stage.version = 2;
        s.editing.gridSlice = -1;
        s.bench.status = fmt::format("提案の変更箇所   ·   Z {}   ·   緑の印が付いた層を選択できます", layer + 1);
        return;
    }
    s.bench.status = "セル単位の変更はありません";
}

}  // namespace kubra::editor
