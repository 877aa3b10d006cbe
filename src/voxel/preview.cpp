#include "voxel/preview.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/draw.h"
#include "base/png.h"

namespace kubra::voxel {
namespace {

constexpr int kFaceTop = 4;
constexpr int kFacePlusX = 0, kFaceMinusX = 1, kFacePlusY = 2, kFaceMinusY = 3;

void quad(base::Image& img, base::RGBA color, const std::array<base::PointF, 4>& corners) {
    base::FillQuad(img, color, corners);
}

uint8_t shade(uint8_t c, double s) { return uint8_t(double(c) * s); }

}  // namespace

base::Image OrbitPreview(const Document& doc, int64_t step) {
    base::Image img(kPreviewSize, kPreviewSize);
    for (int y = 0; y < kPreviewSize; ++y) {
        const base::RGBA c{uint8_t(y / 42 + 14), uint8_t(y / 30 + 23), uint8_t(y / 24 + 33), 255};
        for (int x = 0; x < kPreviewSize; ++x) img.set(x, y, c);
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

    // Bounds over every corner of every cell. Only cells with an open face drawn from this
    // side need to be painted; the hidden ones change no pixel.
    double minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
    struct Item {
        double key;
        Pos at;
    };
    std::vector<Item> items;
    const size_t volume = cells.volume();
    for (size_t i = cells.nextOccupied(0); i < volume; i = cells.nextOccupied(i + 1)) {
        const Pos at = cells.position(i);
        for (int k = 0; k < 8; ++k) {
            const double x = double(at.X + (k & 1)), y = double(at.Y + ((k >> 1) & 1)), z = double(at.Z + (k >> 2));
            const double px = sx(x, y), py = sy(x, y, z);
            minX = std::min(minX, px);
            maxX = std::max(maxX, px);
            minY = std::min(minY, py);
            maxY = std::max(maxY, py);
        }
        if (faceOpen(at, drawn[0]) || faceOpen(at, drawn[1]) || faceOpen(at, drawn[2]))
            items.push_back({p * double(at.X) + q * double(at.Y) + double(at.Z), at});
    }
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.key < b.key; });

    const double g = std::min(432 / (maxX - minX), 432 / (maxY - minY));
    const double cx = (minX + maxX) / 2, cy = (minY + maxY) / 2;
    for (const Item& it : items) {
        // A cell outside the palette (only a document built by hand can have one) shows black.
        const size_t slot = cells.colorAt(cells.index(it.at));
        const RGB rgb = slot < doc.Palette.size() ? doc.Palette[slot] : RGB{};
        for (int k = 0; k < 3; ++k) {
            const int f = drawn[k];
            if (!faceOpen(it.at, f)) continue;
            std::array<base::PointF, 4> pts;
            for (size_t n = 0; n < 4; ++n) {
                const auto& o = kCellFaces[size_t(f)].Corners[n];
                const double x = double(it.at.X + o[0]), y = double(it.at.Y + o[1]), z = double(it.at.Z + o[2]);
                pts[n] = {g * (sx(x, y) - cx) + 256, g * (sy(x, y, z) - cy) + 256};
            }
            quad(img, {shade(rgb.R, shades[k]), shade(rgb.G, shades[k]), shade(rgb.B, shades[k]), 255}, pts);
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
