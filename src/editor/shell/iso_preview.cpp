/*
 * Draws a voxel model as an isometric picture straight into pixels, on top of a general
 * antialiased polygon fill. Cells are rotated by quarter turns, sorted back to front and reduced
 * to their exposed faces, and each face is projected and filled on its own. The fill accumulates
 * signed edge coverage in a per-thread buffer, then sums it along each row and blends the colour.
 * Turning the preview advances the stored turn and either swings the orbit camera or reports a
 * changed preview.
 */
#include "editor/shell/iso_preview.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "editor/shell/studio.h"
#include "editor/ui/palette.h"

namespace kubra::editor {

namespace {

// Signed area coverage, accumulated along each row: every edge adds the share of each pixel
// that lies to its right, so a running sum over a row gives the winding-weighted area.
struct coverage {
    int x0 = 0, y0 = 0, w = 0, h = 0;
    std::vector<float> acc;

    void reset(int left, int top, int width, int height) {
        x0 = left;
        y0 = top;
        w = width;
        h = height;
        // Two spare cells per row: an edge lying exactly on the right border has li = w and also
        // writes cell w + 1, which must not spill into the next row.
        acc.assign(size_t(w + 2) * size_t(h), 0.0f);
    }

    void add(size_t at, float v) { acc[at] += v; }

    void line(double ax, double ay, double bx, double by) {
        ax -= x0;
        bx -= x0;
        ay -= y0;
        by -= y0;
        // A horizontal edge spans no height, so it adds no coverage, and the slope below would
        // divide by zero.
        if (ay == by) return;
        const float dir = ay < by ? 1.0f : -1.0f;
        if (ay > by) {
            std::swap(ax, bx);
            std::swap(ay, by);
        }
        const double dxdy = (bx - ax) / (by - ay);
        double x = ax;
        int y = int(std::floor(ay));
        // Slides the start of the edge along its slope to row 0. Points above the image arrive
        // here with a negative y, because quad clips the top of the buffer.
        if (ay < 0) {
            x -= ay * dxdy;
            y = 0;
        }
        const int yEnd = std::min(h, int(std::ceil(by)));
        const size_t stride = size_t(w + 2);
        for (; y < yEnd; ++y) {
            const double dy = std::min(double(y + 1), by) - std::max(double(y), ay);
            const double xnext = x + dxdy * dy;
            const float d = float(dy) * dir;
            const double lo = std::min(x, xnext), hi = std::max(x, xnext);
            const double loFloor = std::floor(lo), hiCeil = std::ceil(hi);
            const int li = int(loFloor), hiI = int(hiCeil);
            const size_t row = size_t(y) * stride;
            // The edge stays within one pixel column in this row. A vertical edge at x = 2.25 over
            // a full row adds 0.75 to cell 2 and 0.25 to cell 3, so the running sum reads 0.75 and
            // then 1.
            if (hiI <= li + 1) {
                const float mid = float(0.5 * (x + xnext) - loFloor);
                add(row + size_t(li), d - d * mid);
                add(row + size_t(li) + 1, d * mid);
            } else {
                // The edge crosses several columns, and the shares still add up to d. Going from x
                // = 0.5 to 2.5 over a full row, s is 0.5, a0 and am are 0.0625, and cells 0 to 3
                // receive 0.0625, 0.4375, 0.4375 and 0.0625, giving running sums of 0.0625, 0.5,
                // 0.9375 and 1.
                const double s = 1.0 / (hi - lo);
                const double lf = lo - loFloor;
                const double a0 = 0.5 * s * (1 - lf) * (1 - lf);
                const double hf = hi - hiCeil + 1;
                const double am = 0.5 * s * hf * hf;
                add(row + size_t(li), float(d * a0));
                if (hiI == li + 2) {
                    add(row + size_t(li) + 1, float(d * (1 - a0 - am)));
                } else {
                    const double a1 = s * (1.5 - lf);
                    add(row + size_t(li) + 1, float(d * (a1 - a0)));
                    for (int xi = li + 2; xi < hiI - 1; ++xi) add(row + size_t(xi), float(d * s));
                    const double a2 = a1 + double(hiI - li - 3) * s;
                    add(row + size_t(hiI) - 1, float(d * (1 - a2 - am)));
                }
                add(row + size_t(hiI), float(d * am));
            }
            x = xnext;
        }
    }
};

coverage& scratch() {
    // Reused by every fill on the thread to save allocations, so its contents last only until the
    // next reset.
    thread_local coverage c;
    return c;
}

}  // namespace

void quad(base::Image& img, base::RGBA color, std::span<const base::PointF> points) {
    if (points.size() < 3 || img.Width <= 0 || img.Height <= 0) return;
    double minX = points[0].X, maxX = minX, minY = points[0].Y, maxY = minY;
    for (const auto& p : points) {
        // One non-finite point rejects the whole polygon, since the conversions to int below need
        // finite values.
        if (!std::isfinite(p.X) || !std::isfinite(p.Y)) return;
        minX = std::min(minX, p.X);
        maxX = std::max(maxX, p.X);
        minY = std::min(minY, p.Y);
        maxY = std::max(maxY, p.Y);
    }
    // Far-off polygons are not drawn; the rows outside the image are never visited.
    if (maxX - minX > 1 << 15 || std::fabs(minX) > 1e6 || std::fabs(maxX) > 1e6) return;
    // Left and right are not clipped to the image. Edges left of it still have to enter the
    // running sum, or the visible pixels would start with the wrong coverage; the pixel loop skips
    // the outside columns only after adding them.
    const int left = int(std::floor(minX)), right = int(std::ceil(maxX));
    const int top = std::max(0, int(std::floor(minY))), bottom = std::min(img.Height, int(std::ceil(maxY)));
    if (top >= bottom || right <= 0 || left >= img.Width) return;
    coverage& c = scratch();
    c.reset(left, top, right - left, bottom - top);
    for (size_t i = 0; i < points.size(); ++i) {
        const auto& a = points[i];
        const auto& b = points[(i + 1) % points.size()];
        c.line(a.X, a.Y, b.X, b.Y);
    }
    const size_t stride = size_t(c.w + 2);
    const float alpha = float(color.A) / 255.0f;
    for (int y = 0; y < c.h; ++y) {
        float sum = 0;
        const size_t row = size_t(y) * stride;
        for (int x = 0; x < c.w + 1; ++x) {
            sum += c.acc[row + size_t(x)];
            const int px = c.x0 + x, py = c.y0 + y;
            if (px < 0 || px >= img.Width) continue;
            // The absolute value makes the winding direction irrelevant, and the cap keeps areas
            // covered more than once at full strength.
            const float cover = std::min(std::fabs(sum), 1.0f) * alpha;
            if (cover <= 0.0f) continue;
            uint8_t* p = &img.Pix[(size_t(py) * size_t(img.Width) + size_t(px)) * 4];
            if (cover >= 0.9995f) {
                p[0] = color.R;
                p[1] = color.G;
                p[2] = color.B;
                p[3] = 255;
                continue;
            }
            // Source over on straight alpha.
            const float da = float(p[3]) / 255.0f;
            // Cannot be zero, because cover is positive here. At cover 0.5, 200 over an opaque 100
            // gives 150; over a fully transparent pixel the colour stays 200 and alpha becomes
            // 128.
            const float oa = cover + da * (1 - cover);
            auto ch = [&](uint8_t s, uint8_t d) {
                return uint8_t(std::lround((float(s) * cover + float(d) * da * (1 - cover)) / oa));
            };
            p[0] = ch(color.R, p[0]);
            p[1] = ch(color.G, p[1]);
            p[2] = ch(color.B, p[2]);
            p[3] = uint8_t(std::lround(oa * 255.0f));
        }
    }
}

void drawIso(base::Image& target, const voxel::Document& doc, int turn) {
    const int64_t W = doc.Size[0], D = doc.Size[1], H = doc.Size[2];
    if (W <= 0 || D <= 0 || H <= 0 || target.Width <= 0 || target.Height <= 0) return;
    // Brings any turn, negative ones included, into 0 to 3: -1 becomes 3.
    turn = ((turn % 4) + 4) % 4;
    const bool swapped = turn == 1 || turn == 3;
    const int64_t RW = swapped ? D : W, RD = swapped ? W : D;
    // Maps a cell into the turned grid of RW by RD. With W = 4, D = 2 and turn 1, cell (3, 0)
    // lands on (1, 3) in a 2 by 4 grid.
    auto rotate = [&](int64_t x, int64_t y) -> std::pair<int64_t, int64_t> {
        switch (turn) {
        case 1: return {D - 1 - y, x};
        case 2: return {W - 1 - x, D - 1 - y};
        case 3: return {y, W - 1 - x};
        default: return {x, y};
        }
    };
    struct item {
        int64_t x, y, z, colour;
    };
    std::vector<item> items;
    items.reserve(doc.Cells.size());
    // Occupancy in turned coordinates, completed before any face is tested. The index is computed
    // without a range check, so cells must lie within doc.Size.
    std::vector<uint8_t> filled(size_t(RW * RD * H), 0);
    auto at = [&](int64_t x, int64_t y, int64_t z) { return size_t(x + RW * (y + RD * z)); };
    for (const auto& [p, c] : doc.Cells) {
        const auto [x, y] = rotate(p.X, p.Y);
        items.push_back({x, y, p.Z, c});
        filled[at(x, y, p.Z)] = 1;
    }
    // Painter's order: a cell that hides another has no smaller coordinate, hence a larger sum,
    // and is drawn later. The tie-breaks make the result independent of the order of doc.Cells.
    std::sort(items.begin(), items.end(), [](const item& a, const item& b) {
        const int64_t sa = a.x + a.y + a.z, sb = b.x + b.y + b.z;
        if (sa != sb) return sa < sb;
        if (a.z != b.z) return a.z < b.z;
        if (a.y != b.y) return a.y < b.y;
        return a.x < b.x;
    });
    auto empty = [&](int64_t x, int64_t y, int64_t z) {
        if (x < 0 || y < 0 || z < 0 || x >= RW || y >= RD || z >= H) return true;
        return filled[at(x, y, z)] == 0;
    };

    const double TW = target.Width, TH = target.Height;
    const double span = double(RW + RD);
    // The largest scale that keeps the model within 86% of the width and 80% of the height. A 10 x
    // 10 x 10 model in 200 x 200 gets min(8.6, 160 / 19.2) = 8.33; ox and oy then centre it, with
    // its top at y = 20 and its bottom at 180.
    const double s = std::min(0.86 * TW / span, 0.8 * TH / (0.88 * double(H) + 0.52 * span));
    const double ox = TW / 2 - s * double(RW - RD) / 2;
    const double oy = TH / 2 - s * (0.52 * span - 0.88 * double(H)) / 2;
    auto project = [&](double x, double y, double z) {
        return base::PointF{double(float(ox + s * (x - y))), double(float(oy + s * (0.52 * (x + y) - 0.88 * z)))};
    };
    auto face = [&](base::RGBA colour, std::array<std::array<double, 3>, 4> corners) {
        std::array<base::PointF, 4> pts;
        for (size_t i = 0; i < 4; ++i) pts[i] = project(corners[i][0], corners[i][1], corners[i][2]);
        quad(target, colour, pts);
    };
    const double w = double(RW), d = double(RD);
    // The ground plate lies one unit below the model and goes first so that the cells paint over
    // it.
    face(uiLine, {{{0, 0, -1}, {w, 0, -1}, {w, d, -1}, {0, d, -1}}});
    for (const item& it : items) {
        // A cell with no palette entry is skipped, but it still counts as filled and hides its
        // neighbours' adjoining faces.
        if (it.colour < 0 || size_t(it.colour) >= doc.Palette.size()) continue;
        const auto& c = doc.Palette[size_t(it.colour)];
        const double x = double(it.x), y = double(it.y), z = double(it.z);
        // Only the +x, +y and top sides can face the viewer, and each is drawn only where no cell
        // adjoins it. Their different factors keep the three sides distinguishable.
        if (empty(it.x + 1, it.y, it.z))
            face(voxelColor(c.R, c.G, c.B, 0.61), {{{x + 1, y, z + 1}, {x + 1, y + 1, z + 1}, {x + 1, y + 1, z}, {x + 1, y, z}}});
        if (empty(it.x, it.y + 1, it.z))
            face(voxelColor(c.R, c.G, c.B, 0.77), {{{x, y + 1, z + 1}, {x + 1, y + 1, z + 1}, {x + 1, y + 1, z}, {x, y + 1, z}}});
        if (empty(it.x, it.y, it.z + 1))
            face(voxelColor(c.R, c.G, c.B, 1.07), {{{x, y, z + 1}, {x + 1, y, z + 1}, {x + 1, y + 1, z + 1}, {x, y + 1, z + 1}}});
    }
}

void rotatePreview(studio& s) {
    s.stage.turn = (s.stage.turn + 1) % 4;
    if (s.orbit) {
        // The remainder keeps yaw within half a turn either way: 3.0 plus a quarter turn is 4.571,
        // which becomes -1.712.
        s.orbit->yaw = std::remainder(s.orbit->yaw + std::numbers::pi / 2, 2 * std::numbers::pi);
        s.orbit->dirty = true;
    } else {
        previewChanged(s.stage, s.game.get());
    }
}

}  // namespace kubra::editor
