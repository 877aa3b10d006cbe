#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kubra::base {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// Decodes one UTF-8 sequence at s[i]; sets len to the bytes taken (1 for an invalid byte,
// which yields U+FFFD), following the standard's rules on overlong forms and surrogates.
char32_t DecodeRune(std::string_view s, size_t i, size_t& len);

// Appends the UTF-8 form of a code point.
void AppendRune(std::string& out, char32_t r);

// Number of code points, counting each invalid byte as one.
size_t RuneCount(std::string_view s);

bool ValidUTF8(std::string_view s);

// The byte offset at which each code point starts, then s.size() as the last entry.
std::vector<size_t> RuneOffsets(std::string_view s);

}  // namespace kubra::base
