// Drawing a breath and a ward onto the renderer's world image.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "editor/stage/breath.h"
#include "editor/stage/motion_renderer.h"
#include "editor/ui/motion.h"
#include "editor/viewport/orbit_viewport.h"

namespace kubra::editor {

namespace {

constexpr double kPi = std::numbers::pi;

base::RGBA withAlpha(base::RGBA c, uint8_t a) { return {c.R, c.G, c.B, a}; }

engine::Rect spanOf(double x0, double y0, double x1, double y1) {
    auto lo = [](double v) { return int(std::floor(std::clamp(v, -1e6, 1e6))); };
    auto hi = [](double v) { return int(std::ceil(std::clamp(v, -1e6, 1e6))); };
    return engine::MakeRect(lo(x0), lo(y0), hi(x1), hi(y1));
}

engine::Rect unite(engine::Rect a, engine::Rect b) {
    if (a.Empty()) return b;
    if (b.Empty()) return a;
    return engine::MakeRect(std::min(a.Min.X, b.Min.X), std::min(a.Min.Y, b.Min.Y), std::max(a.Max.X, b.Max.X),
                            std::max(a.Max.Y, b.Max.Y));
}

}  // namespace

engine::Rect flowArea(const breathPlan& plan, point2 mouth, point2 end, const flowMap& spray) {
    const engine::Rect stage = engine::MakeRect(0, 0, kStageWidth, kStageHeight);
    const double w = std::max(0.0, plan.width), arc = std::abs(plan.arc);
    // Without contact the pass cuts itself off at 2.6 widths and the arc. In contact the jet
    // still ends where its cross coordinate passes 2.5 (no haze or flame lies beyond), at
    // most 1.62 widths a unit, plus its sway; along the jet it ends 0.7 behind the mouth and
    // a fifth of a radius past the front.
    const double across = plan.contact ? 2 + 2.5 * std::max(0.7, 1.62 * w) + 0.63 * w + 0.33 * w + 0.9 : 2.6 * w;
    const double mx = across + 2, my = across + arc + 2;
    engine::Rect r = spanOf(std::min(mouth.x, end.x) - mx, std::min(mouth.y, end.y) - my,
                            std::max(mouth.x, end.x) + mx, std::max(mouth.y, end.y) + my);
    if (plan.contact && spray.pixels.size() == size_t(kFieldCells) * 4) {
        int j0 = kFieldColumns, i0 = kFieldRows, j1 = -1, i1 = -1;
        for (int i = 0; i < kFieldRows; ++i)
            for (int j = 0; j < kFieldColumns; ++j)
                if (spray.pixels[(size_t(i) * kFieldColumns + size_t(j)) * 4] != 0) {
                    j0 = std::min(j0, j);
                    j1 = std::max(j1, j);
                    i0 = std::min(i0, i);
                    i1 = std::max(i1, i);
                }
        if (j1 >= 0) r = unite(r, engine::MakeRect(2 * j0, 2 * i0, 2 * j1 + 2, 2 * i1 + 2));
    }
    return r.Intersect(stage);
}

animation::FlowResult motionRenderer::projectFluid(const animation::FlowContact& c, const breathFlow& flow,
                                                   point2 end) {
    return editor::projectFluid(spray, c, flow, end);
}

void motionRenderer::drawBreathGrains(std::span<const uint32_t> indices) {
    if (indices.empty() || grains.vertices.empty()) return;
    const engine::Image& src = strokeImage();
    worldImage().DrawTriangles(grains.vertices, indices, &src,
                               {.Colors = engine::ColorMode::Premultiplied, .Mode = engine::Blend::SourceOver});
}

void motionRenderer::breath(const animation::Sample& s, point2 mouth, point2 end, const motionFrame& actor,
                            const motionFrame& target) {
    if (!s.Clip) return;
    const animation::Clip& clip = *s.Clip;
    const base::RGBA hue = effectHue(clip.Hue);
    end = breathEnd(s, mouth, end, actor);
    const auto [plan, contact] = planBreath(s, mouth, end, target);
    if (plan.length == 0) return;
    glow(hue, mouth.x, mouth.y, 25 * plan.pressure, 0.55);

    const breathFlow bf{plan, s};
    animation::FlowContact c = bf.contact(end);
    if (target.ward.radius > 0) c.Center = (end.y - target.ward.center.y) / plan.reach;
    const animation::FlowResult splash = projectFluid(c, bf, end);
    const engine::Image& field = spray.upload();

    const bool hot = clip.Medium == "flame";
    auto f = [](double v) { return float(v); };
    engine::DrawTrianglesShaderOptions o;
    o.Uniforms = {
        {"Mouth", {f(mouth.x), f(mouth.y)}},
        {"End", {f(end.x), f(end.y)}},
        {"Normal", {f(plan.normal.x), f(plan.normal.y)}},
        {"Hue", {f(hue.R / 255.0), f(hue.G / 255.0), f(hue.B / 255.0)}},
        {"Clock", {f(double(s.Tick))}},
        {"Travel", {f(plan.travel)}},
        {"Width", {f(plan.width)}},
        {"Pressure", {f(plan.pressure)}},
        {"Age", {f(plan.age)}},
        {"Phase", {f(double(s.Tick) / double(std::max<int64_t>(s.Duration, 1)))}},
        {"Hot", {hot ? 1.0f : 0.0f}},
        {"Arc", {f(plan.arc)}},
        {"Contact", {contact ? 1.0f : 0.0f}},
        {"Mist", {f(plan.mist)}},
        // Set on every pass, so an earlier breath's actor never leaks into this one.
        {"Actor", {0.0f, 0.0f}},
    };
    o.Images = {&field, nullptr, nullptr};
    if (hot && contact) {
        o.Uniforms.back().Values = {f(target.foot.y), f(target.radius)};
        if (target.image) o.Images[1] = &target.image;
    }
    o.Colors = engine::ColorMode::Premultiplied;

    grains.collect(bf, mouth, end, splash.Parcels, splash.Embers);
    grains.build(hue, clip.Medium);
    const std::span<const uint32_t> all(grains.indices);
    const size_t split = size_t(std::clamp<int64_t>(grains.split, 0, int64_t(all.size())));
    drawBreathGrains(all.first(split));

    const engine::Shader& program = flow.whole ? flow.full : flow.trimmed[flowVariant(hot, contact)];
    const engine::Rect area = flow.whole ? engine::MakeRect(0, 0, kStageWidth, kStageHeight)
                                         : flowArea(plan, mouth, end, spray);
    if (program && !area.Empty()) {
        const float x0 = float(area.Min.X), y0 = float(area.Min.Y), x1 = float(area.Max.X), y1 = float(area.Max.Y);
        const engine::Vertex v[4] = {{x0, y0, x0, y0}, {x1, y0, x1, y0}, {x0, y1, x0, y1}, {x1, y1, x1, y1}};
        static const uint32_t idx[6] = {0, 1, 2, 1, 3, 2};
        worldImage().DrawTrianglesShader(v, idx, program, o);
    }
    drawBreathGrains(all.subspan(split));
}

void motionRenderer::ward(const animation::Sample& s, point2 centre, const motionFrame& frame) {
    if (!s.Clip) return;
    const double l = double(s.Tick) / double(std::max<int64_t>(s.Duration, 1));
    const double e = wardEnvelope(s);
    const base::RGBA hue = effectHue(s.Clip->Hue);
    const base::RGBA light = mixUI(hue, {255, 250, 224, 255}, 0.75);
    const double R = wardRadius(s, frame);
    const double side = centre.x >= frame.body.x ? 1 : -1;
    // The disc seen almost edge-on, its face turned away from the body.
    auto at = [&](double theta, double scale) {
        return point2{centre.x + side * scale * R * (0.34 * std::cos(theta) + 0.17 * std::sin(theta)),
                      centre.y + scale * R * std::sin(theta)};
    };
    engine::Image& w = worldImage();
    glow(hue, centre.x, centre.y, 0.83 * R, 0.26 * e);
    for (int k = 0; k < 36; ++k) {
        const double t0 = 2 * kPi * k / 36, t1 = 2 * kPi * (k + 1) / 36;
        const double b = (0.63 + 0.37 * std::cos(t0)) * e;
        const point2 a0 = at(t0, 1), a1 = at(t1, 1);
        streak(w, withAlpha(hue, alphaByte(141 * b)), a0.x, a0.y, a1.x, a1.y, 3.6);
        streak(w, withAlpha(light, alphaByte(255 * b)), a0.x, a0.y, a1.x, a1.y, 1.3);
        if (k % 6 < 4) {
            const point2 i0 = at(2 * l + t0, 0.8), i1 = at(2 * l + t1, 0.8);
            streak(w, withAlpha(light, alphaByte(210 * b)), i0.x, i0.y, i1.x, i1.y, 1.0);
        }
        if (k % 6 == 0) {
            const double phi = t0 - 0.75 * l;
            const point2 tip = at(phi, 1), f0 = at(phi - 0.13, 0.82), f1 = at(phi + 0.13, 0.82);
            fleck(withAlpha(light, alphaByte(255 * e)), f0.x, f0.y, tip.x, tip.y, 2.3);
            fleck(withAlpha(light, alphaByte(255 * e)), f1.x, f1.y, tip.x, tip.y, 2.3);
            glow(hue, tip.x, tip.y, 7 * e, 0.52);
        }
    }
}

}  // namespace kubra::editor
