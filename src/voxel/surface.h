#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/json.h"
#include "voxel/document.h"

namespace kubra::voxel {

// The most candidates any summary, sheet or comparison looks at.
inline constexpr int64_t kSurfaceScanLimit = 98'304;

// One surface candidate: a hole in, or a lone other colour on, a flat single-coloured
// surface seen along one of the six axis directions.
struct SurfaceHint {
    std::array<int64_t, 3> At{};      // the cell to fill or recolour
    std::string Kind;                 // "gap" or "isolated_color"
    std::optional<int64_t> Current;   // the present palette index ("isolated_color" only)
    int64_t Color = 0;                // the surround's palette index, the proposed fix
    int64_t Support = 0;              // matching neighbour pixels in the projection, 6..8

    static constexpr auto jsonFields() {
        namespace json = base::json;
        return std::tuple{
            json::field("at", &SurfaceHint::At),
            json::field("issue", &SurfaceHint::Kind),
            json::field("current_color", &SurfaceHint::Current, json::OmitEmpty),
            json::field("suggested_color", &SurfaceHint::Color),
            json::field("matching_neighbors", &SurfaceHint::Support),
        };
    }
    friend bool operator==(const SurfaceHint&, const SurfaceHint&) = default;
};

// How the candidates changed between an earlier document and this one; a candidate is
// identified by its position and issue.
struct SurfaceDelta {
    int64_t Resolved = 0;
    int64_t Added = 0;
    std::vector<std::array<int64_t, 3>> ResolvedAt;   // up to 12 examples
    std::vector<std::array<int64_t, 3>> AddedAt;      // up to 12 examples

    static constexpr auto jsonFields() {
        namespace json = base::json;
        return std::tuple{
            json::field("resolved", &SurfaceDelta::Resolved),
            json::field("added", &SurfaceDelta::Added),
            json::field("resolved_examples", &SurfaceDelta::ResolvedAt, json::OmitEmpty),
            json::field("added_examples", &SurfaceDelta::AddedAt, json::OmitEmpty),
        };
    }
    friend bool operator==(const SurfaceDelta&, const SurfaceDelta&) = default;
};

// Receives one candidate of a scan with the projection it was seen in: the axis (0 = X,
// 1 = Y, 2 = Z) and the viewing side (-1 or +1).
using SurfaceReceiver = std::function<void(int axis, int direction, const SurfaceHint&)>;

// Scans the six projections (-X, +X, -Y, +Y, -Z, +Z) and reports each candidate position
// once, stopping after `limit` positions; a limit below 1 reports nothing.
void scanSurface(const Document& doc, int64_t limit, const SurfaceReceiver& receive);

// Every candidate of a scan with the limit, in scan order (an empty list when none).
std::vector<SurfaceHint> SurfaceHints(const Document& doc, int64_t limit);

// The first n candidates of a full scan and the number of candidates found.
std::pair<std::vector<SurfaceHint>, int64_t> SurfaceSummary(const Document& doc, int64_t n);

// Candidates of `earlier` that `doc` no longer has, and those `doc` has anew.
SurfaceDelta CompareSurface(const Document& doc, const Document& earlier);

}  // namespace kubra::voxel
