/*
 * Draws a before-and-after comparison of renders, one sheet row for each direction, and returns it
 * as PNG with the figures for each view. focusSheet flattens both renders of a pair, maps their
 * differences and finds the pixel that changed most. The row shows the whole later render on the
 * left and, around that pixel, enlarged cuts of before, after and the change map on the right.
 */
#include "studio/focus_sheet.h"

#include <algorithm>
#include <cstdlib>

#include "base/image.h"
#include "base/label_font.h"
#include "base/png.h"

namespace kubra::studio {
namespace {

constexpr base::RGBA kSheet{15, 20, 29, 255};
constexpr base::RGBA kUnder{29, 37, 49, 255};
constexpr base::RGBA kAccent{120, 233, 216, 255};
constexpr base::RGBA kText{231, 237, 245, 255};
constexpr int kRowHeight = 274;
constexpr int kPanelsX = 498;
// A panel is 25 pixels at 8x, so 200 wide, which leaves a gap of 16. The panels start at 498, 714
// and 930 and end at 1130, inside the sheet's 1144.
constexpr int kPanelStep = 216;
constexpr int kZoom = 8;
constexpr int kReach = 12;  // pixels on each side of the peak in the zoomed panels

// A render over the dark blue, so transparent parts read as background.
Result<base::Image> flattened(const std::string& png) {
    auto img = base::DecodePNG(png, int64_t(kGameImageWidth) * kGameImageHeight);
    if (!img || img->Width != kGameImageWidth || img->Height != kGameImageHeight)
        return Error("比較画像の寸法または形式が不正です");
    base::Image out(kGameImageWidth, kGameImageHeight, kUnder);
    for (int y = 0; y < img->Height; ++y)
        for (int x = 0; x < img->Width; ++x) out.blend(x, y, img->at(x, y));
    return out;
}

// Overwrites without blending, which is enough because the renders passed in were already
// flattened onto an opaque colour.
void copyOnto(base::Image& dst, const base::Image& src, int ox, int oy) {
    for (int y = 0; y < src.Height; ++y)
        for (int x = 0; x < src.Width; ++x) dst.set(ox + x, oy + y, src.at(x, y));
}

}  // namespace

Result<std::pair<std::string, std::vector<viewChange>>> focusSheet(const std::vector<int64_t>& directions,
                                                                  const std::vector<std::string>& images) {
    // Images come in pairs, before then after: direction i uses entries 2i and 2i + 1.
    if (directions.empty() || images.size() != directions.size() * 2) return Error("比較画像の寸法または形式が不正です");
    const int n = int(directions.size());
    base::Image sheet(1144, kRowHeight * n, kSheet);
    std::vector<viewChange> views;
    for (int i = 0; i < n; ++i) {
        const int o = kRowHeight * i;
        const base::Image first = TRY(flattened(images[size_t(2 * i)]));
        base::Image second = TRY(flattened(images[size_t(2 * i + 1)]));

        base::Image change(kGameImageWidth, kGameImageHeight, kUnder);
        int64_t changed = 0;
        int peak = 0, px = -1, py = -1;
        for (int y = 0; y < kGameImageHeight; ++y) {
            for (int x = 0; x < kGameImageWidth; ++x) {
                const base::RGBA a = first.at(x, y), b = second.at(x, y);
                // The largest difference of a single colour channel, not their sum, so the peak
                // stays within 255. Alpha needs no look after flattening.
                const int w = std::max({std::abs(a.R - b.R), std::abs(a.G - b.G), std::abs(a.B - b.B)});
                if (w == 0) continue;
                // Green starts at 84 for a difference of 1, so the faintest change still stands
                // out, and reaches its cap of 255 from 44 on.
                change.set(x, y, {255, uint8_t(std::min(4 * w + 80, 255)), 66, 255});
                ++changed;
                // Strictly greater keeps the first such pixel, from the top and then the left. Any
                // change exceeds the initial 0, so px stays -1 exactly when nothing changed.
                if (w > peak) peak = w, px = x, py = y;
            }
        }
        viewChange v{directions[size_t(i)], changed, peak, {}};
        if (px >= 0) v.PeakXY = {px, py};
        views.push_back(v);

        base::DrawLabel(sheet, kPanelsX, o + 22,
                        "VIEW " + std::to_string(v.Direction) + "    " + std::to_string(changed) +
                            " CHANGED PIXELS    PEAK " + std::to_string(peak) + " / 255",
                        kAccent);
        if (px < 0) {
            copyOnto(sheet, second, 0, o);
            base::DrawLabel(sheet, kPanelsX, o + 135, "NO VISIBLE CHANGE IN THIS VIEW", kText);
            continue;
        }
        // The peak's frame: the square cut to the image, its outermost ring coloured.
        const int x0 = std::max(px - 13, 0), y0 = std::max(py - 13, 0);
        // Away from the edges the frame is 27 pixels wide, its ring just outside the 25 that are
        // zoomed. A peak at x 5 gives columns 0 to 18.
        const int x1 = std::min(px + 14, kGameImageWidth), y1 = std::min(py + 14, kGameImageHeight);
        // The ring goes on a copy, since near an edge it falls inside the zoomed area and would
        // show up in the after panel.
        base::Image framed = second;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (x == x0 || x == x1 - 1 || y == y0 || y == y1 - 1) framed.set(x, y, kAccent);
        copyOnto(sheet, framed, 0, o);

        const base::Image* panels[3] = {&first, &second, &change};
        const char* labels[3] = {"BEFORE   8x", "AFTER    8x", "CHANGED  8x"};
        for (int k = 0; k < 3; ++k) {
            const int left = kPanelsX + kPanelStep * k;
            base::DrawLabel(sheet, left, o + 47, labels[k], kText);
            for (int l = 0; l <= 2 * kReach; ++l) {
                for (int m = 0; m <= 2 * kReach; ++m) {
                    const int sx = px - kReach + m, sy = py - kReach + l;
                    // Near an edge part of the square lies outside the image; those blocks keep
                    // the sheet's colour, and the peak stays in the panel's centre.
                    if (!panels[k]->inside(sx, sy)) continue;
                    const int bx = left + kZoom * m, by = o + 56 + kZoom * l;
                    sheet.fillRect(bx, by, bx + kZoom, by + kZoom, panels[k]->at(sx, sy));
                }
            }
        }
    }
    auto png = TRY(base::EncodePNG(sheet));
    return std::pair{std::move(png), std::move(views)};
}

}  // namespace kubra::studio
