/*
 * Seals result records with a checksum, renders them as JSON and judges the audits behind them.
 * The budget test and the comparison both take their cell sums from totalCells, so a limit and a
 * reported change measure the same thing. No state is kept between calls.
 */
#include "editor/produce/production_result.h"

#include <algorithm>
#include <set>

#include "base/digest.h"

namespace kubra::editor {

using base::Error;
using base::Result;

std::string productionResult::checksum() const {
    productionResult bare = *this;
    // An empty RecordSha256 is omitted from the JSON, so the digest is the same before and after
    // the checksum is stored in the record.
    bare.RecordSha256.clear();
    auto compact = base::json::Encode(bare);
    // Only numbers that cannot be written fail, and an audit holds none of those.
    return base::Sha256Hex(compact ? *compact : std::string());
}

Result<std::string> printJSON(const productionResult& record) {
    std::string text = TRY(base::json::EncodeIndent(record, "  "));
    text += '\n';
    return text;
}

Result<std::string> printJSON(const std::vector<productionResult>& rows) {
    std::string text = TRY(base::json::EncodeIndent(rows, "  "));
    text += '\n';
    return text;
}

int64_t totalCells(const animation::Audit& a) {
    int64_t total = a.StageCells;
    for (const auto& m : a.Models) total += m.Cells;
    return total;
}

Result<void> check(const productionBudget& budget, const animation::Audit& report) {
    const int64_t cells = totalCells(report);
    if (budget.MaxCells > 0 && cells > budget.MaxCells)
        return base::errorf("モデル合計 {} セルが予算 {} を超えました", cells, budget.MaxCells);
    if (budget.MaxTicks > 0 && report.Ticks > budget.MaxTicks)
        return base::errorf("合計 {} コマが予算 {} を超えました", report.Ticks, budget.MaxTicks);
    // A budget limit of 0 means no limit, but this cap holds regardless: with MaxTicks 20000, a
    // report of 19000 ticks passes the test above and fails here.
    if (report.Ticks > kMaxGameTicks) return base::errorf("ゲーム用 ZIP は合計 {} コマまでです", kMaxGameTicks);
    for (const auto& issue : report.Issues)
        if (std::find(budget.Block.begin(), budget.Block.end(), issue.Code) != budget.Block.end())
            return base::errorf("{}  /  動作 {}  {} f  {}", issue.Code, issue.Clip, issue.Tick, issue.Detail);
    return {};
}

namespace {

// Tick and Detail are left out, so an issue that moved within its clip keeps its identity, and
// repeats collapse into one entry.
std::set<std::string> identities(const animation::Audit& a) {
    std::set<std::string> out;
    for (const auto& i : a.Issues) out.insert(fmt::format("{}/{}/{}/{}", i.Role, i.Clip, i.Sequence, i.Code));
    return out;
}

}  // namespace

std::optional<productionComparison> compareProduction(const std::optional<animation::Audit>& earlier,
                                                      const std::optional<animation::Audit>& current) {
    if (!earlier || !current) return std::nullopt;
    const auto before = identities(*earlier), now = identities(*current);
    productionComparison c;
    std::set_difference(before.begin(), before.end(), now.begin(), now.end(), std::back_inserter(c.Resolved));
    std::set_difference(now.begin(), now.end(), before.begin(), before.end(), std::back_inserter(c.New));
    c.CellsDelta = totalCells(*current) - totalCells(*earlier);
    c.TicksDelta = current->Ticks - earlier->Ticks;
    // An earlier count smaller than its own hint list is not used as a baseline. Equal counts
    // leave no entry; 5 before and 3 now record -2.
    for (const auto& m : current->Models)
        for (const auto& p : earlier->Models)
            if (p.Role == m.Role && p.HintCount >= int64_t(p.Hints.size()) && p.HintCount != m.HintCount)
                c.SurfaceDelta[m.Role] = m.HintCount - p.HintCount;
    return c;
}

}  // namespace kubra::editor
