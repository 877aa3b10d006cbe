#pragma once
#include <cstdint>
#include <span>
#include <vector>

namespace kubra::base {

// A colour with straight (not premultiplied) alpha.
struct RGBA {
    uint8_t R = 0, G = 0, B = 0, A = 0;
    friend bool operator==(const RGBA&, const RGBA&) = default;
};

// A CPU image of RGBA pixels with straight alpha, rows top to bottom, 4 bytes a pixel.
struct Image {
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Pix;

    Image() = default;
    Image(int width, int height, RGBA fill = {});

    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < Width && y < Height; }
    RGBA at(int x, int y) const {
        const uint8_t* p = &Pix[(size_t(y) * size_t(Width) + size_t(x)) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    // Writes one pixel; pixels outside the image are ignored.
    void set(int x, int y, RGBA c) {
        if (!inside(x, y)) return;
        uint8_t* p = &Pix[(size_t(y) * size_t(Width) + size_t(x)) * 4];
        p[0] = c.R; p[1] = c.G; p[2] = c.B; p[3] = c.A;
    }
    // Source-over blend of a straight-alpha colour onto one pixel.
    void blend(int x, int y, RGBA c);
    // Fills the rectangle [x0, x1) × [y0, y1), clipped to the image.
    void fillRect(int x0, int y0, int x1, int y1, RGBA c);
};

}  // namespace kubra::base
