/*
 * Chooses two models to compare and shows one of them, or both split by a divider. pair() picks
 * the models and labels from the desk's focus, a proposal, the undo history and the edit state.
 * drawPicture renders the after model with the main viewport and the before model with a second
 * one, or falls back to a CPU projection of the after model. The history chips and the version
 * switch set s.stage.version and s.stage.history, which later draws read. Documents are remembered
 * by address, so an in-place change must also set previewDirty and clear wipe.baseDoc.
 */
#include "editor/shell/stage.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "editor/desk/shelf.h"
#include "editor/shell/edge_preview.h"
#include "editor/shell/iso_preview.h"
#include "editor/workspace/open_asset.h"
#include "editor/shell/paint.h"
#include "editor/shell/studio.h"
#include "editor/workspace/workspace_ui.h"
#include "editor/ui/control_face.h"
#include "editor/ui/palette.h"
#include "editor/viewport/looks.h"
#include "engine/path.h"
#include "fmt/format.h"

namespace kubra::editor {

std::string title(const workspaceUI& w, const mainModel& m) {
    if (!w.active.ID.empty()) return w.active.Name;
    if (!m.sceneName.empty()) return m.sceneName;
    if (m.path.empty()) return "新規モデル";
    const size_t slash = m.path.rfind('/');
    const std::string base = slash == std::string::npos ? m.path : m.path.substr(slash + 1);
    // Searches the base name alone, so a dot in a directory name does not count. The path
    // /work/tree.v2.json gives "tree.v2".
    const size_t dot = base.rfind('.');
    return dot == std::string::npos ? base : base.substr(0, dot);
}

// The first case that applies wins: the desk's focused layer, a valid proposal, a chosen undo
// snapshot, unsaved changes, painted edges, and last the plain pair. A proposal therefore hides a
// chosen snapshot while it is valid.
stagePair pair(studio& s, const kubra::studio::Brief& brief) {
    // A set layer in focus on the desk is shown on its own, plain against its finished look;
    // otherwise the stage compares Main with its saved copy, its painted-edge preview, a
    // proposal or an undo snapshot.
    if (s.bench.mode == 0) {
        if (const focusedEntry e = focusedModel(s); e.layer) return {e.doc, e.doc, "元の配色", "仕上がり", true};
    }
    if (validDraft(s.workspace, s.model, brief)) return {s.model.saved, brief.Preview, "保存済み", "提案後", false};
    const int h = s.stage.history;
    // History is -1 when no snapshot is chosen. An index past the end of the undo list is treated
    // the same way.
    if (h < 0 || size_t(h) >= s.model.undo.size()) {
        if (s.model.dirty()) return {s.model.saved, previewModel(s.edges, s.model), "保存済み", "編集中", false};
        if (s.edges.settings.painted)
            return {s.model.doc, previewModel(s.edges, s.model), "オリジナル", "彩色エッジ", false};
        // Both sides are the same document here; the plain flag makes syncBase give the before
        // side a different look.
        return {s.model.doc, s.model.doc, "元の配色", "仕上がり", true};
    }
    return {s.model.undo[size_t(h)], s.model.doc, "履歴 " + std::to_string(h + 1), "現在", false};
}

namespace {

// The camera-facing settings of a viewport, to tell whether a resync changed anything.
auto settings(const orbitViewport& v) {
    // syncBase compares this tuple before and after a sync. A viewport setting that affects the
    // picture but is missing here would count as unchanged, and the base would keep its old
    // picture.
    return std::make_tuple(v.yaw, v.pitch, v.zoom, v.ortho, v.manualProjection, v.look, v.finish, v.light, v.line,
                           v.toonMix, v.toonCut, v.unlit, v.inkWidth, v.focus, v.fitSpan, v.natural, v.desk,
                           v.hideGrid, v.offset.X, v.offset.Y);
}

// The base viewport takes the main viewport's camera; a plain pair shows the plain colours
// (unlit, no ink) or, on the desk, the look the desk adopted. Settings that come back as they
// were leave the base's picture as it is.
void syncBase(studio& s, orbitViewport& base, stagePair& p) {
    const orbitViewport& main = *s.orbit;
    const auto before = settings(base);
    // Kept from before the sync, because the calls below may raise these flags even when they set
    // the values already in place. Restoring them avoids a needless redraw but keeps one that was
    // already pending.
    const bool dirty = base.dirty, inkDirty = base.inkDirty;
    base.syncStageCamera(main);
    if (p.plain) {
        base.ortho = main.orthographic();
        // Fixes the projection to the one the main viewport uses, so the two halves match at the
        // divider.
        base.manualProjection = true;
        const int deskLook = s.desk.acceptedLook;
        if (s.bench.mode != 0 || deskLook == main.look) {
            base.unlit = true;
            base.setInkWidth(0);
        } else {
            base.setLook(deskLook);
            // The pair is changed through the reference, so the divider's labels name the two
            // looks. The clamp keeps the index within 0 to 15 for the name table.
            p.beforeLabel = std::string(kLookNames[size_t(std::clamp(deskLook, 0, 15))]);
            p.afterLabel = std::string(kLookNames[size_t(std::clamp(int(main.look), 0, 15))]);
        }
    }
    if (settings(base) == before) {
        base.dirty = dirty;
        base.inkDirty = inkDirty;
    } else {
        base.dirty = true;
    }
}

// True while a workspace view or a popup is open; a proposal drawn then is not recorded as
// reviewed.
bool blocked(const studio& s) { return !s.workspace.view.empty() || !s.bench.popup.empty(); }

void stageText(uiFrame& f, int x0, int y0, int x1, int y1, std::string_view t, double size, base::RGBA c) {
    label(f.dst, normRect(x0, y0, x1, y1), t, size, c);
}

void drawPicture(studio& s, uiFrame& f, const Rect& S, stagePair& p, const kubra::studio::Brief& brief) {
    engine::Image& dst = *f.dst;
    // The after model must be the proposal itself: on the desk, pair() may have chosen a focused
    // layer even though the draft is valid.
    const bool draft = validDraft(s.workspace, s.model, brief) && p.after == brief.Preview && !blocked(s);
    if (!s.orbit) {
        auto& img = s.stage.preview;
        // The CPU picture is made again when its size or document changes or previewDirty is set.
        // The document test compares addresses and cannot see an in-place edit, which is what the
        // flag is for.
        if (!img || img.Width() != S.Dx() || img.Height() != S.Dy() || s.stage.previewDirty ||
            s.stage.currentDoc != p.after.get()) {
            base::Image pixels(S.Dx(), S.Dy());
            drawIso(pixels, *p.after, s.stage.turn);
            if (img && img.Width() == S.Dx() && img.Height() == S.Dy()) img.WritePixels(pixels);
            else img = engine::Image::FromPixels(pixels);
            s.stage.currentDoc = p.after.get();
            s.stage.previewDirty = false;
        }
        engine::DrawImageOptions op;
        op.Geo.Translate(S.Min.X, S.Min.Y);
        dst.DrawImage(img, op);
        // This path shows the after model whatever the version is, so drawing it is enough to
        // record the proposal as reviewed.
        if (draft) s.stage.reviewed = brief.ID;
        return;
    }
    orbitViewport& main = *s.orbit;
    // An atlasSide of 0 means the viewport needs its first upload. The other two tests catch an
    // in-place change and a switch to another document.
    if (main.atlasSide == 0 || s.stage.previewDirty || s.stage.currentDoc != p.after.get()) {
        if (p.after == s.model.doc) {
            uploadMain(s, main);
        } else {
            // Painted cells can go up alone only while the viewport holds Main itself.
            main.upload(*p.after);
            s.editing.paintedCells.clear();
            s.editing.paintedOnly = false;
        }
        s.stage.currentDoc = p.after.get();
        s.stage.previewDirty = false;
    }
    const int version = s.stage.version;
    // The defaults serve version 0: an empty before part, and the after part over the whole stage.
    Rect beforeClip, afterClip = S;
    int x = 0;
    if (version == 2) {
        x = s.stage.wipe.dividerX(S);
        std::tie(beforeClip, afterClip) = wipeClipRects(S, x);
    } else if (version == 1) {
        beforeClip = S;
        afterClip = {};
    }
    if (!beforeClip.Empty()) {
        auto& wipe = s.stage.wipe;
        if (!wipe.base) wipe.base = std::make_unique<orbitViewport>(sharingShaders(main));
        // The base keeps its upload while the address matches. Main can change under the same
        // address, so dropDerived clears baseDoc to force a new upload.
        if (wipe.baseDoc != p.before.get() || wipe.base->atlasSide == 0) {
            wipe.base->upload(*p.before);
            wipe.baseDoc = p.before.get();
        }
        syncBase(s, *wipe.base, p);
        engine::Image clip = dst.SubImage(beforeClip);
        // The target is clipped but the full stage rectangle is passed, as for the main viewport
        // below. Both pictures are thus laid out over the same area and meet at the divider.
        wipe.base->drawRect(clip, S);
    }
    if (!afterClip.Empty()) {
        engine::Image clip = dst.SubImage(afterClip);
        main.drawRect(clip, S);
    }
    if (version == 2) {
        const bool hot = s.stage.wipe.focused || wipeHit(S, x, f.pos.X, f.pos.Y);
        drawStageWipeControls(dst, S, x, hot, p.beforeLabel, p.afterLabel);
    }
    // In the comparison the proposal counts as reviewed once it fills at least half of the stage:
    // 400 of 800 pixels is enough, 399 is not. The before version alone does not count.
    const bool covered = version == 0 || (version == 2 && afterClip.Dx() * 2 >= S.Dx());
    if (draft && covered) s.stage.reviewed = brief.ID;
}

}  // namespace

void drawAxes(engine::Image& dst, int x, int y, const orbitViewport& v) {
    const double yaw = v.yaw, pitch = v.pitch;
    // Each axis is the screen direction of a model axis, with screen y growing downwards. At yaw 0
    // and pitch 0.5, X points down by 0.48, Y points right by 1 and Z points up by 0.88, so the Z
    // line ends 16 pixels above the centre.
    const struct {
        double dx, dy;
        base::RGBA color;
        const char* letter;
    } axes[] = {
        {-std::sin(yaw), std::cos(yaw) * std::sin(pitch), uiRed, "X"},
        {std::cos(yaw), std::sin(yaw) * std::sin(pitch), uiGreen, "Y"},
        {0, -std::cos(pitch), base::RGBA{0x97, 0xba, 0xf0, 255}, "Z"},
    };
    for (const auto& a : axes) {
        engine::Path line;
        line.MoveTo(float(x), float(y));
        line.LineTo(float(x + int(19 * a.dx)), float(y + int(19 * a.dy)));
        engine::StrokePath(dst, line, engine::ColorScale::Of(a.color), {.Width = 1.4f});
        const int lx = x + int(28 * a.dx), ly = y + int(28 * a.dy);
        label(&dst, normRect(lx - 3, ly - 9, lx + 10, ly + 9), a.letter, 11, a.color);
    }
    engine::Path dot;
    dot.Arc(float(x), float(y), 2.6f, 0, float(2 * M_PI));
    dot.Close();
    // Drawn last so that it covers the point where the three lines meet.
    engine::FillPath(dst, dot, engine::ColorScale::Of(uiMark));
}

void drawStage(studio& s, uiFrame& f, const kubra::studio::Brief& brief) {
    const Rect S = s.layout.stage;
    // Without a target this is not a drawing pass, and later code dereferences both the target and
    // the model.
    if (!f.dst || S.Empty() || !s.model.doc) return;
    fill(f, S, uiSunken);
    stagePair p = pair(s, brief);
    // Must run before the labels are read below, because syncBase can replace them with the names
    // of looks.
    drawPicture(s, f, S, p, brief);
    const int cx = (S.Min.X + S.Max.X) / 2, cy = (S.Min.Y + S.Max.Y) / 2;
    const int version = s.stage.version;
    // Outside mode 1 the stage carries just the picture and a note for an empty model, without
    // frame, tag or footer.
    if (s.bench.mode != 1) {
        if (p.after->Cells.empty())
            stageText(f, cx - 95, cy - 16, cx + 105, cy + 16, "空のモデルです", 20, uiText);
        return;
    }
    frame(f, S, uiLine);
    if (version != 2) {
        std::string tag = p.beforeLabel;
        base::RGBA color = uiTextSoft;
        // The current model's tag shows its state, and the first match wins: a proposal comes
        // before unsaved changes, and those before a read-only pack asset. Version 1 keeps the
        // before label.
        if (version == 0) {
            if (validDraft(s.workspace, s.model, brief)) {
                tag = "提案プレビュー";
                color = uiGreen;
            } else if (s.model.dirty()) {
                tag = "未保存の変更";
                color = uiAmber;
            } else if (s.workspace.active.Scope == "pack" && !s.workspace.active.ID.empty()) {
                tag = "読み取り専用";
            } else if (s.orbit) {
                tag = "保存済み";
            } else {
                tag = "CPU 等角投影";
            }
        }
        stageTag(*f.dst, S.Min.X + 14, S.Min.Y + 14, tag, color);
        if (s.orbit) drawAxes(*f.dst, S.Max.X - 48, S.Min.Y + 46, *s.orbit);
    }
    if (p.after->Cells.empty() && version == 0) {
        stageText(f, cx - 105, cy - 22, cx + 135, cy + 10, "空のモデルです", 20, uiText);
        stageText(f, cx - 105, cy + 14, cx + 183, cy + 36, "断面を塗るか、制作を依頼できます", 13, uiTextSoft);
    }
    // The size, count and palette below describe the after model in the comparison as well.
    const voxel::Document& shown = version == 1 ? *p.before : *p.after;
    base::RGBA plate = uiShade;
    plate.A = 209;
    rounded(*f.dst, S.Min.X + 14, S.Max.Y - 42, 230, 28, 5, plate);
    stageText(f, S.Min.X + 24, S.Max.Y - 42, S.Min.X + 237, S.Max.Y - 14,
              fmt::format("{} × {} × {}    /    {} voxels", shown.Size[0], shown.Size[1], shown.Size[2],
                          shown.Cells.size()),
              12, uiTextSoft);
    // Eight swatches end 255 + 7 × 18 + 14 = 395 pixels from the left, and the hint text starts
    // 278 from the right. Above a width of 810 the two stay well apart.
    if (S.Dx() > 810) {
        for (size_t i = 0; i < std::min<size_t>(8, shown.Palette.size()); ++i) {
            const auto& c = shown.Palette[i];
            rounded(*f.dst, S.Min.X + 255 + 18 * int(i), S.Max.Y - 35, 14, 14, 2, voxelColor(c.R, c.G, c.B, 1));
        }
    }
    // Above 568 the text starts more than 290 pixels from the left, clear of the plate, which ends
    // at 244.
    if (s.orbit && S.Dx() > 568) {
        stageText(f, S.Max.X - 278, S.Max.Y - 42, S.Max.X - 11, S.Max.Y - 14,
                  version == 2 ? "境界をドラッグして比較    ·    ←  →  で微調整"
                               : "ドラッグで回転    ·    スクロールで拡大縮小",
                  12, uiTextSoft);
    }
}

void setVersion(studio& s, int version) {
    // The divider is reset on entering or leaving the comparison, but not on a change between
    // versions 0 and 1 or when the comparison is chosen again.
    if ((s.stage.version == 2) != (version == 2)) s.stage.wipe.reset();
    s.stage.version = version;
}

void versionSwitch(studio& s, uiFrame& f, Point min, Point max, const kubra::studio::Brief& brief) {
    // Without a viewport the stage can show the after model alone, so there is nothing to switch.
    if (!s.orbit) return;
    const Rect r = normRect(min.X, min.Y, max.X, max.Y);
    round(f, r, 6, uiShade);
    const stagePair p = pair(s, brief);
    // Leaves 2 pixels at either side. The dock's 292 pixel switch gets three segments of 96.
    const int w = (r.Dx() - 4) / 3;
    const struct {
        std::string label;
        int version;
    } segments[] = {{p.beforeLabel, 1}, {p.afterLabel, 0}, {"比較", 2}};
    for (int i = 0; i < 3; ++i) {
        const int x = r.Min.X + 2 + w * i;
        const int v = segments[i].version;
        button(f, MakeRect(x, r.Min.Y + 2, x + w, r.Max.Y - 2), segments[i].label,
               s.stage.version == v ? controlSelected : controlUnselected, true, [&s, v] {
                   // A stroke or divider drag still in progress ends here, before the picture
                   // under the pointer changes.
                   s.editing.stopGesture();
                   s.stage.wipe.dragging = false;
                   setVersion(s, v);
               });
    }
}

void historyBar(studio& s, uiFrame& f, int D) {
    text(f, 20, D + 11, 92, 40, "制作履歴", 13, uiTextSoft);
    const int n = int(s.model.undo.size());
    if (n == 0) {
        dot(f, 118, D + 31, uiGreen, 3);
        text(f, 131, D + 11, 410, 40, "現在のモデル  ·  " + title(s.workspace, s.model), 13, uiText);
    } else {
        // Shows the last four snapshots, oldest on the left. With six, i runs from 2 to 5 and the
        // chips start at 112, 287, 462 and 637.
        for (int i = std::max(0, n - 4), k = 0; i < n; ++i, ++k) {
            const int x = 112 + 175 * k;
            const Rect chip = MakeRect(x, D + 11, x + 168, D + 51);
            const bool hot = f.hit(chip, true, [&s, i] {
                // A click on the chosen chip goes back to the current model; a click on another
                // one opens the comparison with that snapshot.
                if (s.stage.history == i) {
                    setVersion(s, 0);
                    s.stage.history = -1;
                } else {
                    setVersion(s, 2);
                    s.stage.history = i;
                }
            });
            round(f, chip, 5, hot || s.stage.history == i ? uiSelected : uiPanel);
            dot(f, x + 13, D + 30, uiAmber, 3);
            // There may be fewer labels than snapshots; a chip without one shows its number alone.
            const std::string name = size_t(i) < s.model.undoLabels.size() ? s.model.undoLabels[size_t(i)] : std::string();
            text(f, x + 25, D + 11, 135, 40, fmt::format("{:02d}   {}", i + 1, name), 12, uiText);
        }
    }
    const kubra::studio::Brief brief = s.workspace.agent ? s.workspace.agent->Current() : kubra::studio::Brief{};
    versionSwitch(s, f, {s.layout.w - 312, D + 13}, {s.layout.w - 20, D + 49}, brief);
}

void importActive(studio& s) {
    const bool scene = !s.model.sceneName.empty();
    // Unsaved edits to a file are refused, while a scene may be imported with them. Each failure
    // up to the import returns with a status and leaves the open model as it was.
    if (s.model.dirty() && !scene) {
        s.bench.status = "現在の編集を保存してから取り込んでください";
        return;
    }
    auto bytes = s.model.doc->Encode();
    if (!bytes) {
        s.bench.status = bytes.error().message();
        return;
    }
    if (!s.workspace.store) {
        s.bench.status = "ワークスペースを開けませんでした";
        return;
    }
    auto asset =
        s.workspace.store->ImportProjectAsset(currentProject(s.workspace), title(s.workspace, s.model), *bytes);
    if (!asset) {
        s.bench.status = asset.error().message();
        return;
    }
    // With a scene or flipbook poses, Main stays as it is in memory and is tied to the new asset.
    // Otherwise the copy is loaded in its place.
    if (scene || !s.flipbook.poses.empty()) {
        s.model.path.clear();
        s.model.sceneName.clear();
        s.workspace.active = *asset;
        // The copy already exists at this point, so a failure here is reported as a message and
        // does not undo the import.
        if (!s.workspace.store->RememberView(asset->ID, ""))
            s.workspace.message = "コピーの選択位置を保存できませんでした";
        // A clone, because painting changes Main in place and a shared document would carry those
        // edits into the saved state.
        s.model.saved = std::make_shared<voxel::Document>(s.model.doc->Clone());
        s.model.base = s.model.doc->Revision();
        s.workspace.assetRefresh = 0;
    } else {
        loadAsset(s, *asset);
    }
    s.bench.status = "プロジェクトに独立したコピーを作成しました";
}

}  // namespace kubra::editor
