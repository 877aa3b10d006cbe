#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "base/image.h"

namespace kubra::base {

// A point on an image in pixel units (0, 0 is the top-left corner of the first pixel).
struct PointF {
    double X = 0, Y = 0;
};

// Fills a convex quadrilateral: every pixel whose centre lies inside it or on one of its
// edges gets the colour (replacing what was there). The winding of the corners does not
// matter; pixels outside the image are left alone.
void FillQuad(Image& img, RGBA color, const std::array<PointF, 4>& corners);

// FillQuad for a picture drawn front to back: only the pixels whose bit in covered is still
// clear take the colour, and their bits are set. covered holds (Width + 63) / 64 words per
// row, bit x % 64 of word x / 64 for pixel x.
void FillQuadBehind(Image& img, RGBA color, const std::array<PointF, 4>& corners, std::vector<uint64_t>& covered);

// True when FillQuadBehind would set no pixel for any quad within these bounds: every pixel
// a quad there could take is covered already (or the bounds lie off the image).
bool AreaCovered(const Image& img, double minX, double maxX, double minY, double maxY,
                 const std::vector<uint64_t>& covered);

}  // namespace kubra::base
