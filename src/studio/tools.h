#pragma once
// The argument and result records of the assistant tools. The argument records are the
// single source of the tools' input schemas (studio/mcp.h) and of their strict reading.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/json.h"
#include "studio/mcp.h"
#include "voxel/document.h"
#include "voxel/surface.h"
#include "voxel/surface_sheet.h"

namespace kubra::studio {

inline constexpr int64_t kMaxPatchSide = 32;
inline constexpr size_t kMaxListedCells = 3000;
inline constexpr int64_t kMaxSurfaceCandidates = 128;

struct noArguments {
    static constexpr auto jsonFields() { return std::tuple{}; }
};

struct editOperation {
    std::string Material;
    std::string Kind;
    std::vector<int64_t> At;
    std::vector<int64_t> To;
    std::optional<int64_t> Color;
    static constexpr auto jsonFields() {
        using json::field;
        using json::OmitEmpty;
        return std::tuple{field("material", &editOperation::Material, OmitEmpty), field("kind", &editOperation::Kind),
                          field("at", &editOperation::At, OmitEmpty), field("to", &editOperation::To, OmitEmpty),
                          field("color", &editOperation::Color, OmitEmpty)};
    }
    static constexpr auto jsonNotes() {
        return std::array{
            note("material", "For kind material only: matte, metal, cloth, skin, water or glow. Use color for the "
                             "palette index and omit at and to."),
            note("kind", "set, erase, fill, or material"),
        };
    }
};

struct editInput {
    std::string BriefID;
    std::string BaseRevision;
    std::vector<editOperation> Operations;
    static constexpr auto jsonFields() {
        using json::field;
        return std::tuple{field("brief_id", &editInput::BriefID), field("base_revision", &editInput::BaseRevision),
                          field("operations", &editInput::Operations)};
    }
};

struct surfaceInput {
    std::string BriefID;
    std::string BaseRevision;
    std::vector<editOperation> Operations;
    std::optional<int64_t> SurfacePage;
    static constexpr auto jsonFields() {
        using json::field;
        return std::tuple{field("brief_id", &surfaceInput::BriefID), field("base_revision", &surfaceInput::BaseRevision),
                          field("operations", &surfaceInput::Operations),
                          field("surface_page", &surfaceInput::SurfacePage, json::OmitEmpty)};
    }
    static constexpr auto jsonNotes() {
        return std::array{note("surface_page",
                               "One-based page for a local comparison PNG, section, material details and separate "
                               "added and resolved counts. Omit for the original list.")};
    }
};

struct proposalInput {
    std::string BriefID;
    std::string BaseRevision;
    std::vector<editOperation> Operations;
    std::string SelectedBoard;
    static constexpr auto jsonFields() {
        using json::field;
        return std::tuple{field("brief_id", &proposalInput::BriefID),
                          field("base_revision", &proposalInput::BaseRevision),
                          field("operations", &proposalInput::Operations),
                          field("selected_board", &proposalInput::SelectedBoard, json::OmitEmpty)};
    }
    static constexpr auto jsonNotes() {
        return std::array{note("selected_board",
                               "Use the winning voxel edits from a finished direct_art board with operations []. "
                               "Shader choices are recommendations only.")};
    }
};

struct patchInput {
    int64_t X = 0, Z = 0, Width = 0, Height = 0;
    static constexpr auto jsonFields() {
        using json::field;
        return std::tuple{field("x", &patchInput::X), field("z", &patchInput::Z), field("width", &patchInput::Width),
                          field("height", &patchInput::Height)};
    }
};

// --- results

struct briefOutput {
    std::string BriefID, Prompt, AssetName, BaseRevision, Status, ArtPreset, ArtGuidance;
    static constexpr auto jsonFields() {
        using json::field;
        using json::OmitEmpty;
        return std::tuple{field("brief_id", &briefOutput::BriefID), field("prompt", &briefOutput::Prompt),
                          field("asset_name", &briefOutput::AssetName),
                          field("base_revision", &briefOutput::BaseRevision), field("status", &briefOutput::Status),
                          field("art_preset", &briefOutput::ArtPreset, OmitEmpty),
                          field("art_guidance", &briefOutput::ArtGuidance, OmitEmpty)};
    }
};

struct paletteColor {
    int64_t R = 0, G = 0, B = 0;
    static constexpr auto jsonFields() {
        using json::field;
        return std::tuple{field("R", &paletteColor::R), field("G", &paletteColor::G), field("B", &paletteColor::B)};
    }
};

struct selectedAssetSummary {
    std::string BaseRevision;
    std::array<int64_t, 3> Size{};
    int64_t VoxelCount = 0;
    std::vector<paletteColor> Palette;
    std::optional<std::vector<std::string>> Materials;
    static constexpr auto jsonFields() {
        using json::field;
        return std::tuple{field("base_revision", &selectedAssetSummary::BaseRevision),
                          field("size", &selectedAssetSummary::Size),
                          field("voxel_count", &selectedAssetSummary::VoxelCount),
                          field("palette", &selectedAssetSummary::Palette),
                          field("materials", &selectedAssetSummary::Materials, json::OmitEmpty)};
    }
};

struct patchCell {
    std::array<int64_t, 3> At{};
    int64_t Color = 0;
    static constexpr auto jsonFields() {
        using json::field;
        return std::tuple{field("at", &patchCell::At), field("color", &patchCell::Color)};
    }
};

struct patchOutput {
    std::string BaseRevision;
    std::array<int64_t, 4> Patch{};
    std::vector<patchCell> FrontCells;
    static constexpr auto jsonFields() {
        using json::field;
        return std::tuple{field("base_revision", &patchOutput::BaseRevision),
                          field("patch_x_z_width_height", &patchOutput::Patch),
                          field("front_cells", &patchOutput::FrontCells)};
    }
};

struct surfaceReport {
    std::optional<voxel::SurfaceSheet> Surface;
    std::string Revision;
    std::vector<voxel::SurfaceHint> Candidates;
    bool Truncated = false;
    static constexpr auto jsonFields() {
        using json::field;
        return std::tuple{field("surface", &surfaceReport::Surface, json::OmitEmpty),
                          field("revision", &surfaceReport::Revision),
                          field("candidates", &surfaceReport::Candidates),
                          field("truncated", &surfaceReport::Truncated)};
    }
};

struct viewChange {
    int64_t Direction = 0, ChangedPixels = 0, MaxChannelDelta = 0;
    std::vector<int64_t> PeakXY;
    static constexpr auto jsonFields() {
        using json::field;
        return std::tuple{field("direction", &viewChange::Direction), field("changed_pixels", &viewChange::ChangedPixels),
                          field("max_channel_delta", &viewChange::MaxChannelDelta),
                          field("peak_xy", &viewChange::PeakXY, json::OmitEmpty)};
    }
};

struct proposalSummary {
    std::vector<viewChange> Views;
    std::string BriefID, BaseRevision, ResultRevision;
    int64_t ChangedVoxels = 0;
    bool Applied = false;
    static constexpr auto jsonFields() {
        using json::field;
        return std::tuple{field("views", &proposalSummary::Views, json::OmitEmpty),
                          field("brief_id", &proposalSummary::BriefID),
                          field("base_revision", &proposalSummary::BaseRevision),
                          field("result_revision", &proposalSummary::ResultRevision),
                          field("changed_voxels", &proposalSummary::ChangedVoxels),
                          field("applied", &proposalSummary::Applied)};
    }
};

// The guidance sent with a brief for its art preset; empty for none.
std::string_view artGuidance(std::string_view preset);

}  // namespace kubra::studio
