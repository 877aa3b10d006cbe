/*
 * Paints convex quads into an RGBA pixel buffer by testing pixel centres against the four edges.
 * Both fill functions share one template, which clamps the quad's bounding box to the image and
 * hands accepted pixels to a callback. The front-to-back variant also records painted pixels in a
 * bitmap that the caller keeps between calls, so nearer quads must come first. The area query
 * rounds its bounds the same way as the fills, so both look at the same pixels.
 */
#include "base/draw.h"

#include <algorithm>
#include <cmath>

namespace kubra::base {

namespace {

// Corners far outside must not turn into huge or undefined integers.
int lowEdge(double v, int lo, int hi) {
    // The negated test also sends NaN, which fails every comparison, to lo.
    if (!(v > double(lo))) return lo;
    if (v >= double(hi)) return hi;
    return int(std::floor(v));
}
int highEdge(double v, int lo, int hi) {
    if (!(v < double(hi))) return hi;
    if (v <= double(lo)) return lo;
    // The upper bound is exclusive, so 5.2 becomes 6 and pixel 5 is still tested.
    return int(std::ceil(v));
}

bool rectCovered(const std::vector<uint64_t>& covered, int width, int x0, int x1, int y0, int y1) {
    const size_t words = (size_t(width) + 63) / 64;
    for (int y = y0; y < y1; ++y) {
        const uint64_t* row = covered.data() + size_t(y) * words;
        for (int x = x0; x < x1;) {
            const int bit = x & 63, n = std::min(64 - bit, x1 - x);
            // Shifting by 64 is undefined, hence the separate full mask. From x = 60 to x1 = 70,
            // the first step checks 4 bits at bit 60, the second 6 bits at bit 0 of the next word.
            const uint64_t mask = (n == 64 ? ~uint64_t(0) : ((uint64_t(1) << n) - 1)) << bit;
            if ((row[size_t(x >> 6)] & mask) != mask) return false;
            x += n;
        }
    }
    return true;
}

// Calls paint(x, y) for every pixel of the quad; skip(x0, x1, y0, y1) may first declare the
// whole candidate rectangle done.
template <class Skip, class Paint>
void fillQuad(const Image& img, const std::array<PointF, 4>& q, Skip&& skip, Paint&& paint) {
    // A NaN corner could slip through the min and max below, and its edge values would count as
    // neither positive nor negative.
    for (const PointF& p : q)
        if (std::isnan(p.X) || std::isnan(p.Y)) return;
    double minX = q[0].X, maxX = q[0].X, minY = q[0].Y, maxY = q[0].Y;
    for (const PointF& p : q) {
        minX = std::min(minX, p.X);
        maxX = std::max(maxX, p.X);
        minY = std::min(minY, p.Y);
        maxY = std::max(maxY, p.Y);
    }
    const int x0 = lowEdge(minX, 0, img.Width), x1 = highEdge(maxX, 0, img.Width);
    const int y0 = lowEdge(minY, 0, img.Height), y1 = highEdge(maxY, 0, img.Height);
    // The empty test comes first, so skip only sees ranges inside the image.
    if (x0 >= x1 || y0 >= y1 || skip(x0, x1, y0, y1)) return;
    // Each edge's value at a pixel centre is dx·(cy − ay) − dy·(cx − ax), evaluated in this
    // order so that pixels on an edge come out exactly as the formula gives them.
    double ex[4], ey[4], ax[4], ay[4];
    for (int l = 0; l < 4; ++l) {
        const PointF& a = q[size_t(l)];
        const PointF& b = q[size_t((l + 1) & 3)];
        ex[l] = b.X - a.X;
        ey[l] = b.Y - a.Y;
        ax[l] = a.X;
        ay[l] = a.Y;
    }
    for (int y = y0; y < y1; ++y) {
        const double cy = y + 0.5;
        double row[4];
        for (int l = 0; l < 4; ++l) row[l] = ex[l] * (cy - ay[l]);
        for (int x = x0; x < x1; ++x) {
            const double cx = x + 0.5;
            bool pos = false, neg = false;
            for (int l = 0; l < 4; ++l) {
                const double e = row[l] - ey[l] * (cx - ax[l]);
                pos |= e > 0;
                neg |= e < 0;
            }
            // Mixed signs mean outside, whichever way the corners wind. For the square (0,0),
            // (2,0), (2,2), (0,2), centre (2.5, 0.5) gives 1 on the first edge and -1 on the
            // second.
            if (pos && neg) continue;
            paint(x, y);
        }
    }
}

}  // namespace

void FillQuad(Image& img, RGBA color, const std::array<PointF, 4>& q) {
    fillQuad(img, q, [](int, int, int, int) { return false; }, [&](int x, int y) {
        uint8_t* p = &img.Pix[(size_t(y) * size_t(img.Width) + size_t(x)) * 4];
        p[0] = color.R, p[1] = color.G, p[2] = color.B, p[3] = color.A;
    });
}

void FillQuadBehind(Image& img, RGBA color, const std::array<PointF, 4>& q, std::vector<uint64_t>& covered) {
    const size_t words = (size_t(img.Width) + 63) / 64;
    fillQuad(
        img, q, [&](int x0, int x1, int y0, int y1) { return rectCovered(covered, img.Width, x0, x1, y0, y1); },
        [&](int x, int y) {
            uint64_t& word = covered[size_t(y) * words + size_t(x >> 6)];
            const uint64_t bit = uint64_t(1) << (x & 63);
            // An earlier quad owns this pixel.
            if (word & bit) return;
            word |= bit;
            uint8_t* p = &img.Pix[(size_t(y) * size_t(img.Width) + size_t(x)) * 4];
            p[0] = color.R, p[1] = color.G, p[2] = color.B, p[3] = color.A;
        });
}

bool AreaCovered(const Image& img, double minX, double maxX, double minY, double maxY,
                 const std::vector<uint64_t>& covered) {
    // False keeps a caller from taking unknown bounds as finished.
    if (std::isnan(minX) || std::isnan(maxX) || std::isnan(minY) || std::isnan(maxY)) return false;
    const int x0 = lowEdge(minX, 0, img.Width), x1 = highEdge(maxX, 0, img.Width);
    const int y0 = lowEdge(minY, 0, img.Height), y1 = highEdge(maxY, 0, img.Height);
    return x0 >= x1 || y0 >= y1 || rectCovered(covered, img.Width, x0, x1, y0, y1);
}

}  // namespace kubra::base
