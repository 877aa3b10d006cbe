#pragma once
// The director's side of the direct command: one tool, direct_motion, through which an
// assistant opens a board of three takes of one motion, reviews them, revises from the best
// for up to four rounds and finishes, optionally saving the winner as a new scene archive.
// The loaded scene never changes; every take works on a library of its own.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <tuple>
#include <vector>

#include "animation/library.h"
#include "base/image.h"
#include "base/result.h"
#include "editor/direct/takes.h"
#include "editor/scene/scene_archive.h"
#include "gamepack/video.h"
#include "studio/mcp.h"

namespace kubra::editor {

inline constexpr int64_t kMaxRounds = 4;
inline constexpr std::string_view kCancelled = "the call was cancelled";

// The tool's arguments.
struct directInput {
    std::string focus;
    std::string action;
    int64_t target = 0;
    std::string goal;
    std::string board;
    std::vector<takeReview> reviews;
    std::vector<takeIdea> ideas;
    bool video = false;
    bool save = false;

    static constexpr auto jsonFields() {
        using json::field;
        using json::OmitEmpty;
        return std::tuple{field("focus", &directInput::focus, OmitEmpty),   field("action", &directInput::action),
                          field("target", &directInput::target, OmitEmpty), field("goal", &directInput::goal, OmitEmpty),
                          field("board", &directInput::board, OmitEmpty),   field("reviews", &directInput::reviews, OmitEmpty),
                          field("ideas", &directInput::ideas, OmitEmpty),   field("video", &directInput::video, OmitEmpty),
                          field("save", &directInput::save, OmitEmpty)};
    }
    static constexpr auto jsonNotes() {
        using kubra::studio::note;
        return std::array{
            note("focus", "Use choreography instead of ideas for contrasting poses and flight paths with fixed timing."),
            note("action", "catalog, start, revise, finish or stop"),
            note("target", "Actor clip or sequence ID for start."),
            note("reviews", "A B C in order. Score 1-5 each and explain a visible tradeoff at the cited tick."),
            note("ideas", "Exactly two alternatives relative to winner. Omit for automatic tempo or FX variants."),
            note("save", "Only with finish and an operator-provided output path."),
        };
    }
};

// One finished round of a board.
struct takeDecision {
    std::vector<takeIdea> ideas;  // of takes B and C
    std::string board;
    std::string winner;
    std::vector<takeReview> reviews;

    static constexpr auto jsonFields() {
        using json::field;
        return std::tuple{field("ideas", &takeDecision::ideas), field("board", &takeDecision::board),
                          field("winner", &takeDecision::winner), field("reviews", &takeDecision::reviews)};
    }
};

// The open board, and the tool's result.
struct directResult {
    std::vector<takeDecision> history;
    bool video = false;
    std::optional<animation::Library> catalog;
    std::string board;
    std::string goal;
    int64_t target = 0;
    int64_t round = 0;
    std::vector<takeInfo> takes;
    std::string winner;
    bool saved = false;

    static constexpr auto jsonFields() {
        using json::field;
        using json::OmitEmpty;
        using R = directResult;
        return std::tuple{field("history", &R::history, OmitEmpty), field("video", &R::video, OmitEmpty),
                          field("catalog", &R::catalog, OmitEmpty), field("board", &R::board, OmitEmpty),
                          field("goal", &R::goal, OmitEmpty),       field("target", &R::target, OmitEmpty),
                          field("round", &R::round, OmitEmpty),     field("takes", &R::takes, OmitEmpty),
                          field("winner", &R::winner, OmitEmpty),   field("saved", &R::saved, OmitEmpty)};
    }
};

// Renders one stage frame of the library's sequence or clip at a tick; ends early with the
// cancellation error once `stop` is requested.
using renderFunc = std::function<base::Result<base::Image>(std::stop_token stop,
                                                           std::shared_ptr<const animation::Library> book,
                                                           int64_t id, int64_t tick)>;

// Encodes raw RGBA frames as MP4 (the studio's video encoder; tests give another).
using videoEncoder = std::function<base::Result<std::string>(const gamepack::Context&, int width, int height,
                                                             const gamepack::FrameWriter&)>;

// The pictures of a board before they are encoded.
struct takeFrames {
    base::Image sheet;
    std::vector<base::Image> video;  // one per tick of the longest take; none without video
};

// The PNG sheet and the optional video of a board.
struct takePreview {
    std::string png;
    std::string mp4;  // empty without video
};

class motionDirector {
public:
    motionDirector(sceneArchive scene, std::string out, renderFunc render, videoEncoder encode = gamepack::EncodeVideo);

    // The protocol server with the one tool.
    std::unique_ptr<kubra::studio::McpServer> server();

    // One tool call. On error the open board is exactly as before.
    base::Result<std::pair<std::optional<takePreview>, directResult>> call(std::stop_token stop, const directInput& in);

    // The sheet (and with video the MP4) of the board's three takes.
    base::Result<takePreview> preview(std::stop_token stop, bool video, const directResult& board);
    // The sheet and the video frames of preview, rendered but not encoded.
    base::Result<takeFrames> frames(std::stop_token stop, bool video, const directResult& board);

    // The scene's sequences that play a clip the take changed.
    std::vector<int64_t> affectedSequences(const takeInfo& take) const;

    // The open board, copied.
    directResult current() const;

private:
    base::Result<directResult> round(std::stop_token stop, const directInput& in, directResult work, takeInfo a,
                                     std::optional<takePreview>& pictures);

    mutable std::mutex mu_;
    sceneArchive scene_;
    std::shared_ptr<const animation::Library> library_;
    std::string out_;
    renderFunc render_;
    videoEncoder encode_;
    directResult current_;
};

// The tool's description, as assistants read it.
std::string_view directDescription();

// A new board ID: 26 characters of base 32 from 130 random bits.
std::string newBoardID();

// The cancellation error of a tool call.
base::Error cancelledError();

}  // namespace kubra::editor
