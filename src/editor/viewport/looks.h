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
    for (int i = 0; i < 5; ++i) names[size_t(i)] = kubra::studio::String(static_cast<kubra::studio::Outline>(i));
    return findName(names, name);
}

// One row of the look table: what the looks popup shows and how the viewport treats it.
struct LookInfo {
    std::string_view Name;
    std::string_view Description;
    bool Orthographic;      // the default projection
    int AA4Samples;         // samples per axis of the model pass with the "AA4" finish
    kubra::studio::Outline Auto;   // the ink style when the outline is Auto; Auto here means none
};

inline constexpr std::array<LookInfo, 16> kLooks = {{
    {kLookNames[0], "パレットの色を確認", false, 1, kubra::studio::Outline::Auto},
    {kLookNames[1], "暖かいキーライトと補助光", false, 1, kubra::studio::Outline::Auto},
    {kLookNames[2], "平行投影と奥行きの霞", true, 1, kubra::studio::Outline::Auto},
    {kLookNames[3], "セル調の光と輪郭", false, 1, kubra::studio::Outline::Solid},
    {kLookNames[4], "昼の光と遠景の霞", false, 1, kubra::studio::Outline::Auto},
    {kLookNames[5], "紙と絵の具の色", false, 1, kubra::studio::Outline::Brush},
    {kLookNames[6], "平坦な色とマットな側面", false, 1, kubra::studio::Outline::Voxel},
    {kLookNames[7], "斜め見下ろしの影と縁光", true, 2, kubra::studio::Outline::Solid},
    {kLookNames[8], "柔らかな日差しと天空光", true, 2, kubra::studio::Outline::Tone},
    {kLookNames[9], "明暗 2 階調と強い光", true, 2, kubra::studio::Outline::Brush},
    {kLookNames[10], "冷たい影と琥珀色の縁光", true, 2, kubra::studio::Outline::Tone},
    {kLookNames[11], "石のくすみと深い赤", true, 2, kubra::studio::Outline::Brush},
    {kLookNames[12], "材質感と柔らかな影", true, 2, kubra::studio::Outline::Auto},
    {kLookNames[13], "逆光と焦点、空気遠近", true, 2, kubra::studio::Outline::Auto},
    {kLookNames[14], "浅い被写界深度", true, 2, kubra::studio::Outline::Auto},
    {kLookNames[15], "減色とディザリング", true, 2, kubra::studio::Outline::Voxel},
}};

// The label of each outline style in the finish controls; Auto shows the look's own style.
inline constexpr std::array<std::string_view, 5> kOutlineLabels = {"", "均一線", "墨筆", "ボクセル", "素材色"};
inline constexpr std::string_view kNoOutlineLabel = "なし";

// The ink style a look draws with: the chosen style, or the look's own when Auto. 0 means
// no ink. Looks past the table have none of their own.
inline int effectiveOutline(int line, int look) {
    if (line != 0) return line;
    if (look < 0 || look >= int(kLooks.size())) return 0;
    return static_cast<int>(kLooks[size_t(look)].Auto);
}

}  // namespace kubra::editor
