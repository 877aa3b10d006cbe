#pragma once
#include <string>
#include <string_view>

namespace kubra::base {

// A double-quoted string with escapes: printable characters stay as they are, quotes and
// backslashes are escaped, control and invisible characters become \n, \t, \x1b, \u00a0
// and the like, and each invalid UTF-8 byte becomes \xNN.
std::string Quote(std::string_view s);

}  // namespace kubra::base
