#pragma once
// The result record of one produced item (KEY.record.json, and a row of catalog.json
// without its audit), its checksum, the budget test and the comparison with an earlier
// result.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "animation/audit.h"
#include "base/json.h"
#include "base/result.h"
#include "editor/produce/recipe.h"

namespace kubra::editor {

inline constexpr int64_t kMaxGameTicks = 18'000;

struct productionComparison {
    int64_t CellsDelta = 0;
    int64_t TicksDelta = 0;
    std::map<int64_t, int64_t> SurfaceDelta;
    std::vector<std::string> Resolved;
    std::vector<std::string> New;

    static constexpr auto jsonFields() {
        using base::json::field;
        using C = productionComparison;
        return std::tuple{field("cells_delta", &C::CellsDelta), field("ticks_delta", &C::TicksDelta),
                          field("surface_delta", &C::SurfaceDelta, base::json::OmitEmpty),
                          field("resolved", &C::Resolved), field("new", &C::New)};
    }
};

struct productionResult {
    std::string Key;
    std::string Title;
    std::string Fingerprint;
    std::string Scene;
    std::string Sha256;
    bool Reused = false;
    int64_t Added = 0;
    std::map<int64_t, std::array<int64_t, 3>> Padding;
    std::string Status;
    std::string Error;
    std::optional<animation::Audit> Report;
    std::optional<productionComparison> Comparison;
    std::string RecordSha256;

    static constexpr auto jsonFields() {
        using base::json::field;
        using base::json::OmitEmpty;
        using R = productionResult;
        return std::tuple{field("key", &R::Key),
                          field("title", &R::Title, OmitEmpty),
                          field("fingerprint", &R::Fingerprint, OmitEmpty),
                          field("scene", &R::Scene, OmitEmpty),
                          field("sha256", &R::Sha256, OmitEmpty),
                          field("reused", &R::Reused),
                          field("added", &R::Added),
                          field("padding", &R::Padding, OmitEmpty),
                          field("status", &R::Status),
                          field("error", &R::Error, OmitEmpty),
                          field("report", &R::Report, OmitEmpty),
                          field("comparison", &R::Comparison, OmitEmpty),
                          field("record_sha256", &R::RecordSha256, OmitEmpty)};
    }

    // SHA-256 of the record's compact form without its own checksum.
    std::string checksum() const;
};

inline constexpr std::string_view kReady = "ready";
inline constexpr std::string_view kReview = "review";
inline constexpr std::string_view kFailed = "failed";

// The record as written to its file and printed: two-space indented, one final line feed.
base::Result<std::string> printJSON(const productionResult& record);
base::Result<std::string> printJSON(const std::vector<productionResult>& rows);

// The stage's cells and the cells of every model check.
int64_t totalCells(const animation::Audit& a);

// The budget test: the first failing limit gives the error.
base::Result<void> check(const productionBudget& budget, const animation::Audit& report);

// The difference of the current audit to an earlier one; none without both.
std::optional<productionComparison> compareProduction(const std::optional<animation::Audit>& earlier,
                                                      const std::optional<animation::Audit>& current);

}  // namespace kubra::editor
