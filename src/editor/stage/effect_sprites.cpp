/*
 * Supplies effect colours, easing helpers, two sprites and streak geometry, all computed from the
 * arguments with no shared state. Both sprites are white throughout and carry their shape in alpha
 * alone. A streak carries its shape in vertex colours instead, and its vertex order has to match
 * kStreakIndices.
 */
#include "editor/stage/effect_sprites.h"

#include <algorithm>
#include <cmath>

#include "editor/ui/motion.h"

namespace kubra::editor {

base::RGBA effectHue(int64_t hue) {
    if (hue < 0 || hue >= int64_t(effectHues.size())) return effectHues[0];
    return effectHues[size_t(hue)];
}

base::RGBA coreColor(base::RGBA hue) { return mixUI(hue, {255, 255, 250, 255}, 0.82); }

double smoothstep(double x) {
    x = std::clamp(x, 0.0, 1.0);
    return x * x * (3 - 2 * x);
}

// Floor rather than truncation keeps negative input in range: -0.25 gives 0.75.
double frac(double x) { return x - std::floor(x); }

uint8_t alphaByte(double v) { return uint8_t(std::clamp(std::round(v), 0.0, 255.0)); }

base::Image haloPixels() {
    base::Image img(128, 128);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            const double d = std::hypot(x - 63.5, y - 63.5);
            // The max also keeps pow from a negative base, which would give NaN in the corners,
            // where d reaches about 89.8. The four middle pixels peak at 248, not 255.
            const double a = std::trunc(255 * std::pow(std::max(0.0, 1 - d / 64), 2.4));
            img.set(x, y, {255, 255, 255, uint8_t(a)});
        }
    return img;
}

base::Image sparkPixels() {
    base::Image img(64, 16);
    for (int i = 0; i < 64; ++i) {
        const double u = (i + 0.5) / 64;
        // Alpha rises over the first third of the length and falls over the last eighth, while the
        // half-height r widens from about 3.2 to 8.
        const double a = smoothstep(3 * u) * smoothstep(8 * (1 - u));
        const double r = 3.2 + 4.8 * u;
        for (int j = 0; j < 16; ++j) {
            const double c = std::clamp((1 - std::abs(j - 7.5) / r) * 2.4, 0.0, 1.0);
            img.set(i, j, {255, 255, 255, uint8_t(std::trunc(255 * smoothstep(c) * a))});
        }
    }
    return img;
}

namespace {

// A channel premultiplied to 16 bits, as colour scales and vertex colours take it.
double premultiplied16(uint8_t channel, uint8_t alpha) {
    // Times 0x101 maps 255 to 65535 exactly. The product with alpha still fits 32 bits, and the
    // division drops the fraction: 102 at alpha 128 gives 13158.
    const uint32_t c = uint32_t(channel) * 0x101u;
    return double(c * alpha / 0xffu);
}

}  // namespace

std::optional<streakQuad> streakVertices(base::RGBA color, double x0, double y0, double x1, double y1, double width) {
    const double dx = x1 - x0, dy = y1 - y0;
    const double length = std::hypot(dx, dy);
    // NaN passes both comparisons, so the finite checks are needed as well.
    if (length < 0.01 || width < 0.15 || !std::isfinite(length) || !std::isfinite(width)) return std::nullopt;
    const double ux = dx / length, uy = dy / length;
    const double nx = -uy, ny = ux;
    const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    // A streak under a pixel long or wide fades instead of shrinking further: width 0.5 halves all
    // four channels.
    const double k = std::min(1.0, length) * std::min(1.0, width) / 65535;
    const float r = float(premultiplied16(color.R, color.A) * k), g = float(premultiplied16(color.G, color.A) * k),
                b = float(premultiplied16(color.B, color.A) * k), a = float(double(color.A) * 0x101 * k);
    static constexpr int signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    streakQuad q{};
    for (int i = 0; i < 4; ++i) {
        const double sx = signs[i][0], sy = signs[i][1];
        // The feather straddles the nominal edge: width 3.6 puts the solid edge at 1.3 from the
        // axis and the clear one at 2.3. Without abs, a size below 1 would swap the inner corners.
        const double il = sx * std::abs(length - 1) / 2, iw = sy * std::abs(width - 1) / 2;
        const double ol = sx * (length + 1) / 2, ow = sy * (width + 1) / 2;
        q[size_t(i)] = {float(cx + ux * il + nx * iw), float(cy + uy * il + ny * iw), 1.5f, 1.5f, r, g, b, a};
        q[size_t(4 + i)] = {float(cx + ux * ol + nx * ow), float(cy + uy * ol + ny * ow), 1.5f, 1.5f, 0, 0, 0, 0};
    }
    return q;
}

}  // namespace kubra::editor
