/*
 * Escapes, trims and compares UTF-8 text one code point at a time. The loops step forward by the
 * length DecodeRune sets, which is at least 1 even for a broken byte, so malformed input can't
 * stall them. A broken byte and a real U+FFFD decode to the same value and differ only in that
 * length, 1 against 3. TrimSpace returns a view into its argument, whose bytes must outlive the
 * result.
 */
#include "base/text.h"

#include <fmt/format.h>

#include "base/utf8.h"

namespace kubra::base {
namespace {

// Characters outside ASCII that are spaces, format or control characters rather than
// visible text.
bool invisible(char32_t r) {
    // The last test catches the two noncharacters that end each plane, such as U+1FFFE and
    // U+1FFFF; private-use characters count as invisible too.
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
        // A real U+FFFD has length 3, so it skips this branch and is copied below.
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

namespace kubra::base {
namespace {

char32_t foldRune(char32_t r) {
    if (r >= 'A' && r <= 'Z') return r + 32;
    // U+00D7 is the multiplication sign; adding 32 would match it with the division sign, U+00F7.
    if ((r >= 0xC0 && r <= 0xDE && r != 0xD7)) return r + 32;                 // Latin-1 capitals
    if (r >= 0x100 && r <= 0x17F && r != 0x130 && r != 0x131 && r != 0x138 && r != 0x149 && r != 0x17F) {
        // Latin Extended-A pairs: even/odd from U+0100 to U+0137 and U+014A to U+0177,
        // odd/even from U+0139 to U+0148 and U+0179 to U+017E.
        if ((r <= 0x137) || (r >= 0x14A && r <= 0x177)) return r | 1;
        if ((r >= 0x139 && r <= 0x148) || (r >= 0x179 && r <= 0x17E)) return (r & 1) ? r + 1 : r;
        if (r == 0x178) return 0xFF;
    }
    if (r >= 0x391 && r <= 0x3AB && r != 0x3A2) return r + 32;                // Greek capitals
    // Capital sigma gives U+03C3 above, so all three sigmas compare equal.
    if (r == 0x3C2) return 0x3C3;                                             // final sigma
    if (r >= 0x410 && r <= 0x42F) return r + 32;                              // Cyrillic capitals
    if (r >= 0x400 && r <= 0x40F) return r + 80;
    if (r >= 0xFF21 && r <= 0xFF3A) return r + 32;                            // full-width Latin
    return r;
}

}  // namespace

bool IsSpace(char32_t r) {
    switch (r) {
        case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
        case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return r >= 0x2000 && r <= 0x200A;
    }
}

std::string_view TrimSpace(std::string_view s) {
    size_t start = 0;
    while (start < s.size()) {
        size_t len = 0;
        if (!IsSpace(DecodeRune(s, start, len))) break;
        start += len;
    }
    size_t end = s.size();
    while (end > start) {
        // Step back to the start of the last rune.
        size_t k = end - 1;
        while (k > start && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80 && end - k < 4) --k;
        size_t len = 0;
        const char32_t r = DecodeRune(s, k, len);
        // The rune found by stepping back must end exactly at end, or the tail is malformed and
        // stays. For "a" C2 A0, k goes from 2 to 1, U+00A0 has length 2, and end becomes 1; a lone
        // A0 after "a" is kept.
        if (k + len != end || !IsSpace(r)) break;
        end = k;
    }
    return s.substr(start, end - start);
}

bool EqualFold(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        size_t la = 0, lb = 0;
        // Each string has its own offset because equal runes can differ in length: a broken byte
        // matches a real U+FFFD, and also any other broken byte.
        const char32_t ra = DecodeRune(a, i, la), rb = DecodeRune(b, j, lb);
        if (foldRune(ra) != foldRune(rb)) return false;
        i += la;
        j += lb;
    }
    return i == a.size() && j == b.size();
}

}  // namespace kubra::base
