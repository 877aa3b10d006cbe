/*
 * Lays out the two rails beside the slice grid and ties their widgets to the studio's state.
 * editRails paints both panels first, then the asset list and the palette over the left one, and
 * the view, layer and zoom controls over the right one. Positions are worked out from s.layout on
 * each pass, and clicks are lambdas that change s.editing or s.workspace, so the next pass shows
 * the result. The pass needs a loaded document, since the palette and the layer stepper read
 * s.model.doc without a check.
 */
#include "editor/shell/edit_rails.h"

#include <algorithm>

#include "editor/desk/asset_icons.h"
#include "editor/shell/paint.h"
#include "editor/shell/popups.h"
#include "editor/shell/slice_grid.h"
#include "editor/shell/stage.h"
#include "editor/shell/studio.h"
#include "editor/shell/workbench.h"
#include "editor/workspace/modal.h"
#include "editor/workspace/open_asset.h"
#include "editor/ui/palette.h"
#include "fmt/format.h"

namespace kubra::editor {

void setFront(studio& s, bool on) {
    // Choosing the view that is already on leaves the grid's zoom and position alone.
    if (s.editing.frontPaint == on) return;
    s.editing.frontPaint = on;
    resetSliceCamera(s.editing);
}

std::string gridReadout(const studio& s, const uiFrame& f) {
    // The cell under the pointer wins unless something blocks the pointer. Columns and rows count
    // from zero inside and from one on screen, so column 0 reads X 1.
    const gridHit hit = gridCell(s, f.pos.X, f.pos.Y);
    if (hit.ok && !f.blocked)
        return fmt::format("X {}    {} {}", hit.column + 1, s.editing.frontPaint ? "Z" : "Y", hit.row + 1);
    const auto& layers = s.editing.layers;
    // The layer's cell count fits only the unzoomed slice view with z inside the list. In the
    // other cases the panning hint stands in, which also keeps the index below in range.
    if (s.editing.slice.level > 0 || s.editing.frontPaint || s.editing.z < 0 || size_t(s.editing.z) >= layers.size())
        return "Space + ドラッグで移動";
    return fmt::format("{} セル   ·   ホイールで層移動", layers[size_t(s.editing.z)]);
}

void palette(studio& s, uiFrame& f) {
    const Rect L = s.layout.left;
    const int h = s.layout.h, W = L.Dx();
    const auto& pal = s.model.doc->Palette;
    const int64_t length = int64_t(pal.size());
    // The palette hangs from the window's bottom edge, so its place does not depend on how long
    // the asset list above it is.
    fill(f, MakeRect(L.Min.X, h - 187, L.Max.X, h - 186), uiLine);
    text(f, L.Min.X + 14, h - 181, W - 100, 24, fmt::format("パレット   {} 色", length), 13, uiText);
    button(f, MakeRect(L.Max.X - 73, h - 181, L.Max.X - 45, h - 152), "<", controlQuiet, s.editing.paletteFirst > 0,
           [&s] { s.pagePalette(-12); });
    button(f, MakeRect(L.Max.X - 42, h - 181, L.Max.X - 14, h - 152), ">", controlQuiet, s.editing.paletteFirst + 12 < length,
           [&s] { s.pagePalette(12); });
    // Six columns share the rail's width, and each swatch is 5 narrower than its step. A rail 252
    // wide gives a step of 38 and swatches of 33.
    const int p = (W - 24) / 6;
    for (int64_t i = s.editing.paletteFirst; i < std::min(length, s.editing.paletteFirst + 12); ++i) {
        // Places count from the page's first colour: with paletteFirst at 12, colour 19 lands in
        // column 1 of row 1.
        const int column = int((i - s.editing.paletteFirst) % 6), row = int((i - s.editing.paletteFirst) / 6);
        const int x = L.Min.X + 14 + p * column, y = h - 145 + p * row;
        const Rect sq = MakeRect(x, y, x + p - 5, y + p - 5);
        // The clickable area reaches 2 past the swatch on each side, which still leaves 1 of the 5
        // between neighbours, so no point belongs to two colours.
        const bool hot = f.hit(inset(sq, -2), true, [&s, i] { s.editing.swatch = i; });
        const bool chosen = s.editing.swatch == i;
        if (chosen || hot) {
            // Two nested shapes under the swatch make the ring: the outer one 3 wider in the
            // ring's colour, the inner one 1 wider in the canvas colour, which leaves a thin gap
            // around the swatch.
            round(f, inset(sq, -3), 6, chosen ? uiText : uiTextSoft);
            round(f, inset(sq, -1), 5, uiCanvas);
        }
        const auto& c = pal[size_t(i)];
        round(f, sq, 4, voxelColor(c.R, c.G, c.B, 1));
        // A small dot marks the colours whose material is not Matte. Materials is read with the
        // palette's index, so it must be at least as long as Palette.
        if (s.model.doc->Materials[size_t(i)] != voxel::Material::Matte)
            dot(f, sq.Max.X - 5, sq.Max.Y - 5, uiText, 2.5);
    }
    // The chosen colour may lie on another page or outside this palette altogether; its value is
    // shown only when the index is valid.
    if (s.editing.swatch >= 0 && s.editing.swatch < length) {
        const auto& c = pal[size_t(s.editing.swatch)];
        text(f, L.Min.X + 15, h - 72, W - 130, 24, fmt::format("#{:02X}{:02X}{:02X}", c.R, c.G, c.B), 13, uiText);
        if (s.orbit) {
            // Each click steps to the next of six materials and wraps, so 5 is followed by 0. The
            // button is disabled for an asset of the pack scope.
            const int material = int(s.model.doc->Materials[size_t(s.editing.swatch)]);
            button(f, MakeRect(L.Max.X - 104, h - 72, L.Max.X - 14, h - 41),
                   std::string(voxel::String(voxel::Material(material))) + "   M", controlStandard,
                   s.workspace.active.Scope != "pack", [&s, material] { changeMaterial(s, (material + 1) % 6); });
        }
    }
}

void assetRail(studio& s, uiFrame& f) {
    const Rect L = s.layout.left;
    const int h = s.layout.h, W = L.Dx();
    const std::string& tab = s.workspace.tab;
    // The tabs split the width inside the 9-wide margins, W - 18, at 26 and 69 percent. For W =
    // 300 that is 282, and the inner edges fall 73 and 194 past the left margin.
    const int e1 = L.Min.X + 9 + (26 * W - 468) / 100, e2 = L.Min.X + 9 + (69 * W - 1242) / 100;
    const struct {
        int x0, x1;
        const char* label;
        const char* key;
    } tabs[] = {{L.Min.X + 9, e1, "制作", "project"}, {e1, e2, "ライブラリ", "library"}, {e2, L.Max.X - 9, "パック", "pack"}};
    for (const auto& t : tabs) {
        const std::string key = t.key;
        button(f, MakeRect(t.x0, L.Min.Y + 12, t.x1, L.Min.Y + 44), t.label,
               tab == key ? controlSelected : controlUnselected, true, [&s, key] { switchTab(s.workspace, key); });
    }
    // The project tab falls back from the workspace's project name to the active asset's project
    // and then to a fixed name; the other two headings are never empty.
    std::string heading = tab == "pack" ? "ローカルパック" : tab == "library" ? "マイライブラリ" : s.workspace.projectName;
    if (heading.empty()) heading = s.workspace.active.Project;
    if (heading.empty()) heading = "Harbor Lab";
    name(f, L.Min.X + 15, L.Min.Y + 54, W - 63, 26, heading, uiTextSoft);
    button(f, MakeRect(L.Max.X - 46, L.Min.Y + 52, L.Max.X - 14, L.Min.Y + 82), "…", controlQuiet, true,
           [&s] { openModal(s, "workspace"); });
    // A model with a path of its own gets an extra line above the list, which moves the rows down
    // by 32.
    const bool external = !s.model.path.empty();
    if (external)
        text(f, L.Min.X + 16, L.Min.Y + 86, W - 32, 24, "外部  /  " + title(s.workspace, s.model), 12, uiAmber);
    const int top = L.Min.Y + (external ? 121 : 89);
    const auto& assets = s.workspace.assets;
    const int64_t count = int64_t(assets.size());
    // The 270 kept free at the bottom holds the pager, the add button and the palette. With h =
    // 760 and top = 160, 330 is left for rows of 44, so 7 fit; a very low window still gets one
    // row.
    const int64_t n = std::max(1, (h - top - 270) / 44);
    if (count == 0) {
        text(f, L.Min.X + 15, top, W - 30, 40, "素材はまだありません", 13, uiTextMuted);
    } else {
        // The stored page can be past the end after the list shrinks or the window grows, so it is
        // clamped for this pass only. With 15 assets and 7 rows the last page is 2, and a stored 5
        // shows page 2. The pager's clicks store a neighbour of the clamped page.
        const int64_t page = std::min(s.workspace.page, (count - 1) / n);
        for (int64_t i = page * n; i < std::min(count, (page + 1) * n); ++i) {
            const auto& a = assets[size_t(i)];
            const int y = top + int(44 * (i - page * n));
            const Rect row = MakeRect(L.Min.X + 9, y, L.Max.X - 9, y + 40);
            // The row's index rather than a copy of its record: the pass builds the click of
            // every visible row, and only one of them ever runs, before the list can change.
            const bool hot = f.hit(row, true, [&s, i] {
                if (size_t(i) >= s.workspace.assets.size()) return;
                // openAsset gets a copy, so its argument stays valid even if the asset list is
                // replaced while it works.
                const kubra::studio::Asset chosen = s.workspace.assets[size_t(i)];
                openAsset(s, chosen);
            });
            if (hot) f.hint = a.Name;
            // Without the check for an empty ID, an asset without one would light up whenever the
            // active record has none either.
            const bool active = !a.ID.empty() && a.ID == s.workspace.active.ID;
            if (active || hot) round(f, row, 6, uiSelected);
            if (active) fill(f, MakeRect(L.Min.X + 9, y + 5, L.Min.X + 12, y + 35), uiAmber);
            assetIcon(f, s, a, MakeRect(L.Min.X + 15, y + 1, L.Min.X + 53, y + 39));
            name(f, L.Min.X + 58, y, W - 75, 40, a.Name, uiText);
        }
        if (count > n) {
            button(f, MakeRect(L.Min.X + 12, h - 270, L.Min.X + 42, h - 242), "<", controlStandard, page > 0,
                   [&s, page] { s.workspace.page = page - 1; });
            button(f, MakeRect(L.Max.X - 43, h - 270, L.Max.X - 13, h - 242), ">", controlStandard,
                   (page + 1) * n < count, [&s, page] { s.workspace.page = page + 1; });
            // The page counter is built only when there is an image to draw on. The page total
            // rounds up: 15 assets at 7 a page give 21 / 7 = 3.
            if (f.dst)
                text(f, L.Min.X + 48, h - 270, W - 96, 28, fmt::format("{} / {}", page + 1, (count + n - 1) / n), 12,
                     uiTextSoft);
        }
    }
    button(f, MakeRect(L.Min.X + 12, h - 233, L.Max.X - 12, h - 201), "＋   素材を追加", controlStandard, true, [&s] {
        openModal(s, "workspace");
        newForm(s.workspace, "create");
    });
}

void editRails(studio& s, uiFrame& f, const kubra::studio::Brief& brief) {
    const Rect L = s.layout.left, R = s.layout.right, G = s.layout.grid;
    round(f, L, 8, uiPanel);
    round(f, R, 8, uiPanel);
    assetRail(s, f);
    palette(s, f);
    // A pass without a target image skips the grid and still registers the widgets around it.
    if (f.dst) drawGrid(s, *f.dst, brief);

    // Everything under the grid on the right rail is placed from the grid's bottom edge, so it
    // moves along when the grid changes height.
    const int u = G.Max.Y;
    const int64_t Z = s.model.doc->Size[2];
    button(f, MakeRect(R.Min.X + 16, R.Min.Y + 12, R.Min.X + 86, R.Min.Y + 42), "XY 断面",
           s.editing.frontPaint ? controlUnselected : controlSelected, true, [&s] { setFront(s, false); });
    button(f, MakeRect(R.Min.X + 90, R.Min.Y + 12, R.Min.X + 158, R.Min.Y + 42), "正面色",
           s.editing.frontPaint ? controlSelected : controlUnselected, true, [&s] { setFront(s, true); });
    if (!s.editing.frontPaint) {
        // The stepper's two buttons switch off at the first and last layer, so their clicks ask
        // for layers 0 to Z - 1 only. The label counts from one.
        button(f, MakeRect(R.Max.X - 139, R.Min.Y + 12, R.Max.X - 109, R.Min.Y + 42), "<", controlStandard, s.editing.z > 0,
               [&s] { s.slice(s.editing.z - 1); });
        text(f, R.Max.X - 104, R.Min.Y + 12, 58, 30, fmt::format("Z {}/{}", s.editing.z + 1, Z), 12, uiText);
        button(f, MakeRect(R.Max.X - 46, R.Min.Y + 12, R.Max.X - 16, R.Min.Y + 42), ">", controlStandard, s.editing.z + 1 < Z,
               [&s] { s.slice(s.editing.z + 1); });
        layerStrip(s, f, MakeRect(R.Min.X + 16, u + 9, R.Max.X - 16, u + 29), brief);
    } else {
        text(f, R.Min.X + 16, u + 9, R.Dx() - 32, 20, "XZ  ·  最前面のセルを塗り替え", 12, uiTextSoft);
    }
    text(f, R.Min.X + 16, u + 31, R.Dx() - 150, 24, gridReadout(s, f), 11, uiTextSoft);
    // The buttons have no pointer position to zoom about, so they use the middle of the grid.
    const Point centre{(G.Min.X + G.Max.X) / 2, (G.Min.Y + G.Max.Y) / 2};
    const int level = s.editing.slice.level;
    button(f, MakeRect(R.Max.X - 122, u + 31, R.Max.X - 93, u + 55), "−", controlQuiet, level > 0,
           [&s, centre] { zoomGrid(s, -1, centre); });
    // Levels 0 to 3 read as 1×, 2×, 4× and 8×. A click on the label asks for three steps down, the
    // whole range, to get back to 1×.
    button(f, MakeRect(R.Max.X - 91, u + 31, R.Max.X - 47, u + 55), fmt::format("{}×", 1 << level), controlStandard,
           level > 0, [&s, centre] { zoomGrid(s, -3, centre); });
    button(f, MakeRect(R.Max.X - 45, u + 31, R.Max.X - 16, u + 55), "＋", controlQuiet, level < 3,
           [&s, centre] { zoomGrid(s, 1, centre); });
    fill(f, MakeRect(R.Min.X + 16, u + 60, R.Max.X - 16, u + 61), uiLine);
    text(f, R.Min.X + 16, u + 68, R.Dx() - 150, 30, "編集ツール", 14, uiText);
    button(f, MakeRect(R.Max.X - 125, u + 68, R.Max.X - 16, u + 100), "造形プリセット", controlStandard, true,
           [&s] { popup(s, "art"); });
    // The finish controls appear only with the orbit view; the CPU preview gets a plain label in
    // their place.
    if (s.orbit) finishControls(s, f, {R.Min.X + 16, u + 108}, {R.Max.X - 16, u + 368}, true);
    else text(f, R.Min.X + 16, u + 118, R.Dx() - 32, 24, "CPU プレビュー", 13, uiTextSoft);
}

}  // namespace kubra::editor
