/*
 * Decides which models the desk offers and which one is in focus, fits the stage camera, and draws
 * the shelf panel. refreshShelf fills the project's entries from the index; modelItems turns them,
 * or the open set's layers, into the list that modelShelf draws page by page, and a click on an
 * entry goes to chooseModel. Focus is a layer pointer in s.desk, null for Main, which focusedModel
 * resolves against the current layers. Thumbnails and camera fits are cached by document pointer,
 * so a Main changed in place needs modelDesk::dropMain.
 */
#include "editor/desk/shelf.h"

#include <algorithm>
#include <cmath>

#include "base/text.h"
#include "editor/game/game_view.h"
#include "editor/game/set.h"
#include "editor/scene/scene_studio.h"
#include "editor/shell/game_request.h"
#include "editor/shell/header.h"
#include "editor/shell/stage.h"
#include "editor/shell/studio.h"
#include "editor/shell/workbench.h"
#include "editor/ui/icons.h"
#include "editor/ui/palette.h"
#include "editor/ui/strip_item.h"
#include "editor/viewport/framing.h"
#include "editor/viewport/looks.h"
#include "editor/workspace/open_asset.h"
#include "editor/workspace/workspace_ui.h"

namespace kubra::editor {

namespace {

// Ends every drag: the scrub, the stroke, the edge slider, the divider and the cameras.
void endDrags(studio& s) {
    s.desk.scrubbing = false;
    s.editing.stopGesture();
    s.edges.drag = false;
    s.stage.wipe.dragging = false;
    s.stage.wipe.focused = false;
    if (s.orbit) s.orbit->dragging = false;
    if (s.game) {
        s.game->dragging = false;
        s.game->drag = 0;
    }
}

}  // namespace

bool setOpen(const gameView* game, const poseList& list, const mainModel& model) {
    // A game with a single layer and no motion.book does not count by itself, so a preview set
    // holding just Main leaves the desk in its ordinary single-model behaviour.
    if (game && (game->motion.book || game->layers.size() > 1)) return true;
    return !list.poses.empty() || !model.sceneName.empty();
}

void refreshShelf(modelDesk& d, const workspaceUI& workspace) {
    // Remembered before clearing: the page jumps to the active asset only when the list was empty
    // before, so later refreshes leave the user's page alone.
    const bool wasEmpty = d.items.empty();
    d.items.clear();
    d.counts.clear();
    d.activeIndex = -1;
    if (!workspace.store) return;
    auto idx = workspace.store->readIndex();
    if (!idx) return;
    const auto& active = workspace.active;
    for (const auto& a : idx->Assets) {
        if (a.Scope != "project") continue;
        // Counted before the filter below, so the counts cover every project while items holds the
        // active one.
        ++d.counts[a.Project];
        if (a.Project != active.Project) continue;
        // The size before the push is the index this asset is about to take.
        if (!active.ID.empty() && a.ID == active.ID) d.activeIndex = int(d.items.size());
        d.items.push_back(modelItem{a.Name, nullptr, nullptr, a});
    }
    // Five or more entries are paged by three, as in modelShelf: index 7 lands on page 2, which
    // shows entries 6 to 8.
    if (wasEmpty && d.items.size() >= 5 && d.activeIndex >= 0) d.shelfPage = d.activeIndex / 3;
}

namespace {

modelItem mainItem(const studio& s) { return {title(s.workspace, s.model), s.model.doc, nullptr, s.workspace.active}; }

}  // namespace

std::vector<modelItem> modelItems(studio& s) {
    modelItem main = mainItem(s);
    const modelDesk& d = s.desk;
    if (s.game && s.game->layers.size() > 1) {
        // The set's props first, then Main, then the stage the others stand on.
        std::vector<modelItem> out;
        for (const auto& l : s.game->layers)
            if (l.doc && l.view != s.game->main && l.view != s.game->stage)
                out.push_back({l.name, l.doc, l.view.get(), {}});
        out.push_back(std::move(main));
        for (const auto& l : s.game->layers)
            if (l.doc && s.game->stage && l.view == s.game->stage) out.push_back({l.name, l.doc, l.view.get(), {}});
        return out;
    }
    // items may date from an earlier refresh, so the entry at activeIndex must still carry the
    // active asset's ID before Main takes its place; otherwise Main is listed alone.
    if (s.workspace.active.Scope == "project" && !setOpen(s.game.get(), s.flipbook, s.model) && d.activeIndex >= 0 &&
        d.activeIndex < int(d.items.size()) && d.items[size_t(d.activeIndex)].asset.ID == s.workspace.active.ID) {
        std::vector<modelItem> out = d.items;
        out[size_t(d.activeIndex)] = std::move(main);
        return out;
    }
    return {std::move(main)};
}

focusedEntry focusedModel(studio& s) {
    // The focus pointer is only compared with the current layers, not followed, so a focus whose
    // layer is gone falls back to Main.
    if (s.desk.focus && s.game)
        for (const auto& l : s.game->layers)
            if (l.view.get() == s.desk.focus && l.view != s.game->main && l.doc) return {l.name, l.doc, l.view.get()};
    return {title(s.workspace, s.model), s.model.doc, nullptr};
}

bool otherModelFocused(studio& s) {
    return s.bench.mode == 0 && !s.desk.expanded && focusedModel(s).layer != nullptr;
}

void chooseModel(studio& s, const modelItem& entry) {
    // An entry without a document is an asset that is not open; loadAsset takes over, and none of
    // the desk state below is touched here.
    if (!entry.doc) {
        loadAsset(s, entry.asset);
        return;
    }
    endDrags(s);
    s.desk.expanded = false;
    s.desk.focus = entry.layer;
    // With no source, setupModelCamera sees a different model on its next call and fits the camera
    // again.
    s.desk.source.reset();
    s.stage.version = 0;
    s.stage.history = -1;
    s.stage.wipe.reset();
    s.bench.status.clear();
}

void showDiorama(studio& s, bool on) {
    if (!s.orbit || s.bench.mode != 0) return;
    endDrags(s);
    if (on) ensurePreviewSet(s);
    s.desk.expanded = on;
    s.stage.version = 0;
    s.stage.history = -1;
}

void ensurePreviewSet(studio& s) {
    if (s.game) return;
    // Asked before ensureGame, because setOpen reads the game and the question is whether a set
    // was open beforehand.
    const bool open = setOpen(s.game.get(), s.flipbook, s.model);
    ensureGame(s);
    if (!s.game) return;
    if (const int look = s.desk.acceptedLook; look >= 0 && look < int(kLookNames.size()))
        s.game->main->setLook(look);
    // Without a set, the set as it stands now is the one saved, so that only later changes
    // count as unsaved.
    if (!open) s.game->saved = savedSet{sceneManifestOf(s), ""};
}

void openDeskBrief(studio& s) {
    // Taken before openPreview, so it reflects the mode and diorama the user came from.
    const bool refocus = s.bench.mode != 0 || s.desk.expanded;
    openPreview(s, false);
    if (refocus) chooseModel(s, mainItem(s));
    const kubra::studio::Brief brief = s.workspace.agent ? s.workspace.agent->Current() : kubra::studio::Brief{};
    const bool pending = brief.Status == "queued" || brief.Status == "proposed";
    if (pending && !brief.AssetID.empty() && brief.AssetID == s.workspace.active.ID) {
        chooseModel(s, mainItem(s));
        // A proposal already looked at (its ID equals stage.reviewed) or no longer valid for this
        // model falls through to the brief popup.
        if (validDraft(s.workspace, s.model, brief) && brief.ID != s.stage.reviewed) {
            popup(s, "");
            if (s.orbit) setVersion(s, 2);
            s.bench.status = "プレビューを見てから右下の「提案を確認」で適用できます";
            return;
        }
    }
    popup(s, "brief");
}

void toggleCompare(studio& s) {
    if (!s.orbit) return;
    endDrags(s);
    s.desk.expanded = false;
    // Version 2 goes back to 0; whichever other version is shown goes to 2.
    if (s.stage.version == 2) {
        setVersion(s, 0);
        s.stage.history = -1;
    } else {
        setVersion(s, 2);
    }
}

void applyDeskLook(studio& s) {
    if (!s.orbit) return;
    const int look = s.orbit->look;
    const std::string name(kLookNames[size_t(std::clamp(look, 0, 15))]);
    const bool asset = !s.workspace.active.ID.empty();
    if (!setOpen(s.game.get(), s.flipbook, s.model) && asset && s.workspace.store && !s.outputs.batch) {
        // When recording fails, the return comes before acceptedLook changes, so the desk keeps
        // the look adopted earlier.
        if (auto r = s.workspace.store->RememberView(s.workspace.active.ID, name); !r) {
            s.bench.status = "シェーダーの保存に失敗しました  " + r.error().message();
            return;
        }
    }
    s.desk.acceptedLook = look;
    s.stage.version = 0;
    s.bench.status = name + (asset ? " を素材の表示設定に保存しました" : " をこの表示に採用しました");
    if (setOpen(s.game.get(), s.flipbook, s.model))
        s.bench.status = name + " をセットに反映しました。残すにはシーン一式を保存してください";
    if (!s.game) return;
    if (s.game->main) s.game->main->setLook(look);
    // Without an open set, the look also goes into the saved manifest, so that adopting it does
    // not by itself set the preview set apart from its saved state.
    if (s.game->saved && s.game->saved->main.empty() && !setOpen(s.game.get(), s.flipbook, s.model))
        s.game->saved->manifest.Look = name;
}

void setupModelCamera(studio& s, const std::shared_ptr<const voxel::Document>& model, bool force,
                      const deskLayout& d) {
    if (!s.orbit) return;
    orbitViewport& v = *s.orbit;
    const Rect stage = s.layout.stage;
    if (v.game || stage.Empty() || !model) return;
    int width = stage.Dx();
    // While a set is open the monitor covers the right of the stage, so the model is fitted to the
    // part left of it.
    if (s.bench.mode == 0 && s.stage.version != 2 && !s.desk.expanded && setOpen(s.game.get(), s.flipbook, s.model))
        width = d.monitor.Min.X - stage.Min.X;
    modelDesk& desk = s.desk;
    // A free width larger than the fitted one keeps the camera, so a view the user has turned or
    // zoomed survives; a narrower one refits, since the model might no longer fit.
    if (force || desk.source != model || !(desk.frame == stage) || width < desk.fitWidth) {
        const double zoom = v.zoom;
        desk.source = model;
        desk.frame = stage;
        desk.fitWidth = width;
        fitModel(v, *model, stage, double(width));
        // Batch output keeps the zoom it had before the fit, unless the fit was forced.
        if (s.outputs.batch && !force && zoom > 0) v.zoom = zoom;
    }
    const int W = stage.Dx(), H = stage.Dy();
    const double sc = std::min(1.0, 2048.0 / std::max(W, H));
    engine::Point offset{};
    // Moves the model to the middle of the free part, slightly right and up. A 1200 × 600 stage
    // with 800 free gives x = 18.4 - 200, rounded to -182, and y = -19.8, rounded to -20. Above
    // 2048 on the longer side the shift shrinks too: 4096 halves it.
    if (width < W)
        offset = {int(std::llround(sc * (0.023 * width - (W - width) / 2.0))), int(std::llround(-sc * 0.033 * H))};
    // Marked dirty only on a change, so calling this repeatedly with the same layout does not ask
    // for a new picture.
    if (!(offset == v.offset) || !v.desk) {
        v.offset = offset;
        v.dirty = true;
        v.desk = true;
    }
}

std::string countText(int64_t n) {
    if (n < 1000) return std::to_string(n);
    // The groups are padded with zeros, so 1005 gives 1,005 and not 1,5. Negative numbers end in
    // the branch above and stay ungrouped.
    return countText(n / 1000) + fmt::format(",{:03d}", n % 1000);
}

void modelShelf(uiFrame& f, studio& s, const focusedEntry& e, const deskLayout& d) {
    const Rect S = d.shelf, I = d.info, dock = s.layout.dock;
    const int y0 = dock.Min.Y;
    round(f, dock, 8, uiPanel);
    std::vector<modelItem> items = modelItems(s);
    const int n = int(items.size());
    const char* heading = setOpen(s.game.get(), s.flipbook, s.model) ? "セットの素材"
                          : s.workspace.active.Project.empty()        ? "モデル"
                                                                      : "プロジェクトの素材";
    text(f, S.Min.X, y0 + 7, 260, 30, fmt::format("{}  ·  {}", heading, n), 14, uiText);
    studio* ws = &s;
    button(f, normRect(S.Max.X - 100, y0 + 7, S.Max.X, y0 + 37), "素材を管理", controlQuiet, true,
           [ws] { openModal(*ws, "workspace"); });

    int first = 0, shown = std::min(n, 4);
    // Up to four entries share one page; from five on, three are shown beside the arrows. Seven
    // entries make (7 + 2) / 3 = 3 pages, the last with one entry. The stored page is clamped
    // because the list may have become shorter since it was set.
    if (n >= 5) {
        const int pages = (n + 2) / 3;
        const int page = std::clamp(s.desk.shelfPage, 0, pages - 1);
        first = page * 3;
        shown = std::min(3, n - first);
        modelDesk* desk = &s.desk;
        iconButton(f, normRect(S.Max.X - 230, y0 + 7, S.Max.X - 200, y0 + 37), "ChevronLeft", "前の素材", uiText,
                   page > 0, [desk, page] { desk->shelfPage = page - 1; });
        text(f, S.Max.X - 189, y0 + 7, 58, 30, fmt::format("{} / {}", page + 1, pages), 12, uiTextSoft);
        iconButton(f, normRect(S.Max.X - 145, y0 + 7, S.Max.X - 115, y0 + 37), "ChevronRight", "次の素材", uiText,
                   page < pages - 1, [desk, page] { desk->shelfPage = page + 1; });
    }
    for (int k = 0; k < shown; ++k) {
        const modelItem& item = items[size_t(first + k)];
        const Rect r = d.slot(k, shown);
        const int x = r.Min.X, y = r.Min.Y, x2 = r.Max.X, y2 = r.Max.Y;
        // Main and an unopened asset both have a null layer; the document test keeps unopened
        // assets from being marked along with Main.
        const bool selected = item.layer == e.layer && item.doc != nullptr;
        studio* sp = &s;
        // The entry is captured by value, because items lives only for this call.
        if (stripItem(f, r, selected, [sp, item] { chooseModel(*sp, item); })) f.hint = item.name;
        name(f, x + 84, y + 12, x2 - x - 92, 26, item.name, uiText);
        const bool stageLayer = item.layer && s.game && s.game->stage && item.layer == s.game->stage.get();
        const char* tag = stageLayer                                                ? "舞台"
                          : item.layer                                              ? "レイヤー"
                          : item.doc && setOpen(s.game.get(), s.flipbook, s.model)  ? "Main"
                          : selected                                                ? "選択中"
                                                                                    : "素材";
        text(f, x + 84, y + 38, x2 - x - 92, 22, tag, 12, uiTextSoft);
        if (selected) fill(f, normRect(x + 7, y2 - 5, x2 - 7, y2 - 3), uiAmber);
        // Without a target image the slot and its click are still set up; only the pictures are
        // skipped.
        if (!f.dst) continue;
        if (!item.doc && s.orbit) {
            assetIcon(f, s, item.asset, normRect(x + 11, y + 6, x + 75, y + 70));
            continue;
        }
        // The cache belongs to the slot and not to the entry, so turning the page redraws the
        // thumbnails.
        const engine::Image* thumb = s.desk.thumbs[size_t(k)].render(s.orbit.get(), item.doc);
        if (thumb) {
            drawScaled(*f.dst, *thumb, normRect(x + 3, y + 6, x + 83, y + 70), 1);
        } else {
            icon(f, "Box", x + 30, y + 25, 26, uiTextSoft);
        }
    }

    // The palette part, for the focused model.
    fill(f, normRect(I.Min.X - 14, I.Min.Y + 4, I.Min.X - 13, I.Max.Y - 4), uiLine);
    if (!e.doc) return;
    const auto& palette = e.doc->Palette;
    const int length = int(palette.size());
    text(f, I.Min.X, y0 + 7, I.Dx(), 30, fmt::format("パレット  ·  {} 色", length), 14, uiText);
    const int m = std::min(I.Dx() / 24, length);
    // When the palette does not fit, two swatch places are given up for the remainder: 240 wide
    // holds 10, so 16 colours show 8 and +8, while exactly 10 show all.
    const int visible = m == length ? m : std::max(m - 2, 0);
    for (int j = 0; j < visible; ++j) {
        const auto& c = palette[size_t(j)];
        round(f, normRect(I.Min.X + 24 * j, I.Min.Y + 41, I.Min.X + 24 * j + 20, I.Min.Y + 63), 3,
              voxelColor(c.R, c.G, c.B, 1));
    }
    if (visible < length)
        text(f, I.Min.X + 24 * visible + 3, I.Min.Y + 41, 45, 22, fmt::format("+{}", length - visible), 12,
             uiTextSoft);
    text(f, I.Min.X, I.Min.Y + 77, I.Dx(), 26,
         fmt::format("{} × {} × {}  ·  {} voxels", e.doc->Size[0], e.doc->Size[1], e.doc->Size[2],
                     countText(int64_t(e.doc->Cells.size()))),
         13, uiTextSoft);
}

const engine::Image* deskThumb::render(const orbitViewport* v, const std::shared_ptr<const voxel::Document>& model) {
    // Having no picture is remembered as well, so a model without cells is not tried again on each
    // frame.
    if (drawn && doc == model) return image ? &image : nullptr;
    image = {};
    doc = model;
    drawn = true;
    if (!v || !model || model->Cells.empty()) return nullptr;
    // Works on a separate camera, so the look, angles and offset set below do not reach the live
    // viewport.
    orbitViewport t = candidateCamera(*v, *model, {});
    t.finish = 2;
    t.setLook(13);
    t.setInkWidth(0);
    t.yaw = -2.1;
    t.pitch = 0.39;
    fitModel(t, *model, engine::MakeRect(0, 0, 320, 256), 320);
    const double X = double(model->Size[0]), Y = double(model->Size[1]), Z = double(model->Size[2]);
    // Replaces the fitted zoom by one based on the box diagonal, so long and compact models get a
    // similar size. A 10 × 20 × 20 model has diagonal 30 and gets about 0.041 × fitSpan. The
    // product is double from the left, so 270 / 256 is not cut to 1.
    t.zoom = 1.3 * t.fitSpan / (1.12 * std::sqrt(X * X + Y * Y + Z * Z)) * 270 / 256;
    t.offset = {};
    const surfacePoint c = projectOnSurface(t, t.focus);
    // The offset was cleared first, so c is the unshifted place of the focus; this moves it to
    // (240, 135). A focus at (250, 120) gives (-10, 15).
    t.offset = {240 - int(std::llround(c.x)), 135 - int(std::llround(c.y))};
    t.dirty = true;
    t.render();
    image = engine::Image::New(160, 128);
    // The 320 × 256 cut-out is centred on (240, 135), where the focus now lies, and is halved. It
    // must be copied before disposeImages.
    drawScaled(image, t.surface.SubImage(engine::MakeRect(80, 7, 400, 263)), engine::MakeRect(0, 0, 160, 128), 1);
    t.disposeImages();
    return &image;
}

void modelDesk::dropMain() {
    source.reset();
    // Main's slot depends on the page and the order of the entries, so every slot is dropped.
    for (auto& t : thumbs) t = {};
    // Frame 0 of the strip is Main; the poses behind it keep their thumbnails.
    strip.docs[0].reset();
    strip.images[0] = {};
    for (auto& a : actors) a = {};
}

}  // namespace kubra::editor
