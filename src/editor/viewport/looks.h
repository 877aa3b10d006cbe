#pragma once
#include <array>
#include <optional>
#include <string_view>

#include "base/text.h"
#include "studio/starter_models.h"

namespace kubra::editor {

// The sixteen looks of the orbit viewport by index, from "Neutral" to "Dark Pixel".
inline constexpr std::array<std::string_view, 16> kLookNames = {
    "Neutral",      "Studio", "Diorama",   "Anime",     "Highland",  "Storybook", "Pixel Flat", "Quarter",
    "Toon Sky",     "Toon Ink", "Dark Fantasy", "Gothic", "Realistic", "Cinematic", "Miniature", "Dark Pixel",
};
// Surface finishes and lights of the viewport.
inline constexpr std::array<std::string_view, 3> kFinishNames = {"Raw", "Cel", "AA4"};
inline constexpr std::array<std::string_view, 3> kLightNames = {"Day", "Dusk", "Night"};

// The index of a name in one of the tables, compared without regard to case; the first match.
template <size_t N>
std::optional<int> findName(const std::array<std::string_view, N>& names, std::string_view name) {
    for (size_t i = 0; i < N; ++i)
        if (base::EqualFold(names[i], name)) return int(i);
    return std::nullopt;
}

inline std::optional<int> lookIndex(std::string_view name) { return findName(kLookNames, name); }

// The outline style of a name ("Auto", "Solid", "Brush", "Voxel", "Tone").
inline std::optional<int> outlineIndex(std::string_view name) {
    std::array<std::string_view, 5> names{};
    for (int i = 0; i < 5; ++i) names[size_t(i)] = studio::String(static_cast<studio::Outline>(i));
    return findName(names, name);
}

}  // namespace kubra::editor
