/*
 * Frames a model in the orbit view and renders its small picture. homeFit measures the bounding
 * box, frameHome points the view at its centre, and fitModel then tightens an orthographic view to
 * the projected cells. projectOnSurface turns a model position into surface pixels using the
 * view's own uniforms, which thumbnail needs to centre the model before cropping.
 */
#include "editor/viewport/framing.h"

#include <algorithm>
#include <cmath>

#include "editor/viewport/orbit_viewport.h"

namespace kubra::editor {

modelFit homeFit(const voxel::Document& doc) {
    if (doc.Cells.empty()) return {};
    std::array<int64_t, 3> lo{INT64_MAX, INT64_MAX, INT64_MAX}, hi{INT64_MIN, INT64_MIN, INT64_MIN};
    for (const auto& [p, c] : doc.Cells) {
        const std::array<int64_t, 3> v{p.X, p.Y, p.Z};
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], v[a]);
            // A cell fills the unit above its coordinate, so cells 0 to 3 span 0 to 4 with centre
            // 2.
            hi[a] = std::max(hi[a], v[a] + 1);
        }
    }
    modelFit fit;
    double sum = 0;
    for (int a = 0; a < 3; ++a) {
        fit.centre[a] = double(lo[a] + hi[a]) / 2;
        const double d = double(hi[a] - lo[a]);
        sum += d * d;
    }
    // The box's diagonal bounds its extent from any angle; a 3 × 4 × 12 box gives 13.
    fit.span = std::sqrt(sum);
    return fit;
}

void frameHome(orbitViewport& v, const voxel::Document& doc) {
    const modelFit fit = homeFit(doc);
    v.focus = fit.centre;
    v.fitSpan = fit.span;
    v.zoom = 1;
    v.dirty = true;
}

void fitModel(orbitViewport& v, const voxel::Document& doc, engine::Rect rect, double a) {
    frameHome(v, doc);
    if (doc.Cells.empty() || rect.Empty() || !v.orthographic()) return;
    const std::array<double, 3> R{-std::sin(v.yaw), std::cos(v.yaw), 0};
    const std::array<double, 3> U{-std::sin(v.pitch) * std::cos(v.yaw), -std::sin(v.pitch) * std::sin(v.yaw),
                                  std::cos(v.pitch)};
    // The projected extent of the cell centres along one screen axis; the focus moves to
    // its middle. Each cell adds its own extent along the axis.
    auto extent = [&](const std::array<double, 3>& axis) {
        double lo = INFINITY, hi = -INFINITY;
        for (const auto& [p, c] : doc.Cells) {
            const double d = (double(p.X) + 0.5 - v.focus[0]) * axis[0] + (double(p.Y) + 0.5 - v.focus[1]) * axis[1] +
                             (double(p.Z) + 0.5 - v.focus[2]) * axis[2];
            lo = std::min(lo, d);
            hi = std::max(hi, d);
        }
        const double mid = (lo + hi) / 2;
        // The two screen axes are perpendicular, so centring along the second leaves the first
        // centred.
        for (int i = 0; i < 3; ++i) v.focus[i] += mid * axis[i];
        // The absolute components add up to a unit cell's projected size: 1 along a grid axis,
        // about 1.41 at 45° between two.
        return hi - lo + std::abs(axis[0]) + std::abs(axis[1]) + std::abs(axis[2]);
    };
    const double w = extent(R);
    const double h = extent(U);
    const double W = rect.Dx(), H = rect.Dy();
    // The more demanding of width and height sets the span.
    v.fitSpan = std::max(H * w / (0.84 * a), h / 0.79) / (1.066 * std::max(1.0, H / W));
}

surfacePoint projectOnSurface(const orbitViewport& v, const std::array<double, 3>& p) {
    const UniformMap u = v.uniforms();
    const engine::Point size = v.surfaceSize();
    const double w = size.X, h = size.Y;
    auto vec = [&](const char* name) {
        std::array<double, 3> out{};
        const auto it = u.find(name);
        if (it != u.end())
            for (size_t i = 0; i < 3 && i < it->second.size(); ++i) out[i] = it->second[i];
        return out;
    };
    const auto camera = vec("Camera"), forward = vec("Forward"), right = vec("Right"), up = vec("Up");
    const std::array<double, 3> d{p[0] - camera[0], p[1] - camera[1], p[2] - camera[2]};
    auto dot = [&](const std::array<double, 3>& a) { return d[0] * a[0] + d[1] * a[1] + d[2] * a[2]; };
    // The ray-marcher's lens: an orthographic view spans OrthoScale per picture height, a
    // perspective one 0.82 per unit of depth.
    double scale = u.at("OrthoScale")[0];
    if (!v.orthographic()) scale = 0.82 * std::max(dot(forward), 1e-6);
    // Written as a negation so that NaN is caught too; zero pixels per unit marks the failed
    // projection.
    if (!(scale > 0)) return {w / 2, h / 2, 0};
    // Up is negated because surface y grows downwards. An orthographic scale of 20 on a height of
    // 400 gives 20 pixels per unit.
    return {dot(right) / scale * h + w / 2 + v.offset.X, -dot(up) / scale * h + h / 2 + v.offset.Y, h / scale};
}

// The view keeps the uploaded model, geometry, zoom and offset set here, so a caller that goes on
// using it has to restore its own.
engine::Image thumbnail(orbitViewport& v, const voxel::Document& doc) {
    v.upload(doc);
    v.geometry = measureGame(doc);
    v.zoom = v.sheetZoom();
    v.offset = {};
    v.dirty = true;
    const modelFit fit = homeFit(doc);
    const surfacePoint c = projectOnSurface(v, fit.centre);
    const engine::Point size = v.surfaceSize();
    // The projected point includes the current offset, which is taken out before the new one is
    // derived.
    v.offset = {size.X / 2 - int(std::llround(c.x - v.offset.X)), size.Y / 2 - int(std::llround(c.y - v.offset.Y))};
    v.render();
    // A span of 10 at 8 pixels per unit crops 88 pixels, 8 of them margin.
    const int a = std::clamp(int(std::ceil(fit.span * c.pixelsPerUnit)) + 8, 12, 270);
    const int x0 = (size.X - a) / 2, y0 = (size.Y - a) / 2;
    engine::Image out = engine::Image::New(96, 96);
    drawScaled(out, v.surface.SubImage(engine::MakeRect(x0, y0, x0 + a, y0 + a)), engine::MakeRect(0, 0, 96, 96), 1);
    return out;
}

}  // namespace kubra::editor
