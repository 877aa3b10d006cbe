#pragma once
#include <array>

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

}  // namespace kubra::base
