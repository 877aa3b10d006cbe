#include "editor/shell/edit_rails.h"

#include <algorithm>

#include "editor/shell/slice_grid.h"
#include "editor/ui/palette.h"
#include "fmt/format.h"

namespace kubra::editor {

void setFront(studio& s, bool on) {
    if (s.frontPaint == on) return;
    s.frontPaint = on;
    resetSliceCamera(s);
}

std::string gridReadout(const studio& s, const uiFrame& f) {
    const gridHit hit = gridCell(s, f.pos.X, f.pos.Y);
    if (hit.ok && !f.blocked)
        return fmt::format("X {}    {} {}", hit.column + 1, s.frontPaint ? "Z" : "Y", hit.row + 1);
    const auto& layers = s.bench.layers;
    if (s.bench.slice.level > 0 || s.frontPaint || s.z < 0 || size_t(s.z) >= layers.size())
        return "Space + ドラッグで移動";
    return fmt::format("{} セル   ·   ホイールで層移動", layers[size_t(s.z)]);
}

void palette(studio& s, uiFrame& f) {
    const Rect L = s.layout.left;
    const int h = s.layout.h, W = L.Dx();
    const auto& pal = s.doc->Palette;
    const int64_t length = int64_t(pal.size());
    fill(f, MakeRect(L.Min.X, h - 187, L.Max.X, h - 186), uiLine);
    text(f, L.Min.X + 14, h - 181, W - 100, 24, fmt::format("パレット   {} 色", length), 13, uiText);
    button(f, MakeRect(L.Max.X - 73, h - 181, L.Max.X - 45, h - 152), "<", controlQuiet, s.paletteFirst > 0,
           [&s] { s.pagePalette(-12); });
    button(f, MakeRect(L.Max.X - 42, h - 181, L.Max.X - 14, h - 152), ">", controlQuiet, s.paletteFirst + 12 < length,
           [&s] { s.pagePalette(12); });
    const int p = (W - 24) / 6;
    for (int64_t i = s.paletteFirst; i < std::min(length, s.paletteFirst + 12); ++i) {
        const int column = int((i - s.paletteFirst) % 6), row = int((i - s.paletteFirst) / 6);
        const int x = L.Min.X + 14 + p * column, y = h - 145 + p * row;
        const Rect sq = MakeRect(x, y, x + p - 5, y + p - 5);
        const bool hot = f.hit(inset(sq, -2), true, [&s, i] { s.swatch = i; });
        const bool chosen = s.swatch == i;
        if (chosen || hot) {
            round(f, inset(sq, -3), 6, chosen ? uiText : uiTextSoft);
            round(f, inset(sq, -1), 5, uiCanvas);
        }
        const auto& c = pal[size_t(i)];
        round(f, sq, 4, voxelColor(c.R, c.G, c.B, 1));
        if (s.doc->Materials[size_t(i)] != voxel::Material::Matte)
            dot(f, sq.Max.X - 5, sq.Max.Y - 5, uiText, 2.5);
    }
    if (s.swatch >= 0 && s.swatch < length) {
        const auto& c = pal[size_t(s.swatch)];
        text(f, L.Min.X + 15, h - 72, W - 130, 24, fmt::format("#{:02X}{:02X}{:02X}", c.R, c.G, c.B), 13, uiText);
    }
}

void editRails(studio& s, uiFrame& f, const kubra::studio::Brief& brief) {
    const Rect L = s.layout.left, R = s.layout.right, G = s.layout.grid;
    round(f, L, 8, uiPanel);
    round(f, R, 8, uiPanel);
    palette(s, f);
    if (f.dst) drawGrid(s, *f.dst, brief);

    const int u = G.Max.Y;
    const int64_t Z = s.doc->Size[2];
    button(f, MakeRect(R.Min.X + 16, R.Min.Y + 12, R.Min.X + 86, R.Min.Y + 42), "XY 断面",
           s.frontPaint ? controlUnselected : controlSelected, true, [&s] { setFront(s, false); });
    button(f, MakeRect(R.Min.X + 90, R.Min.Y + 12, R.Min.X + 158, R.Min.Y + 42), "正面色",
           s.frontPaint ? controlSelected : controlUnselected, true, [&s] { setFront(s, true); });
    if (!s.frontPaint) {
        button(f, MakeRect(R.Max.X - 139, R.Min.Y + 12, R.Max.X - 109, R.Min.Y + 42), "<", controlStandard, s.z > 0,
               [&s] { s.slice(s.z - 1); });
        text(f, R.Max.X - 104, R.Min.Y + 12, 58, 30, fmt::format("Z {}/{}", s.z + 1, Z), 12, uiText);
        button(f, MakeRect(R.Max.X - 46, R.Min.Y + 12, R.Max.X - 16, R.Min.Y + 42), ">", controlStandard, s.z + 1 < Z,
               [&s] { s.slice(s.z + 1); });
        layerStrip(s, f, MakeRect(R.Min.X + 16, u + 9, R.Max.X - 16, u + 29), brief);
    } else {
        text(f, R.Min.X + 16, u + 9, R.Dx() - 32, 20, "XZ  ·  最前面のセルを塗り替え", 12, uiTextSoft);
    }
    text(f, R.Min.X + 16, u + 31, R.Dx() - 150, 24, gridReadout(s, f), 11, uiTextSoft);
    const Point centre{(G.Min.X + G.Max.X) / 2, (G.Min.Y + G.Max.Y) / 2};
    const int level = s.bench.slice.level;
    button(f, MakeRect(R.Max.X - 122, u + 31, R.Max.X - 93, u + 55), "−", controlQuiet, level > 0,
           [&s, centre] { zoomGrid(s, -1, centre); });
    button(f, MakeRect(R.Max.X - 91, u + 31, R.Max.X - 47, u + 55), fmt::format("{}×", 1 << level), controlStandard,
           level > 0, [&s, centre] { zoomGrid(s, -3, centre); });
    button(f, MakeRect(R.Max.X - 45, u + 31, R.Max.X - 16, u + 55), "＋", controlQuiet, level < 3,
           [&s, centre] { zoomGrid(s, 1, centre); });
    fill(f, MakeRect(R.Min.X + 16, u + 60, R.Max.X - 16, u + 61), uiLine);
    text(f, R.Min.X + 16, u + 68, R.Dx() - 150, 30, "編集ツール", 14, uiText);
}

}  // namespace kubra::editor
