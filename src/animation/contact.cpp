// Shape summaries of poses and the foot contact of walking and running spans.
#include <cmath>
#include <set>

#include "animation/audit.h"
#include "base/text.h"

namespace kubra::animation {

using voxel::Document;
using voxel::Pos;

double Round3(double v) { return std::round(v * 1000) / 1000; }

namespace {

// Scatters the bits of one cell's key, so that XORing many of them gives a usable fingerprint that
// does not depend on cell order.
uint64_t splitMix64(uint64_t x) {
    uint64_t z = x + 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

}  // namespace

// An empty document returns the default summary, which also avoids dividing by a zero FloorCells
// below.
ShapeSummary Shape(const Document& doc) {
    ShapeSummary s;
    if (doc.Cells.empty()) return s;
    const int64_t px = doc.Size[0] + 2, py = doc.Size[1] + 2, pz = doc.Size[2] + 2;
    const int64_t pxy = px * py;
    std::vector<uint8_t> grid(size_t(px * py * pz), 0);
    int64_t floor = -1, sumX = 0, sumY = 0;
    for (const auto& [p, color] : doc.Cells) {
        const int64_t i = (p.X + 1) + px * (p.Y + 1) + pxy * (p.Z + 1);
        grid[size_t(i)] = 1;
        // The index is taken in the padded grid, so the fingerprint depends on the document's X
        // and Y size as well as on positions and colours.
        s.Fingerprint ^= splitMix64(uint64_t(color) | (uint64_t(i) << 8));
        // Cells come in ascending Z: the first layer is the lowest.
        if (floor < 0) floor = p.Z;
        // The first cell sets floor and is counted here, so FloorCells is at least 1 for the
        // means.
        if (p.Z == floor) {
            ++s.FloorCells;
            sumX += p.X;
            sumY += p.Y;
        }
    }
    s.Floor = floor;
    s.FootX = double(sumX) / double(s.FloorCells);
    s.FootY = double(sumY) / double(s.FloorCells);

    // Pieces: flood fill over the padded grid; the padding keeps neighbour steps in range.
    const int64_t steps[6] = {1, -1, px, -px, pxy, -pxy};
    std::vector<int64_t> stack;
    // Grid values are 0 for empty, 1 for a cell not yet reached and 2 for one already assigned.
    // Marking a cell when it is pushed keeps it from being pushed twice. Steps cross faces only,
    // so cells touching at an edge count as separate pieces.
    for (size_t start = 0; start < grid.size(); ++start) {
        if (grid[start] != 1) continue;
        ++s.Pieces;
        grid[start] = 2;
        stack.push_back(int64_t(start));
        while (!stack.empty()) {
            const int64_t i = stack.back();
            stack.pop_back();
            for (int64_t d : steps) {
                const int64_t j = i + d;
                if (grid[size_t(j)] == 1) {
                    grid[size_t(j)] = 2;
                    stack.push_back(j);
                }
            }
        }
    }
    return s;
}

// Records which contact sockets rest on a floor cell in this pose; evaluateInto later compares
// neighbouring records, so poses must be observed in tick order.
void FootContact::observeInto(int64_t tick, int64_t floor, const Document& pose, const Sockets* poseSockets,
                              std::vector<Finding>& out) {
    ContactPose cp;
    cp.Tick = tick;
    const double fz = double(floor);
    for (const std::string& name : profile_.Contacts) {
        const Point* at = nullptr;
        if (poseSockets)
            if (auto it = poseSockets->find(name); it != poseSockets->end()) at = &it->second;
        // The profile's socket serves when the pose has none of that name. A contact found in
        // neither, or with a non-finite coordinate, is passed over without a finding.
        if (!at)
            if (auto it = profile_.Sockets.find(name); it != profile_.Sockets.end()) at = &it->second;
        if (!at || !std::isfinite(at->X) || !std::isfinite(at->Y) || !std::isfinite(at->Z)) continue;
        // Far outside any grid no floor cell can be under the foot (and the cell range below
        // must stay representable).
        const bool near = std::fabs(at->X) < 1e6 && std::fabs(at->Y) < 1e6;
        if (at->Z > fz + 0.001) continue;  // lifted
        bool planted = false;
        if (near && at->Z >= fz - 0.001) {
            // A foot on a cell border may rest on either side: X 3.5 tests column 3 alone, X 3.0
            // tests columns 2 and 3. A foot on a corner therefore tests four cells.
            const int64_t x0 = int64_t(std::ceil(at->X)) - 1, x1 = int64_t(std::floor(at->X));
            const int64_t y0 = int64_t(std::ceil(at->Y)) - 1, y1 = int64_t(std::floor(at->Y));
            for (int64_t y = y0; y <= y1 && !planted; ++y)
                for (int64_t x = x0; x <= x1 && !planted; ++x)
                    if (pose.Cells.contains(Pos{x, y, floor})) planted = true;
        }
        // A foot that sinks more than 0.001 below the floor also ends up here unplanted and is
        // reported.
        if (planted)
            cp.Feet[name] = *at;
        else
            out.push_back({tick, "contact_missing", fmt::format("足裏 {} が床のセルに触れていません", base::Quote(name))});
    }
    // Stored even when no foot is planted, so a lifted pose separates two contacts instead of
    // letting them be paired.
    poses_.push_back(std::move(cp));
}

void FootContact::evaluateInto(int64_t span, double height, const Clip& clip, MotionCheck& check,
                               std::vector<Finding>& out) {
    // Distance the body covers per tick; a clip without ticks counts as standing still.
    const double travel = clip.Ticks > 0 ? clip.Distance(height) / double(clip.Ticks) : 0;
    // Repeats the first pose at the end tick, so the step from the last pose back to the first is
    // checked like the others.
    if (clip.Loop && span == clip.Ticks && poses_.size() >= 2) {
        ContactPose wrap = poses_.front();
        wrap.Tick = span;
        poses_.push_back(std::move(wrap));
    }
    const bool alongY = clip.Axis == "y";
    std::set<std::string> paired;
    for (size_t i = 1; i < poses_.size(); ++i) {
        const ContactPose& a = poses_[i - 1];
        const ContactPose& b = poses_[i];
        for (const std::string& name : profile_.Contacts) {
            auto pa = a.Feet.find(name), pb = b.Feet.find(name);
            if (pa == a.Feet.end() || pb == b.Feet.end()) continue;
            paired.insert(name);
            ++check.ContactPairs;
            double dx = pb->second.X - pa->second.X;
            double dy = pb->second.Y - pa->second.Y;
            // A planted foot has to move back in model space by what the body advances. At 0.5
            // cells per tick over 4 ticks, a foot shifted by −2 slides 0, and one that stays put
            // slides 2.
            const double carried = double(b.Tick - a.Tick) * travel;
            if (alongY)
                dy += carried;
            else
                dx += carried;
            const double slide = std::sqrt(dx * dx + dy * dy);
            // The reported maximum is rounded, while the threshold below uses the exact slide.
            check.MaxSlide = std::max(check.MaxSlide, Round3(slide));
            if (slide > 0.5)
                out.push_back({a.Tick, "sliding",
                               fmt::format("足裏 {} が接地中に {:.2f} セルずれます。歩幅と保持時間を確認してください",
                                           base::Quote(name), slide)});
        }
    }
    // Only a span of the clip's full length can show that a foot never has two consecutive
    // contacts; a shorter span may simply miss them.
    if (span == clip.Ticks)
        for (const std::string& name : profile_.Contacts)
            if (!paired.contains(name))
                out.push_back({0, "contact_missing",
                               fmt::format("足裏 {} を連続して確認できる接地区間がありません", base::Quote(name))});
}

}  // namespace kubra::animation
