#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/result.h"

namespace kubra::base {

// Encodes the top-left width × height pixels of a straight-alpha RGBA buffer whose rows lie
// stride bytes apart as a PNG at zlib's fastest level. Large pictures are compressed in
// bands of fixed height on worker threads inside the call; the bands never depend on the
// number of workers, so the same pixels always give the same bytes.
Result<std::string> EncodePNGFast(const uint8_t* pix, int width, int height, size_t stride);

}  // namespace kubra::base
