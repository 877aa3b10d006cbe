#pragma once
#include <string>
#include <string_view>

namespace kubra::base {

// A double-quoted string with escapes: printable characters stay as they are, quotes and
// backslashes are escaped, control and invisible characters become \n, \t, \x1b, \u00a0
// and the like, and each invalid UTF-8 byte becomes \xNN.
std::string Quote(std::string_view s);

}  // namespace kubra::base

namespace kubra::base {

// White space: the ASCII blanks and the Unicode space characters.
bool IsSpace(char32_t r);

// Removes white space from both ends.
std::string_view TrimSpace(std::string_view s);

// Equal under simple case folding (ASCII, Latin-1, Latin Extended-A, Greek, Cyrillic and
// full-width Latin letters).
bool EqualFold(std::string_view a, std::string_view b);

}  // namespace kubra::base
