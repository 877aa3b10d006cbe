#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/result.h"
#include "studio/starter_models.h"
#include "studio/workspace.h"
#include "voxel/document.h"

namespace kubra::studio {

inline constexpr size_t kMaxPromptRunes = 3200;
inline constexpr size_t kMaxRequestBytes = 262'144;
// Tool calls that run at once; more wait for a free worker, connections do not.
inline constexpr size_t kToolWorkers = 8;
// The longest one tool call may take; a call past it fails before it stores anything, and
// the server's write time-out lies above it. It stays under the 60 seconds after which the
// common clients give up on a request by default, so no client sees a cut answer to a call
// that stored a board. Sixteen pictures fit while the window draws each in under three
// seconds; a window that slow fails the call cleanly.
inline constexpr std::chrono::milliseconds kCallBudget{50'000};
inline constexpr std::chrono::milliseconds kWriteMargin{30'000};

// The time limit of one tool call.
struct callContext {
    std::chrono::steady_clock::time_point deadline;
    // The call's own error once its time is up.
    Result<void> alive() const;
};

struct artBoard;

// The user's one pending request: a prompt on one asset at the revision it had when queued.
struct Brief {
    std::string ID;
    std::string AssetID;
    std::string Prompt;
    std::string ArtPreset;
    std::string Base;
    std::string Status;     // "", "queued", "proposed" or "applied"
    int64_t Changed = 0;
    std::shared_ptr<const voxel::Document> Preview;  // the proposed model
    std::string Result;     // revision of the proposed model

    // The document counts by identity, so a handler can tell that the brief changed while
    // it worked without the lock.
    friend bool operator==(const Brief&, const Brief&) = default;
};

// One image the window loop is asked to draw.
struct GameView {
    const voxel::Document* Framing = nullptr;
    const voxel::Document* Paired = nullptr;
    studio::Outline Outline = studio::Outline::Auto;
    int64_t Ink = 0;
    int64_t Direction = 0;
    int64_t Light = 0;
    int64_t Finish = 0;
    std::string Look;
    int64_t Mix = 100;
    int64_t Shadow = 50;
};

class McpServer;

// The assistant link of one opened workspace: the brief queue and the protocol server.
class Agent {
public:
    // Draws a model for an assistant on the window loop; returns PNG bytes. Called on the
    // serving threads without the lock; it must give up at the deadline.
    using RenderHook = std::function<Result<std::string>(std::chrono::steady_clock::time_point deadline,
                                                         const voxel::Document&, const GameView&)>;
    RenderHook RenderGame;
    // The time limit of each tool call of servers started from now on.
    std::chrono::milliseconds CallBudget = kCallBudget;

    explicit Agent(std::shared_ptr<Workspace> w);
    ~Agent();
    Agent(const Agent&) = delete;
    Agent& operator=(const Agent&) = delete;

    Result<void> Start();
    Result<void> Stop();
    // The endpoint and the token; both empty while stopped.
    std::pair<std::string, std::string> Connection() const;

    Result<void> Queue(std::string_view assetID, std::string_view prompt);
    Brief Current() const;
    void Discard();
    Result<void> Apply();

    // --- used by the tools of a server started with `token`
    Result<Brief> currentFor(const std::string& token) const;
    struct Trial {
        studio::Brief Brief;
        voxel::Document Model;
        int64_t Changed = 0;
    };
    // `batch` is a JSON array in the edit batch format; it is read with the batch reader's
    // own rules, so assistants meet the same limits and messages as files do.
    Result<Trial> simulate(const std::string& token, const std::string& briefID, const std::string& base,
                           std::string_view batch) const;
    // Stores a proposal while the brief is still the queued one it was tried on and, when
    // the proposal came from a board, that board is still the agent's.
    Result<void> propose(const std::string& token, const Brief& tried, std::shared_ptr<const voxel::Document> model,
                         int64_t changed, const artBoard* from = nullptr);
    // The art board of the pending brief `tried`, copied; fails when the brief moved on.
    Result<std::shared_ptr<const artBoard>> boardFor(const std::string& token, const Brief& tried) const;
    // The board of the pending brief, whatever it is; null when none.
    std::shared_ptr<const artBoard> board() const;
    // Replaces the board `was` by `next` while token, brief and board are still the ones copied.
    Result<void> storeBoard(const std::string& token, const Brief& tried, const artBoard* was,
                            std::shared_ptr<const artBoard> next);
    // The tools bound to `token`; the rendering tools only with a render hook.
    std::unique_ptr<McpServer> mcpServer(const std::string& token, RenderHook render = {},
                                         std::chrono::milliseconds budget = kCallBudget);
    Workspace& workspace() const { return *w_; }

private:
    struct serving;

    std::shared_ptr<Workspace> w_;
    mutable std::mutex mu;
    Brief brief_;
    std::shared_ptr<const artBoard> board_;  // belongs to brief_; dropped with it
    std::shared_ptr<serving> server_;
    std::string url_;
    std::string token_;
    // Stopped servers whose tool calls still ran; let go at a later Start or Stop once idle.
    std::vector<std::shared_ptr<serving>> ended_;
};

// Equal length and equal bytes, looking at every byte whatever the first difference.
bool sameSecret(std::string_view a, std::string_view b);

}  // namespace kubra::studio
