/*
 * Turns the surface scan into numbered review pages, each with a drawn sheet of cards. SurfacePage
 * runs the whole scan to get the total, keeps the details of the requested page and then has the
 * sheet drawn from them. Every card shows three small pictures whose cells come from reviewColor,
 * which reads the document anew around the candidate. SurfaceProof wraps a page for delivery,
 * adding the comparison with an earlier document and replacing the image by its PNG bytes.
 */
#include "voxel/surface_sheet.h"

#include <fmt/format.h>

#include "base/label_font.h"
#include "base/png.h"

namespace kubra::voxel {
namespace {

using base::RGBA;

constexpr RGBA kBackground{15, 20, 29, 255};
constexpr RGBA kTitle{125, 229, 212, 255};
constexpr RGBA kLight{236, 241, 248, 255};
constexpr RGBA kMuted{164, 182, 200, 255};
constexpr RGBA kCard{30, 38, 51, 255};
constexpr RGBA kMark{255, 194, 109, 255};
constexpr RGBA kCheckerEven{15, 20, 29, 255};
constexpr RGBA kCheckerOdd{21, 28, 39, 255};

// Three card columns of 392 plus 16: the first card starts at 12 and the last ends at 2 * 392 +
// 396 = 1180, which leaves 12 pixels on either side.
constexpr int kSheetWidth = 1192;
constexpr int kCardWidth = 392;
constexpr int kCardHeight = 198;
constexpr const char* kPictureNames[3] = {"SOURCE", "PROPOSAL", "SECTION"};

int64_t sameNeighbours(const Document& doc, const std::array<int64_t, 3>& at, int64_t color) {
    int64_t n = 0;
    for (int64_t dz = -1; dz <= 1; ++dz)
        for (int64_t dy = -1; dy <= 1; ++dy)
            for (int64_t dx = -1; dx <= 1; ++dx) {
                if (dx == 0 && dy == 0 && dz == 0) continue;
                const auto c = doc.Cells.get({at[0] + dx, at[1] + dy, at[2] + dz});
                if (c && *c == color) ++n;
            }
    return n;
}

void drawCard(base::Image& img, const Document& doc, const SurfaceDetail& d, int i) {
    // Cards fill rows of three: i = 4 gives M = 392 and N = 198. The fixed offsets below already
    // include the sheet's title line.
    const int M = kCardWidth * (i % 3), N = kCardHeight * (i / 3);
    img.fillRect(M + 12, N + 48, M + 396, N + 238, kCard);
    base::DrawLabel(img, M + 24, N + 69,
                    fmt::format("{:03d}   {}   ({},{},{})", d.Number, d.View, d.At[0], d.At[1], d.At[2]), kLight);
    // A gap has an empty Material, so it is drawn in the marking colour, just like a suggestion
    // that changes the material.
    base::DrawLabel(img, M + 244, N + 69, d.Material + " > " + d.Proposed,
                    d.Material == d.Proposed ? kTitle : kMark);
    for (int j = 0; j < 3; ++j) {
        const int X = M + 123 * j;
        base::DrawLabel(img, X + 26, N + 90, kPictureNames[j], kMuted);
        const int ox = X + 26, oy = N + 97;
        // Eleven by eleven squares of 10 pixels, with the candidate at k = l = 5. Squares for
        // which reviewColor returns nothing keep the checker pattern.
        for (int k = 0; k < 11; ++k) {
            for (int l = 0; l < 11; ++l) {
                RGBA c = (k + l) % 2 == 0 ? kCheckerEven : kCheckerOdd;
                if (const auto idx = reviewColor(doc, l - 5, k - 5, j, d)) {
                    const RGB rgb = size_t(*idx) < doc.Palette.size() ? doc.Palette[size_t(*idx)] : RGB{};
                    c = {rgb.R, rgb.G, rgb.B, 255};
                }
                img.fillRect(ox + 10 * l, oy + 10 * k, ox + 10 + 10 * l, oy + 10 + 10 * k, c);
            }
        }
        // The centre square covers 50 to 60 in both directions; these four bars form a frame 2
        // pixels thick around it without hiding its colour.
        img.fillRect(ox + 48, oy + 48, ox + 62, oy + 50, kMark);
        img.fillRect(ox + 48, oy + 60, ox + 62, oy + 62, kMark);
        img.fillRect(ox + 48, oy + 50, ox + 50, oy + 60, kMark);
        img.fillRect(ox + 60, oy + 50, ox + 62, oy + 60, kMark);
    }
    const std::string current = d.Current ? fmt::format("{}", *d.Current) : "--";
    base::DrawLabel(img, M + 26, N + 227,
                    fmt::format("INDEX {} > {}      MATCH {}/8      SAME IN 3D {}/26", current, d.Color, d.Support,
                                d.Adjacent),
                    kMuted);
}

base::Image drawSheet(const Document& doc, const SurfaceSheet& s) {
    // Rounds up to full rows, so 7 details take 3 rows. At least one row is kept, which leaves
    // room for the message shown when nothing was found.
    const int64_t rows = std::max<int64_t>(1, (int64_t(s.Details.size()) + 2) / 3);
    base::Image img(kSheetWidth, int(rows * kCardHeight + 56), kBackground);
    base::DrawLabel(img, 23, 31, "KUBRA   /   SURFACE REVIEW", kTitle);
    base::DrawLabel(img, 276, 31, fmt::format("{} CANDIDATES     PAGE {} / {}", s.Total, s.Page, s.Pages), kLight);
    base::DrawLabel(img, 746, 31, "PALETTE COLORS     |     SECTION FROM TOP TO BOTTOM", kMuted);
    if (s.Total == 0) base::DrawLabel(img, 24, 92, "No surface candidates in the six projections.", kLight);
    for (size_t i = 0; i < s.Details.size(); ++i) drawCard(img, doc, s.Details[i], int(i));
    return img;
}

}  // namespace

Result<SurfaceSheet> SurfacePage(const Document& doc, int64_t page) {
    if (page < 1 || page > kSurfaceMaxPage) return base::errorf("表面の検品ページ {} は範囲外です", page);
    SurfaceSheet s;
    s.Revision = doc.Revision();
    s.Page = page;
    const int64_t skip = (page - 1) * kSurfacePageSize;
    scanSurface(doc, kSurfaceScanLimit, [&](int axis, int dir, const SurfaceHint& h) {
        // Total grows for every finding, also those outside the page, because the page count is
        // derived from it. Page 3 skips 24 and begins with number 25.
        const int64_t number = ++s.Total;
        if (number <= skip || int64_t(s.Details.size()) >= kSurfacePageSize) return;
        SurfaceDetail d;
        d.At = h.At;
        d.Kind = h.Kind;
        d.Current = h.Current;
        d.Color = h.Color;
        d.Support = h.Support;
        d.Number = number;
        // Two characters, sign and axis letter; reviewColor parses this form to recover the
        // direction.
        d.View = std::string(1, dir < 0 ? '-' : '+') + "XYZ"[axis];
        d.Proposed = std::string(String(doc.Materials[size_t(h.Color)]));
        // A gap has no present colour, so its Material stays empty and its Adjacent stays 0.
        if (h.Current) {
            d.Material = std::string(String(doc.Materials[size_t(*h.Current)]));
            d.Adjacent = sameNeighbours(doc, h.At, *h.Current);
        }
        s.Details.push_back(std::move(d));
    });
    // 25 findings give (25 + 11) / 12 = 3 pages. An empty scan still has one page, so page 1
    // succeeds there. The upper bound can be tested only now, and the drawing needs Total and
    // Pages filled in.
    s.Pages = std::max<int64_t>(1, (s.Total + kSurfacePageSize - 1) / kSurfacePageSize);
    if (page > s.Pages) return base::errorf("表面の検品ページは 1〜{} です", s.Pages);
    s.Image = drawSheet(doc, s);
    return s;
}

std::optional<int64_t> reviewColor(const Document& doc, int64_t dx, int64_t dy, int picture,
                                   const SurfaceDetail& candidate) {
    // The proposal differs from the source picture in this one square; the document itself is not
    // changed.
    if (picture == 1 && dx == 0 && dy == 0) return candidate.Color;
    if (candidate.View.size() != 2) return std::nullopt;
    const int64_t d = candidate.View[0] == '+' ? 1 : -1;
    const int A = candidate.View[1] - 'X';
    if (A < 0 || A > 2) return std::nullopt;
    std::array<int64_t, 3> p = candidate.At;
    // Every picture shows the side as a viewer standing on it sees it, not mirrored.
    const int horizontal = A == 0 ? 1 : 0;
    // Seen from -Y, X grows to the right; seen from +Y, it grows to the left. For the X and Z axes
    // the sign is the other way round.
    p[size_t(horizontal)] += A == 1 ? -d * dx : d * dx;
    if (picture == 2) {
        // The section replaces the vertical direction by depth: rows above the centre lie nearer
        // to the viewer, rows below it deeper. From +Z, dy = -1 reads the cell at Z + 1. Each
        // square shows exactly that cell, without looking further along the line.
        p[size_t(A)] += -dy * d;
        return doc.Cells.get({p[0], p[1], p[2]});
    }
    const int vertical = A == 2 ? 1 : 2;
    // Picture rows count downwards while the model's vertical coordinate grows upwards, hence the
    // minus.
    p[size_t(vertical)] += -dy;
    const int64_t n = doc.Size[size_t(A)];
    for (int64_t t = 0; t < n; ++t) {
        // Walks from the viewer's side inwards and stops at the first cell met: with n = 4, a view
        // from the positive side tries 3, 2, 1, 0.
        p[size_t(A)] = d > 0 ? n - 1 - t : t;
        const Pos q{p[0], p[1], p[2]};
        // The coordinate along A is in range here, so a failure means the square lies beside the
        // model and no other t could help.
        if (!doc.Cells.inside(q)) return std::nullopt;
        if (const auto c = doc.Cells.get(q)) return c;
    }
    return std::nullopt;
}

Result<std::pair<SurfaceSheet, std::string>> SurfaceProof(const Document& doc, int64_t page,
                                                          const Document* earlier) {
    SurfaceSheet s = TRY(SurfacePage(doc, page));
    // The sheet was already drawn by SurfacePage, so the delta appears in the returned data but
    // not in the picture. A null earlier leaves it unset.
    if (earlier) s.Delta = CompareSurface(doc, *earlier);
    std::string png = TRY(base::EncodePNG(s.Image));
    // Must follow the encoding, which reads these pixels; afterwards the PNG alone carries the
    // picture.
    s.Image = base::Image();
    return std::pair{std::move(s), std::move(png)};
}

}  // namespace kubra::voxel
