#pragma once
// The pieces every effect of the stage is drawn from: the colour table, the soft halo and
// spark sprites (computed once on the CPU) and the anti-aliased streak quad. Everything here
// is plain arithmetic, so the same sample always gives the same pixels.
#include <array>
#include <cstdint>
#include <optional>

#include "base/image.h"
#include "engine/image.h"

namespace kubra::editor {

// Effect colours by a clip's hue (0 ice blue, 1 amber, 2 wisteria, 3 jade).
inline constexpr std::array<base::RGBA, 4> effectHues = {{
    {102, 220, 255, 255},
    {255, 145, 68, 255},
    {181, 154, 255, 255},
    {115, 246, 185, 255},
}};

// The hue of a clip; a hue outside the table (refused by validation) falls back to the first.
base::RGBA effectHue(int64_t hue);
// The near-white tint of a hue used for the cores of glows, sparks and rays.
base::RGBA coreColor(base::RGBA hue);
// x² · (3 − 2x) after clamping x to 0..1.
double smoothstep(double x);
// The fractional part, always in 0..1.
double frac(double x);
// round(v) clamped to 0..255, halves away from zero.
uint8_t alphaByte(double v);

// The halo sprite: 128 × 128 white, straight alpha falling off from the centre.
base::Image haloPixels();
// The spark sprite: 64 × 16 white, straight alpha, a soft dash along X.
base::Image sparkPixels();

// The eight vertices of an anti-aliased streak from (x0, y0) to (x1, y1): a solid inner
// quad in the colour (premultiplied) and a one-pixel transparent feather around it. Nothing
// for a streak too short or too thin to show.
using streakQuad = std::array<engine::Vertex, 8>;
std::optional<streakQuad> streakVertices(base::RGBA color, double x0, double y0, double x1, double y1, double width);
// The triangles of a streak quad, in drawing order.
inline constexpr std::array<uint32_t, 30> kStreakIndices = {0, 1, 2, 0, 2, 3, 0, 1, 4, 1, 5, 4, 1, 2, 5,
                                                            2, 6, 5, 2, 3, 6, 3, 7, 6, 3, 0, 7, 0, 4, 7};

}  // namespace kubra::editor
