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

double cross(point2 o, point2 a, point2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// The convex hull of the points, counter-clockwise in stage pixels.
std::vector<point2> hullOf(std::vector<point2> pts) {
    std::sort(pts.begin(), pts.end(), [](point2 a, point2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    if (pts.size() < 3) return pts;
    std::vector<point2> h(2 * pts.size());
    size_t k = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        while (k >= 2 && cross(h[k - 2], h[k - 1], pts[i]) <= 0) --k;
        h[k++] = pts[i];
    }
    for (size_t i = pts.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && cross(h[k - 2], h[k - 1], pts[i - 1]) <= 0) --k;
        h[k++] = pts[i - 1];
    }
    h.resize(k - 1);
    return h;
}

// Cuts a convex outline to the rectangle [x0, x1] × [y0, y1].
std::vector<point2> clipTo(std::vector<point2> poly, double x0, double y0, double x1, double y1) {
    auto cut = [&](auto inside, auto meet) {
        std::vector<point2> out;
        for (size_t i = 0; i < poly.size(); ++i) {
            const point2 a = poly[i], b = poly[(i + 1) % poly.size()];
            const bool ia = inside(a), ib = inside(b);
            if (ia) out.push_back(a);
            if (ia != ib) out.push_back(meet(a, b));
        }
        poly = std::move(out);
    };
    auto atX = [](double x) {
        return [x](point2 a, point2 b) { return point2{x, a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x)}; };
    };
    auto atY = [](double y) {
        return [y](point2 a, point2 b) { return point2{a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y), y}; };
    };
    cut([&](point2 p) { return p.x >= x0; }, atX(x0));
    cut([&](point2 p) { return p.x <= x1; }, atX(x1));
    cut([&](point2 p) { return p.y >= y0; }, atY(y0));
    cut([&](point2 p) { return p.y <= y1; }, atY(y1));
    return poly.size() >= 3 ? poly : std::vector<point2>{};
}

}  // namespace

std::vector<point2> flowArea(const breathPlan& plan, point2 mouth, point2 end, const flowMap& spray) {
    const double w = std::max(0.0, plan.width);
    const point2 axis{end.x - mouth.x, end.y - mouth.y};
    const double span = std::max(std::hypot(axis.x, axis.y), 1e-4);
    const point2 dir{axis.x / span, axis.y / span}, across{-dir.y, dir.x};
    // The jet's radius grows along it to at most (0.77 + 0.23 pressure) × its beat widths, and
    // the beat reaches 1.04 + 0.23 e^(−0.22 age) at most (1.27 at the impact). Nothing of it
    // lies where the cross coordinate passes 2.5 (no haze, ice or flame beyond 2.42), its sway
    // adds at most 0.39 radius; it starts 0.7 pixel behind the mouth, or where its trail has
    // passed, and ends a fifth of a radius past the front. One pixel more on every side keeps
    // whole pixels, and a thousandth more of the radius covers the shader's rounding.
    const double beat = 1.04 + 0.23 * std::exp(-0.22 * plan.age);
    const double most = (0.77 + 0.23 * std::max(0.0, plan.pressure)) * beat * 1.001;
    auto radius = [&](double u) { return w * (0.19 + 1.08 * u) * most; };
    auto half = [&](double u) { return 2.5 * std::max(0.7, radius(u)) + 0.39 * radius(u) + 1; };
    // Where the phase has passed 0.83 + 0.17 u the trail has cut the jet away.
    const double gone = (plan.phase - 0.83) / 0.17;
    const double x0 = gone > 0 ? gone * span - 1 : -1.7;
    const double x1 = std::clamp(plan.travel, 0.0, 1.0) * span + 0.2 * std::max(1.0, radius(1)) + 1;
    const double u1 = std::clamp(x1 / span, 0.0, 1.0), xs = std::min(x1, span);
    std::vector<point2> pts;
    auto put = [&](double x, double y) {
        // Anywhere on the arc the jet is lifted by up to its arc height.
        const point2 p{mouth.x + x * dir.x + y * across.x, mouth.y + x * dir.y + y * across.y};
        pts.push_back(p);
        pts.push_back({p.x, p.y - plan.arc});
    };
    if (x0 < x1)
        for (const double side : {-1.0, 1.0}) {
            put(x0, side * half(std::clamp(x0 / span, 0.0, 1.0)));
            put(xs, side * half(u1));
            put(x1, side * half(u1));
        }
    if (plan.contact && spray.pixels.size() == size_t(kFieldCells) * 4) {
        // The first and last cell holding matter in each row, a pixel wider on every side.
        for (int i = std::max(0, spray.heldTop); i < std::min(kFieldRows, spray.heldBottom); ++i) {
            int j0 = -1, j1 = -1;
            for (int j = 0; j < kFieldColumns; ++j)
                if (spray.pixels[(size_t(i) * kFieldColumns + size_t(j)) * 4] != 0) {
                    if (j0 < 0) j0 = j;
                    j1 = j;
                }
            if (j0 < 0) continue;
            for (const point2 c : {point2{2.0 * j0 - 1, 2.0 * i - 1}, point2{2.0 * j1 + 3, 2.0 * i - 1},
                                   point2{2.0 * j0 - 1, 2.0 * i + 3}, point2{2.0 * j1 + 3, 2.0 * i + 3}})
                pts.push_back(c);
        }
    }
    std::vector<point2> outline = clipTo(hullOf(std::move(pts)), 0, 0, kStageWidth, kStageHeight);
    if (!plan.contact && !outline.empty()) {
        // Without contact the pass cuts itself off at 2.6 widths and the arc around the path.
        const double mx = 2.6 * w + 1, my = 2.6 * w + std::abs(plan.arc) + 1;
        outline = clipTo(std::move(outline), std::min(mouth.x, end.x) - mx, std::min(mouth.y, end.y) - my,
                         std::max(mouth.x, end.x) + mx, std::max(mouth.y, end.y) + my);
    }
    return outline;
}

double outlineArea(const std::vector<point2>& outline) {
    double a = 0;
    for (size_t i = 0; i < outline.size(); ++i) {
        const point2 p = outline[i], q = outline[(i + 1) % outline.size()];
        a += p.x * q.y - q.x * p.y;
    }
    return std::abs(a) / 2;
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
    if (program && flow.whole) {
        const engine::Vertex v[4] = {{0, 0, 0, 0}, {480, 0, 480, 0}, {0, 270, 0, 270}, {480, 270, 480, 270}};
        static const uint32_t idx[6] = {0, 1, 2, 1, 3, 2};
        worldImage().DrawTrianglesShader(v, idx, program, o);
    } else if (program) {
        // A fan over the convex outline covers each pixel inside it exactly once.
        const std::vector<point2> outline = flowArea(plan, mouth, end, spray);
        std::vector<engine::Vertex> v;
        std::vector<uint32_t> idx;
        for (const point2& p : outline) v.push_back({float(p.x), float(p.y), float(p.x), float(p.y)});
        for (uint32_t k = 1; k + 1 < uint32_t(v.size()); ++k) idx.insert(idx.end(), {0, k, k + 1});
        if (!idx.empty()) worldImage().DrawTrianglesShader(v, idx, program, o);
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
