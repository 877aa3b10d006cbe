#pragma once
// The divider of the compare view: the earlier model left of it, the current one right of
// it, both drawn with the same camera so that the halves line up.
#include <memory>
#include <string_view>
#include <utility>

#include "base/image.h"
#include "editor/ui/frame.h"
#include "editor/viewport/orbit_viewport.h"
#include "voxel/document.h"

namespace kubra::editor {

// One tick of the keys the wipe listens to.
struct wipeKeys {
    bool tab = false, escape = false, home = false, end = false, left = false, right = false, shift = false;
};

struct stageWipe {
    double ratio = 0;        // divider position across the stage, 0..1
    bool hasRatio = false;   // false: the divider stands in the middle
    bool dragging = false;
    bool focused = false;    // the arrows move the divider
    int grabOffset = 0;      // pointer x minus divider x when the drag began
    std::unique_ptr<orbitViewport> base;          // draws the earlier model
    const voxel::Document* baseDoc = nullptr;     // last uploaded to base, by identity

    // Back to the middle, idle.
    void reset();
    // Places the divider at screen x.
    void setAt(const Rect& S, int x);
    // The divider's x on the stage.
    int dividerX(const Rect& S) const;
    // The pointer's part of a tick; true when the wipe took it.
    bool pointer(const Rect& S, int px, int py, bool pressed, bool held);
    // The keyboard's part of a tick, after the pointer's.
    bool keys(const Rect& S, const wipeKeys& k);
    // The wipe's input for one tick from the engine's input state; when it returns true the
    // viewport gets no pointer input that tick.
    bool update(const Rect& S);
};

// S split at x (clamped into S): the left and the right rectangle, both S's full height.
std::pair<Rect, Rect> wipeClipRects(const Rect& S, int x);

// Whether a point grabs the divider at x: within 11 pixels of the line, or within 19 × 16
// of the handle's centre.
bool wipeHit(const Rect& S, int x, int px, int py);

// The centre of the divider's round handle.
Point wipeHandle(const Rect& S, int x);

// A label plate over the stage: 112 × 28 at (x, y), the text in the colour.
void stageTag(engine::Image& dst, int x, int y, std::string_view text, base::RGBA color);

// The divider line, its handle and the two labels, drawn into S only; `hot` lights the
// divider (focused, or the pointer over it).
void drawStageWipeControls(engine::Image& dst, const Rect& S, int x, bool hot, std::string_view left,
                           std::string_view right);

}  // namespace kubra::editor
