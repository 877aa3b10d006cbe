/*
 * Runs the rounds in which alternative looks of the queued model are drawn, graded and narrowed to
 * one. directArt checks each request against the agent's brief and current board, prepares a
 * separate new board, lets renderArt fill it when new takes are due, and stores it only if token,
 * brief, asset and board are still the same. Grades sent with finish or revise go through
 * selectTake, whose winner either ends the comparison or becomes row A of the next round.
 * refineArt can derive that round's variants from the winner. A stored board is replaced, not
 * edited, so its readers need no lock.
 */
#include "studio/art_board.h"

#include "base/image.h"
#include "base/label_font.h"
#include "base/png.h"
#include "base/text.h"
#include "studio/asset_id.h"
#include "studio/focus_sheet.h"

namespace kubra::studio {
namespace {

constexpr base::RGBA kBoardBackground{23, 25, 28, 255};
constexpr base::RGBA kCellBackground{43, 48, 57, 255};
constexpr base::RGBA kLabelColor{255, 200, 127, 255};

artTake lookAlone(std::string look, std::string outline = "") {
    artTake t;
    t.Look = std::move(look);
    t.Outline = std::move(outline);
    return t;
}

// The automatic alternatives of a start without variants.
std::vector<artTake> defaultTakes() {
    return {lookAlone("toon sky", "tone"), lookAlone("dark fantasy", "brush"), lookAlone("anime", "solid")};
}

// Gates the shadow focus of refineArt; letter case does not matter.
bool isToon(std::string_view look) { return base::EqualFold(look, "toon ink") || base::EqualFold(look, "toon sky"); }

// A view is usable when something is drawn and nothing drawn touches the image's edge.
bool emptyOrClipped(const base::Image& img) {
    bool drawn = false;
    for (int y = 0; y < img.Height; ++y) {
        for (int x = 0; x < img.Width; ++x) {
            // Pixels under half opacity count as not drawn, so a faint fringe may reach the edge,
            // while one stronger pixel there makes the view unusable.
            if (img.at(x, y).A < 128) continue;
            drawn = true;
            if (x == 0 || y == 0 || x == img.Width - 1 || y == img.Height - 1) return true;
        }
    }
    return !drawn;
}

}  // namespace

// Grades pair with rows by index, and each row needs a valid one, blocked rows included. Blocked
// rows are then passed over however well they are graded, which is how the result can be -1.
Result<int> artBoard::selectTake(const std::vector<artGrade>& grades) const {
    if (grades.size() != Report.Rows.size()) return Error("全案の画像評価が必要です");
    for (const artGrade& g : grades) {
        const bool inRange = g.Intent >= 1 && g.Intent <= 5 && g.Readability >= 1 && g.Readability <= 5 &&
                             g.Craft >= 1 && g.Craft <= 5;
        if (!inRange || base::TrimSpace(g.Evidence).empty() || g.Evidence.size() > kMaxEvidenceBytes)
            return Error("各案に 1〜5 の評価と画像に基づく所見が必要です");
    }
    int best = -1;
    for (size_t i = 0; i < grades.size(); ++i) {
        if (!Report.Rows[i].Blocked.empty()) continue;
        if (best < 0) {
            best = int(i);
            continue;
        }
        const artGrade &g = grades[i], &b = grades[size_t(best)];
        // floor() decides and sum() only breaks its ties: floor 4 with sum 12 beats floor 3 with
        // sum 13. On a full tie the earlier row stays, so row A holds against an equal variant.
        if (g.floor() > b.floor() || (g.floor() == b.floor() && g.sum() > b.sum())) best = int(i);
    }
    return best;
}

// Works on its own copy of the report, so the stored board keeps the operations that a later
// revise needs to redraw the winner.
artReport withoutOperations(artReport r) {
    for (artRow& row : r.Rows) row.Recipe.Operations.reset();
    for (artDecision& d : r.History) d.Recipe.Operations.reset();
    return r;
}

Result<std::vector<artTake>> refineArt(const artTake& winner, std::string_view focus) {
    std::vector<artTake> out;
    if (focus == "finish") {
        // An unset finish counts as aa4, so such a winner yields raw and cel and not a copy of
        // itself.
        const std::string own = winner.Finish.empty() ? "aa4" : winner.Finish;
        for (const char* f : {"raw", "cel", "aa4"}) {
            if (own == f) continue;
            artTake t = winner;
            t.Finish = f;
            out.push_back(std::move(t));
        }
        return out;
    }
    if (focus == "shadow") {
        if (!isToon(winner.Look)) return Error("shadow は toon ink または toon sky 専用です");
        // Steps 16 either way within 0 to 100, with unset read as 50: 50 gives 34 and 66, 10 gives
        // 0 and 26. At 0 or 100 one step lands on the winner's own value and is dropped, leaving a
        // single take.
        const int64_t s = winner.ToonShadow.value_or(50);
        for (int64_t v : {std::max<int64_t>(s - 16, 0), std::min<int64_t>(s + 16, 100)}) {
            if (v == s) continue;
            artTake t = winner;
            t.ToonShadow = v;
            out.push_back(std::move(t));
        }
        return out;
    }
    if (focus == "outline") {
        // The variants all use ink 1, so the winner's own outline is a repeat only if its ink is 1
        // or unset. With another ink all three outlines are offered.
        const bool plainInk = winner.Ink.value_or(1) == 1;
        for (const char* o : {"tone", "solid", "brush"}) {
            if (plainInk && base::EqualFold(winner.Outline, o)) continue;
            artTake t = winner;
            t.Outline = o;
            t.Ink = 1;
            out.push_back(std::move(t));
        }
        return out;
    }
    return Error("focus は outline, finish, shadow のいずれかです");
}

// Rows are appended as they are drawn, so a failure midway leaves the board partly filled;
// directArt passes one that is not stored yet.
Result<void> renderArt(const callContext& ctx, const Agent& agent, const std::string& token,
                       const voxel::Document& base, artBoard& board, const std::vector<artTake>& takes,
                       const Brief& brief, const Agent::RenderHook& render) {
    const auto& dirs = board.Report.Directions;
    // One column for each direction and one row for each take: three directions and four takes
    // make 1452 by 1208 pixels.
    base::Image sheet(kBoardCellWidth * int(dirs.size()), kBoardCellHeight * int(takes.size()), kBoardBackground);
    for (size_t i = 0; i < takes.size(); ++i) {
        const artTake& take = takes[i];
        previewInput in;
        in.BriefID = brief.ID;
        in.BaseRevision = brief.Base;
        in.Directions = dirs;
        in.Light = board.Report.Light;
        in.Look = take.Look;
        in.Finish = take.Finish;
        in.Outline = take.Outline;
        in.Ink = take.Ink;
        in.ToonMix = take.ToonMix;
        in.ToonShadow = take.ToonShadow;
        in.Operations = take.Operations;
        const previewResult r = TRY(previewGame(ctx, agent, token, in, &base, render));

        artRow row;
        row.SurfaceDelta = r.Surface;
        row.ChangedVoxels = r.Summary.ChangedVoxels;
        row.Label = std::string(1, char('A' + i));
        row.Recipe = take;
        row.ResultRevision = r.Summary.ResultRevision;
        // A blocked row stays on the sheet and still has to be graded; the reasons collected here
        // only keep it from winning.
        if (board.Report.PreserveShape && r.ShapeChanged) row.Blocked.push_back("shape_changed");
        for (size_t j = 0; j < dirs.size() && j < r.Images.size(); ++j) {
            auto img = base::DecodePNG(r.Images[j], int64_t(kGameImageWidth) * kGameImageHeight);
            if (!img || img->Width != kGameImageWidth || img->Height != kGameImageHeight)
                return Error("検品用の描画が不正です");
            if (emptyOrClipped(*img)) row.Blocked.push_back("view " + std::to_string(dirs[j]) + ": empty or clipped");
            const int x0 = kBoardCellWidth * int(j), y0 = kBoardCellHeight * int(i);
            base::DrawLabel(sheet, x0 + 16, y0 + 20, row.Label + "   /   VIEW " + std::to_string(dirs[j]), kLabelColor);
            // The render is blended over this fill, so its transparent parts show the cell colour.
            // The 28 pixels above it hold the label.
            sheet.fillRect(x0, y0 + 28, x0 + kGameImageWidth, y0 + 28 + kGameImageHeight, kCellBackground);
            for (int y = 0; y < img->Height; ++y)
                for (int x = 0; x < img->Width; ++x) sheet.blend(x0 + x, y0 + 28 + y, img->at(x, y));
        }
        board.Report.Rows.push_back(std::move(row));
    }
    board.Sheet = TRY(base::EncodePNG(sheet));
    return {};
}

Result<std::shared_ptr<const artBoard>> directArt(const callContext& ctx, Agent& agent, const std::string& token,
                                                  const artRequest& req, const Agent::RenderHook& render) {
    // An empty batch changes nothing: the call serves to check token, brief and revision and to
    // load the untouched model that the takes are drawn from.
    const Agent::Trial base = TRY(agent.simulate(token, req.BriefID, req.BaseRevision, ""));
    const std::shared_ptr<const artBoard> current = TRY(agent.boardFor(token, base.Brief));
    if (!req.Focus.empty() && (req.Action != "revise" || req.Variants))
        return Error("focus は revise で variants と分けて指定してください");
    if (req.Action == "resume") {
        if (!current) return Error("比較は未開始です");
        return current;
    }
    // The caller must name the board it last saw, or none if there is none. Each stored action
    // draws a new ID, so a repeated or outdated request stops here.
    if (req.BoardID != (current ? current->Report.BoardID : ""))
        return Error("比較が更新されています。resume で再確認してください");

    auto next = std::make_shared<artBoard>();
    // Refers into next, so it still points at the right report after the current board is copied
    // over it below.
    artReport& r = next->Report;
    artTake rowA = lookAlone("quarter");
    std::vector<artTake> variants = req.Variants.value_or(std::vector<artTake>{});
    if (req.Action == "start") {
        const std::string goal = req.Goal.value_or("");
        if (req.Grades || base::TrimSpace(goal).empty() || goal.size() > kMaxGoalBytes)
            return Error("制作の狙いを指定してください");
        r.PreserveShape = req.PreserveShape.value_or(false);
        r.Goal = goal;
        r.Light = req.Light.value_or("").empty() ? "day" : *req.Light;
        r.Directions = req.Directions.value_or(std::vector<int64_t>{0, 2, 4});
        bool opposite = false;
        if (!r.Directions.empty()) {
            // The view opposite the first lies four steps on in a circle of eight: 0 needs 4, and
            // 6 needs 2. The second remainder brings a negative first direction into 0 to 7.
            const int64_t want = ((r.Directions[0] + 4) % 8 + 8) % 8;
            for (int64_t d : r.Directions) opposite = opposite || d == want;
        }
        if (r.Directions.size() < 2 || r.Directions.size() > 4 || !opposite)
            return Error("2〜4 方向で先頭の反対側も指定してください");
        if (!req.Variants) variants = defaultTakes();
        else if (variants.size() < 2) return Error("比較用に 2 案以上指定してください");
    } else if (req.Action == "stop" || req.Action == "finish" || req.Action == "revise") {
        if (!current || current->Report.State != "review" || req.Goal || req.Light || req.Directions ||
            req.PreserveShape)
            return Error("比較中の条件は変更できません");
        *next = *current;
        // Stop and finish keep the copied rows and sheet; the sheet being non-empty is what skips
        // the drawing further down.
        if (req.Action == "stop") {
            r.State = "stopped";
        } else {
            const std::vector<artGrade> grades = req.Grades.value_or(std::vector<artGrade>{});
            const int win = TRY(current->selectTake(grades));
            if (win < 0) return Error("有効な案がありません。stop で中止してください");
            const artRow& winner = current->Report.Rows[size_t(win)];
            // Recorded before the checks that follow, which is harmless because a refusal drops
            // next and leaves the stored board as it was.
            r.History.push_back(artDecision{r.Round, grades, winner.Label, winner.Recipe});
            if (req.Action == "finish") {
                if (req.Variants || grades[size_t(win)].floor() < 4)
                    return Error("採用には全項目 4 以上の案が必要です。修正または中止してください");
                r.State = "selected";
            } else {
                // The winner is drawn again as row A, so new variants are graded beside it and it
                // can win again.
                rowA = winner.Recipe;
                if (!req.Focus.empty()) variants = TRY(refineArt(winner.Recipe, req.Focus));
                // A revise at round 3 draws round 4; one at round 4 is refused.
                if (r.Round >= kMaxRounds || variants.empty()) return Error("修正は 4 ラウンドまで。新案が必要です");
                // Clearing the sheet requests the new drawing, and the old rows must go because
                // renderArt appends.
                r.Rows.clear();
                next->Sheet.clear();
            }
        }
    } else {
        return Error("比較操作が不正です");
    }

    r.BoardID = TRY(AssetID());
    if (next->Sheet.empty()) {
        for (size_t i = 0; i < variants.size(); ++i) {
            if (variants[i].Operations && variants[i].Operations->size() > kMaxTakeOperations)
                return Error("案 " + std::to_string(i + 1) + " の操作は最大 " + std::to_string(kMaxTakeOperations) +
                             " 件です");
        }
        // With row A in front, a round has at most four rows, A to D.
        if (variants.size() > kMaxVariants) return Error("新案は 3 件までです");
        r.Round += 1;
        r.State = "review";
        std::vector<artTake> takes{rowA};
        takes.insert(takes.end(), variants.begin(), variants.end());
        TRY(renderArt(ctx, agent, token, base.Model, *next, takes, base.Brief, render));
    }
    // Drawing ran without the agent's lock and may have taken long, so time limit and asset
    // revision are checked again before anything is stored.
    TRY(ctx.alive());
    auto again = agent.workspace().Load(base.Brief.AssetID);
    if (!again || again->Revision() != base.Brief.Base) return Error("元の素材が変更されました");
    // The board is compared by address; current is held until here, so no newer board can have
    // taken that address.
    TRY(agent.storeBoard(token, base.Brief, current.get(), next));
    return std::shared_ptr<const artBoard>(std::move(next));
}

}  // namespace kubra::studio
