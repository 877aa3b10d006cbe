/*
 * Shows a model beside its change, and writes the same comparison to a PNG. On a frame with a
 * destination, reviewPanel passes the current pair to refreshReview, which renders four tiles into
 * the modelReview state only when an input differs, and then draws those tiles. Both the tiles and
 * the exported sheet go through commonZoom and sideCamera, so they share scale and style. The
 * panel's buttons change the direction or the chosen candidate in that same state, and the next
 * refresh picks up a new direction.
 */
#include "editor/viewport/looks.h"  // before the studio, whose name hides the studio namespace
#include "editor/scene/review_panel.h"

#include <algorithm>
#include <numbers>

#include "editor/game/exports.h"
#include "editor/shell/edit_rails.h"
#include "editor/shell/game_request.h"
#include "editor/shell/slice_grid.h"
#include "editor/shell/stage.h"
#include "editor/shell/studio.h"
#include "editor/shell/workbench.h"
#include "editor/ui/palette.h"
#include "editor/workspace/workspace_ui.h"
#include "fmt/format.h"
#include "gamepack/export_file.h"

namespace kubra::editor {

namespace {

constexpr int kTileW = 480, kTileH = 270;

reviewView currentView(const orbitViewport& m, int64_t direction) {
    reviewView v;
    v.direction = direction;
    v.line = m.line;
    v.ink = m.inkWidth;
    v.light = m.light;
    v.finish = m.finish;
    // An index past the table becomes an empty name instead of a read past its end.
    v.look = m.look < kLookNames.size() ? std::string(kLookNames[m.look]) : std::string();
    v.mix = m.toonMix;
    v.cut = m.toonCut;
    return v;
}

// The camera of one side of the comparison, at direction 0 and the shared zoom, with the
// model uploaded once for every direction it is shown from; the flat side of a palette
// comparison is unlit and without ink.
struct sideCamera {
    orbitViewport v;
    double yaw = 0;  // at direction 0

    // Starts from the camera that candidateCamera derives from the main viewport, then overrides
    // what the comparison must control. A flat side loses its ink twice, in the view settings and
    // on the finished camera.
    sideCamera(const orbitViewport& main, const reviewView& view, const voxel::Document& model, double zoom,
               bool flat) {
        kubra::studio::GameView gv;
        gv.Outline = kubra::studio::Outline(view.line);
        gv.Ink = flat ? 0 : view.ink;
        gv.Light = view.light;
        gv.Finish = view.finish;
        gv.Look = view.look;
        gv.Mix = view.mix;
        gv.Shadow = view.cut;
        v = candidateCamera(main, model, gv);
        if (flat) {
            v.unlit = true;
            v.setInkWidth(0);
        }
        v.geometry = measureGame(model);
        // Replaces whatever zoom the derived camera had, so that both sides are drawn at one
        // scale.
        v.zoom = zoom;
        yaw = v.yaw;
    }
    // The images go with the camera, so a picture that must outlive it has to be moved out first,
    // as refreshReview does.
    ~sideCamera() { v.disposeImages(); }

    // Renders the side turned by `direction` steps of 45°; the picture is v.surface.
    void shoot(int64_t direction) {
        // Turns from the stored base yaw, not from the last shot, so directions can be taken in
        // any order; direction 3 adds 3π/4, which is 135°.
        v.yaw = yaw + std::numbers::pi * double(direction) * 0.25;
        v.dirty = true;
        v.render();
    }
};

// Every kind other than "gap" is labelled as an isolated colour.
std::string hintKind(const voxel::SurfaceHint& h) { return h.Kind == "gap" ? "隙間" : "孤立色"; }

}  // namespace

// Feeds the models through one viewport in turn, each starting from the zoom the previous one
// left. Null models are skipped, and with no models the result is the starting zoom.
double commonZoom(const orbitViewport& from, const std::vector<const voxel::Document*>& models) {
    orbitViewport v = derivedViewport(from);
    const auto quarter = lookIndex("Quarter");
    // Look 0 and indexes outside the table fall back to "Quarter", or to index 7 if that name is
    // not found.
    v.look = uint8_t(from.look >= 0 && from.look < kLookNames.size() && from.look != 0 ? from.look : quarter.value_or(7));
    v.line = from.line;
    v.inkWidth = std::clamp(from.inkWidth, 0, 8);
    v.toonMix = 100;
    v.toonCut = 50;
    v.finish = 2;
    v.game = true;
    v.ortho = true;
    // The angle and the starting zoom are fixed here rather than taken from the viewport, so
    // turning the viewport does not change them.
    v.yaw = -2.02;
    v.pitch = 0.444;
    v.zoom = 0.86;
    for (const voxel::Document* m : models) {
        if (!m) continue;
        v.geometry = measureGame(*m);
        v.dimensions = m->Size;
        // The sheet zoom never lowers the zoom, so the result fits every model.
        v.zoom = v.sheetZoom();
    }
    return v.zoom;
}

void refreshReview(modelReview& r, const orbitViewport* orbit, std::shared_ptr<const voxel::Document> before,
                   std::shared_ptr<const voxel::Document> after, bool palette) {
    // With no viewport or with a model missing, the earlier tiles and their record stay as they
    // were.
    if (!orbit || !before || !after) return;
    const reviewView view = currentView(*orbit, r.direction);
    // Models are compared by pointer, so a change is noticed when it arrives as a new document,
    // not when a document is altered in place.
    if (r.rendered && r.before == before && r.after == after && r.view == view && r.palette == palette) return;
    // Hints depend on the after model alone. Turning the view or changing the style keeps them,
    // and the chosen candidate with them.
    if (r.hinted != after) {
        r.hints = voxel::SurfaceHints(*after, kReviewHints);
        r.hinted = after;
        r.issue = 0;
    }
    const double zoom = commonZoom(*orbit, {before.get(), after.get()});
    for (size_t side = 0; side < 2; ++side) {
        sideCamera cam(*orbit, view, side == 0 ? *before : *after, zoom, side == 0 && palette);
        for (size_t row = 0; row < 2; ++row) {
            // The second row is turned 90° further than the first: direction 7 gives 7 and then (7
            // + 2) % 8 = 1. Tiles are stored row by row with the before side at even indexes, the
            // order in which reviewPanel reads them.
            cam.shoot((r.direction + int64_t(row) * 2) % 8);
            // The tile keeps the picture; the next shot draws into a surface of its own.
            r.tiles[row * 2 + side] = std::move(cam.v.surface);
            cam.v.surface = engine::Image{};
            ++r.renders;
        }
    }
    // The inputs are recorded only after all four tiles exist, since this record is what lets the
    // next call return early.
    r.before = std::move(before);
    r.after = std::move(after);
    r.view = view;
    r.palette = palette;
    r.rendered = true;
}

void jumpHint(studio& s, const voxel::SurfaceHint& hint) {
    setMode(s, 1);
    setFront(s, false);
    // The inner max keeps the upper bound at 0 or more, because std::clamp is undefined when the
    // upper bound is below the lower.
    s.slice(std::clamp<int64_t>(hint.At[2], 0, std::max<int64_t>(0, s.model.doc->Size[2] - 1)));
    s.editing.stopGesture();
    focusCell(s, hint.At[0], hint.At[1]);
    s.editing.hint = hint;
    const int64_t colours = int64_t(s.model.doc->Palette.size());
    s.editing.swatch = std::clamp<int64_t>(hint.Color, 0, std::max<int64_t>(0, colours - 1));
    // Integer division finds the start of the swatch's group of twelve: swatch 29 gives 24.
    s.editing.paletteFirst = s.editing.swatch / 12 * 12;
    s.bench.status = fmt::format("検品候補  X {}  Y {}  Z {}  ·  色 {} を選択中。セルを確認してから塗ってください", hint.At[0] + 1,
                           hint.At[1] + 1, hint.At[2] + 1, hint.Color + 1);
}

base::Result<void> exportReview(const orbitViewport* viewport, std::string& status, const voxel::Document& before, const voxel::Document& after, bool palette) {
    if (!viewport) return base::Error("検品には GPU が必要です");
    // The path is settled before any drawing, so a failure here costs no rendering.
    auto path = exportPath("review", ".png");
    if (!path) {
        status = path.error().message();
        return path.error();
    }
    // Eight directions of two tiles each fill a 4 × 4 grid, 1920 × 1080 pixels.
    engine::Image sheet = engine::Image::New(4 * kTileW, 4 * kTileH, {.Unmanaged = true});
    const double zoom = commonZoom(*viewport, {&before, &after});
    // The direction given here has no effect on the sheet: sideCamera does not read it, and the
    // loop below sets its own.
    const reviewView view = currentView(*viewport, 0);
    for (int side = 0; side < 2; ++side) {
        sideCamera cam(*viewport, view, side == 0 ? before : after, zoom, side == 0 && palette);
        for (int64_t d = 0; d < 8; ++d) {
            cam.shoot(d);
            engine::DrawImageOptions op;
            // Each row holds two directions, each as a before and after pair. Direction 5 on the
            // after side lands at x = 960 + 480 = 1440 and y = 270 × 2 = 540.
            op.Geo.Translate(double((d % 2) * 2 * kTileW + side * kTileW), double(kTileH * (d / 2)));
            sheet.DrawImage(cam.v.surface, op);
        }
    }
    // The pixels are copied out before the sheet is dropped, which happens ahead of the PNG
    // encoding and the file write.
    const base::Image pixels = sheet.ReadPixels();
    sheet = engine::Image{};
    const auto written = gamepack::writeNewExport(*path, gamepack::savePNG(pixels));
    exportResult(status, *path, written);
    return written;
}

void reviewPanel(studio& s, uiFrame& f) {
    if (!s.orbit) return;
    const kubra::studio::Brief brief = s.workspace.agent ? s.workspace.agent->Current() : kubra::studio::Brief{};
    const stagePair p = pair(s, brief);
    modelReview& r = s.review;
    // Without a destination no tile is rendered or drawn, but the text and button calls below
    // still run.
    if (f.dst) refreshReview(s.review, s.orbit.get(), p.before, p.after, p.plain);

    const Rect S = s.layout.stage;
    const int tw = (S.Dx() - 10) / 2, th = (S.Dy() - 10) / 2;
    for (int i = 0; i < 4; ++i) {
        const int x = S.Min.X + (i % 2) * (tw + 10), y = S.Min.Y + (i / 2) * (th + 10);
        const Rect t = MakeRect(x, y, x + tw, y + th);
        round(f, t, 6, uiLine);
        round(f, inset(t, 1), 5, uiPanel);
        const bool isBefore = i % 2 == 0;
        // Must follow the tile order of refreshReview, or the labels would name the wrong angle.
        const int64_t direction = (r.direction + (i < 2 ? 0 : 2)) % 8;
        text(f, x + 13, y + 1, tw - 26, 33,
             fmt::format("{}    /    {}°", isBefore ? p.beforeLabel : p.afterLabel, direction * 45), 13,
             isBefore ? uiTextMuted : uiAmber);
        const Rect inner = normRect(x + 3, y + 35, x + tw - 3, y + th - 5);
        round(f, inner, 5, uiSunken);
        if (f.dst && r.rendered && r.tiles[size_t(i)]) drawScaled(*f.dst, r.tiles[size_t(i)], fitPlayer(inner.Min, inner.Max), 0);
    }
    // A brief is marked as reviewed only on a frame that has a destination, with no other
    // workspace view open and a valid draft.
    if (f.dst && s.workspace.view.empty() && validDraft(s.workspace, s.model, brief)) s.stage.reviewed = brief.ID;

    const Rect R = s.layout.right;
    if (R.Empty()) return;
    const int x = R.Min.X, y = R.Min.Y;
    round(f, R, 8, uiPanel);
    text(f, x + 15, y + 13, 240, 28, "ゲーム距離で検品", 16, uiText);
    text(f, x + 15, y + 49, 240, 24, "480 × 270  ·  共通倍率  ·  平行投影", 12, uiTextMuted);
    button(f, MakeRect(x + 15, y + 86, x + 129, y + 119), "− 45°", controlStandard, true,
           [&r] { r.direction = (r.direction + 7) % 8; });
    button(f, MakeRect(x + 138, y + 86, x + 252, y + 119), "＋ 45°", controlStandard, true,
           [&r] { r.direction = (r.direction + 1) % 8; });
    // The button's action captures these shared pointers by value, which keeps both models alive
    // until it runs.
    const auto before = p.before, after = p.after;
    const bool plain = p.plain;
    button(f, MakeRect(x + 15, y + 130, x + 252, y + 163), "8 方向の比較 PNG", controlStandard, before && after,
           [&s, before, after, plain] { (void)exportReview(s.orbit.get(), s.bench.status, *before, *after, plain); });
    fill(f, MakeRect(x + 15, y + 185, x + 252, y + 186), uiLine);
    text(f, x + 15, y + 197, 240, 24, "表面の補正候補", 14, uiText);
    text(f, x + 15, y + 227, 240, 24, "6 方向から隙間と孤立色を確認", 12, uiTextMuted);
    // Hints found on another document would point at the wrong cells, so they are shown only while
    // they belong to the displayed after model.
    const bool current = r.hinted && r.hinted == p.after;
    if (current && !r.hints.empty()) {
        const size_t n = r.hints.size();
        // The list is not empty here, so n - 1 cannot wrap around.
        r.issue = std::min(r.issue, n - 1);
        const voxel::SurfaceHint& h = r.hints[r.issue];
        text(f, x + 15, y + 259, 240, 24, fmt::format("{}  ·  {} / {}", hintKind(h), r.issue + 1, n), 14, uiRed);
        text(f, x + 15, y + 287, 240, 24,
             fmt::format("X {}    Y {}    Z {}    周囲 {} 点が一致", h.At[0] + 1, h.At[1] + 1, h.At[2] + 1, h.Support), 12,
             uiText);
        const auto& pal = p.after->Palette;
        if (h.Color >= 0 && size_t(h.Color) < pal.size()) {
            const auto& c = pal[size_t(h.Color)];
            round(f, MakeRect(x + 15, y + 324, x + 35, y + 344), 3, base::RGBA{c.R, c.G, c.B, 255});
        }
        text(f, x + 46, y + 322, 200, 24, fmt::format("候補色 {}", h.Color + 1), 12, uiTextSoft);
        button(f, MakeRect(x + 15, y + 362, x + 47, y + 394), "<", controlStandard, r.issue > 0, [&r] { --r.issue; });
        button(f, MakeRect(x + 54, y + 362, x + 86, y + 394), ">", controlStandard, r.issue + 1 < n, [&r] { ++r.issue; });
        // The jump works on the document open in the editor, so it is enabled only when the after
        // model is that very document.
        const bool edited = p.after.get() == s.model.doc.get();
        // Copied, because the hint list may be replaced before the button's action runs.
        const voxel::SurfaceHint hint = h;
        button(f, MakeRect(x + 93, y + 362, x + 252, y + 394), "断面で確認", controlStandard, edited,
               [&s, hint] { jumpHint(s, hint); });
    } else {
        text(f, x + 15, y + 263, 240, 24, "該当する候補はありません", 13, uiAmber);
    }
    text(f, x + 15, R.Max.Y - 43, 240, 24, "候補は自動で適用されません", 12, uiTextMuted);
}

}  // namespace kubra::editor
