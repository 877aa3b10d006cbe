#pragma once
// The media of a work page: stills of the model from four sides and a turntable video.

#include <array>
#include <chrono>
#include <string>
#include <string_view>

#include "base/result.h"
#include "gamepack/video.h"
#include "voxel/document.h"

namespace kubra::posting {

// What bounds a request or a rendering: a stop request and a deadline.
using Context = gamepack::Context;

inline constexpr std::array<std::string_view, 5> kViews = {"front", "right", "back", "left", "turn"};
inline constexpr size_t kMaxTurnBytes = 50000000;
inline constexpr std::chrono::seconds kTurnTimeLimit{30};

struct Media {
    std::string Type;
    std::string Data;
};

// The medium of a view: "image/png" for the stills, "video/mp4" for "turn".
base::Result<Media> Render(const Context& ctx, const voxel::Document& doc, std::string_view view);

// The turntable's encoder run with its program and time limit given, for tests.
struct TurnSettings {
    std::string Program = "ffmpeg";
    std::chrono::milliseconds TimeLimit = kTurnTimeLimit;
};
base::Result<Media> renderTurn(const Context& ctx, const voxel::Document& doc, const TurnSettings& settings);

// The encoder's arguments after the program name, for an output file.
std::vector<std::string> turnArguments(const std::string& output);

}  // namespace kubra::posting
