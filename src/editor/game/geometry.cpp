/*
 * Maps model space to canvas pixels and uses that mapping to position actors. placeActor() calls
 * project() to find the offset that brings a foot to a chosen pixel, and chooseSlot() supplies
 * such pixels from a table of four slots.
 */
#include "editor/game/geometry.h"

#include <algorithm>
#include <cmath>

namespace kubra::editor {

namespace {

double dot3(const std::vector<double>& a, const std::array<double, 3>& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

}  // namespace

projected project(const orbitViewport& v, const std::array<double, 3>& p) {
    const UniformMap u = v.uniforms();
    const auto& camera = u.at("Camera");
    const std::array<double, 3> rel = {p[0] - camera[0], p[1] - camera[1], p[2] - camera[2]};
    const double d = v.orthographic() ? u.at("OrthoScale")[0] : 0.82 * dot3(u.at("Forward"), rel);
    // Written as a negation so that NaN is rejected along with points level with or behind the
    // camera; callers see a scale of 0. Otherwise d is the canvas height in model units: 135 gives
    // 2 pixels per unit.
    if (!(d > 0)) return {};
    const double s = 270 / d;
    return {240 + v.offset.X + s * dot3(u.at("Right"), rel), 135 + v.offset.Y - s * dot3(u.at("Up"), rel), s};
}

void placeActor(orbitViewport& v, int x, int y, double radius, double height, const std::array<int64_t, 3>& dimensions,
                const std::array<double, 3>& foot) {
    v.dimensions = dimensions;
    const double dx = double(dimensions[0]), dy = double(dimensions[1]), dz = double(dimensions[2]);
    v.zoom = std::clamp(270 * 2 * radius / (0.82 * height * 1.12 * std::sqrt(dx * dx + dy * dy + dz * dz)), 0.56, 6.0);
    // Zoom must be final and the offset zero before projecting, so the difference is the offset
    // itself: target x 300 and projected x 240 give 60.
    v.offset = {0, 0};
    const projected p = project(v, foot);
    v.offset = {int(std::clamp<int64_t>(x - std::llround(p.x), -240, 240)),
                int(std::clamp<int64_t>(y - std::llround(p.y), -135, 135))};
    v.dirty = true;
}

// Wide models try slot 1 first, others slot 0, then the rest in turn. When all four are taken the
// first choice is shared. A single actor still takes a slot, though its position is overridden.
actorPlace chooseSlot(std::array<bool, 4>& taken, const std::array<int64_t, 3>& size, bool single) {
    const bool wide = std::max(size[0], size[1]) > size[2] * 6 / 5;
    const int first = wide ? 1 : 0;
    int slot = first;
    for (int k = 0; k < 4; ++k) {
        const int i = (first + k) % 4;
        if (!taken[size_t(i)]) {
            slot = i;
            break;
        }
    }
    taken[size_t(slot)] = true;
    actorPlace out;
    out.slot = slot;
    out.height = wide || (slot == 1 && size[2] < size[0]) ? 249 : 100;
    out.x = kActorSlots[size_t(slot)][0];
    out.y = kActorSlots[size_t(slot)][1];
    if (single) {
        out.x = 240, out.y = 213, out.height = 166;
    } else if (slot == 2 || slot == 3) {
        out.height = 78;
    }
    return out;
}

}  // namespace kubra::editor
