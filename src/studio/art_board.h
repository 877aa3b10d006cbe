#pragma once
// Art boards: rounds of alternative takes of the queued model, rendered side by side for an
// assistant to grade, with the winner chosen by fixed rules.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "studio/agent.h"
#include "studio/tools.h"

namespace kubra::studio {

inline constexpr size_t kMaxTakeOperations = 1024;
inline constexpr size_t kMaxVariants = 3;
inline constexpr int64_t kMaxRounds = 4;
inline constexpr size_t kMaxGoalBytes = 3200;
inline constexpr size_t kMaxEvidenceBytes = 2000;
inline constexpr int kBoardCellWidth = 484;
inline constexpr int kBoardCellHeight = 302;

struct artBoard {
    artReport Report;
    std::string Sheet;  // PNG; empty while the round's rows are still to be drawn

    // The winning row for these grades, or -1 when every row is blocked.
    Result<int> selectTake(const std::vector<artGrade>& grades) const;
};

// The report as assistants see it: every recipe without its operations.
artReport withoutOperations(artReport r);

// Takes that differ from the winner in one setting of the given focus.
Result<std::vector<artTake>> refineArt(const artTake& winner, std::string_view focus);

// Draws every take from the board's directions into rows and the sheet of `board`.
Result<void> renderArt(const callContext& ctx, const Agent& agent, const std::string& token,
                       const voxel::Document& base, artBoard& board, const std::vector<artTake>& takes,
                       const Brief& brief, const Agent::RenderHook& render);

// One action on the pending brief's board; the new board, already stored in the agent.
Result<std::shared_ptr<const artBoard>> directArt(const callContext& ctx, Agent& agent, const std::string& token,
                                                  const artRequest& req, const Agent::RenderHook& render);

}  // namespace kubra::studio
