/*
 * Keeps a fade per control rectangle and mixes colours by an amount. hoverAmount stores a new cue
 * only when a control's hot state changes; in between, the amount follows from that cue and the
 * current time.
 */
#include "editor/ui/motion.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace kubra::editor {

double hoverCue::value(uiTime now) const {
    const double target = on ? 1 : 0;
    if (at == 0) return target;
    const double t = std::clamp(double(now - at) / double(kHoverFadeNs), 0.0, 1.0);
    // Halfway through, t = 0.5 gives 1 - 0.125 = 0.875.
    const double e = 1 - (1 - t) * (1 - t) * (1 - t);
    return from + (target - from) * e;
}

double interfaceMotion::hoverAmount(int x, int y, int w, int h, bool hot) {
    if (reduce) return hot ? 1 : 0;
    // The map is bounded by starting over, which restarts every running fade.
    if (!hover || hover->size() > 191) hover = std::make_unique<std::map<Key, hoverCue>>();
    const Key key{std::min(x, x + w), std::min(y, y + h), std::max(x, x + w), std::max(y, y + h)};
    auto it = hover->find(key);
    // An unknown rectangle counts as cold and settled, so it gets no entry until it is first hot.
    const hoverCue old = it == hover->end() ? hoverCue{} : it->second;
    if (old.on == hot) return old.value(now);
    // Starting from the present amount lets a fade reverse midway without a jump.
    const hoverCue cue{hot, old.value(now), now};
    (*hover)[key] = cue;
    return cue.value(now);
}

uiTime wallClock() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch()).count();
}

base::RGBA mixUI(base::RGBA a, base::RGBA b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    auto ch = [t](uint8_t x, uint8_t y) {
        return uint8_t(std::clamp(std::round(x + (double(y) - double(x)) * t), 0.0, 255.0));
    };
    return {ch(a.R, b.R), ch(a.G, b.G), ch(a.B, b.B), 255};
}

}  // namespace kubra::editor
