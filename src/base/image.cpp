#include "base/image.h"

#include <algorithm>

namespace kubra::base {

Image::Image(int width, int height, RGBA fill) : Width(width), Height(height) {
    Pix.resize(size_t(width) * size_t(height) * 4);
    for (size_t i = 0; i < Pix.size(); i += 4) {
        Pix[i] = fill.R; Pix[i + 1] = fill.G; Pix[i + 2] = fill.B; Pix[i + 3] = fill.A;
    }
}

void Image::blend(int x, int y, RGBA c) {
    if (!inside(x, y) || c.A == 0) return;
    if (c.A == 255) return set(x, y, c);
    uint8_t* p = &Pix[(size_t(y) * size_t(Width) + size_t(x)) * 4];
    // Straight alpha in and out: composite premultiplied, then divide back.
    const int sa = c.A, da = p[3];
    const int outA255 = sa * 255 + da * (255 - sa);  // alpha scaled by 255
    if (outA255 == 0) return set(x, y, {});
    auto mix = [&](int s, int d) {
        const int num = s * sa * 255 + d * da * (255 - sa);
        return uint8_t((num + outA255 / 2) / outA255);
    };
    p[0] = mix(c.R, p[0]);
    p[1] = mix(c.G, p[1]);
    p[2] = mix(c.B, p[2]);
    p[3] = uint8_t((outA255 + 127) / 255);
}

void Image::fillRect(int x0, int y0, int x1, int y1, RGBA c) {
    x0 = std::max(x0, 0); y0 = std::max(y0, 0);
    x1 = std::min(x1, Width); y1 = std::min(y1, Height);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) set(x, y, c);
}

}  // namespace kubra::base
