/*
 * Records vector paths as command lists and draws them into images through FreeType. A fill turns
 * the commands into one FreeType outline, while a stroke feeds sub-paths to FreeType's stroker and
 * exports the resulting border as an outline. Both then rasterise the outline to a coverage bitmap
 * over the clipped pixel area and draw that bitmap as a tinted white image. The builder's origin
 * and height have to be set from this area before points are mapped, because they decide where a
 * point falls in the bitmap.
 */
#include "engine/path.h"

#include <cmath>

#include "engine/freetype.h"

#include FT_OUTLINE_H
#include FT_STROKER_H

namespace kubra::engine {

void Path::MoveTo(float x, float y) {
    cmds_.push_back({Op::Move, {x}, {y}});
    open_ = true;
    startX_ = curX_ = x;
    startY_ = curY_ = y;
}

void Path::LineTo(float x, float y) {
    // With no sub-path open, which is also the state after Close, the line's end becomes the start
    // of a new sub-path and no segment is recorded.
    if (!open_) return MoveTo(x, y);
    cmds_.push_back({Op::Line, {x}, {y}});
    curX_ = x;
    curY_ = y;
}

void Path::QuadTo(float cx, float cy, float x, float y) {
    // The first control point doubles as the start, so a curve is never recorded without a Move
    // ahead of it.
    if (!open_) MoveTo(cx, cy);
    cmds_.push_back({Op::Quad, {cx, x}, {cy, y}});
    curX_ = x;
    curY_ = y;
}

void Path::CubicTo(float c1x, float c1y, float c2x, float c2y, float x, float y) {
    if (!open_) MoveTo(c1x, c1y);
    cmds_.push_back({Op::Cubic, {c1x, c2x, x}, {c1y, c2y, y}});
    curX_ = x;
    curY_ = y;
}

void Path::Close() {
    // Closing twice in a row, or before anything was started, records nothing.
    if (!open_) return;
    cmds_.push_back({Op::Close, {startX_}, {startY_}});
    open_ = false;
    curX_ = startX_;
    curY_ = startY_;
}

void Path::Arc(float cx, float cy, float r, float a0, float a1) {
    const float sx = cx + r * std::cos(a0), sy = cy + r * std::sin(a0);
    if (open_) LineTo(sx, sy);
    else MoveTo(sx, sy);
    const float sweep = a1 - a0;
    // One piece per started quarter turn: a sweep of 3π/2 gives 3. The small subtraction keeps
    // rounding noise just above a whole number from adding a piece, and a zero sweep still gets
    // one, so the division below is valid.
    const int n = std::max(1, int(std::ceil(std::fabs(sweep) / (float(M_PI) / 2) - 1e-6f)));
    // The sweep's sign carries into step and k, so an arc drawn backwards bends the right way. For
    // a quarter turn k is about 0.552, the handle length as a share of the radius.
    const float step = sweep / float(n);
    // Each piece of at most a quarter turn is one cubic curve.
    const float k = 4.0f / 3.0f * std::tan(step / 4);
    float a = a0;
    for (int i = 0; i < n; ++i) {
        const float b = a + step;
        const float ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
        CubicTo(cx + r * (ca - k * sa), cy + r * (sa + k * ca), cx + r * (cb + k * sb), cy + r * (sb - k * cb),
                cx + r * cb, cy + r * sb);
        a = b;
    }
}

namespace {

// Outline points are in 1/64 px with y pointing up, so the bitmap's top row is row 0.
struct OutlineBuilder {
    std::vector<FT_Vector> points;
    std::vector<char> tags;
    std::vector<short> contours;
    float ox = 0, oy = 0, h = 0;  // bitmap origin and height

    // Moves a point into the bitmap's frame and flips y. With oy = 5 and h = 10, y = 5 maps to 640
    // (the top edge) and y = 15 maps to 0 (the bottom edge).
    FT_Vector map(float x, float y) const {
        return {FT_Pos(std::lround((x - ox) * 64)), FT_Pos(std::lround((h - (y - oy)) * 64))};
    }
    // Ends the current contour by storing the index of its last point. If no point was added since
    // the last contour, as when a Move follows a Close, nothing is stored, so there are no empty
    // contours.
    void end() {
        if (!points.empty() && (contours.empty() || contours.back() < short(points.size() - 1)))
            contours.push_back(short(points.size() - 1));
    }
    void build(const Path& p) {
        for (const auto& c : p.Commands()) {
            switch (c.op) {
            case Path::Op::Move:
                // FreeType treats contours as closed, so an open sub-path fills exactly like a
                // closed one.
                end();
                points.push_back(map(c.x[0], c.y[0]));
                tags.push_back(FT_CURVE_TAG_ON);
                break;
            case Path::Op::Line:
                points.push_back(map(c.x[0], c.y[0]));
                tags.push_back(FT_CURVE_TAG_ON);
                break;
            case Path::Op::Quad:
                points.push_back(map(c.x[0], c.y[0]));
                tags.push_back(FT_CURVE_TAG_CONIC);
                points.push_back(map(c.x[1], c.y[1]));
                tags.push_back(FT_CURVE_TAG_ON);
                break;
            case Path::Op::Cubic:
                for (int i = 0; i < 2; ++i) {
                    points.push_back(map(c.x[i], c.y[i]));
                    tags.push_back(FT_CURVE_TAG_CUBIC);
                }
                points.push_back(map(c.x[2], c.y[2]));
                tags.push_back(FT_CURVE_TAG_ON);
                break;
            case Path::Op::Close: end(); break;
            }
        }
        end();
    }
    // The result borrows the vectors' storage: the builder must outlive it, and adding points
    // afterwards could leave it dangling.
    FT_Outline outline() {
        FT_Outline o{};
        o.n_points = short(points.size());
        o.n_contours = short(contours.size());
        o.points = points.data();
        o.tags = tags.data();
        o.contours = contours.data();
        return o;
    }
};

struct Box {
    // Starts inverted, so the first point sets both corners and a box without points stays
    // recognisable by x0 > x1.
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    bool broken = false;
    void add(float x, float y) {
        // std::min and std::max as called here would silently drop a NaN, so the flag is what
        // remembers it.
        if (!std::isfinite(x) || !std::isfinite(y)) broken = true;
        x0 = std::min(x0, x); y0 = std::min(y0, y);
        x1 = std::max(x1, x); y1 = std::max(y1, y);
    }
};

// Counts control points as well as end points. A Bézier curve stays within the hull of its control
// points, so the box surely holds the curve, though it may be larger than needed.
Box bounds(const Path& p, float pad) {
    Box b;
    for (const auto& c : p.Commands()) {
        const int n = c.op == Path::Op::Quad ? 2 : c.op == Path::Op::Cubic ? 3 : 1;
        for (int i = 0; i < n; ++i) b.add(c.x[i], c.y[i]);
    }
    b.x0 -= pad; b.y0 -= pad; b.x1 += pad; b.y1 += pad;
    return b;
}

// Renders the outline's coverage into a white image and draws it over the target.
void drawCoverage(Image& dst, FT_Outline& o, const Rect& area, ColorScale color, bool evenOdd, bool antiAlias, Blend mode) {
    const int w = area.Dx(), h = area.Dy();
    std::vector<uint8_t> cov(size_t(w) * size_t(h), 0);
    FT_Bitmap bm{};
    bm.rows = unsigned(h);
    bm.width = unsigned(w);
    // A positive pitch tells FreeType that the buffer's first row is the top one, which matches
    // the flip in map().
    bm.pitch = w;
    bm.buffer = cov.data();
    bm.num_grays = 256;
    bm.pixel_mode = FT_PIXEL_MODE_GRAY;
    if (evenOdd) o.flags |= FT_OUTLINE_EVEN_ODD_FILL;
    if (FT_Outline_Get_Bitmap(detail::freetype(), &o, &bm) != 0) return;
    base::Image img(w, h);
    bool any = false;
    for (size_t i = 0; i < cov.size(); ++i) {
        uint8_t v = cov[i];
        // Without antialiasing a pixel is either full or empty: 127 becomes 0 and 128 becomes 255.
        if (!antiAlias) v = v >= 128 ? 255 : 0;
        if (v) any = true;
        img.Pix[i * 4] = img.Pix[i * 4 + 1] = img.Pix[i * 4 + 2] = 255;
        img.Pix[i * 4 + 3] = v;
    }
    // Nothing was covered, so no image is created or drawn.
    if (!any) return;
    Image mask = Image::FromPixels(img);
    DrawImageOptions op;
    op.Geo.Translate(area.Min.X, area.Min.Y);
    op.Color = color;
    op.Mode = mode;
    dst.DrawImage(mask, op);
}

// The pixel area a path covers inside the target, with room for a stroke.
Rect area(const Image& dst, const Path& p, float pad) {
    const Box b = bounds(p, pad);
    // The negated comparisons also reject NaN, which a plain x0 > x1 would let through.
    if (b.broken || !(b.x0 <= b.x1) || !(b.y0 <= b.y1)) return {};
    // Far-off or broken coordinates would overflow the rasteriser's fixed point.
    for (float v : {b.x0, b.y0, b.x1, b.y1})
        if (!std::isfinite(v) || std::fabs(v) > 1e6f) return {};
    // Rounds outwards with one more pixel at the far side: padded bounds of 1.3 to 6.7 give the
    // range 1 to 8.
    const Rect r = MakeRect(int(std::floor(b.x0)), int(std::floor(b.y0)), int(std::ceil(b.x1)) + 1,
                            int(std::ceil(b.y1)) + 1);
    const Rect clipped = r.Intersect(dst.Bounds());
    // Outlines count points in shorts; a path far larger than any image is not drawn.
    if (clipped.Dx() > 16384 || clipped.Dy() > 16384) return {};
    return clipped;
}

}  // namespace

void FillPath(Image& dst, const Path& path, ColorScale color, const FillOptions& opts) {
    if (!dst || path.Empty()) return;
    const Rect a = area(dst, path, 1);
    if (a.Empty()) return;
    OutlineBuilder ob;
    ob.ox = float(a.Min.X);
    ob.oy = float(a.Min.Y);
    ob.h = float(a.Dy());
    ob.build(path);
    // Must come before outline(), which narrows the counts to short.
    if (ob.points.size() > 32000) return;
    FT_Outline o = ob.outline();
    drawCoverage(dst, o, a, color, opts.Rule == FillRule::EvenOdd, opts.AntiAlias, opts.Mode);
}

void StrokePath(Image& dst, const Path& path, ColorScale color, const StrokeOptions& opts) {
    if (!dst || path.Empty() || !(opts.Width > 0)) return;
    // A miter can reach half the width times the limit from the line; this allows twice that plus
    // 2 pixels. Width 2 with limit 10 pads by 22.
    const float pad = opts.Width * std::max(1.0f, opts.MiterLimit) + 2;
    const Rect a = area(dst, path, pad);
    if (a.Empty()) return;
    OutlineBuilder ob;
    ob.ox = float(a.Min.X);
    ob.oy = float(a.Min.Y);
    ob.h = float(a.Dy());
    FT_Stroker st = nullptr;
    if (FT_Stroker_New(detail::freetype(), &st) != 0) return;
    const FT_Stroker_LineCap cap = opts.Cap == LineCap::Round ? FT_STROKER_LINECAP_ROUND
                                   : opts.Cap == LineCap::Square ? FT_STROKER_LINECAP_SQUARE
                                                                 : FT_STROKER_LINECAP_BUTT;
    const FT_Stroker_LineJoin join = opts.Join == LineJoin::Round   ? FT_STROKER_LINEJOIN_ROUND
                                     : opts.Join == LineJoin::Bevel ? FT_STROKER_LINEJOIN_BEVEL
                                                                    : FT_STROKER_LINEJOIN_MITER;
    // The stroker takes a radius in 1/64 px, and half the width times 64 is the width times 32: a
    // 3 px line gives 96, or 1.5 px. The miter limit is 16.16 fixed point.
    FT_Stroker_Set(st, FT_Fixed(std::lround(opts.Width * 32)), cap, join, FT_Fixed(opts.MiterLimit * 65536));
    // Sub-paths go to the stroker one by one, so each knows whether it is closed.
    const auto& cmds = path.Commands();
    size_t i = 0;
    while (i < cmds.size()) {
        if (cmds[i].op != Path::Op::Move) { ++i; continue; }
        size_t j = i + 1;
        while (j < cmds.size() && cmds[j].op != Path::Op::Move && cmds[j].op != Path::Op::Close) ++j;
        const bool closed = j < cmds.size() && cmds[j].op == Path::Op::Close;
        // A Move with no segment after it draws nothing, not even caps.
        if (j > i + 1) {
            FT_Vector start = ob.map(cmds[i].x[0], cmds[i].y[0]);
            FT_Stroker_BeginSubPath(st, &start, !closed);
            for (size_t k = i + 1; k < j; ++k) {
                const auto& c = cmds[k];
                if (c.op == Path::Op::Line) {
                    FT_Vector p = ob.map(c.x[0], c.y[0]);
                    FT_Stroker_LineTo(st, &p);
                } else if (c.op == Path::Op::Quad) {
                    FT_Vector c0 = ob.map(c.x[0], c.y[0]), p = ob.map(c.x[1], c.y[1]);
                    FT_Stroker_ConicTo(st, &c0, &p);
                } else if (c.op == Path::Op::Cubic) {
                    FT_Vector c0 = ob.map(c.x[0], c.y[0]), c1 = ob.map(c.x[1], c.y[1]), p = ob.map(c.x[2], c.y[2]);
                    FT_Stroker_CubicTo(st, &c0, &c1, &p);
                }
            }
            // The closing edge is not among the commands between Move and Close, so it is added
            // here.
            if (closed) FT_Stroker_LineTo(st, &start);
            FT_Stroker_EndSubPath(st);
        }
        i = closed ? j + 1 : j;
    }
    FT_UInt np = 0, nc = 0;
    FT_Stroker_GetCounts(st, &np, &nc);
    // Export writes into arrays supplied by the caller, so they are sized from the counts first.
    // The upper limit keeps the point count within a short.
    if (np > 0 && np < 32000) {
        ob.points.assign(np, {});
        ob.tags.assign(np, 0);
        ob.contours.assign(nc, 0);
        FT_Outline o{};
        o.points = ob.points.data();
        o.tags = ob.tags.data();
        o.contours = ob.contours.data();
        FT_Stroker_Export(st, &o);
        // Non-zero filling keeps a stroke solid where it crosses itself; even-odd would leave
        // holes there.
        drawCoverage(dst, o, a, color, false, opts.AntiAlias, opts.Mode);
    }
    // Nothing returns between creating the stroker and this point, so it is released on each path;
    // a new early return would have to release it too.
    FT_Stroker_Done(st);
}

}  // namespace kubra::engine
