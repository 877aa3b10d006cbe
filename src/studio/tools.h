/*
 * Declares plain value records that tie JSON names to members through a static jsonFields tuple,
 * some with jsonNotes help text beside it. The edit, surface, proposal, preview and art requests
 * name a brief and a base revision, and describe a candidate as a list of editOperation. An art
 * board runs from artRequest through artTake variants to artRow results, which are graded with
 * artGrade and kept as artDecision entries inside artReport. The two functions at the end render a
 * previewInput into a previewResult and look up the guidance text for a preset.
 */
#pragma once
// The argument and result records of the assistant tools. The argument records are the
// single source of the tools' input schemas (studio/mcp.h) and of their strict reading.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/json.h"
#include "studio/agent.h"
#include "studio/mcp.h"
#include "voxel/document.h"
#include "voxel/surface.h"
#include "voxel/surface_sheet.h"

namespace kubra::studio {

// A square patch of this side spans 32 * 32 = 1024 columns, well under the 3000 cells of
// kMaxListedCells. Keep that relation in mind when raising either number.
inline constexpr int64_t kMaxPatchSide = 32;
inline constexpr size_t kMaxListedCells = 3000;
inline constexpr int64_t kMaxSurfaceCandidates = 128;

// The empty tuple still gives a tool without arguments a jsonFields to offer, so it has the same
// form as the other argument records.
struct noArguments {
    static constexpr auto jsonFields() { return std::tuple{}; }
};

// One edit step, shared by the edit, surface, proposal and preview inputs and by artTake. A change
// to its fields or notes therefore shows in all of those tools at once.
struct editOperation {
    std::string Material;
    std::string Kind;
    // Coordinates come in as vectors, so the type admits a list of any length. Code that reads an
    // axis has to check the count first, unlike patchCell, whose array fixes it at three.
    std::vector<int64_t> At;
    std::vector<int64_t> To;
    // Optional because 0 is a value of its own: a missing color and color 0 must stay distinct.
    // For kind material this field carries the palette index.
    std::optional<int64_t> Color;
    // The quoted names are the wire format and the member pointers are the C++ side. Renaming a
    // member leaves the JSON alone, while changing a string changes what callers must send. A new
    // member stays out of the JSON until it is listed here.
    static constexpr auto jsonFields() {
        using json::field;
        using json::OmitEmpty;
        return std::tuple{field("material", &editOperation::Material, OmitEmpty), field("kind", &editOperation::Kind),
                          field("at", &editOperation::At, OmitEmpty), field("to", &editOperation::To, OmitEmpty),
                          field("color", &editOperation::Color, OmitEmpty)};
    }
    // Notes are keyed by the JSON name, not the member name, so a name changed in jsonFields must
    // change here too. The array deduces its length from the list, which lets a note be added
    // without touching a count.
    static constexpr auto jsonNotes() {
        return std::array{
            note("material", "For kind material only: matte, metal, cloth, skin, water or glow. Use color for the "
                             "palette index and omit at and to."),
            note("kind", "set, erase, fill, or material"),
        };
    }
};

// BaseRevision states which saved model the operations were planned against. None of the three
// fields is marked OmitEmpty, so even an empty operation list is part of the message.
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

// Carries the same three members as editInput, repeated rather than inherited, so a field added to
// one does not appear in the other.
struct surfaceInput {
    std::string BriefID;
    std::string BaseRevision;
    std::vector<editOperation> Operations;
    // Pages count from 1, and an absent value asks for the plain list. Page 0 is therefore not a
    // way to ask for that list.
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

// Edits can arrive in two ways: listed in Operations, or taken from the winner of a finished board
// named by SelectedBoard. In the second case Operations is sent as [], since it is not an
// omittable field.
struct proposalInput {
    std::string BriefID;
    std::string BaseRevision;
    std::vector<editOperation> Operations;
    // A plain string is enough here because an empty board id names no board, so empty can stand
    // for not given.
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

// A rectangle on the X and Z axes; Y is not asked for. For example x 4, z 0, width 8, height 16
// covers 8 * 16 = 128 columns.
struct patchInput {
    int64_t X = 0, Z = 0, Width = 0, Height = 0;
    static constexpr auto jsonFields() {
        using json::field;
        return std::tuple{field("x", &patchInput::X), field("z", &patchInput::Z), field("width", &patchInput::Width),
                          field("height", &patchInput::Height)};
    }
};

// Text options use an empty string for not given, while numbers and flags use optional so that
// zero and false remain real choices. The defaults live in the notes below and must agree with the
// code that applies them.
struct previewInput {
    std::optional<bool> FocusChanges;
    // Takes the place of Direction when given. Three directions with CompareOriginal give 3 * 2 =
    // 6 images, and FocusChanges appends one more for 7.
    std::optional<std::vector<int64_t>> Directions;
    // Cannot be combined with ComparePalette: each of them defines what the first image of a pair
    // is, the saved original here and the unlit palette there.
    std::optional<bool> CompareOriginal;
    std::string Outline;
    // Absent and 0 differ: by the note, absent means a width of 1 pixel and 0 turns the outline
    // off.
    std::optional<int64_t> Ink;
    std::string Look;
    // Absent means 100, full toon shading, while 0 asks for the unlit palette. A plain integer
    // defaulting to 0 would turn one into the other.
    std::optional<int64_t> ToonMix;
    std::optional<int64_t> ToonShadow;
    std::optional<bool> ComparePalette;
    std::string Finish;
    std::string BriefID;
    std::string BaseRevision;
    // An absent list asks for the saved original. The list is complete in itself, so a second
    // preview must repeat the operations of the first if it wants to keep them.
    std::optional<std::vector<editOperation>> Operations;
    // Each step turns the camera 45 degrees, so 3 is 135 degrees from the Quarter view and 7 is
    // 315; an eighth step would be back at 0.
    std::optional<int64_t> Direction;
    std::string Light;
    static constexpr auto jsonFields() {
        using json::field;
        using json::OmitEmpty;
        using P = previewInput;
        return std::tuple{field("focus_changes", &P::FocusChanges, OmitEmpty),
                          field("directions", &P::Directions, OmitEmpty),
                          field("compare_original", &P::CompareOriginal, OmitEmpty),
                          field("outline", &P::Outline, OmitEmpty),
                          field("ink", &P::Ink, OmitEmpty),
                          field("look", &P::Look, OmitEmpty),
                          field("toon_mix", &P::ToonMix, OmitEmpty),
                          field("toon_shadow", &P::ToonShadow, OmitEmpty),
                          field("compare_palette", &P::ComparePalette, OmitEmpty),
                          field("finish", &P::Finish, OmitEmpty),
                          field("brief_id", &P::BriefID),
                          field("base_revision", &P::BaseRevision),
                          field("operations", &P::Operations, OmitEmpty),
                          field("direction", &P::Direction, OmitEmpty),
                          field("light", &P::Light, OmitEmpty)};
    }
    // Thirteen of the fifteen fields have a note; brief_id and base_revision go without. Ranges
    // and defaults are only stated here as text, so this record does not enforce them.
    static constexpr auto jsonNotes() {
        return std::array{
            note("focus_changes", "With compare_original or compare_palette append one PNG of peak changes at 8x and "
                                  "per-view RGB differences on a dark background."),
            note("directions", "Optional 1 to 8 distinct directions in display order. Replaces direction. When "
                               "comparing, each direction returns a pair."),
            note("compare_original", "Render the saved original and the candidate at matching scale for each "
                                     "direction. Exclusive with compare_palette."),
            note("outline", "auto, solid, brush, voxel or tone"),
            note("ink", "Outline width from 0 (off) to 8 pixels, default 1"),
            note("look", "quarter (default), toon sky, toon ink, anime, pixel flat, storybook, dark fantasy, gothic, "
                         "realistic, cinematic, miniature or dark pixel"),
            note("toon_mix", "0 (unlit palette) to 100 (full toon shading, default)"),
            note("toon_shadow", "0 to 100, higher means more shadow, default 50"),
            note("compare_palette", "For a toon look return the unlit palette image followed by the shaded image of "
                                    "the same candidate."),
            note("finish", "raw (original shading), cel (grouped light), aa4 (default, four samples per pixel)"),
            note("operations", "All candidate operations relative to the base. Omit to render the original."),
            note("direction", "0 to 7, starting at the default Quarter camera and advancing 45 degrees per step."),
            note("light", "day (default), dusk or night"),
        };
    }
};

// The look of one variant, using the same names and types as the matching previewInput members.
// Direction and light are absent because the board sets them once in artRequest, which keeps the
// takes comparable. Look is not omittable here, though it is in a preview.
struct artTake {
    std::string Look;
    std::string Outline;
    std::optional<int64_t> Ink;
    std::string Finish;
    std::optional<int64_t> ToonMix;
    std::optional<int64_t> ToonShadow;
    // Counted from the queued base in every round. If round one recolors cell A and round two
    // wants A and B, round two must list both edits, or A falls back to its base color.
    std::optional<std::vector<editOperation>> Operations;
    static constexpr auto jsonFields() {
        using json::field;
        using json::OmitEmpty;
        return std::tuple{field("look", &artTake::Look), field("outline", &artTake::Outline, OmitEmpty),
                          field("ink", &artTake::Ink, OmitEmpty), field("finish", &artTake::Finish, OmitEmpty),
                          field("toon_mix", &artTake::ToonMix, OmitEmpty),
                          field("toon_shadow", &artTake::ToonShadow, OmitEmpty),
                          field("operations", &artTake::Operations, OmitEmpty)};
    }
    static constexpr auto jsonNotes() {
        return std::array{
            note("look", "A preview_game look, such as quarter, toon sky, anime, cinematic or dark fantasy."),
            note("operations", "Complete edits relative to the queued base. Never relative to the previous round."),
        };
    }
};

// Scores for one row of a board. The zero defaults lie below the 1..5 scale of the notes, so a
// score left unset does not pass for a low grade.
struct artGrade {
    int64_t Intent = 0, Readability = 0, Craft = 0;
    std::string Evidence;
    // The weakest of the three scores, which a high total cannot hide. Scores 5, 2, 5 give floor 2
    // and sum 12, while 3, 3, 3 give floor 3 and sum 9, so the two measures can rank rows
    // differently.
    int64_t floor() const { return std::min({Intent, Readability, Craft}); }
    int64_t sum() const { return Intent + Readability + Craft; }
    static constexpr auto jsonFields() {
        using json::field;
        return std::tuple{field("intent", &artGrade::Intent), field("readability", &artGrade::Readability),
                          field("craft", &artGrade::Craft), field("evidence", &artGrade::Evidence)};
    }
    static constexpr auto jsonNotes() {
        return std::array{
            note("intent", "1..5 fidelity to brief and fixed constraints."),
            note("readability", "1..5 recognizability at game size in the weakest view."),
            note("craft", "1..5 finish, materials, lighting and focal hierarchy."),
            note("evidence", "Visible reason including a specific view and tradeoff. Never grade unseen images."),
        };
    }
};

// One record serves all five actions, so which members matter depends on Action. Goal, Directions,
// Light and PreserveShape belong to start, Focus belongs to revise, and BoardID and Grades go with
// a decision on an existing board.
struct artRequest {
    std::string Focus;
    std::optional<bool> PreserveShape;
    std::string BriefID;
    std::string BaseRevision;
    std::string Action;
    std::string BoardID;
    // Optional around a string, unlike the plain strings above, so a goal that was not sent can be
    // told from one sent empty. Light below works the same way.
    std::optional<std::string> Goal;
    std::optional<std::vector<int64_t>> Directions;
    std::optional<std::string> Light;
    // The accepted count depends on the action: 2 to 3 or none at start, 1 to 3 on revise, where
    // Focus may be sent in its place.
    std::optional<std::vector<artTake>> Variants;
    // An artGrade carries no row label, so position is the only link: the first grade belongs to
    // the first row. A skipped or reordered grade would score the wrong variant.
    std::optional<std::vector<artGrade>> Grades;
    static constexpr auto jsonFields() {
        using json::field;
        using json::OmitEmpty;
        using R = artRequest;
        return std::tuple{field("focus", &R::Focus, OmitEmpty),
                          field("preserve_shape", &R::PreserveShape, OmitEmpty),
                          field("brief_id", &R::BriefID),
                          field("base_revision", &R::BaseRevision),
                          field("action", &R::Action),
                          field("board_id", &R::BoardID, OmitEmpty),
                          field("goal", &R::Goal, OmitEmpty),
                          field("directions", &R::Directions, OmitEmpty),
                          field("light", &R::Light, OmitEmpty),
                          field("variants", &R::Variants, OmitEmpty),
                          field("grades", &R::Grades, OmitEmpty)};
    }
    static constexpr auto jsonNotes() {
        return std::array{
            note("focus", "For revise only, instead of variants. Generate outline, finish, or shadow alternatives from "
                          "the winner. Preserves all edits. Shadow requires toon ink or toon sky."),
            note("preserve_shape", "Set at start to disqualify any edit changing occupied coordinates, including "
                                   "equal-count moves."),
            note("action", "start, resume, revise, finish or stop. Every decision needs the current board_id and one "
                           "grade per row in order."),
            note("goal", "At start describe game use, emotion, fixed details and success criteria."),
            note("directions", "At start choose 2..4 directions. Include the opposite view."),
            note("light", "At start choose day, dusk or night."),
            note("variants", "Start with 2..3 alternatives or omit for automatic styles. Revise with 1..3 alternatives "
                             "targeting the weakest aspect. Row A is retained automatically."),
        };
    }
};

// --- results

struct briefOutput {
    // The last two members are omittable, so a brief without an art preset need not mention
    // either. ArtGuidance owns its text, whereas artGuidance at the end of the header returns a
    // view.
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
    // These names are upper case, unlike the snake case used by the other records, and they are
    // part of the wire format as written.
    static constexpr auto jsonFields() {
        using json::field;
        return std::tuple{field("R", &paletteColor::R), field("G", &paletteColor::G), field("B", &paletteColor::B)};
    }
};

struct selectedAssetSummary {
    std::string BaseRevision;
    std::array<int64_t, 3> Size{};
    int64_t VoxelCount = 0;
    // A color carries no index of its own, so its position in the list is the only thing that
    // identifies it. Sorting or dropping duplicates would change what a position refers to.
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

// Holds all three coordinates although patchInput gives only x and z, so a cell can be used as an
// edit position without working out the missing axis.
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
    // The order is x, z, width, height, as the JSON name spells out. {4, 0, 8, 16} starts at x 4
    // and z 0 and is 8 wide and 16 high.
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
    // Tells a list that was cut short from one that merely ends there. It is written even when
    // false, so a reader need not guess from the length.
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
    // A vector rather than an array of two so that it can be empty and left out. A fixed pair
    // would report a peak at 0, 0 for a view that has none.
    std::vector<int64_t> PeakXY;
    static constexpr auto jsonFields() {
        using json::field;
        return std::tuple{field("direction", &viewChange::Direction), field("changed_pixels", &viewChange::ChangedPixels),
                          field("max_channel_delta", &viewChange::MaxChannelDelta),
                          field("peak_xy", &viewChange::PeakXY, json::OmitEmpty)};
    }
};

// Used both on its own and as the summary inside previewResult. BaseRevision and ResultRevision
// name the model before and after the edits, and Applied starts false, so it must be set on
// purpose once the result is really stored.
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

// One variant together with its outcome. The recipe is stored whole, so a row can be rendered or
// proposed again without going back to the request that created it.
struct artRow {
    std::optional<voxel::SurfaceDelta> SurfaceDelta;
    int64_t ChangedVoxels = 0;
    std::string Label;
    artTake Recipe;
    std::string ResultRevision;
    std::vector<std::string> Blocked;
    static constexpr auto jsonFields() {
        using json::field;
        using json::OmitEmpty;
        return std::tuple{field("surface_delta", &artRow::SurfaceDelta, OmitEmpty),
                          field("changed_voxels", &artRow::ChangedVoxels), field("label", &artRow::Label),
                          field("recipe", &artRow::Recipe), field("result_revision", &artRow::ResultRevision),
                          field("blocked", &artRow::Blocked, OmitEmpty)};
    }
};

// What was decided in one round. Recipe is a copy and not a reference to a row, so the entry keeps
// its meaning after the rows it was chosen from are replaced.
struct artDecision {
    int64_t Round = 0;
    std::vector<artGrade> Grades;
    std::string Selected;
    artTake Recipe;
    static constexpr auto jsonFields() {
        using json::field;
        return std::tuple{field("round", &artDecision::Round), field("grades", &artDecision::Grades),
                          field("selected", &artDecision::Selected), field("recipe", &artDecision::Recipe)};
    }
};

struct artReport {
    bool PreserveShape = false;
    std::string BoardID;
    int64_t Round = 0;
    std::string Goal;
    std::vector<int64_t> Directions;
    std::string Light;
    // Rows holds a single set with no round number of its own; Round above says which one it is.
    // Earlier rounds survive only as History entries, and that list is left out while it is empty.
    std::vector<artRow> Rows;
    std::vector<artDecision> History;
    std::string State;
    static constexpr auto jsonFields() {
        using json::field;
        using R = artReport;
        return std::tuple{field("preserve_shape", &R::PreserveShape), field("board_id", &R::BoardID),
                          field("round", &R::Round), field("goal", &R::Goal), field("directions", &R::Directions),
                          field("light", &R::Light), field("rows", &R::Rows),
                          field("history", &R::History, json::OmitEmpty), field("state", &R::State)};
    }
};

// What the preview work gives beyond the summary it sends: the images in order, and for a
// framed render whether the candidate moved occupied cells and how its surface changed.
struct previewResult {
    // This member has a jsonFields and the enclosing record has none, so the images and the two
    // shape results need their own way out to the caller.
    proposalSummary Summary;
    std::vector<std::string> Images;
    // Only meaningful for a framed render. With no framing model the default false says that
    // nothing was measured, not that the shape stayed the same.
    bool ShapeChanged = false;
    std::optional<voxel::SurfaceDelta> Surface;
};

// Renders the candidate of `in` through the window's hook, as preview_game does; `framing`
// is the model an art board frames every take by (null for none).
Result<previewResult> previewGame(const callContext& ctx, const Agent& agent, const std::string& token,
                                  const previewInput& in, const voxel::Document* framing,
                                  const Agent::RenderHook& render);

// The guidance sent with a brief for its art preset; empty for none.
std::string_view artGuidance(std::string_view preset);

}  // namespace kubra::studio
