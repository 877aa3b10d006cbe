/*
 * Compares the open set's layers with the workspace assets they were copied from and builds an
 * updated copy of the set. refreshCandidate archives the set, attaches the links from sceneSources
 * and passes the archive by move through refreshLayer, gathering one row per layer. openSources
 * keeps only the rows, for the popup; applySourceUpdates builds the candidate again and writes it
 * through writeLinkedScene only if the new rows equal the shown ones. The record made there, with
 * the digest of the file, is what verifyUse relies on when it reopens a set through
 * readLocalScene.
 */
#include "editor/game/set_motion.h"  // before the studio, whose name hides the studio namespace
#include "editor/scene/scene_sources.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "base/digest.h"
#include "editor/game/exports.h"
#include "editor/game/set.h"
#include "editor/scene/scene_studio.h"
#include "editor/shell/close_flow.h"
#include "editor/shell/studio.h"
#include "editor/shell/workbench.h"
#include "gamepack/export_file.h"
#include "studio/workspace.h"

namespace kubra::editor {

namespace {

using kubra::studio::SetLinks;
using kubra::studio::SourceLink;

std::string joined(const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += sep;
        out += parts[i];
    }
    return out;
}

// The role table of a scene's actors (every layer but the stage): role to model size.
animation::Roles actorRoles(const std::vector<layerTransform>& layers, const std::vector<voxel::Document>& models) {
    // The two lists are parallel, and the loop stops at the shorter one. If two actors share a
    // role, the later one's size stands.
    animation::Roles roles;
    for (size_t i = 0; i < models.size() && i < layers.size(); ++i)
        if (!layers[i].Stage) roles[layers[i].Role] = models[i].Size;
    return roles;
}

// The end of a sequence: its latest event end.
int64_t sequenceEnd(const animation::Library& lib, const animation::Sequence& seq) {
    // An event of length 0 runs for its clip's length, and one whose clip is unknown ends at its
    // start. Events at 0 with length 30 and at 120 with length 0 on a clip of 48 ticks give
    // max(30, 168) = 168.
    int64_t end = 0;
    if (!seq.Events) return end;
    for (const auto& e : *seq.Events) {
        int64_t length = e.Length;
        if (length == 0)
            if (const animation::Clip* c = lib.Clip(e.Clip)) length = c->Ticks;
        end = std::max(end, e.Start + length);
    }
    return end;
}

// Pulls the resume point back inside the library, since a refreshed clip can be shorter than
// before. The last valid tick is one before the end: with an end of 168, tick 200 becomes 167. The
// inner max keeps the upper bound at 0 for an empty sequence, because std::clamp needs an upper
// bound no lower than the lower one. A sequence or clip the library does not know leaves its tick
// as it was.
void clampResume(sceneManifest& m) {
    if (!m.Resume || !m.Animation) return;
    motionResume& r = *m.Resume;
    const animation::Library& lib = *m.Animation;
    if (const animation::Sequence* seq = lib.Sequence(r.Sequence))
        r.Tick = std::clamp<int64_t>(r.Tick, 0, std::max<int64_t>(0, sequenceEnd(lib, *seq) - 1));
    if (const animation::Clip* c = lib.Clip(r.Clip))
        r.ClipTick = std::clamp<int64_t>(r.ClipTick, 0, std::max<int64_t>(0, c->Ticks - 1));
}

std::string baseName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// The project of the set: where it came from, else the active project asset's.
std::string setProject(const studio& s) {
    if (!s.desk.origin.project.empty()) return s.desk.origin.project;
    return s.workspace.active.Scope == "project" ? s.workspace.active.Project : std::string();
}

}  // namespace

std::vector<SourceLink> sceneSources(const gameView* game, const workspaceUI& workspace, const mainModel& model) {
    std::vector<SourceLink> out;
    if (!game) return out;
    const gameView& g = *game;
    for (size_t i = 0; i < g.layers.size(); ++i) {
        const gameLayer& l = g.layers[i];
        if (!l.source || l.source->Asset.empty()) continue;
        SourceLink link = *l.source;
        // The layer number comes from the current position, not from the stored link, so it fits
        // the archive that archiveScene builds from the same list.
        link.Layer = int64_t(i);
        // An actor's motions are linked from the start, even before any were registered.
        if (l.view != g.stage && !link.Bank) link.Bank = animation::Library{}.BankForSave(l.role, nullptr).second;
        // While Main's linked asset is also the active one, the model's base revision replaces the
        // recorded one as the point refreshLayer measures from. restoreScene clears the active
        // asset, so a set opened from a file keeps its recorded revision.
        if (l.view == g.main && link.Asset == workspace.active.ID && !model.base.empty()) link.Model = model.base;
        out.push_back(std::move(link));
    }
    return out;
}

std::pair<base::Result<void>, base::Result<void>> writeLinkedScene(const workspaceUI& workspace,
                                                                   const std::string& path,
                                                                   const sceneArchive& archive) {
    std::string digest;
    // The digest is taken from the very bytes handed to the file, so that readLocalScene finds the
    // same value when it hashes the file.
    base::Result<void> written = gamepack::writeNewExport(path, [&](gamepack::exportFile& f) -> base::Result<void> {
        const std::string bytes = TRY(archive.encode());
        digest = base::Sha256Hex(bytes);
        return f.Write(bytes);
    });
    // The two results stay apart: a failed write means no record is tried, and a failed record
    // leaves the written file in place. A missing store is an error only for an archive with
    // sources.
    if (!written) return {written, {}};
    if (archive.sources.empty()) return {written, {}};
    if (!workspace.store) return {written, base::Error("制作素材を確認できません")};
    SetLinks links{.File = baseName(path), .SHA256 = digest, .Layers = archive.sources};
    return {written, workspace.store->RecordSet(links)};
}

std::string modelChanges(const voxel::Document& layer, const voxel::Document& source) {
    int64_t added = 0, removed = 0, repainted = 0;
    // Counts are seen from the layer that would be replaced. If the layer has cells P and Q and
    // the source has Q in another colour and a new cell T, the result is +1 / −1 and one repainted
    // cell. Sizes are not compared here; refreshLayer refuses a changed size before it calls this.
    for (const auto& [p, c] : source.Cells) {
        const auto mine = layer.Cells.get(p);
        if (!mine) ++added;
        else if (*mine != c) ++repainted;
    }
    for (const auto& [p, c] : layer.Cells)
        if (!source.Cells.contains(p)) ++removed;
    std::vector<std::string> parts;
    if (added > 0 || removed > 0) parts.push_back(fmt::format("セル +{} / −{}", added, removed));
    if (repainted > 0) parts.push_back(fmt::format("塗替 {} セル", repainted));
    if (layer.Palette != source.Palette) parts.push_back("パレット変更");
    if (layer.Materials != source.Materials) parts.push_back("材質変更");
    return parts.empty() ? "立体は反映済み" : joined(parts, "  ·  ");
}

std::string bankChanges(const animation::BankLink& recorded, const animation::BankLink& next) {
    // Clips are matched by their Source number, and a differing digest under the same number
    // counts as changed. With 1, 2 and 3 recorded and 2 (new digest), 3 and 4 in the next bank,
    // one is added, one changed and one detached. If nothing countable differs, the text still
    // reports a new registration, since the caller gets here only when the bank was refreshed.
    std::map<int64_t, const animation::ClipLink*> before;
    for (const auto& item : recorded.Items) before[item.Source] = &item;
    int64_t added = 0, changed = 0, detached = 0;
    std::map<int64_t, bool> seen;
    for (const auto& item : next.Items) {
        auto it = before.find(item.Source);
        if (it == before.end()) ++added;
        else if (it->second->Digest != item.Digest) ++changed;
        seen[item.Source] = true;
    }
    for (const auto& item : recorded.Items)
        if (!seen.contains(item.Source)) ++detached;
    std::vector<std::string> parts;
    if (added > 0) parts.push_back(fmt::format("追加 {}", added));
    if (changed > 0) parts.push_back(fmt::format("変更 {}", changed));
    if (detached > 0) parts.push_back(fmt::format("独立 {}", detached));
    if (recorded.Profile != next.Profile) parts.push_back("接続点・判定");
    return parts.empty() ? "登録版の更新" : "動作  " + joined(parts, "  ·  ");
}

// Gathers every change in locals (link, model, manifest) and touches the archive only after the
// last check has passed. An unlinked layer returns early with no stamp, no update and no conflict.
std::pair<sceneArchive, sourceChange> refreshLayer(sceneArchive archive, const kubra::studio::Workspace& store,
                                                   size_t i) {
    sourceChange row;
    row.layer = int64_t(i);
    if (i < archive.manifest.Layers.size()) row.title = archive.manifest.Layers[i].Name;
    row.detail = "独立したコピー";
    auto linkAt = std::find_if(archive.sources.begin(), archive.sources.end(),
                               [&](const SourceLink& l) { return l.Layer == int64_t(i); });
    if (linkAt == archive.sources.end() || i >= archive.layers.size()) return {std::move(archive), row};
    SourceLink link = *linkAt;
    row.asset = link.Asset;
    // The lambda moves the archive out, so its result must be returned at once and the archive not
    // used afterwards.
    const auto conflict = [&](std::string detail) {
        row.detail = std::move(detail);
        row.conflict = true;
        return std::pair{std::move(archive), row};
    };
    auto info = store.Info(link.Asset);
    if (!info || info->Scope != "project") return conflict("元の制作素材が見つかりません");
    auto source = store.Load(link.Asset);
    if (!source) return conflict("元の制作素材を読めません");

    // Nothing of the archive changes before the layer is known to update cleanly: a
    // conflict returns it as it came, without copying it.
    const voxel::Document& layer = archive.layers[i];
    const std::string S = source->Revision();
    // A layer that still is its source needs no hashing of its own.
    const bool same = layer.Size == source->Size && layer.Palette == source->Palette &&
                      layer.Materials == source->Materials && layer.Cells == source->Cells;
    const std::string L = same ? S : layer.Revision(), R = link.Model;
    row.stamp = S + "." + L;
    std::vector<std::string> parts;
    std::optional<voxel::Document> model;
    // S is the source now, L the layer now and R the revision recorded in the link. If S equals R
    // there is no model to take, whatever L is. With S = b and R = a, a layer at a takes the
    // source, a layer at b already matches and only its link moves on, and a layer at c was
    // changed separately, which is a conflict.
    if (S != R) {
        if (L != R && L != S) return conflict("立体を両方で編集しています");
        if (source->Size != layer.Size) return conflict("寸法が変わりました。ポーズと接続点を確認してください");
        // The text has to be made before the next line moves the document out of source.
        parts.push_back(modelChanges(layer, *source));
        model = std::move(*source);
        link.Model = S;
    }
    std::optional<sceneManifest> manifest;
    const bool stage = archive.manifest.Layers[i].Stage;
    if (!stage && link.Bank) {
        // Motions are compared by registration revision alone. The stage has no motions, and an
        // actor whose link holds no bank is skipped too.
        auto actions = store.LoadActions(link.Asset, layer.Size);
        if (!actions) return conflict("登録動作の寸法・形式を確認してください");
        row.stamp += "." + actions->Revision;
        if (actions->Revision != link.Bank->Revision) {
            if (!actions->Library) return conflict("登録されていた動作集が見つかりません");
            manifest = archive.manifest;
            // A scene without a library gets one here, and with it the v2 schema. Roles become the
            // position plus one, so layer 2 gets role 3, the same numbering restoreScene gives to
            // layers saved without a role.
            if (!manifest->Animation) {
                for (size_t k = 0; k < manifest->Layers.size(); ++k) manifest->Layers[k].Role = int64_t(k) + 1;
                manifest->Schema = "kubra-scene/v2";
                manifest->Animation = animation::Library{};
            }
            const int64_t role = manifest->Layers[i].Role;
            auto refreshed = manifest->Animation->RefreshBank(role, &*link.Bank, *actions->Library, actions->Revision);
            if (!refreshed) return conflict(refreshed.error().message());
            auto& [lib, bank] = *refreshed;
            // Sizes do not change here: a source of another size is a conflict above.
            const animation::Roles table = actorRoles(manifest->Layers, archive.layers);
            // Both checks cover all actors, not just this one, because the library is shared. They
            // run on the refreshed copy, so a failure still returns the archive unchanged.
            if (auto r = lib.Resolve(table); !r) return conflict(r.error().message());
            if (auto r = lib.CheckModels(table); !r) return conflict(r.error().message());
            manifest->Animation = std::move(lib);
            // Needs the new library in place, as its clip lengths set the limits.
            clampResume(*manifest);
            // Compares against the recorded bank, so it must run before the link takes over the
            // new one.
            parts.push_back(bankChanges(*link.Bank, bank));
            link.Bank = std::move(bank);
        }
    }
    // Nothing can turn into a conflict from here on. The layer reference above still points into
    // the archive, so the assignment below changes what it shows.
    sceneArchive& next = archive;
    if (model) next.layers[i] = std::move(*model);
    if (manifest) next.manifest = std::move(*manifest);
    for (auto& l : next.sources)
        if (l.Layer == int64_t(i)) l = link;
    if (!parts.empty()) {
        row.detail = joined(parts, "    /    ");
        row.update = true;
    } else {
        // With no update pending, L can still differ from the recorded revision: the model was
        // then adjusted in the set while its source stayed the same.
        row.detail = L == link.Model ? "登録版と同期済み" : "セットで立体を調整済み";
    }
    return {std::move(next), row};
}

// Reads s.game without a check, so callers must have a set open.
std::pair<sceneArchive, std::vector<sourceChange>> refreshCandidate(const studio& s) {
    sceneArchive a = archiveScene(s);
    a.sources = sceneSources(s.game.get(), s.workspace, s.model);
    std::vector<sourceChange> rows;
    for (size_t i = 0; i < a.layers.size(); ++i) {
        if (!s.workspace.store) {
            sourceChange row{.layer = int64_t(i), .title = a.manifest.Layers[i].Name, .detail = "独立したコピー"};
            rows.push_back(row);
            continue;
        }
        // The archive goes through refreshLayer and comes back on a conflict as well, so the loop
        // always continues with a whole archive. Order matters: a library created for one layer is
        // the one the next layers refresh into.
        auto [next, row] = refreshLayer(std::move(a), *s.workspace.store, i);
        a = std::move(next);
        rows.push_back(std::move(row));
    }
    return {std::move(a), std::move(rows)};
}

base::Result<void> openSources(studio& s) {
    if (!s.orbit) return base::Error("素材の確認には GPU が必要です");
    if (!s.workspace.store) return base::Error("ワークスペースを開いてください");
    ensureGame(s);
    // The candidate archive is dropped; applySourceUpdates makes its own from the state at that
    // time.
    auto [archive, rows] = refreshCandidate(s);
    (void)archive;
    s.sources = sourcePanel{};
    s.sources.changes = std::move(rows);
    popup(s, "sources");
    sourceSelection(s.sources, s.workspace,
                    std::min(s.game->selected, s.sources.changes.empty() ? 0 : s.sources.changes.size() - 1));
    return {};
}

void sourceSelection(sourcePanel& panel, const workspaceUI& workspace, size_t row) {
    // The use list is cleared before the checks, so a row out of range, a missing store or an
    // unlinked layer shows no uses instead of those of the previous row.
    panel.selected = row;
    panel.page = 0;
    panel.uses.clear();
    if (row >= panel.changes.size() || !workspace.store) return;
    const std::string& asset = panel.changes[row].asset;
    if (!asset.empty()) panel.uses = workspace.store->SetUses(asset);
}

base::Result<void> applySourceUpdates(studio& s) {
    if (!s.game) return {};
    auto [archive, rows] = refreshCandidate(s);
    // Row equality includes the stamps, so a source that went from one revision to another is
    // noticed even when the visible text is the same. The panel then takes the fresh rows, keeps
    // the selection within range and writes nothing.
    if (rows != s.sources.changes) {
        const size_t selected = s.sources.selected;
        s.sources = sourcePanel{};
        s.sources.changes = std::move(rows);
        sourceSelection(s.sources, s.workspace,
                        std::min(selected, s.sources.changes.empty() ? 0 : s.sources.changes.size() - 1));
        s.sources.notice = "確認中に素材が変わりました。更新内容をもう一度確認してください";
        return base::Error(s.sources.notice);
    }
    // One updatable row is enough to write a file. Layers in conflict go into it as they are in
    // the open set.
    if (std::none_of(rows.begin(), rows.end(), [](const sourceChange& r) { return r.update; })) return {};
    auto path = exportPath("stage", ".kubscene");
    if (!path) {
        s.sources.notice = path.error().message();
        return path.error();
    }
    const std::string name = baseName(*path);
    auto [written, recorded] = writeLinkedScene(s.workspace, *path, archive);
    if (!written) {
        s.sources.notice = written.error().message();
        return written.error();
    }
    // The new file exists at this point, so the notice names it even though the call returns an
    // error.
    if (!recorded) {
        s.sources.notice = "更新版を保存しましたが、使用先を記録できませんでした  " + name;
        return base::Error(s.sources.notice);
    }
    // Must be read before showScene, because restoreScene resets the active asset that setProject
    // may fall back on.
    const std::string project = setProject(s);
    if (!project.empty() && s.workspace.store) {
        if (auto r = s.workspace.store->RememberSet(project, name); !r) {
            s.sources.notice = "新規保存しました。履歴は未更新です  " + name;
            return base::Error(s.sources.notice);
        }
    }
    popup(s, "");
    // The new copy replaces what is shown only when nothing open would be lost by it.
    const bool clean = !s.model.dirty() && !sceneChanged(s) && s.model.undo.empty() && s.game->motion.past.empty();
    if (clean) showScene(s, std::move(archive), name, project, false, false, false);
    // Set last, since showScene writes a status of its own. If the set was not replaced, this line
    // is what tells the user where the update went.
    s.bench.status = "更新版を新規保存しました  " + name;
    return {};
}

base::Result<void> verifyUse(studio& s, const SetLinks& use) {
    if (s.model.dirty()) return base::Error("未保存のモデルを保存してから開いてください");
    // Only a regular file of that name in the exports folder is opened, never a link.
    auto file = lastSetFile(use.File);
    if (!file) return base::Error("保存時のシーンが見つかりません");
    // readLocalScene attaches sources only when the file's digest matches its record, so an empty
    // source list here means the file cannot be tied to the record and is refused.
    auto bytes = readSceneFile(*file);
    if (!bytes) return base::Error("保存時のシーンが見つかりません");
    auto archive = readLocalScene(s.workspace, std::move(*bytes), use.File);
    if (!archive || archive->sources.empty()) return base::Error("保存時と内容が異なります。シーンのコピーとして開いてください");
    popup(s, "");
    offerScene(s, std::move(*archive), use.File, setProject(s), false, false, false);
    return {};
}

void openUse(studio& s, const SetLinks& use) {
    // A verifyUse that succeeds has closed the popup, so only a failure needs the notice.
    if (auto r = verifyUse(s, use); !r) s.sources.notice = r.error().message();
}

}  // namespace kubra::editor
