#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <tuple>

#include "base/image.h"

namespace kubra::editor {

// Times are nanoseconds since 1970; 0 means "never".
using uiTime = int64_t;
inline constexpr int64_t kHoverFadeNs = 105'000'000;

// The hover state of one control rectangle.
struct hoverCue {
    bool on = false;   // the target: hot or not
    double from = 0;   // the amount when the target last changed
    uiTime at = 0;     // when it changed

    // The amount at a time: a cubic ease-out from `from` to the target over 105 ms.
    double value(uiTime now) const;
};

// Hover fading of every button, keyed by the control's rectangle (the interface keeps no
// widget identities).
struct interfaceMotion {
    using Key = std::tuple<int, int, int, int>;

    uiTime now = 0;       // the time of the current draw pass
    bool reduce = false;  // no animation (batch runs): amounts are 0 or 1
    std::unique_ptr<std::map<Key, hoverCue>> hover;

    double hoverAmount(int x, int y, int w, int h, bool hot);
};

// The current time for `now` and the caret.
uiTime wallClock();

// a + (b − a)·t per colour channel, t clamped to 0..1, rounded half away from zero; opaque.
base::RGBA mixUI(base::RGBA a, base::RGBA b, double t);

}  // namespace kubra::editor
