/*
 * Places named points and flames on a rendered actor, names the picture a sample needs, and keeps
 * the store of such pictures within a bound. frameKeyOf turns a sample into the key a player's
 * frames are held under. makeRoom gives up the stalest frame once the bound is reached, and
 * drawFrame puts a kept frame on the stage.
 */
#include "editor/stage/motion_frame.h"

#include <algorithm>
#include <cmath>

namespace kubra::editor {

// Offsets scale with radius, and facing mirrors x only: with radius 30 and facing -1 the hand lies
// 24.9 left of the body and 3 above it. A name that is neither a socket nor an anchor gives the
// body.
point2 motionFrame::socket(const std::string& name, double facing) const {
    if (auto it = sockets.find(name); it != sockets.end()) return it->second;
    const double r = radius;
    if (name == "top") return top;
    if (name == "foot") return foot;
    if (name == "head") return head;
    if (name == "back") return {body.x - 0.32 * r * facing, body.y - 0.22 * r};
    if (name == "hand") return {body.x + 0.83 * r * facing, body.y - 0.10 * r};
    if (name == "mouth") return {head.x + 0.28 * r * facing, head.y + 0.08 * r};
    return body;
}

flameSize motionFrame::flameExtent(bool keepOnStage, double power) const {
    const double k = std::clamp(radius / 29, 0.55, 2.5);
    flameSize f{1.55 * radius, 30 * power * k, 7 * power * k};
    if (keepOnStage) {
        // m is the room to the nearer side edge less 3 pixels: top.x = 20 gives 17, which caps the
        // 44.95 of a radius of 29. The outer max turns a top beyond the edge into 0 instead of a
        // negative size.
        const double tx = top.x, ty = top.y;
        const double m = std::min(tx, 480 - tx) - 3;
        f.size = std::max(0.0, std::min({f.size, m, ty - 3, 270 - ty - 3}));
        f.height = std::max(0.0, std::min(f.height, ty - 4));
        f.sway = std::max(0.0, std::min(f.sway, m));
    }
    return f;
}

motionFrameKey frameKeyOf(const frameKeyInput& in) {
    motionFrameKey key{.doc = in.model, .edges = in.edges};
    const animation::Sample* s = in.sample;
    if (!s || !s->Clip) return key;
    const animation::Clip& c = *s->Clip;
    if (c.Kind == "poses") {
        const int64_t i = s->PoseIndex();
        if (i >= 1 && size_t(i - 1) < c.Models.size() && c.Models[size_t(i - 1)])
            key.doc = c.Models[size_t(i - 1)].get();
        // Two poses may share a model and still differ in sockets, so clip and pose join the key
        // here; without sockets, poses of one model share a frame.
        if (!c.PoseSockets.empty()) {
            key.clip = c.ID;
            key.pose = i;
        }
        key.steps = 1;
        return key;
    }
    const auto [step, steps] = s->PoseStep();
    key.kind = c.Kind;
    key.step = step;
    key.steps = steps;
    key.power = c.Power;
    key.lean = c.Lean;
    key.reverse = c.Reverse;
    key.axis = c.Axis;
    return key;
}

void motionPlayer::dropFrames() { frames.clear(); }

void drawFrame(engine::Image& dst, const motionFrame& f) {
    if (!f.image || f.covered.Empty()) return;
    engine::DrawImageOptions o;
    o.Geo.Translate(f.covered.Min.X, f.covered.Min.Y);
    dst.DrawImage(f.image.SubImage(f.covered), o);
}

engine::Image makeRoom(std::map<int64_t, motionPlayer>& players, size_t bound) {
    size_t held = 0;
    for (const auto& [_, p] : players) held += p.frames.size();
    if (held < bound) return {};
    // lastUse values are distinct (one counter), so the choice never depends on map order.
    motionPlayer* owner = nullptr;
    std::map<motionFrameKey, motionFrame>::iterator oldest;
    for (auto& [_, p] : players)
        for (auto it = p.frames.begin(); it != p.frames.end(); ++it)
            if (!owner || it->second.lastUse < oldest->second.lastUse) {
                owner = &p;
                oldest = it;
            }
    if (!owner) return {};
    // Moved out before the erase destroys the frame; its old picture is still on it.
    engine::Image reused = std::move(oldest->second.image);
    owner->frames.erase(oldest);
    return reused;
}

}  // namespace kubra::editor
