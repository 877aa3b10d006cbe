#include "editor/workspace/workspace_ui.h"

#include "editor/shell/studio.h"
#include "studio/agent.h"

namespace kubra::editor {

bool refusePackAsset(studio& s) {
    if (s.workspace.active.ID.empty() || s.workspace.active.Scope != "pack") return false;
    s.status = "パック原本は読み取り専用です。制作かライブラリに複製してください";
    return true;
}

void settleSave(studio& s, const base::Result<void>& saved) {
    if (!saved) {
        s.status = "保存できませんでした  " + saved.error().message();
        return;
    }
    s.base = s.doc->Revision();
    s.saved = std::make_shared<voxel::Document>(s.doc->Clone());
    s.status = "保存しました";
}

bool saveAsset(studio& s) {
    workspaceUI& w = s.workspace;
    if (!w.store || w.active.ID.empty()) return false;
    if (!refusePackAsset(s)) settleSave(s, w.store->Save(w.active.ID, *s.doc, s.base));
    return true;
}

bool validDraft(studio& s, const kubra::studio::Brief& brief) {
    return brief.Status == "proposed" && brief.Preview && s.workspace.store && !s.workspace.active.ID.empty() &&
           brief.AssetID == s.workspace.active.ID && brief.Base == s.base && !s.dirty();
}

const std::vector<engine::Rect>& changedLayers(studio& s, const kubra::studio::Brief& brief) {
    proposalLayers& pl = s.bench.changes;
    if (!validDraft(s, brief) || !s.saved) {
        pl = {};
        return pl.regions;
    }
    if (pl.before == s.saved && pl.after == brief.Preview) return pl.regions;
    pl.before = s.saved;
    pl.after = brief.Preview;
    const voxel::Document& before = *s.saved;
    const voxel::Document& after = *brief.Preview;
    const int64_t Z = s.doc->Size[2];
    pl.regions.assign(size_t(Z), engine::Rect{});
    auto widen = [&](const voxel::Pos& p) {
        if (p.Z < 0 || p.Z >= Z) return;
        engine::Rect& r = pl.regions[size_t(p.Z)];
        const engine::Rect cell = MakeRect(int(p.X), int(p.Y), int(p.X + 1), int(p.Y + 1));
        if (r.Empty()) {
            r = cell;
            return;
        }
        r = MakeRect(std::min(r.Min.X, cell.Min.X), std::min(r.Min.Y, cell.Min.Y), std::max(r.Max.X, cell.Max.X),
                     std::max(r.Max.Y, cell.Max.Y));
    };
    for (const auto& [p, c] : before.Cells) {
        const auto other = after.Cells.get(p);
        if (!other || *other != c || before.Materials[size_t(c)] != after.Materials[size_t(c)]) widen(p);
    }
    for (const auto& [p, c] : after.Cells)
        if (!before.Cells.contains(p)) widen(p);
    return pl.regions;
}

}  // namespace kubra::editor
