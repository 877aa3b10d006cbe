#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/image.h"
#include "editor/ui/control_face.h"
#include "editor/ui/layout.h"
#include "editor/ui/motion.h"
#include "engine/image.h"
#include "engine/input.h"

namespace kubra::editor {

// What the widgets read of the editor's state; the studio holds one and fills it.
struct uiStudio {
    interfaceMotion uiMotion;  // hover fading and the time of the draw pass
    bool batch = false;        // a batch run: nothing under the pointer, no caret
    std::string inputHint;     // the hint of the widget under the pointer in the last input pass

    // Batch runs draw their outputs without hover fading or pointer.
    void setBatch(bool on) {
        batch = on;
        uiMotion.reduce = on;
    }
};

// One pass of the interface. The input pass has no target and only hit-tests; the draw
// pass has the screen as target and only paints. A new frame is made for every pass.
struct uiFrame {
    std::string hint;                  // help line a widget under the pointer may set
    uiStudio* s = nullptr;
    engine::Image* dst = nullptr;      // none in the input pass
    Point pos{-1, -1};                 // pointer in logical pixels
    bool blocked = false;              // a modal or popup lies over the widgets
    bool held = false;                 // the left button is down
    bool over = false;                 // some widget lies under the pointer
    std::function<void()> action;      // what a click at the pointer runs
    engine::TextField* field = nullptr;  // the focused field, as registered in this pass
    Rect bounds;                       // that field's rectangle

    // The hit rule: true when r is under the pointer and the frame is not blocked; then
    // the element (visited in drawing order, so the topmost decides) takes the click:
    // its action when enabled, none when disabled.
    bool hit(const Rect& r, bool enabled, std::function<void()> act);
};

// A frame for one pass; in a batch run the pointer is off the window.
uiFrame newFrame(uiStudio& s, engine::Image* target, Point pointer, bool held);

void fill(uiFrame& f, const Rect& r, base::RGBA color);
// A one-pixel outline just inside the rectangle.
void frame(uiFrame& f, const Rect& r, base::RGBA color);
// The same outline on any image (cached pictures, overlays drawn outside a pass).
void outlineRect(engine::Image& dst, const Rect& r, base::RGBA color);
void round(uiFrame& f, const Rect& r, int radius, base::RGBA color);
// An anti-aliased filled circle.
void dot(uiFrame& f, int cx, int cy, base::RGBA color, double radius);
// Single-line text, left-aligned and cut with "…", on any image (also exported pictures).
void label(engine::Image* target, const Rect& r, std::string_view text, double size, base::RGBA color);
void text(uiFrame& f, int x, int y, int w, int h, std::string_view text, double size, base::RGBA color);
// A 14-pixel name, shortened in the middle so its end stays visible.
void name(uiFrame& f, int x, int y, int w, int h, std::string_view text, base::RGBA color);

// The ellipsis of a name w pixels wide: "…" and the last few characters.
std::string nameEllipsis(std::string_view text, int w);

// What a text field shows: its lines (one for a single-line field) and their colour.
struct fieldView {
    std::vector<std::string> lines;
    base::RGBA color;
};
fieldView fieldLines(const Rect& r, const engine::TextField& field, std::string_view placeholder, bool enabled,
                     bool caretAllowed, uiTime now);

// A button; returns hot (under the pointer, enabled, not blocked) in both passes.
bool button(uiFrame& f, const Rect& r, std::string_view label, uint8_t kind, bool enabled,
            std::function<void()> action);
// A text field over an engine text field.
void input(uiFrame& f, const Rect& r, engine::TextField& field, std::string_view placeholder, bool enabled);

}  // namespace kubra::editor
