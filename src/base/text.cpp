#include "base/text.h"

#include <fmt/format.h>

#include "base/utf8.h"

namespace kubra::base {
namespace {

// Characters outside ASCII that are spaces, format or control characters rather than
// visible text.
bool invisible(char32_t r) {
    return (r >= 0x80 && r <= 0xA0) || r == 0xAD || r == 0x1680 || (r >= 0x2000 && r <= 0x200F) ||
           (r >= 0x2028 && r <= 0x202F) || (r >= 0x205F && r <= 0x2064) || r == 0x3000 || r == 0xFEFF ||
           (r >= 0xFFF9 && r <= 0xFFFB) || (r >= 0xE000 && r <= 0xF8FF) || r >= 0xF0000 ||
           (r & 0xFFFE) == 0xFFFE;
}

}  // namespace

std::string Quote(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 2);
    out += '"';
    for (size_t i = 0, len = 0; i < s.size(); i += len) {
        const char32_t r = DecodeRune(s, i, len);
        if (r == kReplacementChar && len == 1) {
            out += fmt::format("\\x{:02x}", static_cast<unsigned char>(s[i]));
            continue;
        }
        switch (r) {
            case '"': out += "\\\""; continue;
            case '\\': out += "\\\\"; continue;
            case '\a': out += "\\a"; continue;
            case '\b': out += "\\b"; continue;
            case '\f': out += "\\f"; continue;
            case '\n': out += "\\n"; continue;
            case '\r': out += "\\r"; continue;
            case '\t': out += "\\t"; continue;
            case '\v': out += "\\v"; continue;
            default: break;
        }
        if (r < 0x20 || r == 0x7F) out += fmt::format("\\x{:02x}", unsigned(r));
        else if (r < 0x80 || !invisible(r)) out.append(s.substr(i, len));
        else if (r < 0x10000) out += fmt::format("\\u{:04x}", unsigned(r));
        else out += fmt::format("\\U{:08x}", unsigned(r));
    }
    out += '"';
    return out;
}

}  // namespace kubra::base
