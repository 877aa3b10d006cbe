/*
 * Draws into, fills, writes and reads back GPU images, each a shared texture plus a bounds box
 * that may cover only part of it. Drawing an image or plain triangles ends in queueTriangles,
 * where it waits to be batched; fills, uploads, blits, shader draws and read-backs reach GL at
 * once, so they first flush queued work to keep the order of calls. Colours come in as straight
 * alpha unless the options say otherwise and are premultiplied before they reach a texture. When
 * the source of a draw is also its target, the pixels are first copied to another texture, as GL
 * leaves reading and writing one texture in the same draw undefined.
 */
#include "engine/image.h"

#include <algorithm>

#include "engine/gpu.h"
#include "engine/shader.h"

namespace kubra::engine {
namespace {

using detail::BatchVertex;

ColorScale premultiplied(const ColorScale& c) { return {c.R * c.A, c.G * c.A, c.B * c.A, c.A}; }

// Adding 127 before dividing by 255 rounds to the nearest byte: 200 at alpha 128 gives (25600 +
// 127) / 255 = 100.
std::vector<uint8_t> premultiply(const base::Image& img) {
    std::vector<uint8_t> out(img.Pix.size());
    for (size_t i = 0; i < img.Pix.size(); i += 4) {
        const unsigned a = img.Pix[i + 3];
        for (int k = 0; k < 3; ++k) out[i + size_t(k)] = uint8_t((img.Pix[i + size_t(k)] * a + 127) / 255);
        out[i + 3] = uint8_t(a);
    }
    return out;
}

// A copy of the source's pixels in a texture of their own, for drawing an image into itself.
std::shared_ptr<detail::Texture> copyOf(const Image& src) {
    // Draws still queued for the source have to land first, or the copy would miss them.
    detail::flush();
    const Rect b = src.Bounds();
    auto t = std::make_shared<detail::Texture>(b.Dx(), b.Dy(), src.texture()->floating);
    // A blit obeys the scissor box, so one left over from an earlier draw would cut the copy
    // short.
    glDisable(GL_SCISSOR_TEST);
    const GLuint from = src.texture()->framebuffer(), to = t->framebuffer();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
    // The copy starts at 0, 0 even when the source is a sub-image, so callers must move their
    // source rectangle to the origin too.
    glBlitFramebuffer(b.Min.X, b.Min.Y, b.Max.X, b.Max.Y, 0, 0, b.Dx(), b.Dy(), GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return t;
}

}  // namespace

Image Image::New(int width, int height, NewImageOptions opts) {
    if (width <= 0 || height <= 0) return {};
    detail::requireContext();
    // Sizes past what the GPU holds give no image, so callers draw nothing.
    if (width > detail::maxTextureSize() || height > detail::maxTextureSize()) return {};
    Image img;
    img.tex_ = std::make_shared<detail::Texture>(width, height, opts.Float);
    img.bounds_ = MakeRect(0, 0, width, height);
    return img;
}

Image Image::FromPixels(const base::Image& pixels, NewImageOptions) {
    const int width = pixels.Width, height = pixels.Height;
    // The upload reads exactly width × height × 4 bytes, so any other buffer size gives a null
    // image. Widening to size_t before multiplying keeps the product from overflowing int.
    if (width <= 0 || height <= 0 || pixels.Pix.size() != size_t(width) * size_t(height) * 4) return {};
    detail::requireContext();
    if (width > detail::maxTextureSize() || height > detail::maxTextureSize()) return {};
    // The pixels go in as the texture is made. Clearing a new texture and then writing into
    // it would make the GPU finish every draw queued before the write: the first frame makes
    // its icons and paths this way between its draws.
    const auto pre = premultiply(pixels);
    Image img;
    img.tex_ = std::make_shared<detail::Texture>(width, height, pre.data());
    img.bounds_ = MakeRect(0, 0, width, height);
    return img;
}

// Only the handle is copied, so both images share one texture. Intersecting with the bounds means
// a part can't grow past its parent: 80, 80 to 120, 120 of a 100 × 100 image gives 80, 80 to 100,
// 100.
Image Image::SubImage(Rect r) const {
    if (!tex_) return {};
    const Rect b = bounds_.Intersect(r);
    if (b.Empty()) return {};
    Image sub = *this;
    sub.bounds_ = b;
    return sub;
}

void Image::Fill(base::RGBA c) {
    if (!tex_) return;
    // Queued draws that write this texture would otherwise run after the clear and paint over it,
    // and those that read it would see the new colour.
    detail::flushIfUses(tex_.get());
    // glClear ignores the viewport but obeys the scissor, which is what keeps the fill of a
    // sub-image inside its bounds.
    detail::bindTarget(*tex_, bounds_);
    const float a = c.A / 255.0f;
    glClearColor(c.R / 255.0f * a, c.G / 255.0f * a, c.B / 255.0f * a, a);
    glClear(GL_COLOR_BUFFER_BIT);
}

void Image::WritePixels(const base::Image& pixels) {
    if (!tex_ || pixels.Width != Width() || pixels.Height != Height()) return;
    detail::flushIfUses(tex_.get());
    const auto pre = premultiply(pixels);
    glBindTexture(GL_TEXTURE_2D, tex_->tex);
    glTexSubImage2D(GL_TEXTURE_2D, 0, bounds_.Min.X, bounds_.Min.Y, Width(), Height(), GL_RGBA,
                    GL_UNSIGNED_BYTE, pre.data());
}

void Image::DrawImage(const Image& src, const DrawImageOptions& opts) {
    if (!tex_ || !src.tex_) return;
    const GeoM& g = opts.Geo;
    const ColorScale& k = opts.Color;
    // The source must be another texture, because a blit between overlapping parts of one texture
    // is undefined.
    if (opts.Mode == Blend::Copy && src.tex_ != tex_ && g.A == 1 && g.B == 0 && g.C == 0 && g.D == 1 && g.Tx == 0 &&
        g.Ty == 0 && k.R == 1 && k.G == 1 && k.B == 1 && k.A == 1) {
        // An unscaled, untinted copy takes each texel as it is: a blit gives the same bytes
        // as drawing, without running a program over every pixel.
        const Rect to = bounds_.Intersect(MakeRect(0, 0, src.bounds_.Dx(), src.bounds_.Dy()));
        if (to.Empty()) return;
        detail::flush();
        glDisable(GL_SCISSOR_TEST);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, src.tex_->framebuffer());
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, tex_->framebuffer());
        const int x = src.bounds_.Min.X, y = src.bounds_.Min.Y;
        glBlitFramebuffer(x + to.Min.X, y + to.Min.Y, x + to.Max.X, y + to.Max.Y, to.Min.X, to.Min.Y, to.Max.X, to.Max.Y,
                          GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return;
    }
    std::shared_ptr<detail::Texture> stex = src.tex_;
    Rect sb = src.bounds_;
    if (stex == tex_) {
        // copyOf flushes, so the copy includes earlier queued draws into this image.
        stex = copyOf(src);
        sb = MakeRect(0, 0, sb.Dx(), sb.Dy());
    }
    const ColorScale c = premultiplied(opts.Color);
    const float tw = float(stex->w), th = float(stex->h);
    const double w = sb.Dx(), h = sb.Dy();
    BatchVertex v[4];
    // The corners run top left, top right, bottom left, bottom right; the two triangles share the
    // edge from corner 1 to corner 2.
    const double corners[4][2] = {{0, 0}, {w, 0}, {0, h}, {w, h}};
    for (int i = 0; i < 4; ++i) {
        double x, y;
        opts.Geo.Apply(corners[i][0], corners[i][1], x, y);
        // Texture coordinates are fractions of the whole texture, not of the sub-image: a part
        // spanning x 32 to 64 of a texture 128 wide gets u from 0.25 to 0.5.
        v[i] = BatchVertex{float(x), float(y),
                           float((sb.Min.X + corners[i][0]) / tw), float((sb.Min.Y + corners[i][1]) / th),
                           c.R, c.G, c.B, c.A, 0};
    }
    static const uint32_t idx[6] = {0, 1, 2, 1, 3, 2};
    detail::queueTriangles(tex_, bounds_, opts.Mode, {stex, opts.Sampling}, v, 4, idx, 6);
}

void Image::DrawTriangles(std::span<const Vertex> vertices, std::span<const uint32_t> indices,
                          const Image* src, const DrawTrianglesOptions& opts) {
    if (!tex_ || vertices.empty()) return;
    std::shared_ptr<detail::Texture> stex = src && src->tex_ ? src->tex_ : detail::whiteTexture();
    Rect sb = src && src->tex_ ? src->bounds_ : MakeRect(0, 0, 1, 1);
    const bool untextured = !(src && src->tex_);
    if (stex == tex_) {
        stex = copyOf(*src);
        sb = MakeRect(0, 0, sb.Dx(), sb.Dy());
    }
    const float tw = float(stex->w), th = float(stex->h);
    // The vector keeps its capacity between calls, which saves an allocation per draw. The next
    // call overwrites it, so nothing may hold on to its data past this one.
    static thread_local std::vector<BatchVertex> v;
    v.resize(vertices.size());
    for (size_t i = 0; i < vertices.size(); ++i) {
        const Vertex& s = vertices[i];
        ColorScale c{s.R, s.G, s.B, s.A};
        if (opts.Colors == ColorMode::Straight) c = premultiplied(c);
        // Without a source each vertex samples the middle of the white texel, whatever its SrcX
        // and SrcY say, so only the vertex colour shows.
        const float u = untextured ? 0.5f / tw : (float(sb.Min.X) + s.SrcX) / tw;
        const float t = untextured ? 0.5f / th : (float(sb.Min.Y) + s.SrcY) / th;
        v[i] = BatchVertex{s.DstX, s.DstY, u, t, c.R, c.G, c.B, c.A, 0};
    }
    detail::queueTriangles(tex_, bounds_, opts.Mode, {stex, opts.Sampling}, v.data(), v.size(),
                           indices.data(), indices.size());
}

void Image::DrawTrianglesShader(std::span<const Vertex> vertices, std::span<const uint32_t> indices,
                                const Shader& shader, const DrawTrianglesShaderOptions& opts) {
    if (!tex_ || vertices.empty() || !shader) return;
    // This draw bypasses the batch, so what was queued before it has to be drawn first.
    detail::flush();
    const auto& prog = *shader.program();
    // Sources that are also the target are read from copies.
    std::array<std::shared_ptr<detail::Texture>, 3> texs;
    std::array<Rect, 3> rects{};
    for (size_t i = 0; i < 3; ++i) {
        const Image* img = opts.Images[i];
        if (img && img->tex_) {
            texs[i] = img->tex_;
            rects[i] = img->bounds_;
            if (texs[i] == tex_) {
                texs[i] = copyOf(*img);
                rects[i] = MakeRect(0, 0, rects[i].Dx(), rects[i].Dy());
            }
        } else {
            // An absent source still needs a texture bound to its unit. Its origin and size are
            // sent as 0, while its texture size stays the real 1 × 1.
            texs[i] = detail::whiteTexture();
            rects[i] = {};
        }
    }
    // The target is bound only after the loop above, because copyOf turns the scissor off and
    // leaves framebuffer 0 bound.
    detail::bindTarget(*tex_, bounds_);
    detail::applyBlend(opts.Mode);
    glUseProgram(prog.id);
    // GL ignores a uniform set at location -1, so a program that lacks some of these needs no
    // check.
    glUniform2f(prog.targetSize, float(tex_->w), float(tex_->h));
    glUniform2f(prog.dstOrigin, float(bounds_.Min.X), float(bounds_.Min.Y));
    glUniform2f(prog.dstSize, float(bounds_.Dx()), float(bounds_.Dy()));
    for (size_t i = 0; i < 3; ++i) {
        glActiveTexture(GL_TEXTURE0 + GLenum(i));
        glBindTexture(GL_TEXTURE_2D, texs[i]->tex);
        glBindSampler(GLuint(i), detail::sampler(Filter::Nearest));
        glUniform2f(prog.srcOrigin[i], float(rects[i].Min.X), float(rects[i].Min.Y));
        glUniform2f(prog.srcSize[i], float(rects[i].Dx()), float(rects[i].Dy()));
        glUniform2f(prog.srcTexSize[i], float(texs[i]->w), float(texs[i]->h));
    }
    // Names the program doesn't have are skipped. A uniform left out of the options keeps the
    // value from an earlier draw, since GL stores uniforms in the program.
    for (const auto& u : opts.Uniforms) {
        for (const auto& n : prog.uniforms) {
            if (n.name != u.Name) continue;
            int comps = 1;
            switch (n.type) {
            case GL_FLOAT_VEC2: comps = 2; break;
            case GL_FLOAT_VEC3: comps = 3; break;
            case GL_FLOAT_VEC4: case GL_FLOAT_MAT2: comps = 4; break;
            case GL_FLOAT_MAT3: comps = 9; break;
            case GL_FLOAT_MAT4: comps = 16; break;
            default: break;
            }
            // Counts whole elements only, up to the declared array size: six floats for a vec2[4]
            // set three elements, and two floats for a vec3 set none.
            const GLsizei count = std::min<GLsizei>(n.size, GLsizei(u.Values.size()) / comps);
            if (count <= 0) break;
            const float* p = u.Values.data();
            switch (n.type) {
            case GL_FLOAT: glUniform1fv(n.location, count, p); break;
            case GL_FLOAT_VEC2: glUniform2fv(n.location, count, p); break;
            case GL_FLOAT_VEC3: glUniform3fv(n.location, count, p); break;
            case GL_FLOAT_VEC4: glUniform4fv(n.location, count, p); break;
            // Matrices are taken column by column, as GL_FALSE asks for no transpose.
            case GL_FLOAT_MAT2: glUniformMatrix2fv(n.location, count, GL_FALSE, p); break;
            case GL_FLOAT_MAT3: glUniformMatrix3fv(n.location, count, GL_FALSE, p); break;
            case GL_FLOAT_MAT4: glUniformMatrix4fv(n.location, count, GL_FALSE, p); break;
            case GL_INT: case GL_BOOL: {
                std::vector<GLint> iv(static_cast<size_t>(count));
                // Values arrive as floats and lose their fraction here: 2.9 becomes 2.
                for (size_t k = 0; k < iv.size(); ++k) iv[k] = GLint(p[k]);
                glUniform1iv(n.location, count, iv.data());
                break;
            }
            default: break;
            }
            break;
        }
    }
    std::vector<BatchVertex> v(vertices.size());
    for (size_t i = 0; i < vertices.size(); ++i) {
        const Vertex& s = vertices[i];
        ColorScale c{s.R, s.G, s.B, s.A};
        if (opts.Colors == ColorMode::Straight) c = premultiplied(c);
        // Source positions stay in texels here, unlike in DrawTriangles; the program gets the
        // origins and sizes above to convert them itself.
        v[i] = BatchVertex{s.DstX, s.DstY, s.SrcX, s.SrcY, c.R, c.G, c.B, c.A, 0};
    }
    std::vector<uint32_t> idx;
    idx.reserve(indices.size());
    // Leftover indices that don't fill a triangle are dropped, so seven make two triangles. A
    // triangle naming a vertex that doesn't exist is skipped whole, as the GPU would read past the
    // vertex buffer.
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        if (indices[i] >= v.size() || indices[i + 1] >= v.size() || indices[i + 2] >= v.size()) continue;
        idx.insert(idx.end(), {indices[i], indices[i + 1], indices[i + 2]});
    }
    if (idx.empty()) return;
    detail::drawStreamed(v, idx);
}

base::Image Image::ReadPixels() const {
    if (!tex_) return {};
    detail::flushIfUses(tex_.get());
    base::Image out(Width(), Height());
    glBindFramebuffer(GL_FRAMEBUFFER, tex_->framebuffer());
    // Rows come back in the order WritePixels stores them, so nothing is flipped. RGBA rows are
    // multiples of four bytes and meet GL's default packing without padding.
    glReadPixels(bounds_.Min.X, bounds_.Min.Y, Width(), Height(), GL_RGBA, GL_UNSIGNED_BYTE, out.Pix.data());
    // Straight alpha out, so files keep the colours of transparent pixels.
    for (size_t i = 0; i < out.Pix.size(); i += 4) {
        const unsigned a = out.Pix[i + 3];
        // Dividing by a zero alpha is impossible, so such pixels become plain transparent black.
        if (a == 0) {
            out.Pix[i] = out.Pix[i + 1] = out.Pix[i + 2] = 0;
            continue;
        }
        if (a == 255) continue;
        // Undoes the premultiplying, rounded to nearest, so low alphas lose precision: 200 at
        // alpha 128 was stored as 100 and returns as (25500 + 64) / 128 = 199. The cap matters
        // when a channel exceeds its alpha, as 200 over 100 would give 510.
        for (size_t k = 0; k < 3; ++k)
            out.Pix[i + k] = uint8_t(std::min(255u, (out.Pix[i + k] * 255u + a / 2) / a));
    }
    return out;
}

// Nothing is divided by alpha here: a byte image gives its stored, premultiplied channels as 0 to
// 1.
std::vector<float> Image::ReadFloats() const {
    if (!tex_) return {};
    detail::flushIfUses(tex_.get());
    std::vector<float> out(size_t(Width()) * size_t(Height()) * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, tex_->framebuffer());
    glReadPixels(bounds_.Min.X, bounds_.Min.Y, Width(), Height(), GL_RGBA, GL_FLOAT, out.data());
    return out;
}

}  // namespace kubra::engine

namespace kubra::engine {

// Passing no source picks the white texel, and the default colour mode premultiplies the colour on
// the way.
void FillRect(Image& dst, Rect r, ColorScale color, Blend mode) {
    if (!dst || r.Empty()) return;
    const float x0 = float(r.Min.X), y0 = float(r.Min.Y), x1 = float(r.Max.X), y1 = float(r.Max.Y);
    const Vertex v[4] = {{x0, y0, 0, 0, color.R, color.G, color.B, color.A},
                         {x1, y0, 0, 0, color.R, color.G, color.B, color.A},
                         {x0, y1, 0, 0, color.R, color.G, color.B, color.A},
                         {x1, y1, 0, 0, color.R, color.G, color.B, color.A}};
    static const uint32_t idx[6] = {0, 1, 2, 1, 3, 2};
    DrawTrianglesOptions op;
    op.Mode = mode;
    dst.DrawTriangles(v, idx, nullptr, op);
}

}  // namespace kubra::engine
