#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/image.h"
#include "engine/color.h"
#include "engine/geometry.h"

namespace kubra::engine {

namespace detail {
struct Texture;
}

class Shader;

struct DrawImageOptions {
    GeoM Geo;                    // places the source's top-left corner at the origin first
    ColorScale Color;            // straight alpha
    Blend Mode = Blend::SourceOver;
    Filter Sampling = Filter::Nearest;
};

// One vertex of a triangle list: destination in the target's pixels, source in texels of
// the source image (its top-left corner is 0, 0), colour in 0..1.
struct Vertex {
    float DstX = 0, DstY = 0;
    float SrcX = 0, SrcY = 0;
    float R = 1, G = 1, B = 1, A = 1;
};

enum class ColorMode {
    Straight,       // vertex colours are straight alpha (the engine premultiplies them)
    Premultiplied,  // vertex colours are already premultiplied
};

struct DrawTrianglesOptions {
    ColorMode Colors = ColorMode::Straight;
    Blend Mode = Blend::SourceOver;
    Filter Sampling = Filter::Nearest;
};

// A named uniform value: one float, a vector or an array of them, matched to the
// shader's declaration by its name.
struct Uniform {
    std::string Name;
    std::vector<float> Values;
};

struct DrawTrianglesShaderOptions {
    std::vector<Uniform> Uniforms;
    std::array<const class Image*, 3> Images{};  // sources 0..2, each optional
    ColorMode Colors = ColorMode::Straight;
    Blend Mode = Blend::SourceOver;
};

struct NewImageOptions {
    // Keeps the image in a texture of its own (never packed with others). Every image of
    // this engine already is; the flag records the caller's intent for read-back targets.
    bool Unmanaged = false;
    // Holds a 32-bit float per channel instead of a byte: values one pass writes for a later
    // pass to read exactly, neither clamped nor rounded. Such an image is a program's
    // working store, not a picture: read it with ReadFloats.
    bool Float = false;
};

// An off-screen RGBA image on the GPU with premultiplied alpha, used on the loop's thread only. An Image is a handle: copies
// share the pixels, and the pixels are freed with the last handle. A sub-image shares its
// parent's pixels and keeps the parent's coordinates; drawing into it is clipped to it.
class Image {
public:
    Image() = default;
    // A transparent image; a null image when a side is not positive or larger than the
    // GPU's limit (16384 on the software renderer).
    static Image New(int width, int height, NewImageOptions opts = {});
    // Uploads straight-alpha pixels (premultiplying them).
    static Image FromPixels(const base::Image& pixels, NewImageOptions opts = {});

    explicit operator bool() const { return tex_ != nullptr; }
    Rect Bounds() const { return bounds_; }
    int Width() const { return bounds_.Dx(); }
    int Height() const { return bounds_.Dy(); }

    // The part of this image inside r (intersected with the bounds); empty → a null image.
    Image SubImage(Rect r) const;

    // Replaces every pixel of the bounds with a straight-alpha colour.
    void Fill(base::RGBA color);
    void Clear() { Fill({}); }
    // Replaces the pixels of the bounds with straight-alpha pixels of the same size.
    void WritePixels(const base::Image& pixels);

    void DrawImage(const Image& src, const DrawImageOptions& opts = {});
    // Triangles over a source image (none: a white texel everywhere).
    void DrawTriangles(std::span<const Vertex> vertices, std::span<const uint32_t> indices,
                       const Image* src, const DrawTrianglesOptions& opts = {});
    void DrawTrianglesShader(std::span<const Vertex> vertices, std::span<const uint32_t> indices,
                             const Shader& shader, const DrawTrianglesShaderOptions& opts);

    // Reads the pixels of the bounds back as straight alpha.
    base::Image ReadPixels() const;
    // Reads the channels of the bounds back as they are held (R, G, B, A per pixel, rows
    // from the top); a Float image gives its values exactly.
    std::vector<float> ReadFloats() const;

    // Internal: the texture behind the image.
    const std::shared_ptr<detail::Texture>& texture() const { return tex_; }

private:
    std::shared_ptr<detail::Texture> tex_;
    Rect bounds_;
};

}  // namespace kubra::engine

namespace kubra::engine {

// Paints a rectangle in a colour (straight alpha) with the blend, clipped to the target.
// Unlike Fill it blends and batches with other draws.
void FillRect(Image& dst, Rect r, ColorScale color, Blend mode = Blend::SourceOver);

}  // namespace kubra::engine
