#include "studio/tools.h"

#include <map>
#include <sstream>

#include "studio/agent.h"
#include "voxel/preview.h"

namespace kubra::studio {

std::string_view artGuidance(std::string_view preset) {
    if (preset == "field")
        return "Keep readable paths and landmarks. Large height changes may help the terrain; do not apply the flat "
               "character rule to the field.";
    if (preset == "character")
        return "Use bold saturated color clusters and a readable silhouette. Prefer painting existing front pixels. "
               "Keep face depth flat; do not turn eyes, cheeks or mouth into protrusions. Use inspect_front_patch for "
               "exact visible coordinates.";
    if (preset == "character3d")
        return "Keep a few broad 3D volumes such as the body, ears and tail. Paint small face and costume details onto "
               "stable surfaces; avoid small irregular depth changes.";
    return {};
}

namespace {

template <typename T>
ToolResult structured(const T& record, std::vector<json::Value> content = {}) {
    auto text = json::Encode(record);
    if (!text) return toolError(text.error().message());
    auto value = json::Parse(*text);
    if (!value) return toolError(value.error().message());
    return ToolResult{std::move(content), std::move(*value), false};
}

// The operations as an edit batch, for the batch reader to judge.
Result<std::string> batchText(const std::vector<editOperation>& ops) { return json::Encode(ops); }

// The brief's asset, loaded fresh and refused when it moved on since the brief was queued.
Result<voxel::Document> loadAtBase(const Agent& agent, const Brief& b) {
    voxel::Document doc = TRY(agent.workspace().Load(b.AssetID));
    if (doc.Revision() != b.Base) return Error("the asset changed; ask the user to discard and requeue");
    return doc;
}

Result<std::string> previewPNG(const voxel::Document& doc) {
    std::ostringstream out;
    TRY(voxel::Preview(doc, out));
    return std::move(out).str();
}

// Caller bounds: each comparison is made so that no sum can overflow.
bool patchFits(const patchInput& p, const std::array<int64_t, 3>& size) {
    if (p.X < 0 || p.Z < 0) return false;
    if (p.Width < 1 || p.Width > kMaxPatchSide || p.Height < 1 || p.Height > kMaxPatchSide) return false;
    return p.X <= size[0] - p.Width && p.Z <= size[2] - p.Height;
}

}  // namespace

std::unique_ptr<McpServer> Agent::mcpServer(const std::string& token) {
    Agent* agent = this;
    std::vector<Tool> tools;

    tools.push_back(typedTool<noArguments>(
        "read_active_brief",
        "Read the one prompt the person queued in the Kubra GUI. Use inspect_selected_asset to see its voxels, review "
        "inspect_surface candidates for paint defects, use direct_art for iterative visual selection, and use "
        "preview_game when available to compare angles before calling submit_proposal once.",
        [agent, token](const noArguments&) -> ToolResult {
            auto b = agent->currentFor(token);
            if (!b) return toolError(b.error().message());
            auto a = agent->workspace().Info(b->AssetID);
            if (!a) return toolError(a.error().message());
            return structured(briefOutput{b->ID, b->Prompt, a->Name, b->Base, b->Status, b->ArtPreset,
                                          std::string(artGuidance(b->ArtPreset))});
        }));

    tools.push_back(typedTool<noArguments>(
        "inspect_selected_asset",
        "Read only the selected asset at the queued base revision. This tool accepts no paths.",
        [agent, token](const noArguments&) -> ToolResult {
            auto b = agent->currentFor(token);
            if (!b) return toolError(b.error().message());
            auto doc = loadAtBase(*agent, *b);
            if (!doc) return toolError(doc.error().message());
            selectedAssetSummary s{b->Base, doc->Size, int64_t(doc->Cells.size()), {}, doc->MaterialNames()};
            for (const auto& c : doc->Palette) s.Palette.push_back({c.R, c.G, c.B});
            std::string text = "Coordinate output disabled above 3000 voxels.";
            if (doc->Cells.size() <= kMaxListedCells) {
                auto encoded = doc->Encode();
                if (!encoded) return toolError(encoded.error().message());
                text = std::move(*encoded);
            }
            std::vector<json::Value> content;
            content.push_back(textContent(std::move(text)));
            return structured(s, std::move(content));
        }));

    tools.push_back(typedTool<patchInput>(
        "inspect_front_patch",
        "Read up to 32 by 32 visible front pixels (X,Z plane, viewed from negative Y) on the exact queued asset. "
        "Returned coordinates can be recolored without changing geometry. This read does not edit assets.",
        [agent, token](const patchInput& p) -> ToolResult {
            auto b = agent->currentFor(token);
            if (!b) return toolError(b.error().message());
            auto doc = loadAtBase(*agent, *b);
            if (!doc) return toolError(doc.error().message());
            if (!patchFits(p, doc->Size)) return toolError("front patch must fit inside the asset and be 1..32 cells per axis");
            // The front cell of a column is its occupied cell of least Y.
            std::map<std::pair<int64_t, int64_t>, patchCell> front;
            for (const auto& [pos, color] : doc->Cells) {
                if (pos.X < p.X || pos.X >= p.X + p.Width || pos.Z < p.Z || pos.Z >= p.Z + p.Height) continue;
                const patchCell cell{{pos.X, pos.Y, pos.Z}, color};
                auto [it, fresh] = front.try_emplace({pos.Z, pos.X}, cell);
                if (!fresh && pos.Y < it->second.At[1]) it->second = cell;
            }
            patchOutput out{b->Base, {p.X, p.Z, p.Width, p.Height}, {}};
            for (const auto& [key, cell] : front) out.FrontCells.push_back(cell);  // Z, then X
            return structured(out);
        }));

    tools.push_back(typedTool<surfaceInput>(
        "inspect_surface",
        "Find up to 128 single-cell gaps and isolated colors across six views of the queued asset. Pass operations "
        "for a trial edit or an empty array for the original. These may be intentional details. Test selected set "
        "operations with preview_game in multiple directions before proposing.",
        [agent, token](const surfaceInput& in) -> ToolResult {
            auto batch = batchText(in.Operations);
            if (!batch) return toolError(batch.error().message());
            auto trial = agent->simulate(token, in.BriefID, in.BaseRevision, *batch);
            if (!trial) return toolError(trial.error().message());
            const int64_t page = in.SurfacePage.value_or(0);
            if (page == 0) {
                auto hints = voxel::SurfaceHints(trial->Model, kMaxSurfaceCandidates + 1);
                surfaceReport r{std::nullopt, trial->Model.Revision(), std::move(hints), false};
                if (int64_t(r.Candidates.size()) > kMaxSurfaceCandidates) {
                    r.Candidates.resize(size_t(kMaxSurfaceCandidates));
                    r.Truncated = true;
                }
                return structured(r);
            }
            std::optional<voxel::Document> saved;
            if (!in.Operations.empty()) {
                auto again = agent->workspace().Load(trial->Brief.AssetID);
                if (!again || again->Revision() != trial->Brief.Base) return toolError("asset revision changed");
                saved = std::move(*again);
            }
            auto proof = voxel::SurfaceProof(trial->Model, page, saved ? &*saved : nullptr);
            if (!proof) return toolError(proof.error().message());
            auto now = agent->currentFor(token);
            if (!now || !(*now == trial->Brief)) return toolError("brief changed");
            auto& [sheet, png] = *proof;
            surfaceReport r{sheet, sheet.Revision, {}, sheet.Page < sheet.Pages};
            std::vector<json::Value> content;
            content.push_back(imageContent(png));
            return structured(r, std::move(content));
        }));

    tools.push_back(typedTool<proposalInput>(
        "submit_proposal",
        "Stage a bounded set of voxel operations for the exact GUI brief. Never applies to workspace files; only the "
        "GUI person can apply. Returns a PNG preview.",
        [agent, token](const proposalInput& in) -> ToolResult {
            // Boards are only made by direct_art, which this server does not offer, so a named
            // board can never be the selected one.
            if (!in.SelectedBoard.empty()) return toolError("選定済みの比較 ID と空の操作リストが必要です");
            auto batch = batchText(in.Operations);
            if (!batch) return toolError(batch.error().message());
            auto trial = agent->simulate(token, in.BriefID, in.BaseRevision, *batch);
            if (!trial) return toolError(trial.error().message());
            if (trial->Changed == 0) return toolError("proposal has no changes");
            auto png = previewPNG(trial->Model);
            if (!png) return toolError(png.error().message());
            auto model = std::make_shared<const voxel::Document>(std::move(trial->Model));
            const std::string result = model->Revision();
            if (auto ok = agent->propose(token, trial->Brief, model, trial->Changed); !ok)
                return toolError(ok.error().message());
            proposalSummary s{{}, trial->Brief.ID, trial->Brief.Base, result, trial->Changed, false};
            std::vector<json::Value> content;
            content.push_back(imageContent(*png));
            return structured(s, std::move(content));
        }));

    return std::make_unique<McpServer>(std::move(tools));
}

}  // namespace kubra::studio
