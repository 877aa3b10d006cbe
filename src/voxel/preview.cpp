#include "voxel/preview.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "base/draw.h"
#include "base/png.h"

namespace kubra::voxel {
namespace {

constexpr int kFaceTop = 4;
constexpr int kFacePlusX = 0, kFaceMinusX = 1, kFacePlusY = 2, kFaceMinusY = 3;

// The faces are drawn front to back: a quad sets only the pixels that no nearer face took,
// which is the picture of drawing them back to front, each over the ones before.
void quad(base::Image& img, base::RGBA color, const std::array<base::PointF, 4>& corners,
          std::vector<uint64_t>& covered) {
    base::FillQuadBehind(img, color, corners, covered);
}

uint8_t shade(uint8_t c, double s) { return uint8_t(double(c) * s); }

}  // namespace

base::Image OrbitPreview(const Document& doc, int64_t step) {
    base::Image img(kPreviewSize, kPreviewSize);
    for (int y = 0; y < kPreviewSize; ++y) {
        const uint8_t c[4] = {uint8_t(y / 42 + 14), uint8_t(y / 30 + 23), uint8_t(y / 24 + 33), 255};
        uint8_t* row = img.Pix.data() + size_t(y) * kPreviewSize * 4;
        for (int x = 0; x < kPreviewSize; ++x) std::memcpy(row + size_t(x) * 4, c, 4);
    }
    const CellMap& cells = doc.Cells;
    if (cells.empty()) return img;

    const double theta = double(step % 32) * std::numbers::pi * 0.0625;
    const double s = std::sin(theta), c = std::cos(theta);
    const double p = c + s, q = s - c;
    auto sx = [&](double x, double y) { return 0.866 * (p * y - q * x); };
    auto sy = [&](double x, double y, double z) { return 0.5 * (p * x + q * y) - z; };

    const int xFace = p >= 0 ? kFacePlusX : kFaceMinusX;
    const int yFace = q >= 0 ? kFacePlusY : kFaceMinusY;
    const int drawn[3] = {kFaceTop, xFace, yFace};
    const double shades[3] = {1.0, 0.74, 0.86};
    auto faceOpen = [&](const Pos& at, int f) {
        const auto& d = kCellFaces[size_t(f)].Dir;
        return !cells.contains({at.X + d[0], at.Y + d[1], at.Z + d[2]});
    };

    // Bounds over every corner of every cell. Each projection is monotone in each coordinate
    // (rounding keeps that), so a cell's extremes lie at the corners the signs of p and q
    // pick: two corners a coordinate instead of eight, with the same values.
    const int ix = q <= 0 ? 1 : 0;   // the corner offset in X where sx is largest
    const int iy = p >= 0 ? 1 : 0;   // ... in Y
    const int jx = p >= 0 ? 1 : 0;   // where sy is largest, before the height
    const int jy = q >= 0 ? 1 : 0;
    double minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
    // Only cells with an open face drawn from this side need to be painted; the hidden ones
    // change no pixel.
    struct Item {
        double key;
        uint32_t index;  // the cell's linear index
        uint32_t open;   // bit k: face drawn[k] is open
    };
    std::vector<Item> items;
    const size_t volume = cells.volume();
    for (size_t i = cells.nextOccupied(0); i < volume; i = cells.nextOccupied(i + 1)) {
        const Pos at = cells.position(i);
        const double x = double(at.X), y = double(at.Y), z = double(at.Z);
        maxX = std::max(maxX, sx(x + ix, y + iy));
        minX = std::min(minX, sx(x + (1 - ix), y + (1 - iy)));
        maxY = std::max(maxY, sy(x + jx, y + jy, z));
        minY = std::min(minY, sy(x + (1 - jx), y + (1 - jy), z + 1));
        uint32_t open = 0;
        for (int k = 0; k < 3; ++k) open |= uint32_t(faceOpen(at, drawn[k])) << k;
        if (open) items.push_back({p * x + q * y + z, uint32_t(i), open});
    }
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.key < b.key; });

    const double g = std::min(432 / (maxX - minX), 432 / (maxY - minY));
    const double cx = (minX + maxX) / 2, cy = (minY + maxY) / 2;
    // Nearest first: the last cell of the sort, and within a cell its faces in reverse order.
    std::vector<uint64_t> covered(size_t(kPreviewSize) * (kPreviewSize / 64), 0);
    auto screenX = [&](double x, double y) { return g * (sx(x, y) - cx) + 256; };
    auto screenY = [&](double x, double y, double z) { return g * (sy(x, y, z) - cy) + 256; };
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        const Pos at = cells.position(it->index);
        {
            // The whole cell's extent on the image (its faces' corners are among its own):
            // when nothing there is left uncovered, none of its faces can show.
            const double x = double(at.X), y = double(at.Y), z = double(at.Z);
            if (base::AreaCovered(img, screenX(x + (1 - ix), y + (1 - iy)), screenX(x + ix, y + iy),
                                  screenY(x + (1 - jx), y + (1 - jy), z + 1), screenY(x + jx, y + jy, z), covered))
                continue;
        }
        // A cell outside the palette (only a document built by hand can have one) shows black.
        const size_t slot = cells.colorAt(it->index);
        const RGB rgb = slot < doc.Palette.size() ? doc.Palette[slot] : RGB{};
        for (int k = 2; k >= 0; --k) {
            if (!(it->open >> k & 1)) continue;
            const int f = drawn[k];
            std::array<base::PointF, 4> pts;
            for (size_t n = 0; n < 4; ++n) {
                const auto& o = kCellFaces[size_t(f)].Corners[n];
                const double x = double(at.X + o[0]), y = double(at.Y + o[1]), z = double(at.Z + o[2]);
                pts[n] = {screenX(x, y), screenY(x, y, z)};
            }
            quad(img, {shade(rgb.R, shades[k]), shade(rgb.G, shades[k]), shade(rgb.B, shades[k]), 255}, pts, covered);
        }
    }
    return img;
}

base::Image PreviewImage(const Document& doc) { return OrbitPreview(doc, 0); }

Result<void> Preview(const Document& doc, std::ostream& w) {
    const std::string png = TRY(base::EncodePNG(PreviewImage(doc)));
    if (!w.write(png.data(), std::streamsize(png.size()))) return Error("write preview: stream failed");
    return {};
}

}  // namespace kubra::voxel
