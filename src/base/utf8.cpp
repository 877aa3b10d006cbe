/*
 * Converts between UTF-8 bytes and code points, with DecodeRune alone judging which sequences are
 * well formed. Counting, validating and listing offsets all walk by the length it sets, so they
 * agree on where each code point starts, broken bytes included. DecodeRune reads its first byte
 * unchecked, so the index must be below s.size().
 */
#include "base/utf8.h"

namespace kubra::base {

char32_t DecodeRune(std::string_view s, size_t i, size_t& len) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    // Every early return leaves len at 1, so decoding resumes at the very next byte: a cut E2 82
    // gives two U+FFFD.
    len = 1;
    if (b0 < 0x80) return b0;
    // Yields the low six bits of a continuation byte, or -1 for any other byte or past the end.
    auto cont = [&](size_t k) -> int {
        if (i + k >= s.size()) return -1;
        const auto b = static_cast<unsigned char>(s[i + k]);
        return (b & 0xC0) == 0x80 ? (b & 0x3F) : -1;
    };
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        const int c1 = cont(1);
        if (c1 < 0) return kReplacementChar;
        len = 2;
        return char32_t(((b0 & 0x1F) << 6) | c1);
    }
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        const int c1 = cont(1);
        if (c1 < 0) return kReplacementChar;
        // c1 has lost its top bits, so 0x20 here stands for byte A0; E0 9F BF would be U+07FF,
        // which fits two bytes.
        if (b0 == 0xE0 && c1 < 0x20) return kReplacementChar;   // overlong
        if (b0 == 0xED && c1 >= 0x20) return kReplacementChar;  // surrogate
        const int c2 = cont(2);
        if (c2 < 0) return kReplacementChar;
        len = 3;
        return char32_t(((b0 & 0x0F) << 12) | (c1 << 6) | c2);
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        const int c1 = cont(1);
        if (c1 < 0) return kReplacementChar;
        if (b0 == 0xF0 && c1 < 0x10) return kReplacementChar;   // overlong
        // F4 90 would start at U+110000.
        if (b0 == 0xF4 && c1 >= 0x10) return kReplacementChar;  // above U+10FFFF
        const int c2 = cont(2);
        if (c2 < 0) return kReplacementChar;
        const int c3 = cont(3);
        if (c3 < 0) return kReplacementChar;
        len = 4;
        return char32_t(((b0 & 0x07) << 18) | (c1 << 12) | (c2 << 6) | c3);
    }
    return kReplacementChar;
}

void AppendRune(std::string& out, char32_t r) {
    // Surrogates would be refused by DecodeRune, so U+FFFD is written instead.
    if (r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) r = kReplacementChar;
    if (r < 0x80) {
        out += char(r);
    } else if (r < 0x800) {
        out += char(0xC0 | (r >> 6));
        out += char(0x80 | (r & 0x3F));
    } else if (r < 0x10000) {
        out += char(0xE0 | (r >> 12));
        out += char(0x80 | ((r >> 6) & 0x3F));
        out += char(0x80 | (r & 0x3F));
    } else {
        out += char(0xF0 | (r >> 18));
        out += char(0x80 | ((r >> 12) & 0x3F));
        out += char(0x80 | ((r >> 6) & 0x3F));
        out += char(0x80 | (r & 0x3F));
    }
}

size_t RuneCount(std::string_view s) {
    size_t n = 0;
    for (size_t i = 0, len = 0; i < s.size(); i += len) {
        DecodeRune(s, i, len);
        ++n;
    }
    return n;
}

bool ValidUTF8(std::string_view s) {
    for (size_t i = 0, len = 0; i < s.size(); i += len) {
        // The length test lets a real U+FFFD count as valid.
        if (DecodeRune(s, i, len) == kReplacementChar && len == 1) return false;
    }
    return true;
}

std::vector<size_t> RuneOffsets(std::string_view s) {
    std::vector<size_t> at;
    for (size_t i = 0, len = 0; i < s.size(); i += len) {
        at.push_back(i);
        DecodeRune(s, i, len);
    }
    // The closing entry lets code point k span at[k] to at[k + 1], even the last; an empty string
    // gives just 0.
    at.push_back(s.size());
    return at;
}

}  // namespace kubra::base
