#pragma once
#include <string_view>

#include "base/image.h"

namespace kubra::base {

// The fixed-pitch 7 × 13 bitmap font of exported pictures: every character advances 7
// pixels, lines are 13 pixels, 11 above the baseline and 2 below.
inline constexpr int kLabelAdvance = 7;
inline constexpr int kLabelLineHeight = 13;
inline constexpr int kLabelAscent = 11;

// Width in pixels of a UTF-8 text (7 per character).
int LabelWidth(std::string_view utf8);

// Draws a UTF-8 text with the start of its baseline at (x, baselineY). Opaque colours
// replace the pixels they cover; others are blended. Characters the font lacks draw its
// replacement glyph.
void DrawLabel(Image& img, int x, int baselineY, std::string_view utf8, RGBA color);

}  // namespace kubra::base
