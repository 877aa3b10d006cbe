/*
 * Makes a restyled copy of a model in two passes; the input is only read. The first may erase
 * corner cells from the copy, the second searches the front of what is left for inner corners of
 * the silhouette and collects new colours for them, adding palette slots where needed. The front
 * depths must describe the trimmed shape, so trimming comes first, and repainting waits until the
 * search is over so that it compares unchanged colours.
 */
#include "voxel/edges.h"

#include <algorithm>
#include <map>

#include "voxel/relief.h"

namespace kubra::voxel {

bool supportedCorner(const Document& doc, Pos p) {
    const CellMap& c = doc.Cells;
    const bool xm = c.contains({p.X - 1, p.Y, p.Z}), xp = c.contains({p.X + 1, p.Y, p.Z});
    if (xm == xp) return false;
    const bool ym = c.contains({p.X, p.Y - 1, p.Z}), yp = c.contains({p.X, p.Y + 1, p.Z});
    if (ym == yp) return false;
    const int64_t ex = xp ? 1 : -1, ey = yp ? 1 : -1;
    if (!c.contains({p.X + ex, p.Y + ey, p.Z})) return false;
    for (const int64_t dz : {int64_t(-1), int64_t(1)}) {
        if (!c.contains({p.X, p.Y, p.Z + dz})) continue;
        if (!c.contains({p.X + ex, p.Y, p.Z + dz}) && !c.contains({p.X, p.Y + ey, p.Z + dz})) return false;
    }
    return true;
}

namespace {

struct Swatch {
    RGB Color;
    Material Surface;
    friend bool operator<(const Swatch& a, const Swatch& b) {
        return std::tuple{a.Color.R, a.Color.G, a.Color.B, a.Surface} <
               std::tuple{b.Color.R, b.Color.G, b.Color.B, b.Surface};
    }
};

}  // namespace

Document PaintedEdges(const Document& doc, int64_t strength, bool trim) {
    Document out = doc.Clone();
    if (trim) {
        for (const auto& [p, color] : doc.Cells) {
            if (p.Z == 0) continue;  // the floor layer stays whole
            // A cell must be a corner in the input and still be one after earlier cuts. In a lone
            // two-by-two square all four cells qualify in doc, but once one is gone the others
            // fail on out, so three remain.
            if (supportedCorner(doc, p) && supportedCorner(out, p)) out.Cells.erase(p);
        }
    }
    if (strength <= 0) return out;

    const auto front = frontDepths(out);
    std::map<Swatch, size_t> slots;
    // emplace keeps the first entry, so equal swatches resolve to the lowest slot. The material is
    // part of the key, as a lightened cell must keep its surface.
    for (size_t i = 0; i < out.Palette.size(); ++i) slots.emplace(Swatch{out.Palette[i], out.Materials[i]}, i);

    const int64_t sx = out.Size[0], sz = out.Size[2];
    auto frontAt = [&](int64_t x, int64_t z) -> int {
        if (x < 0 || z < 0 || x >= sx || z >= sz) return -1;
        return front[size_t(x + sx * z)];
    };
    // Needs a column with a front cell; the depth checks before each call ensure it.
    auto colorAt = [&](int64_t x, int64_t z) { return *out.Cells.get({x, frontAt(x, z), z}); };
    const int64_t u = std::min<int64_t>(strength, 100);
    std::vector<std::pair<Pos, size_t>> repaint;
    for (int64_t x = 0; x < sx; ++x) {
        for (int64_t z = 1; z < sz; ++z) {
            const int y = frontAt(x, z);
            if (y < 0) continue;
            const int64_t c = colorAt(x, z);
            bool edge = false;
            for (const int64_t dx : {int64_t(-1), int64_t(1)}) {
                if (frontAt(x + dx, z) >= 0) continue;
                for (const int64_t dz : {int64_t(-1), int64_t(1)}) {
                    const int a = frontAt(x, z + dz), b = frontAt(x + dx, z + dz);
                    // Beside an empty column, the row above or below must continue across both
                    // columns at the same depth and colour: an L shape with this cell in its inner
                    // angle.
                    if (a == y && b == y && colorAt(x, z + dz) == c && colorAt(x + dx, z + dz) == c) edge = true;
                }
            }
            if (!edge) continue;
            if (size_t(c) >= out.Palette.size()) continue;  // only a document built by hand
            const RGB base = out.Palette[size_t(c)];
            // Adding 100 rounds to nearest: u = 100, v = 100 and target 255 give 35600 / 200 =
            // 178.
            auto toward = [&](int64_t target, int64_t v) { return uint8_t((target * u + (200 - u) * v + 100) / 200); };
            const Swatch lit{{toward(255, base.R), toward(226, base.G), toward(198, base.B)}, out.Materials[size_t(c)]};
            size_t slot;
            if (const auto it = slots.find(lit); it != slots.end()) {
                slot = it->second;
            } else if (out.Palette.size() < kMaxPaletteSlots) {
                slot = out.Palette.size();
                out.Palette.push_back(lit.Color);
                out.Materials[slot] = lit.Surface;
                slots.emplace(lit, slot);
            } else {
                // Later cells can still find their colour among the existing slots.
                continue;
            }
            repaint.emplace_back(Pos{x, y, z}, slot);
        }
    }
    for (const auto& [p, slot] : repaint) out.Cells.set(p, int64_t(slot));
    return out;
}

}  // namespace kubra::voxel
