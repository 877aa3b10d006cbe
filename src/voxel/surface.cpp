/*
 * Finds cells that interrupt an otherwise even, single-coloured surface, by looking at the model
 * as six flat pictures. project builds the pictures in one pass over the cells, and scanSurface
 * compares each inner pixel with its eight neighbours and hands every finding to a callback. The
 * remaining functions are callbacks on that scan: they collect the findings, count them, or match
 * the findings of two documents. They all depend on the scan's fixed order and on its reporting a
 * position only once.
 */
#include "voxel/surface.h"

#include <algorithm>
#include <unordered_set>

namespace kubra::voxel {
namespace {

// Applied both to the surround's colour and to the cell seen at the centre pixel, so either one
// being such a material drops the pixel.
bool unreported(Material m) { return m == Material::Metal || m == Material::Glow; }

// What one side of the model shows along one axis: per pixel the depth of the first cell
// seen (-1 where the line is empty) and that cell's palette index.
struct Projection {
    int axis = 0, dir = -1, u = 1, v = 2;
    int64_t w = 0, h = 0;
    std::vector<int16_t> depth;
    std::vector<uint8_t> color;

    // There is no bounds test: pu must lie in 0..w-1 and pv in 0..h-1, or the index lands on
    // another row or outside the table.
    int16_t at(int64_t pu, int64_t pv) const { return depth[size_t(pu + w * pv)]; }
    uint8_t colorAt(int64_t pu, int64_t pv) const { return color[size_t(pu + w * pv)]; }
};

// All six projections in scan order, from one pass over the cells. Cells come in canonical
// order (Z, then Y, then X ascending), and along every line of every axis that order is
// ascending in the line's own coordinate: the first cell met is the nearest for the
// negative side, the last one met the nearest for the positive side.
std::array<Projection, 6> project(const Document& doc) {
    std::array<Projection, 6> ps;
    for (int i = 0; i < 6; ++i) {
        Projection& p = ps[size_t(i)];
        // Index 3, for example, gives axis 1, dir +1, u = 2 and v = 0: the model seen from +Y,
        // with Z along the rows and X counting them.
        p.axis = i / 2;
        p.dir = i % 2 == 0 ? -1 : 1;
        p.u = (p.axis + 1) % 3;
        p.v = (p.axis + 2) % 3;
        p.w = doc.Size[size_t(p.u)];
        p.h = doc.Size[size_t(p.v)];
        p.depth.assign(size_t(p.w * p.h), -1);
        p.color.assign(size_t(p.w * p.h), 0);
    }
    const CellMap& cells = doc.Cells;
    const size_t volume = cells.volume();
    const int64_t sx = doc.Size[0], sy = doc.Size[1];
    for (size_t i = cells.nextOccupied(0); i < volume; i = cells.nextOccupied(i + 1)) {
        const int64_t li = int64_t(i);
        const int64_t c[3] = {li % sx, (li / sx) % sy, li / (sx * sy)};
        const uint8_t col = cells.colorAt(i);
        for (int a = 0; a < 3; ++a) {
            Projection& neg = ps[size_t(2 * a)];
            Projection& pos = ps[size_t(2 * a + 1)];
            // Both sides of an axis have the same u, v and w, so one pixel index serves the pair.
            const size_t px = size_t(c[neg.u] + neg.w * c[neg.v]);
            if (neg.depth[px] < 0) {
                neg.depth[px] = int16_t(c[a]);
                neg.color[px] = col;
            }
            pos.depth[px] = int16_t(c[a]);
            pos.color[px] = col;
        }
    }
    return ps;
}

}  // namespace

void scanSurface(const Document& doc, int64_t limit, const SurfaceReceiver& receive) {
    if (limit < 1 || doc.Cells.empty()) return;
    const auto projections = project(doc);
    const CellMap& cells = doc.Cells;
    // Shared by the six projections: a cell that qualifies from several sides is reported only for
    // the first of them.
    std::vector<bool> reported(cells.volume(), false);
    int64_t count = 0;
    for (const Projection& p : projections) {
        // The outermost pixels are left out so that all eight neighbours exist; a picture under 3
        // pixels wide or high yields nothing.
        for (int64_t pv = 1; pv + 1 < p.h; ++pv) {
            for (int64_t pu = 1; pu + 1 < p.w; ++pu) {
                // The left neighbour supplies the reference depth L and colour S. It is among the
                // four neighbours that must match, so an empty line there rules the pixel out.
                const int16_t L = p.at(pu - 1, pv);
                if (L < 0) continue;
                const uint8_t S = p.colorAt(pu - 1, pv);
                if (unreported(doc.Materials[S])) continue;
                const int16_t C = p.at(pu, pv);
                // A gap is an empty line, or a centre lying deeper than its four direct
                // neighbours, which share depth L. The factor dir makes deeper positive on both
                // sides: with dir = -1, L = 3 and C = 5 it is -1 * (3 - 5) = 2.
                const bool gap = C < 0 || (p.dir * (L - C) >= 1 && p.at(pu + 1, pv) == L &&
                                           p.at(pu, pv - 1) == L && p.at(pu, pv + 1) == L);
                if (C >= 0 && unreported(doc.Materials[p.colorAt(pu, pv)])) continue;
                // A gap is reported at the surround's depth, where the missing cell would sit, and
                // a differing colour at the centre cell itself.
                const int64_t D = gap ? L : C;
                int64_t q[3];
                q[p.axis] = D;
                q[p.u] = pu;
                q[p.v] = pv;
                const Pos Q{q[0], q[1], q[2]};
                const size_t qi = cells.index(Q);
                if (reported[qi]) continue;
                const bool held = cells.occupied(qi);
                // For a gap, the first cell on the line lies beyond D or does not exist, so held
                // is false. Otherwise D is the depth of a visible cell, and one that already has
                // colour S is no finding.
                if (held && cells.colorAt(qi) == S) continue;

                static constexpr int kNeighbours[8][2] = {{-1, 0}, {1, 0},  {0, -1}, {0, 1},
                                                          {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
                int matches = 0;
                bool broken = false;
                for (int k = 0; k < 8; ++k) {
                    const int64_t nu = pu + kNeighbours[k][0], nv = pv + kNeighbours[k][1];
                    const int16_t N = p.at(nu, nv);
                    // Around a gap the depth must be exact, while around an existing cell a step
                    // of one is tolerated. The test N >= 0 below is still needed: with D = 0, an
                    // empty neighbour's -1 would pass as such a step.
                    const bool level = N == D || (!gap && (N - D == 1 || D - N == 1));
                    const bool match = N >= 0 && level && p.colorAt(nu, nv) == S;
                    if (match) {
                        ++matches;
                    } else if (k < 4) {
                        broken = true;
                        break;
                    }
                }
                // The four direct neighbours come first in the table and must all match; of the
                // four diagonal ones two may fail, which gives a support of 6 to 8.
                if (broken || matches < 6) continue;

                SurfaceHint hint;
                hint.At = {Q.X, Q.Y, Q.Z};
                hint.Color = S;
                hint.Support = matches;
                if (held) {
                    hint.Kind = "isolated_color";
                    hint.Current = cells.colorAt(qi);
                } else {
                    hint.Kind = "gap";
                }
                reported[qi] = true;
                receive(p.axis, p.dir, hint);
                if (++count >= limit) return;
            }
        }
    }
}

std::vector<SurfaceHint> SurfaceHints(const Document& doc, int64_t limit) {
    std::vector<SurfaceHint> out;
    scanSurface(doc, limit, [&](int, int, const SurfaceHint& h) { out.push_back(h); });
    return out;
}

std::pair<std::vector<SurfaceHint>, int64_t> SurfaceSummary(const Document& doc, int64_t n) {
    std::vector<SurfaceHint> first;
    int64_t total = 0;
    scanSurface(doc, kSurfaceScanLimit, [&](int, int, const SurfaceHint& h) {
        // Counting goes on after the list is full, so total covers the whole scan and not just the
        // n findings kept.
        if (total < n) first.push_back(h);
        ++total;
    });
    return {std::move(first), total};
}

namespace {

// A candidate's identity across documents of any size (each coordinate is below 128).
uint64_t identity(const SurfaceHint& h) {
    // Sixteen bits per coordinate keep the parts from overlapping, and the kind sits above them
    // from bit 48. The suggested colour is left out, so a finding whose suggestion alone changed
    // still counts as the same one.
    return uint64_t(h.At[0]) | uint64_t(h.At[1]) << 16 | uint64_t(h.At[2]) << 32 |
           uint64_t(h.Kind == "gap" ? 1 : 2) << 48;
}

}  // namespace

SurfaceDelta CompareSurface(const Document& doc, const Document& earlier) {
    constexpr size_t kExamples = 12;
    std::unordered_set<uint64_t> open;
    std::vector<SurfaceHint> before;
    scanSurface(earlier, kSurfaceScanLimit, [&](int, int, const SurfaceHint& h) {
        open.insert(identity(h));
        before.push_back(h);
    });
    SurfaceDelta delta;
    scanSurface(doc, kSurfaceScanLimit, [&](int, int, const SurfaceHint& h) {
        // A finding known from the earlier document is struck off and is neither added nor
        // resolved. What remains in open after this scan has disappeared.
        if (open.erase(identity(h)) > 0) return;
        ++delta.Added;
        if (delta.AddedAt.size() < kExamples) delta.AddedAt.push_back(h.At);
    });
    delta.Resolved = int64_t(open.size());
    // The set has no useful order, so the examples are picked by walking the earlier findings in
    // scan order.
    for (const SurfaceHint& h : before) {
        if (delta.ResolvedAt.size() >= kExamples) break;
        if (open.contains(identity(h))) delta.ResolvedAt.push_back(h.At);
    }
    return delta;
}

}  // namespace kubra::voxel
