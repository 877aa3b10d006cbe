#pragma once
#include <string>
#include <string_view>

#include "base/result.h"

namespace kubra::base {

// Lowercase hexadecimal SHA-256 of the bytes (64 characters).
std::string Sha256Hex(std::string_view bytes);

// Lowercase hexadecimal of the bytes, two digits a byte.
std::string HexLower(std::string_view bytes);

// n bytes from the system's secure random source.
Result<std::string> RandomBytes(size_t n);

}  // namespace kubra::base
