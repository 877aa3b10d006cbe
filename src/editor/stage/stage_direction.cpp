/*
 * Sorts a moment's samples into actor poses, camera movement, effects and a cut-in. Progress l is
 * the tick over a duration of at least 1, which avoids a division by zero.
 */
#include "editor/stage/stage_direction.h"

#include <algorithm>
#include <cmath>

#include "editor/stage/effect_sprites.h"

namespace kubra::editor {

std::map<int64_t, animation::Sample> actorSamples(const std::vector<animation::Sample>& samples) {
    std::map<int64_t, animation::Sample> out;
    for (const auto& s : samples)
        if (s.Clip && s.Clip->Role != 0) out[s.Source] = s;
    return out;
}

stageDirection directStage(const std::vector<animation::Sample>& samples, const std::map<int64_t, motionFrame>& frames) {
    static const motionFrame none{};
    stageDirection d;
    for (const auto& s : samples) {
        if (!s.Clip) continue;
        const std::string& kind = s.Clip->Kind;
        const double l = double(s.Tick) / double(std::max<int64_t>(s.Duration, 1));
        const double power = double(s.Clip->Power) / 100;
        if (kind == "zoom") {
            auto it = frames.find(s.Source);
            const point2 body = it == frames.end() ? none.body : it->second.body;
            // At power 100 and l = 0.55 the minimum is 1, so the scale is 1.32; it eases back over
            // the last 0.23. The translations around the scaling keep the body point fixed.
            const double k = smoothstep(std::min(l / 0.55, (1 - l) / 0.23)) * power;
            const double scale = 1 + 0.32 * k;
            d.camera.Translate(-body.x, -body.y).Scale(scale, scale).Translate(body.x, body.y);
        } else if (kind == "shake") {
            // The swing fades with the square of the time left: at l = 0.5 a quarter remains.
            const double q = (1 - l) * (1 - l) * power;
            d.camera.Translate(std::round(std::cos(27 * l) * 6 * q), std::round(std::sin(42 * l) * 3 * q));
        } else if (kind == "cutin") {
            d.cutin = s;
        } else {
            d.effects.push_back(s);
        }
    }
    return d;
}

}  // namespace kubra::editor
