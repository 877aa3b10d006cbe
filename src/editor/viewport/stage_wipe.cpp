/*
 * Moves a divider across the stage by mouse or keyboard and draws it with its handle and two
 * labels. The position is kept as a share of the stage's width and turned into a pixel on demand,
 * so it survives a resize. A tick offers the input to the pointer first and to the keys only if
 * the pointer left it. Drawing and hit testing share the handle's centre, so what is seen is what
 * can be grabbed.
 */
#include "editor/viewport/stage_wipe.h"

#include <algorithm>
#include <cmath>

#include "editor/ui/control_face.h"
#include "editor/ui/palette.h"
#include "engine/input.h"
#include "engine/path.h"

namespace kubra::editor {

// The base viewport and its document stay, so the earlier model is not dropped with the divider's
// state.
void stageWipe::reset() {
    ratio = 0;
    hasRatio = false;
    dragging = false;
    focused = false;
    grabOffset = 0;
}

// A stage without width or height leaves the old position untouched; otherwise x is clamped to the
// stage.
void stageWipe::setAt(const Rect& S, int x) {
    const int w = S.Dx();
    if (w == 0) return;
    double r = double(x - S.Min.X) / double(w);
    if (std::isnan(r)) r = 0.5;
    if (S.Dy() == 0) return;
    ratio = std::clamp(r, 0.0, 1.0);
    hasRatio = true;
}

// On a stage from 10 to 210 a ratio of 0.25 gives 60. A ratio of 1 gives S.Max.X, one past the
// last column.
int stageWipe::dividerX(const Rect& S) const {
    if (!hasRatio) return S.Min.X + S.Dx() / 2;
    return S.Min.X + int(std::llround(ratio * double(S.Dx())));
}

bool stageWipe::pointer(const Rect& S, int px, int py, bool pressed, bool held) {
    if (pressed) {
        const int x = dividerX(S);
        if (wipeHit(S, x, px, py)) {
            dragging = true;
            focused = true;
            // Keeping the offset stops the divider from jumping to the pointer: grabbed at 106
            // while it stands at 100, it goes to 120 when the pointer reaches 126.
            grabOffset = px - x;
            return true;
        }
        focused = false;
    }
    if (!dragging) return false;
    setAt(S, px - grabOffset);
    // The release tick still moves the divider and is still taken, so the viewport does not see
    // the end of the drag.
    dragging = held;
    return true;
}

bool stageWipe::keys(const Rect& S, const wipeKeys& k) {
    // Tab comes before the focus test because it is also the way to gain focus.
    if (k.tab) {
        focused = !focused;
        return true;
    }
    if (!focused) return false;
    if (k.escape) {
        focused = false;
        return true;
    }
    if (k.home || k.end) {
        ratio = k.home ? 0 : 1;
        hasRatio = true;
        return true;
    }
    if (k.left || k.right) {
        const int w = S.Dx();
        // At width 500 a step is 10 pixels, or 50 with shift; the minimum of 1 keeps the arrows
        // working below width 50.
        const int step = std::max(1, k.shift ? w / 10 : w / 50);
        setAt(S, dividerX(S) + (k.left ? -step : step));
        return true;
    }
    return false;
}

bool stageWipe::update(const Rect& S) {
    using engine::Key;
    const Point c = engine::CursorPosition();
    if (pointer(S, c.X, c.Y, engine::IsMouseButtonJustPressed(engine::MouseButton::Left),
                engine::IsMouseButtonPressed(engine::MouseButton::Left)))
        return true;
    wipeKeys k;
    k.tab = engine::IsKeyJustPressed(Key::Tab);
    k.escape = engine::IsKeyJustPressed(Key::Escape);
    k.home = engine::IsKeyJustPressed(Key::Home);
    k.end = engine::IsKeyJustPressed(Key::End);
    k.left = engine::IsKeyJustPressed(Key::ArrowLeft);
    k.right = engine::IsKeyJustPressed(Key::ArrowRight);
    k.shift = engine::ShiftHeld();
    return keys(S, k);
}

std::pair<Rect, Rect> wipeClipRects(const Rect& S, int x) {
    // With x outside S one half comes out empty and the other is all of S.
    const int at = std::clamp(x, S.Min.X, S.Max.X);
    return {MakeRect(S.Min.X, S.Min.Y, at, S.Max.Y), MakeRect(at, S.Min.Y, S.Max.X, S.Max.Y)};
}

Point wipeHandle(const Rect& S, int x) {
    // The handle stops 19 pixels from the side while the line runs on to the edge: on a stage
    // starting at 0, x = 5 puts the centre at 19.
    const int f = std::min(S.Dx() / 2, 19);
    // The clamp's bounds cross on a stage narrower than the handle; keep the lower one.
    const int cx = std::max(S.Min.X + f, std::min(x, S.Max.X - f));
    return {cx, S.Min.Y + S.Dy() / 2};
}

bool wipeHit(const Rect& S, int x, int px, int py) {
    if (!S.Contains({px, py})) return false;
    if (std::abs(px - x) <= 11) return true;
    const Point c = wipeHandle(S, x);
    // The handle needs its own test, since near an edge its centre is no longer on the line.
    return std::abs(px - c.X) <= 19 && std::abs(py - c.Y) <= 16;
}

void stageTag(engine::Image& dst, int x, int y, std::string_view text, base::RGBA color) {
    base::RGBA plate = uiShade;
    plate.A = 211;
    rounded(dst, x, y, 112, 28, 5, plate);
    label(&dst, MakeRect(x + 11, y, x + 104, y + 28), text, 12, color);
}

namespace {

constexpr int kHandleHalf = 20;  // the handle's picture reaches 20 pixels from its centre

void disc(engine::Image& dst, Point c, double radius, base::RGBA color) {
    engine::Path p;
    p.Arc(float(c.X), float(c.Y), float(radius), 0, float(2 * M_PI));
    p.Close();
    engine::FillPath(dst, p, engine::ColorScale::Of(color));
}

}  // namespace

void drawStageWipeControls(engine::Image& dst, const Rect& S, int x, bool hot, std::string_view left,
                           std::string_view right) {
    engine::Image area = dst.SubImage(S);
    if (!area) return;
    const base::RGBA accent = hot ? uiPrimaryHover : uiPrimary;
    // At the far right x equals S.Max.X, which would put the accent column outside the stage.
    const int xl = std::min(S.Max.X - 1, x);
    engine::FillRect(area, MakeRect(xl - 1, S.Min.Y, xl + 2, S.Max.Y), engine::ColorScale::Of(uiInk));
    engine::FillRect(area, MakeRect(xl, S.Min.Y, xl + 1, S.Max.Y), engine::ColorScale::Of(accent));
    // The handle is the same picture every frame: drawn once per state, then copied.
    static engine::Image handles[2];
    engine::Image& handle = handles[hot ? 1 : 0];
    if (!handle) {
        handle = engine::Image::New(2 * kHandleHalf, 2 * kHandleHalf);
        const Point c{kHandleHalf, kHandleHalf};
        if (hot) disc(handle, c, 17, uiTextSelected);
        disc(handle, c, 15, uiInk);
        disc(handle, c, 13, accent);
        engine::Path chevrons;
        for (int side : {-1, 1}) {
            const float tip = float(c.X + side * 8), back = float(c.X + side * 4);
            chevrons.MoveTo(tip, float(c.Y));
            chevrons.LineTo(back, float(c.Y - 4));
            chevrons.MoveTo(tip, float(c.Y));
            chevrons.LineTo(back, float(c.Y + 4));
        }
        engine::StrokePath(handle, chevrons, engine::ColorScale::Of(uiInk), {.Width = 1.5f});
    }
    const Point c = wipeHandle(S, x);
    engine::DrawImageOptions op;
    // The picture's centre lies at (20, 20), so it is shifted back by that much to land on the
    // handle's centre.
    op.Geo.Translate(c.X - kHandleHalf, c.Y - kHandleHalf);
    area.DrawImage(handle, op);
    stageTag(area, S.Min.X + 14, S.Min.Y + 14, left, uiText);
    // 126 is the plate's width of 112 plus the same margin of 14 as on the left.
    stageTag(area, S.Max.X - 126, S.Min.Y + 14, right, uiGreen);
}

}  // namespace kubra::editor
