#pragma once
#include <string>
#include <string_view>

#include "base/result.h"

namespace kubra::studio {

// A new identifier: 16 bytes of the system's secure random source as 32 lowercase
// hexadecimal digits. Assets, tokens and briefs all draw their identifiers here.
base::Result<std::string> AssetID();

// Exactly 32 lowercase hexadecimal digits.
bool validID(std::string_view id);

}  // namespace kubra::studio
