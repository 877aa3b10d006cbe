#pragma once
#include <array>
#include <optional>
#include <string_view>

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
    for (size_t i = 0; i < N; ++i) {
        const std::string_view n = names[i];
        if (n.size() != name.size()) continue;
        bool same = true;
        for (size_t k = 0; k < n.size() && same; ++k) {
            char a = n[k], b = name[k];
            if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
            if (b >= 'A' && b <= 'Z') b = char(b - 'A' + 'a');
            same = a == b;
        }
        if (same) return int(i);
    }
    return std::nullopt;
}

inline std::optional<int> lookIndex(std::string_view name) { return findName(kLookNames, name); }

}  // namespace kubra::editor
