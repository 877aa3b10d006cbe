#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace kubra::editor {

// Breaks text into display lines of at most `width` units: ASCII counts 1, anything else
// 2. Line feeds end lines, other control characters are dropped, and the last line is kept
// even when empty.
std::vector<std::string> wrapForDisplay(std::string_view text, int width);

}  // namespace kubra::editor
