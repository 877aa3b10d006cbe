#include "base/draw.h"

#include <algorithm>
#include <cmath>

namespace kubra::base {

void FillQuad(Image& img, RGBA color, const std::array<PointF, 4>& q) {
    for (const PointF& p : q)
        if (std::isnan(p.X) || std::isnan(p.Y)) return;
    double minX = q[0].X, maxX = q[0].X, minY = q[0].Y, maxY = q[0].Y;
    for (const PointF& p : q) {
        minX = std::min(minX, p.X);
        maxX = std::max(maxX, p.X);
        minY = std::min(minY, p.Y);
        maxY = std::max(maxY, p.Y);
    }
    // Corners far outside must not turn into huge or undefined integers.
    auto lowEdge = [](double v, int lo, int hi) {
        if (!(v > double(lo))) return lo;
        if (v >= double(hi)) return hi;
        return int(std::floor(v));
    };
    auto highEdge = [](double v, int lo, int hi) {
        if (!(v < double(hi))) return hi;
        if (v <= double(lo)) return lo;
        return int(std::ceil(v));
    };
    const int x0 = lowEdge(minX, 0, img.Width), x1 = highEdge(maxX, 0, img.Width);
    const int y0 = lowEdge(minY, 0, img.Height), y1 = highEdge(maxY, 0, img.Height);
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
        uint8_t* p = &img.Pix[(size_t(y) * size_t(img.Width) + size_t(x0)) * 4];
        for (int x = x0; x < x1; ++x, p += 4) {
            const double cx = x + 0.5;
            bool pos = false, neg = false;
            for (int l = 0; l < 4; ++l) {
                const double e = row[l] - ey[l] * (cx - ax[l]);
                pos |= e > 0;
                neg |= e < 0;
            }
            if (pos && neg) continue;
            p[0] = color.R; p[1] = color.G; p[2] = color.B; p[3] = color.A;
        }
    }
}

}  // namespace kubra::base
