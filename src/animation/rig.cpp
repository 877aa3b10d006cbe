/*
 * Analyses a voxel model into a list of parts, one per cell, weighted by height, sideways position
 * and tip. The analysis takes two main passes, bounds and part list first, then weights and
 * neighbour links, because every weight is measured against the finished bounds. Point lookups
 * search that list and remember their answers. The remaining helpers work on documents alone and
 * need no rig.
 */
#include "animation/rig.h"

#include <algorithm>
#include <limits>

namespace kubra::animation {

using voxel::Document;
using voxel::Material;
using voxel::Pos;

namespace {

bool validSize(const std::array<int64_t, 3>& s) {
    for (int64_t v : s)
        if (v < 1 || v > voxel::kMaxDimension) return false;
    return true;
}

// Each weight is a product of ramps, so one ramp at zero removes it: arm is non-zero only for z
// between 0.27 and 0.59 and n above 0.34. With coord 9, centre 4.5 and bounds 0 to 9, m is 1; at z
// 0.4 all three arm ramps are full and arm is 1.
Rig::Limb limbOf(double coord, double centre, double lo, double hi, bool reversed, double z) {
    double m = 2 * (coord - centre) / std::max(1.0, hi - lo);
    if (reversed) m = -m;
    Rig::Limb l;
    // A cell on the centre has +0 (or −0 once reversed): the sign bit decides its side.
    l.side = std::signbit(m) ? -1.0 : 1.0;
    const double n = std::fabs(m);
    l.arm = Smooth((z - 0.27) / 0.09) * Smooth((n - 0.34) / 0.48) * Smooth((0.59 - z) / 0.15);
    l.wing = Smooth((z - 0.08) / 0.27) * Smooth((n - 0.15) / 0.85);
    return l;
}

}  // namespace

Document emptyLike(const Document& doc) {
    Document d;
    d.Size = doc.Size;
    d.Palette = doc.Palette;
    d.Materials = doc.Materials;
    // A size outside the limits leaves Cells default-constructed, so no map is ever built from
    // such a size.
    if (validSize(doc.Size)) d.Cells = voxel::CellMap(doc.Size);
    return d;
}

Rig NewRig(const Document& doc) { return NewRig(std::make_shared<const Document>(doc)); }

Rig NewRig(std::shared_ptr<const Document> doc) {
    Rig rig;
    if (!doc) doc = std::make_shared<const Document>();
    rig.Base = doc;
    const auto& size = doc->Size;

    std::array<int64_t, 3> lo = size, hi = {0, 0, 0};
    int64_t lowGlow = size[2];
    rig.parts_.reserve(doc->Cells.size());
    // The cell map iterates in ascending Z, then Y, then X: already the rig order.
    for (const auto& [p, color] : doc->Cells) {
        Rig::Part part;
        part.at = p;
        part.color = color;
        rig.parts_.push_back(part);
        const int64_t c[3] = {p.X, p.Y, p.Z};
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], c[a]);
            hi[a] = std::max(hi[a], c[a]);
        }
        if (doc->Materials[size_t(color) & 255] == Material::Glow) lowGlow = std::min(lowGlow, p.Z);
    }

    const double height = double(std::max<int64_t>(hi[2] - lo[2] + 1, 1));
    rig.height_ = height;
    rig.headroom_ = size[2] - hi[2] - 1;
    if (rig.parts_.empty()) return rig;

    // Footprint: the lowest layer, which comes first in rig order.
    int64_t fx0 = std::numeric_limits<int64_t>::max(), fx1 = std::numeric_limits<int64_t>::min();
    int64_t fy0 = fx0, fy1 = fx1;
    for (const auto& part : rig.parts_) {
        if (part.at.Z != lo[2]) break;
        fx0 = std::min(fx0, part.at.X);
        fx1 = std::max(fx1, part.at.X);
        fy0 = std::min(fy0, part.at.Y);
        fy1 = std::max(fy1, part.at.Y);
    }
    // A lowest layer only one cell wide on an axis falls back to the middle of the whole model's
    // bounds there.
    const double cx = fx0 < fx1 ? double(fx0 + fx1) / 2 : double(lo[0] + hi[0]) / 2;
    const double cy = fy0 < fy1 ? double(fy0 + fy1) / 2 : double(lo[1] + hi[1]) / 2;

    const int64_t topThird = lo[2] + int64_t(0.66 * height);
    // With height 10 from layer 0, topThird is 6. A lowest glow cell at 4 pulls split down to 4,
    // and then only glow cells get a tip weight; without glow, split stays 6 and every cell from
    // there up gets one. The lowest layer is always below split.
    const int64_t split = std::max(lo[2] + 1, std::min(topThird, lowGlow));

    // Rig index per cell of the volume, for the neighbour links.
    const auto& cells = doc->Cells;
    std::vector<int32_t> index(cells.volume(), -1);
    const int64_t sx = size[0], sxy = size[0] * size[1];
    for (size_t i = 0; i < rig.parts_.size(); ++i) {
        Rig::Part& part = rig.parts_[i];
        const Pos p = part.at;
        const size_t at = cells.index(p);
        // Rig order guarantees that the three lower neighbours are indexed before this part. The >
        // 0 tests keep at - 1 from reaching the end of the previous row. Adding 1 turns the −1 of
        // an empty cell into 0, no neighbour.
        const int32_t nx = p.X > 0 ? index[at - 1] : -1;
        const int32_t ny = p.Y > 0 ? index[at - size_t(sx)] : -1;
        const int32_t nz = p.Z > 0 ? index[at - size_t(sxy)] : -1;
        part.neighbors = {nx + 1, ny + 1, nz + 1};
        index[at] = int32_t(i);

        const double z = double(p.Z - lo[2]) / std::max(1.0, height - 1);
        part.z = z;
        part.upper = Smooth((z - 0.12) / 0.54);
        part.leg = Smooth((0.28 - z) / 0.21);
        part.lateral[0] = limbOf(double(p.Y), cy, double(lo[1]), double(hi[1]), false, z);
        part.lateral[1] = limbOf(double(p.X), cx, double(lo[0]), double(hi[0]), true, z);
        const bool glow = doc->Materials[size_t(part.color) & 255] == Material::Glow;
        if (p.Z >= split && (glow || split == topThird))
            part.tip = Smooth(double(p.Z - split + 1) / double(std::max<int64_t>(hi[2] - split + 1, 1)));
    }
    return rig;
}

int64_t Rig::nearest(const Point& pt) {
    if (bindings_)
        for (const auto& [key, idx] : *bindings_)
            if (key.X == pt.X && key.Y == pt.Y && key.Z == pt.Z) return idx;
    if (parts_.empty()) return -1;
    int64_t best = 0;
    double bestD = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < parts_.size(); ++i) {
        const Pos& p = parts_[i].at;
        const double dx = pt.X - (double(p.X) + 0.5);
        const double dy = pt.Y - (double(p.Y) + 0.5);
        const double dz = pt.Z - (double(p.Z) + 0.5);
        const double d = dx * dx + dy * dy + dz * dz;
        // A NaN point never passes this test and so ends with part 0.
        if (d < bestD) {
            bestD = d;
            best = int64_t(i);
        }
    }
    if (!bindings_ || bindings_->empty() || bindings_->size() >= 64) bindings_.emplace();
    bindings_->emplace_back(pt, best);
    return best;
}

void bridge(Document& doc, Pos from, Pos to, int64_t color) {
    auto& cells = doc.Cells;
    Pos cur = from;
    while (!(cur == to)) {
        Pos first{}, taken{};
        bool haveFirst = false, haveTaken = false;
        for (int a = 0; a < 3 && !haveTaken; ++a) {
            Pos next = cur;
            int64_t* c = a == 0 ? &next.X : a == 1 ? &next.Y : &next.Z;
            const int64_t t = a == 0 ? to.X : a == 1 ? to.Y : to.Z;
            if (*c == t) continue;
            *c += *c < t ? 1 : -1;
            if (!haveFirst) {
                first = next;
                haveFirst = true;
            }
            if (cells.contains(next)) {
                taken = next;
                haveTaken = true;
            }
        }
        // With no taken cell to follow, the walk uses up X, then Y, then Z. From (0,0,0) to
        // (1,1,0) with (0,1,0) taken, it goes through that cell. The start cell itself is never
        // filled.
        cur = haveTaken ? taken : first;
        if (!cells.contains(cur)) cells.set(cur, color);
    }
}

}  // namespace kubra::animation
