#pragma once
// A model analysed once into parts (one per cell) with weights that say where each cell
// sits in the body, then moved for any phase of a clip by a formula chosen by the clip's
// kind. Everything here is deterministic: the same model, clip and phase always give the
// same document, sockets and statistics.

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "animation/library.h"
#include "voxel/document.h"

namespace kubra::animation {

// The smooth step of the motion simulation: t clamped to 0..1, then t·t·(3 − 2t).
inline double Smooth(double t) {
    if (!(t > 0)) t = 0;  // NaN counts as 0
    if (t > 1) t = 1;
    return t * t * (3 - 2 * t);
}

// Rounding of an offset to cells: halves away from zero. Offsets far beyond any grid (from a
// strength outside its range) are held to ±2^30 so that adding them to a position cannot
// overflow; they are clamped to the grid afterwards in any case.
inline int64_t RoundCells(double v) {
    if (!std::isfinite(v)) return 0;
    constexpr double kFar = 1073741824.0;
    if (v > kFar) v = kFar;
    if (v < -kFar) v = -kFar;
    return std::llround(v);
}

// The most cells a deformed or bent pose may hold.
inline constexpr size_t kMaxPoseCellsPerPose = 200'000;

// What happened while deforming one pose.
struct PoseStats {
    int64_t Clamped = 0;                  // parts pushed back into the grid
    std::array<int64_t, 3> Padding{};     // per axis the largest push-back, in cells
    int64_t Collapsed = 0;                // parts that landed on a taken cell
    int64_t Bridged = 0;                  // cells added to close gaps
    bool Fallback = false;                // the pose was too large; the model at rest was returned

    static constexpr auto jsonFields() {
        return std::tuple{json::field("clamped", &PoseStats::Clamped), json::field("padding", &PoseStats::Padding),
                          json::field("collapsed", &PoseStats::Collapsed),
                          json::field("bridged", &PoseStats::Bridged), json::field("fallback", &PoseStats::Fallback)};
    }
    friend bool operator==(const PoseStats&, const PoseStats&) = default;
};

// One deformed pose. Doc is the rig's Base itself (shared, read-only) when the rig has no
// parts or the pose fell back; otherwise a document of its own.
struct DeformedPose {
    std::shared_ptr<const voxel::Document> Doc;
    std::optional<animation::Sockets> Sockets;   // absent when none were given
    PoseStats Stats;
};

class Rig {
public:
    // Weights of one side measurement of a part.
    struct Limb {
        double side = 0;   // +1 or −1
        double arm = 0;
        double wing = 0;
    };
    struct Part {
        voxel::Pos at;
        int64_t color = 0;
        // For −X, −Y, −Z: 1 + the rig index of the neighbour one cell away, or 0.
        std::array<int32_t, 3> neighbors{};
        double z = 0;
        double upper = 0;
        double leg = 0;
        double tip = 0;
        std::array<Limb, 2> lateral{};   // [0] measured along Y, [1] along X
    };

    std::shared_ptr<const voxel::Document> Base;

    const std::vector<Part>& parts() const { return parts_; }
    double height() const { return height_; }
    int64_t headroom() const { return headroom_; }

    // Moves every part for the clip at the phase (only its fractional part counts). The
    // sockets, when given, follow their nearest parts; "origin" stays.
    DeformedPose Deform(const Clip& clip, double phase, const animation::Sockets* sockets);
    // Deform without sockets, keeping only the document.
    std::shared_ptr<const voxel::Document> Pose(const Clip& clip, double phase);

    // The part whose cell centre is closest to the point (ties go to the earlier part), or
    // −1 for a rig without parts. Answers are cached per exact point.
    int64_t nearest(const Point& p);

private:
    friend Rig NewRig(std::shared_ptr<const voxel::Document> doc);
    std::vector<Part> parts_;
    double height_ = 1;
    int64_t headroom_ = 0;
    // Socket position → part index; at most 64 entries, emptied when full.
    std::optional<std::vector<std::pair<Point, int64_t>>> bindings_;
};

// Analyses the model. Never fails; an empty model gives a rig without parts.
Rig NewRig(std::shared_ptr<const voxel::Document> doc);
Rig NewRig(const voxel::Document& doc);

// Fills a path of cells from `from` to `to` in the colour, never overwriting a cell; the walk
// prefers cells already taken and ends at `to` after |ΔX| + |ΔY| + |ΔZ| steps. Both ends must
// lie inside the document.
void bridge(voxel::Document& doc, voxel::Pos from, voxel::Pos to, int64_t color);

// A new document of the same size, palette and materials as the model, without cells.
voxel::Document emptyLike(const voxel::Document& doc);

}  // namespace kubra::animation
