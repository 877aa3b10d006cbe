/*
 * Lays out the looks, finish and shape preset popups and applies what is picked in them. Each
 * popup computes its rectangles from the window size on every call and registers its buttons with
 * lambdas that act on the studio or on the viewport in use. Sliders work in two stages: a press in
 * slider stores the setting's number and its track in s.edges, and dragSetting then turns a
 * pointer position into a value using that stored track. The looks popup also keeps a picture of
 * its rows so that an unchanged menu is copied instead of redrawn.
 */
#include "editor/shell/popups.h"

#include <algorithm>
#include <array>

#include "editor/shell/close_flow.h"
#include "editor/shell/edge_preview.h"
#include "editor/ui/palette.h"
#include "editor/viewport/looks.h"
#include "editor/workspace/art_preset.h"
#include "fmt/format.h"

namespace kubra::editor {

// The height of 512 is sixteen rows of 31 pixels plus the 8-pixel border above and below.
Rect lookMenuBounds(int w) { return MakeRect(w - 488, 109, w - 138, 621); }

std::pair<int, bool> lookAt(const Rect& r, int x, int y) {
    if (x < r.Min.X + 8 || x >= r.Max.X - 8 || y < r.Min.Y + 8 || y >= r.Max.Y - 8) return {0, false};
    // With the menu's top at 109, y = 180 gives (180 - 109 - 8) / 31 = 2, the third row.
    const int row = (y - r.Min.Y - 8) / 31;
    if (row >= int(kLooks.size())) return {0, false};
    return {row, true};
}

Rect artMenuBounds(int w, int h, const Rect& grid) {
    int top = grid.Max.Y + 104;
    const int height = 266;
    // In a window 720 high the top is at most 720 - 39 - 266 = 415, so a grid ending at 400, which
    // asks for 504, gets 415.
    top = std::min(top, h - 39 - height);
    return MakeRect(w - 370, top, w - 20, top + height);
}

namespace {

// Light and finish only tell on the styled looks; any other look gives way to Quarter.
void styledLook(orbitViewport& v) {
    if (v.look < 7 || v.look > 15) v.setLook(7);
}

// The painted edges on or off; a look without ink shows them on Pixel Flat.
void paintEdges(studio& s, bool on) {
    // The current settings are read first so that switching the edges keeps the bevel and the
    // tint.
    const edgeSettings e = s.edges.settings;
    setEdgeSettings(s.edges, on, e.bevel, e.tint);
    orbitViewport* v = viewportInUse(s);
    if (v && v->effectiveOutline() == 0 && v->look != 6) v->setLook(6);
    previewChanged(s.stage, s.game.get());
}

std::string outlineLabel(const orbitViewport& v) {
    if (v.line > 0 && v.line < int(kOutlineLabels.size())) return "輪郭  /  " + std::string(kOutlineLabels[size_t(v.line)]);
    const int own = effectiveOutline(0, v.look);
    const std::string_view label = own > 0 && own < int(kOutlineLabels.size()) ? kOutlineLabels[size_t(own)] : kNoOutlineLabel;
    return "自動  /  " + std::string(label);
}

}  // namespace

void slider(studio& s, uiFrame& f, Point min, Point max, int kind, std::string_view label, int value, int maximum,
            std::string_view unit, bool enabled) {
    int left = min.X;
    if (!label.empty()) {
        text(f, min.X, min.Y, 78, 29, label, 12, uiTextSoft);
        left += 82;
    }
    // The 51 pixels right of the track hold the value's text, and an empty label gives its 82
    // pixels to the track.
    const int x0 = left + 4, x1 = max.X - 51;
    const Rect track = MakeRect(x0, min.Y, x1, min.Y + 29);
    // The press area reaches 3 pixels past the track on each side. The unwidened track is what
    // gets stored, so the drag is measured against what is drawn, and the press itself already
    // sets a value.
    f.hit(inset(track, -3), enabled, [&s, kind, track] {
        s.edges.drag = kind;
        s.edges.slider = track;
        dragSetting(s, engine::CursorPosition().X);
    });
    round(f, MakeRect(x0, min.Y + 13, x1, min.Y + 17), 2, uiLine);
    // A maximum of 0 is treated as 1 to avoid dividing by zero, and the value is clamped to keep
    // the knob on the track. On a track from 100 to 200, 4 of 8 puts the knob at 150.
    const int at = x0 + (x1 - x0) * std::clamp(value, 0, std::max(maximum, 1)) / std::max(maximum, 1);
    const base::RGBA ink = enabled ? uiAmber : uiTextMuted;
    round(f, MakeRect(x0, min.Y + 13, at, min.Y + 17), 2, ink);
    dot(f, at, min.Y + 15, ink, 5);
    text(f, max.X - 39, min.Y, 39, 29, fmt::format("{}{}", value, unit), 12, uiTextSoft);
}

void dragSetting(studio& s, int x) {
    const Rect& track = s.edges.slider;
    // The pointer's place becomes 0 to 132 whatever the track's width, and positions past the ends
    // are clamped. On a track 264 wide, 66 pixels in gives t = 33.
    const int t = std::clamp((x - track.Min.X) * 132 / std::max(1, track.Dx()), 0, 132);
    switch (s.edges.drag) {
    case 1: {
        // Tint moves in steps of 5, and adding 66, half of 132, rounds to the nearest one. For t =
        // 33, (660 + 66) / 132 is 5 in integers, so the tint is 25. An unchanged tint returns
        // early, so a small movement does not renew the preview.
        const int tint = (20 * t + 66) / 132 * 5;
        const edgeSettings e = s.edges.settings;
        if (tint == e.tint) return;
        setEdgeSettings(s.edges, e.painted, e.bevel, tint);
        previewChanged(s.stage, s.game.get());
        return;
    }
    case 2:
        // The same rounding maps t to 0 to 8 pixels: t = 33 gives 330 / 132 = 2.
        if (orbitViewport* v = viewportInUse(s)) v->setInkWidth(std::min((8 * t + 66) / 132, 8));
        return;
    case 3:
        // setToon takes both toon values, so each of the two sliders passes the other's current
        // value through unchanged.
        if (orbitViewport* v = viewportInUse(s)) v->setToon((100 * t + 66) / 132, v->toonCut);
        return;
    case 4:
        if (orbitViewport* v = viewportInUse(s)) v->setToon(v->toonMix, (100 * t + 66) / 132);
        return;
    default:
        return;
    }
}

void finishControls(studio& s, uiFrame& f, Point min, Point max, bool compact) {
    if (!viewportInUse(s)) return;
    orbitViewport& v = *viewportInUse(s);
    const int b = min.X, d = max.X;
    // Two equal columns with an 8-pixel gap: a width of 310 gives 151 each, the right one starting
    // 159 in. An odd width leaves its last pixel unused.
    const int half = (d - b - 8) / 2;
    const int step = compact ? 34 : 37;
    const int L0 = b, L1 = b + half, R0 = b + half + 8, R1 = b + 2 * half + 8;
    int y = min.Y;
    button(f, MakeRect(L0, y, L1, y + 29), "光   " + std::string(kLightNames[size_t(std::clamp(v.light, 0, 2))]),
           controlStandard, true, [&v] {
               styledLook(v);
               v.setLight((v.light + 1) % 3);
           });
    button(f, MakeRect(R0, y, R1, y + 29), "質感   " + std::string(kFinishNames[size_t(std::clamp(v.finish, 0, 2))]),
           controlStandard, true, [&v] {
               styledLook(v);
               v.setFinish((v.finish + 1) % 3);
           });
    y += step;
    button(f, MakeRect(L0, y, L1, y + 29), outlineLabel(v), controlStandard, true,
           [&v] { v.setOutline((v.line + 1) % 5); });
    // The ink width has no meaning without an outline, so the slider is disabled while the
    // effective outline is 0.
    slider(s, f, {R0, y}, {R1, y + 29}, 2, "", v.inkWidth, 8, "px", v.effectiveOutline() != 0);
    y += step;
    // Looks 8 and 9 get the toon sliders. They push the rows below down by two steps, so the full
    // form needs room for them.
    if (!compact && (v.look == 8 || v.look == 9)) {
        slider(s, f, {b, y}, {d, y + 29}, 3, "陰影の強さ", v.toonMix, 100, "%", true);
        y += step;
        slider(s, f, {b, y}, {d, y + 29}, 4, "影の範囲", v.toonCut, 100, "%", true);
        y += step;
    }
    const edgeSettings e = s.edges.settings;
    button(f, MakeRect(L0, y, L1, y + 29), "オリジナル", e.painted ? controlUnselected : controlSelected, true,
           [&s] { paintEdges(s, false); });
    button(f, MakeRect(R0, y, R1, y + 29), "彩色エッジ", e.painted ? controlSelected : controlUnselected, true,
           [&s] { paintEdges(s, true); });
    y += step;
    if (!e.painted) {
        text(f, b, y, d - b, 29, "彩色エッジは原本を保持してプレビュー", 12, uiTextSoft);
        return;
    }
    slider(s, f, {b, y}, {d, y + 29}, 1, "色の濃さ", e.tint, 100, "%", true);
    y += step;
    button(f, MakeRect(L0, y, L1, y + 29), "面取り 1 層", e.bevel ? controlSelected : controlUnselected, true, [&s] {
        // The settings are read again at the press instead of using the captured e, so a tint
        // changed since this row was built is kept.
        const edgeSettings now = s.edges.settings;
        setEdgeSettings(s.edges, now.painted, !now.bevel, now.tint);
        previewChanged(s.stage, s.game.get());
    });
    // Saving a copy needs an open workspace store and a model without unsaved changes.
    button(f, MakeRect(R0, y, R1, y + 29), "コピーを保存", controlStandard, s.workspace.store && !s.model.dirty(),
           [&s] { saveEdgeVariant(s); });
}

void artPopup(studio& s, uiFrame& f) {
    const Rect r = artMenuBounds(s.layout.w, s.layout.h, s.layout.grid);
    menuFrame(f, r.Min, r.Max);
    const int I = r.Min.X, J = r.Max.X, H = r.Min.Y;
    const int u = I + 16;
    text(f, u, H + 13, J - I - 32, 24, "造形プリセット", 16, uiText);
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> presets = {{
        {"平面キャラ  /  正面色", "character"},
        {"立体キャラ  /  断面", "character3d"},
        {"地形  /  断面", "field"},
    }};
    for (int i = 0; i < 3; ++i) {
        const auto [label, key] = presets[size_t(i)];
        button(f, MakeRect(u, H + 44 + 32 * i, J - 16, H + 74 + 32 * i), label,
               s.workspace.artMode == key ? controlSelected : controlUnselected, true, [&s, key] {
                   selectArtPreset(s.workspace, s.editing, s.orbit.get(), s.bench.status, key);
                   s.bench.popup.clear();
               });
    }
    text(f, u, H + 144, J - I - 32, 20, "平面コピーの厚み  ·  原本は保持", 12, uiTextSoft);
    static constexpr std::array<int, 4> depths = {1, 2, 4, 8};
    for (int i = 0; i < 4; ++i) {
        const int depth = depths[size_t(i)];
        // Four buttons 75 wide at a pitch of 81 end at 91 + 243 = 334, which is 16 short of the
        // 350-pixel frame, matching the left margin. The two below reach the same edge with 172 +
        // 162.
        button(f, MakeRect(I + 16 + 81 * i, H + 172, I + 91 + 81 * i, H + 202), fmt::format("{} 層", depth),
               controlStandard, true, [&s, depth] {
                   // The popup closes before the copy is attempted, so it is gone on failure too
                   // and the error goes to the status line.
                   s.bench.popup.clear();
                   if (auto r = makeFlatAsset(s, depth); !r) s.bench.status = r.error().message();
               });
    }
    for (int i = 0; i < 2; ++i) {
        const int depth = i + 1;
        button(f, MakeRect(I + 16 + 162 * i, H + 211, I + 172 + 162 * i, H + 242),
               fmt::format("段差を {} 層まで緩和", depth), controlStandard, true, [&s, depth] {
                   s.bench.popup.clear();
                   if (auto r = softenFrontCopy(s, depth); !r) s.bench.status = r.error().message();
               });
    }
}

void looksPopup(studio& s, uiFrame& f) {
    const Rect r = lookMenuBounds(s.layout.w);
    if (!viewportInUse(s)) {
        menuFrame(f, r.Min, r.Max);
        return;
    }
    orbitViewport& v = *viewportInUse(s);
    const int I = r.Min.X, J = r.Max.X, H = r.Min.Y;
    const auto rowAt = [&](int i) { return MakeRect(I + 8, H + 8 + 31 * i, J - 8, H + 39 + 31 * i); };
    // The rows lie on the menu's opaque body, so what they show depends only on the current
    // look and the row under the pointer: drawn once, then shown from the picture.
    int hotRow = -1;
    for (int i = 0; i < int(kLooks.size()); ++i)
        if (!f.blocked && rowAt(i).Contains(f.pos)) hotRow = i;
    lookMenuPicture& cache = s.lookMenu;
    const Rect body = MakeRect(I + 8, H + 8, J - 8, r.Max.Y - 8);
    // A target that cuts off part of the body would yield an incomplete picture, so the cache is
    // used and refilled only when the whole body lies inside it.
    const bool inside = f.dst && f.dst->Bounds().Intersect(body) == body;
    const bool kept = inside && cache.picture && cache.area == body && cache.look == v.look && cache.hot == hotRow;
    menuFrame(f, r.Min, r.Max, kept ? body : Rect{});
    // The rows are registered before the returns below, so they stay clickable when the picture is
    // reused and in a pass without a target.
    for (int i = 0; i < int(kLooks.size()); ++i) {
        f.hit(rowAt(i), true, [&s, &v, i] {
            v.setLook(i);
            s.bench.popup.clear();
        });
    }
    if (!f.dst) return;
    if (kept) {
        engine::DrawImageOptions op;
        op.Geo.Translate(body.Min.X, body.Min.Y);
        // Copy replaces the pixels instead of blending them, so the kept picture appears exactly
        // as it was taken.
        op.Mode = engine::Blend::Copy;
        f.dst->DrawImage(cache.picture, op);
        return;
    }
    for (int i = 0; i < int(kLooks.size()); ++i) {
        const Rect row = rowAt(i);
        const int top = row.Min.Y;
        const bool current = v.look == i;
        if (current || hotRow == i) round(f, row, 4, uiControlHover);
        if (current) dot(f, I + 18, top + 15, uiAmber, 2.4);
        text(f, I + 29, top, 111, 31, kLooks[size_t(i)].Name, 13, current ? uiAmber : uiText);
        text(f, I + 151, top, 181, 31, kLooks[size_t(i)].Description, 12, uiTextSoft);
    }
    if (!inside) return;
    // The image is reused when the size matches. A menu that only moved is drawn again, since kept
    // compares the whole area, but needs no new image.
    if (!cache.picture || cache.area.Dx() != body.Dx() || cache.area.Dy() != body.Dy())
        cache.picture = engine::Image::New(body.Dx(), body.Dy());
    engine::DrawImageOptions op;
    op.Mode = engine::Blend::Copy;
    cache.picture.DrawImage(f.dst->SubImage(body), op);
    // These three fields are the key that kept tests. Anything new that affects how the rows look
    // has to join them, or an old picture would be shown.
    cache.area = body;
    cache.look = v.look;
    cache.hot = hotRow;
}

void finishPopup(studio& s, uiFrame& f) {
    const int w = s.layout.w;
    const int I = w - 362, J = w - 20, H = 109, G = 451;
    menuFrame(f, {I, H}, {J, G});
    text(f, I + 16, H + 13, J - I - 120, 24, "仕上げ", 17, uiText);
    button(f, MakeRect(J - 80, H + 13, J - 14, H + 41), "閉じる", controlQuiet, true, [&s] { s.bench.popup.clear(); });
    finishControls(s, f, {I + 16, H + 56}, {J - 16, H + 316}, false);
}

}  // namespace kubra::editor
