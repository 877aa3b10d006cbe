/*
 * Builds the tool server through which an assistant reads the queued brief, inspects its asset,
 * renders trial edits and stages a proposal. The handlers capture a token rather than a brief, so
 * the brief is looked up when a tool is called. Edits travel as a JSON batch into Agent::simulate,
 * which yields a trial model to inspect, draw or hand to propose. Because rendering is slow,
 * previewGame checks the brief again around it, and the asset's revision once more at the end.
 */
#include "studio/tools.h"

#include <map>
#include <memory>
#include <mutex>
#include <sstream>

#include "base/text.h"
#include "studio/agent.h"
#include "studio/art_board.h"
#include "studio/focus_sheet.h"
#include "voxel/model_file.h"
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
    // An asset without a stored preset has an empty word and ends here, so read_active_brief then
    // sends empty guidance.
    return {};
}

namespace {

template <typename T>
ToolResult structured(const T& record, std::vector<json::Value> content = {}) {
    // The record is encoded and parsed back, so the result holds a JSON value shaped by the
    // record's own field rules. A failure in either step becomes a tool error, which lets handlers
    // return this directly.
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
    // Coordinates and colors read from a newer model would not fit the base revision that the
    // assistant's edits must name.
    if (doc.Revision() != b.Base) return Error("the asset changed; ask the user to discard and requeue");
    return doc;
}

Result<std::string> previewPNG(const voxel::Document& doc) {
    std::ostringstream out;
    TRY(voxel::Preview(doc, out));
    // Calling str() on the moved stream hands over its buffer instead of copying the image.
    return std::move(out).str();
}

// What inspect_selected_asset answers about one model file. Decoding the cells and writing
// them out again are nearly the whole cost of the call, and assistants ask about the same
// file over and over, several at once; the same bytes always give the same answer, so the
// answer for the bytes last read is kept and given again while the file still holds them.
struct inspection {
    // The key of the kept answer, compared in full rather than by a hash.
    std::string Bytes;
    // Held apart from the answer so that a call can compare it with the base of its own brief.
    std::string Revision;
    ToolResult Answer;
};

// Holds the last inspection for calls that may run at the same time. The mutex covers just the
// pointer; the object behind it is const once stored, so a reader goes on using its own shared
// pointer while set puts another in place.
class keptInspection {
public:
    std::shared_ptr<const inspection> get() const {
        std::lock_guard lock(mu_);
        return last_;
    }
    void set(std::shared_ptr<const inspection> i) {
        std::lock_guard lock(mu_);
        last_ = std::move(i);
    }

private:
    mutable std::mutex mu_;
    std::shared_ptr<const inspection> last_;
};

// Does the work that depends on the bytes alone. The brief's base is left out on purpose, since
// one kept answer can serve calls made for different briefs.
Result<std::shared_ptr<const inspection>> inspectModel(std::string bytes) {
    const voxel::Document doc = TRY(voxel::Decode(bytes));
    auto out = std::make_shared<inspection>();
    out->Revision = doc.Revision();
    selectedAssetSummary s{out->Revision, doc.Size, int64_t(doc.Cells.size()), {}, doc.MaterialNames()};
    for (const auto& c : doc.Palette) s.Palette.push_back({c.R, c.G, c.B});
    std::string text = "Coordinate output disabled above 3000 voxels.";
    std::optional<std::string> failed;
    // A model above the limit still gets its full summary; just the cell listing is replaced by
    // the notice.
    if (doc.Cells.size() <= kMaxListedCells) {
        auto encoded = doc.Encode();
        if (encoded) text = std::move(*encoded);
        else failed = encoded.error().message();
    }
    std::vector<json::Value> content;
    content.push_back(textContent(std::move(text)));
    // A failed encoding becomes the kept answer too, so the same bytes are not encoded again
    // merely to fail again.
    ToolResult answer = failed ? toolError(*failed) : structured(s, std::move(content));
    // The answer is turned into JSON text once, here. Copies of the ToolResult share that string
    // through the pointer, which makes repeated answers cheap; the other members of Answer keep
    // their defaults.
    out->Answer.Written = std::make_shared<const std::string>(resultJSON(std::move(answer)));
    out->Bytes = std::move(bytes);
    return std::shared_ptr<const inspection>(std::move(out));
}

// Caller bounds: each comparison is made so that no sum can overflow.
bool patchFits(const patchInput& p, const std::array<int64_t, 3>& size) {
    if (p.X < 0 || p.Z < 0) return false;
    // The sides are bounded before they are subtracted below, so the differences stay in range.
    if (p.Width < 1 || p.Width > kMaxPatchSide || p.Height < 1 || p.Height > kMaxPatchSide) return false;
    // In a model 16 cells wide, a Width of 8 allows X from 0 to 8. A Width of 20 gives -4, which
    // no X accepted above can satisfy.
    return p.X <= size[0] - p.Width && p.Z <= size[2] - p.Height;
}

}  // namespace

namespace {

// The lower-case look names an assistant may ask for; the toon looks take toon settings.
constexpr std::string_view kToonLooks[] = {"toon sky", "toon ink"};
// Entries must be lower case, because previewGame lowers the requested look before it searches
// here.
constexpr std::string_view kPlainLooks[] = {"quarter",   "anime",     "gothic",     "realistic",  "storybook",
                                            "cinematic", "miniature", "dark pixel", "pixel flat", "dark fantasy"};

// Changes ASCII letters alone, whatever the locale; the bytes of other UTF-8 characters pass
// through as they are.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

bool contains(const auto& list, std::string_view v) {
    for (std::string_view x : list)
        if (x == v) return true;
    return false;
}

Result<int64_t> lightOf(std::string_view s) {
    if (s.empty() || s == "day") return 0;
    if (s == "dusk") return 1;
    if (s == "night") return 2;
    return Error("expected day, dusk or night");
}

// An omitted finish means aa4, which is the value 2, and not raw, which is 0.
Result<int64_t> finishOf(std::string_view s) {
    if (s.empty() || s == "aa4") return 2;
    if (s == "raw") return 0;
    if (s == "cel") return 1;
    return Error("expected raw, cel or aa4");
}

Result<Outline> outlineOf(std::string_view s) {
    if (s.empty()) return Outline::Auto;
    // The position is cast straight to Outline, so this order must match the enumerators: "brush"
    // is found at index 2 and becomes Outline::Brush.
    constexpr std::string_view names[] = {"Auto", "Solid", "Brush", "Voxel", "Tone"};
    for (int i = 0; i < 5; ++i)
        if (base::EqualFold(names[i], s)) return Outline(i);
    return Error("expected auto, solid, brush, voxel or tone");
}

// Shape changed: a different count of occupied cells, or an occupied cell empty in `framing`.
bool shapeDiffers(const voxel::Document& doc, const voxel::Document& framing) {
    // Equal counts make the one-way search below sufficient: if no cell of doc is absent from
    // framing and the totals agree, both occupy the same cells. Colors are ignored, so a repaint
    // does not count as a changed shape.
    if (doc.Cells.size() != framing.Cells.size()) return true;
    for (const auto& [pos, color] : doc.Cells)
        if (!framing.Cells.contains(pos)) return true;
    return false;
}

}  // namespace

// Checks the request, simulates the edit, draws the images and fills the summary; nothing is
// staged. The framing model may be null. When present, it goes to each render and is also what the
// final shape and surface comparison is made against.
Result<previewResult> previewGame(const callContext& ctx, const Agent& agent, const std::string& token,
                                  const previewInput& in, const voxel::Document* framing,
                                  const Agent::RenderHook& render) {
    const bool compareOriginal = in.CompareOriginal.value_or(false);
    const bool comparePalette = in.ComparePalette.value_or(false);
    // Focus works on pairs of images, and without a comparison mode there are none.
    if (in.FocusChanges.value_or(false) && !compareOriginal && !comparePalette)
        return Error("focus_changes requires comparison");
    const int64_t direction = in.Direction.value_or(0);
    if (direction < 0 || direction > 7) return Error("direction must be 0..7");
    // A given Directions list replaces Direction; a single direction becomes a list of one, so the
    // drawing loop has one form. Direction is range-checked even when the list is used.
    const std::vector<int64_t> directions = in.Directions ? *in.Directions : std::vector<int64_t>{direction};
    // The two comparison modes exclude each other because each decides what the two images of a
    // pair show.
    if (directions.empty() || directions.size() > 8 || (compareOriginal && comparePalette))
        return Error("use 1..8 directions and at most one comparison mode");
    bool seen[8] = {};
    for (int64_t d : directions) {
        // The range test has to come before seen[d], which has eight slots. The list 0, 2, 2 fails
        // at its third entry.
        if (d < 0 || d > 7 || seen[d]) return Error("directions must be distinct values from 0 to 7");
        seen[d] = true;
    }
    const int64_t light = TRY(lightOf(in.Light));
    // Absent operations are encoded as an empty list, so an unedited model takes the same path
    // through simulate.
    auto batch = TRY(json::Encode(in.Operations.value_or(std::vector<editOperation>{})));
    Agent::Trial trial = TRY(agent.simulate(token, in.BriefID, in.BaseRevision, batch));
    const int64_t finish = TRY(finishOf(in.Finish));
    const Outline outline = TRY(outlineOf(in.Outline));
    const int64_t ink = in.Ink.value_or(1);
    if (ink < 0 || ink > 8) return Error("ink must be 0..8");
    std::string look = lower(in.Look);
    if (look.empty()) look = "quarter";
    if (contains(kToonLooks, look)) {
        // The defaults 100 and 50 lie inside the range, so just a value given by the caller can
        // fail.
        const int64_t mix = in.ToonMix.value_or(100), shadow = in.ToonShadow.value_or(50);
        if (mix < 0 || mix > 100 || shadow < 0 || shadow > 100) return Error("toon parameters must be 0..100");
    } else if (contains(kPlainLooks, look)) {
        // Palette comparison counts as a toon control because its pair differs in the toon mix.
        if (comparePalette || in.ToonMix || in.ToonShadow) return Error("toon controls require toon sky or toon ink");
    } else {
        return Error("expected quarter, toon sky, toon ink, anime, pixel flat, storybook, dark fantasy, gothic, "
                     "realistic, cinematic, miniature or dark pixel");
    }
    std::optional<voxel::Document> saved;
    if (compareOriginal) {
        saved = TRY(agent.workspace().Load(trial.Brief.AssetID));
        // The saved model must still be the brief's base; otherwise the pair would show someone's
        // later changes along with the trial operations.
        if (saved->Revision() != trial.Brief.Base) return Error("base changed before comparison");
    }

    previewResult out;
    // Draws one image and appends it, so the order of calls is the order of the result. The
    // deadline and the brief are tested before each image, since a full request is 8 directions in
    // pairs, 16 renders, and a brief replaced meanwhile should stop the work early.
    auto draw = [&](const voxel::Document& doc, const voxel::Document* paired, int64_t dir, int64_t mix) -> Result<void> {
        TRY(ctx.alive());
        auto now = agent.currentFor(token);
        if (!now || now->ID != trial.Brief.ID || now->Status != "queued") return Error("brief changed during preview");
        GameView view{.Framing = framing, .Paired = paired, .Outline = outline, .Ink = ink, .Direction = dir,
                      .Light = light, .Finish = finish, .Look = look, .Mix = mix,
                      .Shadow = in.ToonShadow.value_or(50)};
        out.Images.push_back(TRY(render(ctx.deadline, doc, view)));
        return {};
    };
    const int64_t mix = in.ToonMix.value_or(100);
    for (int64_t d : directions) {
        if (compareOriginal) {
            // The saved image comes first, then the trial, each drawn with the other as its
            // partner. Directions 0 and 2 give saved 0, trial 0, saved 2, trial 2.
            TRY(draw(*saved, &trial.Model, d, mix));
            TRY(draw(trial.Model, &*saved, d, mix));
        } else if (comparePalette) {
            // Here one model is drawn twice, first with mix 0 and then with the requested mix: a
            // ToonMix of 70 gives a pair at 0 and 70.
            TRY(draw(trial.Model, nullptr, d, 0));
            TRY(draw(trial.Model, nullptr, d, mix));
        } else {
            TRY(draw(trial.Model, nullptr, d, mix));
        }
    }
    if (in.FocusChanges.value_or(false)) {
        // The sheet is made from the images drawn so far and appended after them, so the pairs
        // keep their positions. The check at the top ensures that the images are pairs here.
        auto [png, views] = TRY(focusSheet(directions, out.Images));
        out.Images.push_back(std::move(png));
        out.Summary.Views = std::move(views);
    }
    // The asset is loaded again because draw watches the brief but not the file; a save made
    // during rendering shows up as a different revision.
    const voxel::Document again = TRY(agent.workspace().Load(trial.Brief.AssetID));
    auto now = agent.currentFor(token);
    if (!now || now->ID != trial.Brief.ID || now->Status != "queued" || again.Revision() != trial.Brief.Base)
        return Error("brief or asset changed during preview");
    out.Summary.BriefID = trial.Brief.ID;
    out.Summary.BaseRevision = trial.Brief.Base;
    out.Summary.ResultRevision = trial.Model.Revision();
    out.Summary.ChangedVoxels = trial.Changed;
    // Without a framing model or a changed voxel, ShapeChanged and Surface keep their defaults.
    if (framing && trial.Changed > 0) {
        out.ShapeChanged = shapeDiffers(trial.Model, *framing);
        out.Surface = voxel::CompareSurface(trial.Model, *framing);
    }
    return out;
}

// The handlers keep a plain pointer to this Agent, so it must outlive the returned server. The
// token, the render hook and the budget are copied into the handlers that use them.
std::unique_ptr<McpServer> Agent::mcpServer(const std::string& token, RenderHook render,
                                           std::chrono::milliseconds budget) {
    Agent* agent = this;
    std::vector<Tool> tools;

    tools.push_back(withOutput<briefOutput>(typedTool<noArguments>(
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
        })));

    // The kept inspection belongs to the handler through a shared pointer, so it lives as long as
    // the tool does, and copies of the handler share it.
    tools.push_back(withOutput<selectedAssetSummary>(typedTool<noArguments>(
        "inspect_selected_asset",
        "Read only the selected asset at the queued base revision. This tool accepts no paths.",
        [agent, token, kept = std::make_shared<keptInspection>()](const noArguments&) -> ToolResult {
            auto b = agent->currentFor(token);
            if (!b) return toolError(b.error().message());
            // The file is read on each call because its bytes decide whether the kept answer still
            // holds; what is saved is the decoding and encoding.
            auto bytes = agent->workspace().ReadModel(b->AssetID);
            if (!bytes) return toolError(bytes.error().message());
            auto seen = kept->get();
            if (!seen || seen->Bytes != *bytes) {
                // No lock is held during the work. Two calls that both find other bytes each do it
                // and return their own result, and the later set is the one that stays.
                auto fresh = inspectModel(std::move(*bytes));
                if (!fresh) return toolError(fresh.error().message());
                seen = std::move(*fresh);
                kept->set(seen);
            }
            // Tested for kept and fresh answers alike: unchanged bytes can still belong to a brief
            // with another base.
            if (seen->Revision != b->Base) return toolError("the asset changed; ask the user to discard and requeue");
            return seen->Answer;
        })));

    tools.push_back(withOutput<patchOutput>(typedTool<patchInput>(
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
                // The key is Z, then X, so the map lists the patch row by row. Of cells (3, 5, 2)
                // and (3, 1, 2), the one at Y 1 stays, whichever is met first.
                auto [it, fresh] = front.try_emplace({pos.Z, pos.X}, cell);
                if (!fresh && pos.Y < it->second.At[1]) it->second = cell;
            }
            patchOutput out{b->Base, {p.X, p.Z, p.Width, p.Height}, {}};
            for (const auto& [key, cell] : front) out.FrontCells.push_back(cell);  // Z, then X
            return structured(out);
        })));

    tools.push_back(withOutput<surfaceReport>(typedTool<surfaceInput>(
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
            // Page 0, also the default, lists the candidates as data; another page number asks for
            // an image sheet instead.
            if (page == 0) {
                // One candidate more than the limit is requested to tell a full list from a cut
                // one: 128 found is complete, 129 is cut to 128 and marked truncated.
                auto hints = voxel::SurfaceHints(trial->Model, kMaxSurfaceCandidates + 1);
                surfaceReport r{std::nullopt, trial->Model.Revision(), std::move(hints), false};
                if (int64_t(r.Candidates.size()) > kMaxSurfaceCandidates) {
                    r.Candidates.resize(size_t(kMaxSurfaceCandidates));
                    r.Truncated = true;
                }
                return structured(r);
            }
            std::optional<voxel::Document> saved;
            // The saved model is handed to the proof just when there are operations; without them
            // the trial has no edits to set against it.
            if (!in.Operations.empty()) {
                auto again = agent->workspace().Load(trial->Brief.AssetID);
                if (!again || again->Revision() != trial->Brief.Base) return toolError("asset revision changed");
                saved = std::move(*again);
            }
            auto proof = voxel::SurfaceProof(trial->Model, page, saved ? &*saved : nullptr);
            if (!proof) return toolError(proof.error().message());
            auto now = agent->currentFor(token);
            // The brief is compared as a whole value, since the proof was drawn from the trial
            // made before it.
            if (!now || !(*now == trial->Brief)) return toolError("brief changed");
            auto& [sheet, png] = *proof;
            // On a sheet, the truncated mark means that pages remain: page 2 of 3 sets it, page 3
            // of 3 does not.
            surfaceReport r{sheet, sheet.Revision, {}, sheet.Page < sheet.Pages};
            std::vector<json::Value> content;
            content.push_back(imageContent(png));
            return structured(r, std::move(content));
        })));

    // Both tools draw through the hook, so without one they are not offered at all.
    if (render) {
        tools.push_back(withOutput<artReport>(typedTool<artRequest>(
            "direct_art",
            "Iterate on a queued Studio model. Start, visually inspect the labeled PNG rows, grade all rows, then "
            "revise until every criterion is at least 4 or stop. Rank by minimum grade, total, then earlier row. "
            "Inspect surface_delta before selection. Unseen or blocked images must not be accepted. Up to 4 rounds. "
            "Returns settings and revisions. Voxel edits stay on the board for submit_proposal with selected_board. "
            "Never applies or submits edits.",
            [agent, token, render, budget](const artRequest& req) -> ToolResult {
                // The deadline counts from the start of the call, not from the building of the
                // server, so each call gets the full budget.
                const callContext ctx{std::chrono::steady_clock::now() + budget};
                auto board = directArt(ctx, *agent, token, req, render);
                if (!board) return toolError(board.error().message());
                std::vector<json::Value> content;
                content.push_back(imageContent((*board)->Sheet));
                // The operations are left out of the answer; submit_proposal takes them from the
                // board when it is given the board's ID.
                return structured(withoutOperations((*board)->Report), std::move(content));
            })));

        tools.push_back(withOutput<proposalSummary>(typedTool<previewInput>(
            "preview_game",
            "Render the queued asset alone at 480x270 with optional outline and shading. Use directions [0,2,4,6] "
            "with compare_original for saved/candidate pairs in order at matching scale. Use compare_palette "
            "separately for unlit/shaded toon pairs. Repeat freely before submitting. Does not stage or save edits.",
            [agent, token, render, budget](const previewInput& in) -> ToolResult {
                const callContext ctx{std::chrono::steady_clock::now() + budget};
                // No framing model is passed, so the shape and surface results stay at their
                // defaults, and just the images and the summary are sent.
                auto r = previewGame(ctx, *agent, token, in, nullptr, render);
                if (!r) return toolError(r.error().message());
                std::vector<json::Value> content;
                for (const auto& png : r->Images) content.push_back(imageContent(png));
                return structured(r->Summary, std::move(content));
            })));
    }

    tools.push_back(withOutput<proposalSummary>(typedTool<proposalInput>(
        "submit_proposal",
        "Stage a bounded set of voxel operations for the exact GUI brief. Never applies to workspace files; only the "
        "GUI person can apply. Returns a PNG preview.",
        [agent, token, budget](const proposalInput& in) -> ToolResult {
            const callContext ctx{std::chrono::steady_clock::now() + budget};
            std::shared_ptr<const artBoard> board;
            std::vector<editOperation> ops = in.Operations;
            if (!in.SelectedBoard.empty()) {
                board = agent->board();
                // Edits come from the request or from a selected board, not from both, so a board
                // ID together with operations is refused. The local shared pointer keeps the board
                // alive until propose has used it, even if the agent moves to another board
                // meanwhile.
                if (!board || board->Report.BoardID != in.SelectedBoard || board->Report.State != "selected" ||
                    !in.Operations.empty() || board->Report.History.empty())
                    return toolError("選定済みの比較 ID と空の操作リストが必要です");
                // The newest history entry supplies the edits; a recipe without operations becomes
                // an empty list and is turned away below as having no changes.
                ops = board->Report.History.back().Recipe.Operations.value_or(std::vector<editOperation>{});
            }
            auto batch = batchText(ops);
            if (!batch) return toolError(batch.error().message());
            auto trial = agent->simulate(token, in.BriefID, in.BaseRevision, *batch);
            if (!trial) return toolError(trial.error().message());
            if (trial->Changed == 0) return toolError("proposal has no changes");
            // The image is made before anything is staged, so a failed preview leaves no proposal
            // behind.
            auto png = previewPNG(trial->Model);
            if (!png) return toolError(png.error().message());
            // The model is moved out of the trial here; the lines below use the trial's brief and
            // change count alone.
            auto model = std::make_shared<const voxel::Document>(std::move(trial->Model));
            const std::string result = model->Revision();
            // The last point at which a late call can end without effect, because the next step
            // stages the edit.
            if (auto ok = ctx.alive(); !ok) return toolError(ok.error().message());
            if (auto ok = agent->propose(token, trial->Brief, model, trial->Changed, board.get()); !ok)
                return toolError(ok.error().message());
            proposalSummary s{{}, trial->Brief.ID, trial->Brief.Base, result, trial->Changed, false};
            std::vector<json::Value> content;
            content.push_back(imageContent(*png));
            return structured(s, std::move(content));
        })));

    return std::make_unique<McpServer>(std::move(tools));
}

}  // namespace kubra::studio
