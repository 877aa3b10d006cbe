/*
 * Draws the faces of controls: a rounded fill, then a label or a small arrow. Fills come from a
 * shared cache of masks keyed by size and radius, which are tinted as they are drawn, so one mask
 * serves all colours. Labels are first shrunk and then cut with an ellipsis until they fit, and
 * are centred vertically by the height of their capitals. Kind, height, hover amount and pressed
 * state together choose the style and colours.
 */
#include "editor/ui/control_face.h"

#include <cmath>
#include <map>
#include <tuple>
#include <vector>

#include "base/utf8.h"
#include "editor/ui/interface_font.h"
#include "base/text.h"
#include "editor/ui/motion.h"
#include "editor/ui/palette.h"
#include "engine/path.h"

namespace kubra::editor {
namespace {

// A gap is written just before the next visible character, so leading and trailing space vanish: "
// a   b " becomes "a b".
std::string collapseSpace(std::string_view s) {
    std::string out;
    bool gap = false;
    for (size_t i = 0; i < s.size();) {
        size_t len = 1;
        const char32_t r = base::DecodeRune(s, i, len);
        if (base::IsSpace(r)) {
            gap = true;
        } else {
            if (gap && !out.empty()) out += ' ';
            gap = false;
            out.append(s.substr(i, len));
        }
        i += len;
    }
    return out;
}

using MaskKey = std::tuple<int, int, int>;

std::map<MaskKey, engine::Image>& masks() {
    static std::map<MaskKey, engine::Image> m;
    return m;
}

// Each corner is a quadratic curve with its control point on the rectangle's corner. With r = 0
// the curves shrink to points and leave a plain rectangle.
engine::Image makeMask(int w, int h, int r) {
    engine::Image m = engine::Image::New(w, h);
    const float fw = float(w), fh = float(h), fr = float(r);
    engine::Path p;
    p.MoveTo(fr, 0);
    p.LineTo(fw - fr, 0);
    p.QuadTo(fw, 0, fw, fr);
    p.LineTo(fw, fh - fr);
    p.QuadTo(fw, fh, fw - fr, fh);
    p.LineTo(fr, fh);
    p.QuadTo(0, fh, 0, fh - fr);
    p.LineTo(0, fr);
    p.QuadTo(0, 0, fr, 0);
    p.Close();
    engine::FillPath(m, p, engine::ColorScale{});
    return m;
}

// The hover colour with its alpha scaled by the amount: 0.5 of 115 is 57.5, rounded to 58. The
// clamp keeps the cast to eight bits in range.
base::RGBA wash(double amount, double alpha) {
    base::RGBA c = uiControlHover;
    c.A = uint8_t(std::clamp(std::round(amount * alpha), 0.0, 255.0));
    return c;
}

}  // namespace

// Unknown kinds take the default branch, which matches drawControlFace treating them as standard.
controlStyleInfo controlStyle(uint8_t kind, int height) {
    switch (kind) {
    case controlPrimary:
        return height < 38 ? controlStyleInfo{8, 4, true, 14, 12} : controlStyleInfo{18, 6, true, 15, 14};
    case controlSelected:
    case controlUnselected: return {8, 4, false, 13, 12};
    case controlQuiet:
    case controlDanger: return {6, 4, false, 13, 12};
    default:
        if (height < 25) return {5, 3, false, 12, 11};
        if (height < 38) return {8, 4, false, 13, 12};
        return {10, 5, false, 14, 12};
    }
}

bool hasWideText(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        size_t len = 1;
        const char32_t r = base::DecodeRune(text, i, len);
        if (r >= 0x2E80 && r <= 0xFFEF) return true;
        i += len;
    }
    return false;
}

std::pair<std::string, double> fitControlLabel(std::string_view text, const measureFunc& measure,
                                               std::string_view ellipsis, double available, double size,
                                               double minSize) {
    // The size drops in half steps before any text is cut: from 13 with a minimum of 12 it tries
    // 13, 12.5 and 12.
    std::string s = collapseSpace(text);
    while (minSize < size && measure(s, size) > available) size -= 0.5;
    if (measure(s, size) <= available) return {s, size};
    // Cutting at rune offsets keeps multi-byte characters whole.
    const auto at = base::RuneOffsets(s);
    const size_t n = at.size() - 1;
    std::string probe;
    auto tooWide = [&](size_t k) {
        probe.assign(s, 0, at[k]);
        probe.append(ellipsis);
        return measure(probe, size) > available;
    };
    // Finds the smallest character count that is too wide with the ellipsis, assuming width grows
    // with length. With ten characters and an ellipsis of 10 units each and 65 available, 5 fits
    // (60) and 6 does not (70), so lo ends at 6 and five characters stay.
    size_t lo = 0, hi = n;
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (tooWide(mid)) hi = mid;
        else lo = mid + 1;
    }
    // Not even the ellipsis alone fits, so the label is dropped; at lo = 1 the ellipsis stands by
    // itself.
    if (lo == 0) return {std::string(), size};
    std::string out(s, 0, at[lo - 1]);
    out.append(ellipsis);
    return {out, size};
}

std::pair<std::string, double> fitText(std::string_view text, const std::optional<engine::Face>& face, int w,
                                       int margin, std::string_view ellipsis, double size, double minSize) {
    // A width of 40 with margin 4 leaves 32; the floor of 1 keeps the width positive in a box
    // narrower than its margins.
    const double available = std::max(1, w - 2 * margin);
    if (!face) return {};
    engine::Face f = *face;  // the shared faces keep their size
    auto measure = [&f](std::string_view t, double sz) {
        f.Size = sz;
        return engine::Advance(t, f);
    };
    return fitControlLabel(text, measure, ellipsis, available, size, minSize);
}

void drawControlText(engine::Image& target, int x, int y, int w, int h, std::string_view text,
                     const std::optional<engine::Face>& face, base::RGBA color, int margin, bool centred,
                     std::string_view ellipsis, double size, double minSize) {
    if (!face || !target) return;
    auto [fitted, fsize] = fitText(text, face, w, margin, ellipsis, size, minSize);
    if (fitted.empty()) return;
    engine::Face f = *face;
    f.Size = fsize;
    const double width = engine::Advance(fitted, f);
    const engine::FaceMetrics m = engine::Metrics(f);
    double cap = m.CapHeight;
    // Wide text is centred by a fixed share of the font size instead of the face's capital height;
    // the next line covers faces that report none.
    if (hasWideText(fitted)) cap = 0.78 * fsize;
    if (cap <= 0) cap = 0.72 * fsize;
    const double tx = centred ? x + std::round((w - width) * 0.5) : x + margin;
    // The box's middle plus half the capital height is the baseline, and taking off the ascent
    // gives the top of the line. With h = 30, cap 10 and ascent 12, the text starts at 8 and its
    // capitals fill 10 to 20.
    const double ty = y + std::round((h + cap) * 0.5 - m.Ascent);
    engine::DrawText(target, fitted, f, tx, ty, engine::ColorScale::Of(color));
}

namespace {

// At the limit the whole cache is emptied, which destroys masks handed out earlier, so use a
// returned reference before asking for another.
const engine::Image& maskFor(int w, int h, int r) {
    auto& cache = masks();
    const MaskKey key{w, h, r};
    auto it = cache.find(key);
    if (it == cache.end()) {
        if (cache.size() >= kMaskLimit) cache.clear();
        it = cache.emplace(key, makeMask(w, h, r)).first;
    }
    return it->second;
}

}  // namespace

void rounded(engine::Image& target, int x, int y, int w, int h, int radius, base::RGBA color) {
    if (w <= 0 || h <= 0 || !target) return;
    // The radius is held to half the shorter side, so the corner curves cannot overlap: 18 on a
    // 100 by 20 box becomes 10.
    const int r = std::max(0, std::min(radius, std::min(w, h) / 2));
    engine::DrawImageOptions op;
    op.Geo.Translate(x, y);
    op.Color = engine::ColorScale::Of(color);
    target.DrawImage(maskFor(w, h, r), op);
}

// Paints like rounded but leaves the pixels inside keep untouched. The bands do not overlap, so a
// translucent colour is not laid down twice.
void roundedAround(engine::Image& target, int x, int y, int w, int h, int radius, base::RGBA color,
                   const Rect& keep) {
    if (w <= 0 || h <= 0 || !target) return;
    const Rect all = MakeRect(x, y, x + w, y + h);
    const Rect hole = all.Intersect(keep);
    if (hole.Empty()) {
        rounded(target, x, y, w, h, radius, color);
        return;
    }
    const int r = std::max(0, std::min(radius, std::min(w, h) / 2));
    const engine::Image& mask = maskFor(w, h, r);
    // The bands above, below, left and right of the hole, each drawn from the same texels
    // of the mask as the whole rectangle would be.
    const Rect bands[] = {
        MakeRect(all.Min.X, all.Min.Y, all.Max.X, hole.Min.Y),
        MakeRect(all.Min.X, hole.Max.Y, all.Max.X, all.Max.Y),
        MakeRect(all.Min.X, hole.Min.Y, hole.Min.X, hole.Max.Y),
        MakeRect(hole.Max.X, hole.Min.Y, all.Max.X, hole.Max.Y),
    };
    for (const Rect& band : bands) {
        if (band.Empty()) continue;
        engine::DrawImageOptions op;
        op.Geo.Translate(band.Min.X, band.Min.Y);
        op.Color = engine::ColorScale::Of(color);
        // The band is shifted into mask coordinates: with x = 10, a band starting at 30 reads the
        // mask from column 20.
        target.DrawImage(mask.SubImage(MakeRect(band.Min.X - x, band.Min.Y - y, band.Max.X - x, band.Max.Y - y)), op);
    }
}

size_t maskCacheSize() { return masks().size(); }
bool maskCached(int w, int h, int radius) {
    // The radius must be clamped as in rounded, or the key would miss masks that were stored under
    // the smaller radius.
    const int r = std::max(0, std::min(radius, std::min(w, h) / 2));
    return masks().contains(MaskKey{w, h, r});
}
void clearMaskCache() { masks().clear(); }

void drawControlFace(engine::Image& target, Point min, Point max, std::string_view label, bool enabled,
                     uint8_t kind, bool pressed, bool reduce, double amount) {
    const Rect r = normRect(min.X, min.Y, max.X, max.Y);
    int left = r.Min.X, top = r.Min.Y, w = r.Dx(), h = r.Dy();
    if (w < 10 || h < 12 || !target) return;
    const controlStyleInfo st = controlStyle(kind, h);
    // Drawing through the sub-image clips fill and label to the control, while coordinates stay
    // those of the target.
    engine::Image view = target.SubImage(r);
    if (!view) return;
    const auto& fs = faces();
    const auto& face = st.bold && enabled ? fs.semibold : fs.medium;
    if (!enabled) {
        amount = 0;
        pressed = false;
    }
    if (kind > controlDanger) kind = controlStandard;
    base::RGBA labelColor = uiText;
    if (!enabled) {
        labelColor = uiTextMuted;
        // Of the disabled kinds just the primary one keeps a fill; the others show a muted label
        // alone.
        if (kind == controlPrimary) rounded(view, left, top, w, h, st.radius, uiSelected);
    } else {
        switch (kind) {
        case controlStandard: {
            base::RGBA c = mixUI(uiControl, uiControlHover, amount);
            if (pressed) c = mixUI(c, uiWell, 0.33);
            rounded(view, left, top, w, h, st.radius, c);
            labelColor = uiText;
            break;
        }
        case controlPrimary: {
            base::RGBA c = mixUI(uiPrimary, uiPrimaryHover, amount);
            if (pressed) {
                c = mixUI(c, uiInk, 0.12);
                // The top edge moves down while the bottom stays, and the label follows because it
                // is placed from top and h. With reduce set, a press changes just the colour.
                if (!reduce) {
                    top += 1;
                    h -= 1;
                }
            }
            rounded(view, left, top, w, h, st.radius, c);
            labelColor = uiInk;
            break;
        }
        case controlSelected: {
            rounded(view, left, top, w, h, st.radius, mixUI(uiSelected, uiSelectedHover, amount));
            // The mark is at most 16 wide and leaves at least 5 on each side: a width of 20 gives
            // 10.
            const int u = std::min(w - 10, 16);
            const int ux = left + (w - u) / 2, uy = r.Max.Y - 3;
            engine::FillRect(view, engine::MakeRect(ux, uy, ux + u, uy + 1), engine::ColorScale::Of(uiMark));
            labelColor = uiTextSelected;
            break;
        }
        case controlUnselected:
            if (amount > 0) rounded(view, left, top, w, h, st.radius, wash(amount, 115));
            labelColor = uiTextSoft;
            break;
        case controlQuiet:
            if (amount > 0) rounded(view, left, top, w, h, st.radius, wash(amount, 150));
            labelColor = mixUI(uiTextSoft, uiText, amount);
            break;
        case controlDanger:
            if (amount > 0) rounded(view, left, top, w, h, st.radius, wash(amount, 150));
            labelColor = mixUI(mixUI(uiTextSoft, uiText, amount), uiRed, amount);
            break;
        }
    }
    if (label.empty()) return;
    int dir = 0;
    if (label == "<" || label == "\u2039") dir = -1;
    if (label == ">" || label == "\u203A") dir = 1;
    // On narrow controls an arrow label is stroked as two lines meeting at the tip, and dir
    // mirrors them. Wider controls draw the character as text.
    if (dir != 0 && w <= 33) {
        const float cx = float(left + w * 0.5), cy = float(top + h * 0.5), d = float(dir);
        engine::Path p;
        p.MoveTo(cx - 2.2f * d, cy - 4);
        p.LineTo(cx + 2.6f * d, cy);
        p.MoveTo(cx + 2.6f * d, cy);
        p.LineTo(cx - 2.2f * d, cy + 4);
        engine::StrokeOptions so;
        so.Width = 1.35f;
        engine::StrokePath(view, p, engine::ColorScale::Of(labelColor), so);
        return;
    }
    drawControlText(view, left, top, w, h, label, face, labelColor, st.margin, true, "\u2026", st.size, st.minSize);
}

}  // namespace kubra::editor
