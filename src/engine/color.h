#pragma once
#include "base/image.h"

namespace kubra::engine {

// A colour scale with straight alpha in 0..1 per channel. Engine images hold premultiplied
// colours, so drawing applies it premultiplied: (R·A, G·A, B·A, A).
struct ColorScale {
    float R = 1, G = 1, B = 1, A = 1;

    static ColorScale Of(base::RGBA c) {
        return {c.R / 255.0f, c.G / 255.0f, c.B / 255.0f, c.A / 255.0f};
    }
    ColorScale Scaled(const ColorScale& o) const { return {R * o.R, G * o.G, B * o.B, A * o.A}; }
};

// How a source is combined with the destination; colours are premultiplied.
enum class Blend {
    SourceOver,      // the usual painting
    Copy,            // the source replaces the destination
    Clear,           // the destination becomes transparent
    Lighter,         // colours add
    SourceIn,
    SourceAtop,
    DestinationIn,
    DestinationOut,
    Multiply,
};

enum class Filter { Nearest, Linear };

}  // namespace kubra::engine
