#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "base/image.h"
#include "base/result.h"

namespace kubra::base {

// PNG files hold straight alpha, as Image does.
Result<std::string> EncodePNG(const Image& img);

// Decodes a PNG of at most maxPixels pixels into 8-bit RGBA.
Result<Image> DecodePNG(std::string_view bytes, int64_t maxPixels = int64_t(16384) * 16384);

}  // namespace kubra::base
