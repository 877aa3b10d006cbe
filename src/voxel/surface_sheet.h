#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/image.h"
#include "base/json.h"
#include "voxel/document.h"
#include "voxel/surface.h"

namespace kubra::voxel {

inline constexpr int64_t kSurfacePageSize = 12;     // candidates on one page
inline constexpr int64_t kSurfaceMaxPage = 8192;

// One candidate on a review page: the hint, where it stands in the whole scan, the side it
// was seen from, and what surrounds it.
struct SurfaceDetail {
    std::array<int64_t, 3> At{};
    std::string Kind;
    std::optional<int64_t> Current;
    int64_t Color = 0;
    int64_t Support = 0;
    int64_t Number = 0;       // place in scan order over the whole model, from 1
    std::string View;         // "-X", "+X", "-Y", "+Y", "-Z" or "+Z"
    int64_t Adjacent = 0;     // of the 26 cells around At, those of the current colour
    std::string Material;     // the current colour's material; empty for a gap
    std::string Proposed;     // the suggested colour's material

    static constexpr auto jsonFields() {
        namespace json = base::json;
        return std::tuple{
            json::field("at", &SurfaceDetail::At),
            json::field("issue", &SurfaceDetail::Kind),
            json::field("current_color", &SurfaceDetail::Current, json::OmitEmpty),
            json::field("suggested_color", &SurfaceDetail::Color),
            json::field("matching_neighbors", &SurfaceDetail::Support),
            json::field("number", &SurfaceDetail::Number),
            json::field("view_from", &SurfaceDetail::View),
            json::field("same_color_neighbors", &SurfaceDetail::Adjacent),
            json::field("material", &SurfaceDetail::Material),
            json::field("suggested_material", &SurfaceDetail::Proposed),
        };
    }
};

// One page of the surface review: up to 12 candidates and the drawn sheet.
struct SurfaceSheet {
    std::optional<SurfaceDelta> Delta;   // only from SurfaceProof with an earlier document
    std::string Revision;
    int64_t Total = 0;                   // candidates in the whole model
    int64_t Page = 0;                    // from 1
    int64_t Pages = 0;
    std::vector<SurfaceDetail> Details;
    base::Image Image;                   // never serialised

    static constexpr auto jsonFields() {
        namespace json = base::json;
        return std::tuple{
            json::field("delta", &SurfaceSheet::Delta, json::OmitEmpty),
            json::field("revision", &SurfaceSheet::Revision),
            json::field("surface_count", &SurfaceSheet::Total),
            json::field("page", &SurfaceSheet::Page),
            json::field("pages", &SurfaceSheet::Pages),
            json::field("candidates", &SurfaceSheet::Details),
        };
    }
};

// One page (1..8192) of the review, with its image.
Result<SurfaceSheet> SurfacePage(const Document& doc, int64_t page);

// The palette index one cell of a card's pictures shows: offsets dx, dy (-5..5) from the
// candidate, picture 0 "SOURCE", 1 "PROPOSAL" or 2 "SECTION"; nothing where no cell is.
std::optional<int64_t> reviewColor(const Document& doc, int64_t dx, int64_t dy, int picture,
                                   const SurfaceDetail& candidate);

// A page with its image as PNG (the returned sheet holds no image), and with the change of
// candidates since `earlier` when one is given.
Result<std::pair<SurfaceSheet, std::string>> SurfaceProof(const Document& doc, int64_t page,
                                                          const Document* earlier);

}  // namespace kubra::voxel
