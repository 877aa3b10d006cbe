#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include <string_view>

#include "base/image.h"
#include "base/result.h"

namespace kubra::base {

// Encodes the top-left width × height pixels of a straight-alpha RGBA buffer whose rows lie
// stride bytes apart as a PNG at zlib's fastest level. Large pictures are compressed in
// bands of fixed height on worker threads inside the call; the bands never depend on the
// number of workers, so the same pixels always give the same bytes.
Result<std::string> EncodePNGFast(const uint8_t* pix, int width, int height, size_t stride);

// Encodes a picture as a PNG with each row filtered as the usual encoder picks, compressed
// in the same fixed bands on workers at zlib's level 5: several times as fast as EncodePNG
// and, on pictures of the interface, under a tenth larger. Its bytes are its own (the same
// pixels decode from them), so it serves only outputs whose bytes nothing pins.
Result<std::string> EncodePNGFiltered(const Image& img);

// DecodePNG, with the same result for every input: plain 8-bit RGBA pictures (those of
// EncodePNGFast and EncodePNG; only IHDR, sRGB, IDAT and IEND chunks, every check made)
// take a faster inflater; everything else is left to DecodePNG.
Result<Image> DecodePNGFast(std::string_view bytes, int64_t maxPixels = int64_t(16384) * 16384);

}  // namespace kubra::base
