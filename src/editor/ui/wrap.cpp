/*
 * Splits UTF-8 text into display lines in one pass, starting a new line before any character that
 * would overflow.
 */
#include "editor/ui/wrap.h"

#include "base/utf8.h"

namespace kubra::editor {

std::vector<std::string> wrapForDisplay(std::string_view text, int width) {
    std::vector<std::string> lines;
    std::string cur;
    int units = 0;
    for (size_t i = 0; i < text.size();) {
        size_t len = 1;
        const char32_t r = base::DecodeRune(text, i, len);
        const std::string_view bytes = text.substr(i, len);
        i += len;
        if (r == '\n') {
            lines.push_back(std::move(cur));
            cur.clear();
            units = 0;
            continue;
        }
        if (r < 32 || r == 127 || (r >= 128 && r <= 159)) continue;
        const int u = r < 128 ? 1 : 2;
        // With width 4, two wide characters fill a line and a third starts the next.
        if (units + u > width) {
            lines.push_back(std::move(cur));
            cur.clear();
            units = 0;
        }
        // A one-byte replacement rune means an invalid byte, so valid UTF-8 is written in its
        // place.
        if (r == base::kReplacementChar && len == 1) base::AppendRune(cur, r);
        else cur.append(bytes);
        units += u;
    }
    lines.push_back(std::move(cur));
    return lines;
}

}  // namespace kubra::editor
