/*
 * Runs the basic widgets in either of two passes over a uiFrame that collects the results. Shapes
 * and text paint only when there is a target, while hit testing runs with or without one. A widget
 * first calls hit, which leaves its click action in the frame, and then paints; a later widget
 * under the pointer replaces that action, so call order is stacking order. A focused text field
 * also registers itself, and gets its visible lines from fieldLines.
 */
#include "editor/ui/frame.h"

#include <algorithm>
#include <cmath>

#include "base/utf8.h"
#include "editor/ui/interface_font.h"
#include "editor/ui/palette.h"
#include "editor/ui/wrap.h"
#include "engine/path.h"

namespace kubra::editor {

// A blocked frame or a miss leaves over and action as earlier widgets set them. A disabled widget
// that is hit clears the action, so a click cannot fall through to something beneath it.
bool uiFrame::hit(const Rect& r, bool enabled, std::function<void()> act) {
    if (blocked || !r.Contains(pos)) return false;
    over = true;
    action = enabled ? std::move(act) : nullptr;
    return true;
}

uiFrame newFrame(uiStudio& s, engine::Image* target, Point pointer, bool held) {
    uiFrame f;
    f.s = &s;
    f.dst = target;
    f.pos = s.batch ? Point{-1, -1} : pointer;
    f.held = held;
    return f;
}

void fill(uiFrame& f, const Rect& r, base::RGBA color) {
    if (!f.dst || r.Empty()) return;
    engine::FillRect(*f.dst, r, engine::ColorScale::Of(color));
}

void outlineRect(engine::Image& dst, const Rect& r, base::RGBA c) {
    if (r.Empty()) return;
    const auto color = engine::ColorScale::Of(c);
    engine::FillRect(dst, MakeRect(r.Min.X, r.Min.Y, r.Max.X, r.Min.Y + 1), color);
    engine::FillRect(dst, MakeRect(r.Min.X, r.Max.Y - 1, r.Max.X, r.Max.Y), color);
    engine::FillRect(dst, MakeRect(r.Min.X, r.Min.Y, r.Min.X + 1, r.Max.Y), color);
    engine::FillRect(dst, MakeRect(r.Max.X - 1, r.Min.Y, r.Max.X, r.Max.Y), color);
}

void frame(uiFrame& f, const Rect& r, base::RGBA c) {
    if (f.dst) outlineRect(*f.dst, r, c);
}

void round(uiFrame& f, const Rect& r, int radius, base::RGBA color) {
    if (!f.dst) return;
    rounded(*f.dst, r.Min.X, r.Min.Y, r.Dx(), r.Dy(), radius, color);
}

void dot(uiFrame& f, int cx, int cy, base::RGBA color, double radius) {
    if (!f.dst || !(radius > 0)) return;
    engine::Path p;
    p.Arc(float(cx), float(cy), float(radius), 0, float(2 * M_PI));
    p.Close();
    engine::FillPath(*f.dst, p, engine::ColorScale::Of(color));
}

void label(engine::Image* target, const Rect& r, std::string_view s, double size, base::RGBA color) {
    if (!target || r.Empty() || s.empty()) return;
    const auto& fs = faces();
    const auto& face = size < 13 ? fs.regular : size < 18 ? fs.medium : fs.semibold;
    // The size is also the minimum, so text that is too wide is cut and not shrunk.
    drawControlText(*target, r.Min.X, r.Min.Y, r.Dx(), r.Dy(), s, face, color, 0, false, "\u2026", size, size);
}

void text(uiFrame& f, int x, int y, int w, int h, std::string_view s, double size, base::RGBA color) {
    // A box squeezed to nothing (its right edge at or left of x) holds no text, not even "…".
    if (w <= 0 || h <= 0) return;
    label(f.dst, MakeRect(x, y, x + w, y + h), s, size, color);
}

std::string nameEllipsis(std::string_view s, int w) {
    const std::vector<size_t> at = base::RuneOffsets(s);
    const int n = int(at.size()) - 1;  // characters; the last entry is the end
    // A third of the name, six characters and one per 42 pixels each cap the tail: 30 characters
    // in 200 pixels give min(10, 6, 4) = 4. The cut uses the byte offset of a character, so it
    // does not split one.
    const int keep = std::max(0, std::min({n / 3, 6, w / 42}));
    std::string ellipsis = "\u2026";
    if (keep > 0) ellipsis.append(s.substr(at[size_t(n - keep)]));
    return ellipsis;
}

void name(uiFrame& f, int x, int y, int w, int h, std::string_view s, base::RGBA color) {
    if (!f.dst || w <= 0) return;
    // The ellipsis carries the last few characters, so the end of the name stays visible.
    drawControlText(*f.dst, x, y, w, h, s, faces().medium, color, 0, false, nameEllipsis(s, w), 14, 14);
}

bool button(uiFrame& f, const Rect& r, std::string_view lbl, uint8_t kind, bool enabled,
            std::function<void()> action) {
    // hit comes before the enabled test so that a disabled button still takes the click from what
    // lies below.
    const bool hot = f.hit(r, enabled, std::move(action)) && enabled;
    if (f.dst) {
        const double amount = f.s ? f.s->uiMotion.hoverAmount(r.Min.X, r.Min.Y, r.Dx(), r.Dy(), hot) : (hot ? 1 : 0);
        const bool reduce = f.s && f.s->uiMotion.reduce;
        drawControlFace(*f.dst, r.Min, r.Max, lbl, enabled, kind, hot && f.held, reduce, amount);
    }
    return hot;
}

void input(uiFrame& f, const Rect& r, engine::TextField& field, std::string_view placeholder, bool enabled) {
    f.hit(r, enabled, [&field] { field.Focus(); });
    const bool focused = field.IsFocused();
    if (enabled && focused && !f.blocked) {
        f.field = &field;
        f.bounds = r;
    }
    if (!f.dst) return;
    // The border is what shows of this full rectangle around the well, which is one pixel smaller
    // on each side with its radius reduced to match.
    round(f, r, 6, enabled && focused ? uiAmber : uiLine);
    round(f, normRect(r.Min.X + 1, r.Min.Y + 1, r.Max.X - 1, r.Max.Y - 1), 5, uiWell);
    const bool caretAllowed = !(f.s && f.s->batch);
    const uiTime now = f.s && f.s->uiMotion.now ? f.s->uiMotion.now : wallClock();
    const fieldView v = fieldLines(r, field, placeholder, enabled, caretAllowed, now);
    // The same limit of 60 as in fieldLines, which then returns exactly one line, so front() is
    // valid.
    if (r.Dy() < 60) {
        label(f.dst, normRect(r.Min.X + 10, r.Min.Y + 10, r.Max.X - 10, r.Max.Y - 10), v.lines.front(), 14, v.color);
        return;
    }
    for (size_t i = 0; i < v.lines.size(); ++i)
        text(f, r.Min.X + 12, r.Min.Y + 8 + 21 * int(i), r.Dx() - 24, 21, v.lines[i], 14, v.color);
}

fieldView fieldLines(const Rect& r, const engine::TextField& field, std::string_view placeholder, bool enabled,
                     bool caretAllowed, uiTime now) {
    const bool focused = field.IsFocused();
    std::string shown = field.TextForRendering();
    base::RGBA color = uiText;
    // A disabled field shows the placeholder even when it holds text.
    const bool hasText = !shown.empty() && enabled;
    if (!hasText) {
        shown.assign(placeholder);
        color = uiTextMuted;
    }
    // The caret blinks 480 ms on, 480 ms off.
    if (enabled && focused && caretAllowed && (now / 1'000'000 / 480) % 2 == 0) {
        if (hasText) shown += "\u2502";
        else shown = "\u2502 " + shown;
    }
    const int w = r.Dx(), h = r.Dy();
    // Allows 8 pixels for each unit of wrap width after a margin of 12 on both sides: a width of
    // 200 gives 22.
    const int perLine = (w - 24) / 8;
    if (h < 60) {
        // Typing stays visible at the right: only the last wrapped line shows.
        if (enabled && focused && !shown.empty()) shown = wrapForDisplay(shown, std::max(perLine, 2)).back();
        return {{shown}, color};
    }
    auto lines = wrapForDisplay(shown, std::max(perLine, 1));
    // Rows are 21 pixels high with 8 above and below, as input places them: a height of 100 fits
    // 4. With 7 lines a focused field starts at index 3 to keep the end in view; an unfocused one
    // starts at the top.
    const size_t fit = size_t(std::max(0, (h - 16) / 21));
    size_t first = 0;
    if (focused && lines.size() > fit) first = lines.size() - fit;
    std::vector<std::string> out;
    for (size_t i = 0; i < fit && first + i < lines.size(); ++i) out.push_back(std::move(lines[first + i]));
    return {out, color};
}

}  // namespace kubra::editor
