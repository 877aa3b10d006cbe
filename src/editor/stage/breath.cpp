/*
 * Turns one sample of a breath clip into a plan in stage pixels, then into input for the splash
 * solver, and finally into a half-resolution field of matter that is uploaded as a texture.
 * planBreath has to come first, because contact, project and projectFluid all read its axis,
 * normal and reach. projectFluid empties the field, runs the solver and deposits its parcels;
 * upload then encodes and writes just the rows that changed. The ward functions at the end work
 * from the sample and frame alone.
 */
#include "editor/stage/breath.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "editor/stage/effect_sprites.h"

namespace kubra::editor {

namespace {

constexpr double kPi = std::numbers::pi;

double sign(double v) { return v > 0 ? 1.0 : v < 0 ? -1.0 : 0.0; }

double strengthOf(const animation::Sample& s) { return s.Clip ? double(s.Clip->Power) / 100 : 0; }

// A duration of zero or less counts as one tick, so the division is always defined.
double progressOf(const animation::Sample& s) {
    return double(s.Tick) / double(std::max<int64_t>(s.Duration, 1));
}

}  // namespace

int64_t impactTick(const animation::Sample& s) { return s.BreathArrival(); }

// A breath aimed at its own source ignores end and is measured from the mouth: a mouth at (200,
// 80) with the body at x 180 gives (323, 93). A mouth level with the body counts as facing right.
point2 breathEnd(const animation::Sample& s, point2 mouth, point2 end, const motionFrame& actor) {
    if (s.Source != s.Target) return end;
    const double side = mouth.x - actor.body.x >= 0 ? 1 : -1;
    return {mouth.x + side * 123, mouth.y + 13};
}

// The flag means contact, not validity: before impact, or for a breath at its own source, the plan
// comes back filled in with false. Only a missing clip or a too short path gives an empty plan.
std::pair<breathPlan, bool> planBreath(const animation::Sample& s, point2 mouth, point2 end,
                                       const motionFrame& target) {
    const point2 d{end.x - mouth.x, end.y - mouth.y};
    const double length = std::hypot(d.x, d.y);
    // Written as a negated comparison so that a NaN length is rejected too; past this line the
    // division by length is sound.
    if (!(length >= 1) || !s.Clip) return {breathPlan{}, false};
    const animation::Clip& clip = *s.Clip;
    const animation::Flight flight = animation::BreathFlight(s);
    const double power = strengthOf(s), l = progressOf(s);

    breathPlan p;
    // Without a ward the size comes from the body with the same factor and limits as in
    // wardRadius. It is at least 12, and the splash frame is scaled by it.
    p.reach = target.ward.radius > 0 ? target.ward.radius : std::clamp(target.radius * 1.18, 12.0, 55.0);
    p.axis = {d.x / length, d.y / length};
    p.length = length;
    p.normal = {-p.axis.x, -p.axis.y};
    const auto floor = target.floor.find(clip.Receive);
    p.ground = floor != target.floor.end() ? floor->second : target.foot;
    p.arc = double(clip.Arc) + 3.2 + p.reach * flight.MidHeight;
    p.travel = flight.Progress;
    p.phase = l;
    p.arrival = flight.ArrivalSpeed;
    // The width follows the jet's length between 9 and 28 pixels, then the root of the power: a
    // length of 50 gives 17 at full power and 8.5 at a quarter.
    p.width = std::sqrt(std::max(0.0, power)) * std::clamp(length * 0.34, 9.0, 28.0);
    p.pressure = (0.58 + 0.42 * smoothstep(flight.Progress)) * smoothstep((1 - l) / 0.2);

    const int64_t impact = impactTick(s);
    if (s.Tick < impact || s.Source == s.Target) return {p, false};

    p.contact = true;
    p.age = double(s.Tick - impact);
    point2 n;
    // A ward is struck on its side, so its normal is nearly horizontal with a slight upward tilt;
    // a body's normal starts as the reverse of the jet and leans outwards from the body centre.
    if (target.ward.radius > 0 || clip.Receive == "ward") {
        const double x = target.ward.radius > 0 ? target.ward.center.x : end.x;
        n = {x >= target.body.x ? 1.0 : -1.0, -0.17};
    } else {
        n = {-p.axis.x, -p.axis.y};
        const point2 out{end.x - target.body.x, end.y - target.body.y};
        const double away = std::hypot(out.x, out.y);
        // Within a pixel of the body centre the outward direction means nothing, so the plain
        // reverse of the jet stays.
        if (away > 1) {
            n.x += 0.65 * out.x / away;
            n.y += 0.65 * out.y / away;
        }
    }
    // A surface that does not face the jet cannot be splashed from this side.
    if (n.x * p.axis.x + n.y * p.axis.y > -0.2) {
        // For example, a jet along (1, 0) that meets a ward to the right of the body has n = (1,
        // -0.17) and a dot product of 1, so the normal becomes (-1, 0). In the other branch the
        // dot product is at most -0.2, so m cannot be zero.
        p.normal = {-p.axis.x, -p.axis.y};
    } else {
        const double m = std::hypot(n.x, n.y);
        p.normal = {n.x / m, n.y / m};
    }
    p.mist = smoothstep((1 - l) / 0.21);
    return {p, true};
}

// Lengths are divided by reach here and multiplied by it again in project, so both must use the
// same plan. With a level axis, arc 20, length 100 and normal (-1, 0), dy is 0.63, approach 1 and
// tangent -0.63: the matter leaves downwards along the surface.
animation::FlowContact breathFlow::contact(point2 end) const {
    (void)end;  // the splash frame is anchored at the end point by project, not here
    const breathPlan& p = plan;
    const int64_t impact = impactTick(sample);
    const double power = strengthOf(sample);
    // The jet's slope where its arc meets the target.
    const double dy = p.axis.y + kPi * p.arc / std::max(p.length, 1.0);
    const double approach = -(p.axis.x * p.normal.x + dy * p.normal.y);
    const double tangent = sign(p.normal.x) * p.axis.x * p.normal.y - dy * std::abs(p.normal.x);
    const double reach = std::max(p.reach, 1e-9);

    animation::FlowContact c;
    c.Tick = int64_t(p.age);
    c.Span = sample.Duration - impact;
    c.Speed = std::sqrt(std::max(0.0, power)) * std::clamp(p.arrival * p.length / reach, 0.13, 0.45);
    c.Radius = std::clamp(p.width * 0.75 / reach, 0.14, 1.4);
    // Stage y grows downwards, so this is the height of the end point above the floor; the minimum
    // keeps the floor below the point of impact.
    c.Floor = std::max(0.05, (p.ground.y - end.y) / reach);
    c.Slope = std::clamp(tangent / std::max(0.25, approach), -2.0, 2.0);
    c.Strength = power;
    c.Center = 0;
    if (sample.Clip) c.Fluid = animation::FluidOf(*sample.Clip);
    return c;
}

// The mapping is linear in v, which is why a velocity can go through it with a zero origin. With
// normal (-1, 0), scale 20 and origin (100, 50), the point (1, 0.5, 0) lands at (80, 40).
point2 breathFlow::project(point2 o, std::array<double, 3> v, double k) const {
    const point2 n = plan.normal;
    const auto [x, y, z] = v;
    // The splash frame has Y up and the stage has y down: up the surface is −y on the stage.
    return {o.x + k * (n.x * x + sign(n.x) * (n.y * y + 0.46 * z)),
            o.y + k * (-y - 0.36 * n.y * x + 0.24 * z)};
}

void flowMap::reset() {
    if (cells.size() != size_t(kFieldCells)) {
        cells.assign(size_t(kFieldCells), cell{});
    } else if (top < bottom) {
        // Clearing only the band is enough because deposit widens it for every cell it may touch.
        // The held rows stay as they are, so upload still knows which texture rows to blank.
        std::fill(cells.begin() + ptrdiff_t(top) * kFieldColumns, cells.begin() + ptrdiff_t(bottom) * kFieldColumns,
                  cell{});
    }
    top = bottom = 0;
}

void flowMap::deposit(double x, double y, double radius, double amount, double e, double f) {
    if (cells.size() != size_t(kFieldCells)) reset();
    // A NaN would pass through the clamps below, and converting it to int is undefined.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(radius) || !std::isfinite(amount)) return;
    // Cell j has its centre at stage x = 2j + 1, so x = 101 gives gx = 50. A radius of 8 becomes 4
    // cells, and a cell two away from the centre gets the weight (1 - 4/16)² = 0.5625.
    const double gx = x / 2 - 0.5, gy = y / 2 - 0.5;
    const double r = std::max(1.0, radius / 2);
    // Bounds are clamped in reals first, so a far-away parcel cannot overflow the index.
    auto first = [](double v) { return int(std::trunc(std::clamp(v, -1.0, 1e6))); };
    auto last = [](double v) { return int(std::trunc(std::clamp(v, -1e6, 1e6))); };
    const int i0 = std::max(0, first(gy - r)), i1 = std::min(kFieldRows - 1, last(gy + r));
    const int j0 = std::max(0, first(gx - r)), j1 = std::min(kFieldColumns - 1, last(gx + r));
    if (i0 > i1 || j0 > j1) return;
    top = top < bottom ? std::min(top, i0) : i0;
    bottom = std::max(bottom, i1 + 1);
    const float fe = float(e), ff = float(f);
    for (int i = i0; i <= i1; ++i)
        for (int j = j0; j <= j1; ++j) {
            const double w = 1 - ((i - gy) * (i - gy) + (j - gx) * (j - gx)) / (r * r);
            if (!(w > 0)) continue;
            const float a = float(w * w * amount);
            cell& c = cells[size_t(i) * kFieldColumns + size_t(j)];
            c.d += a;
            c.e += a * fe;
            c.f += a * ff;
        }
}

void flowMap::encodeRows(int firstRow, int lastRow) {
    auto byte = [](double v) { return uint8_t(std::trunc(std::clamp(v, 0.0, 255.0))); };
    for (size_t k = size_t(firstRow) * kFieldColumns; k < size_t(lastRow) * kFieldColumns; ++k) {
        const double d = cells[k].d, e = cells[k].e, f = cells[k].f;
        uint8_t* px = &pixels[k * 4];
        // Density is squeezed so that it never saturates: 1 gives 127 and 3 gives 191. The other
        // two channels divide the weighted sums back into means, and the small addend keeps empty
        // cells at zero.
        px[0] = byte(255 * d / (d + 1));
        px[1] = byte(std::min(255.0, e * 255 / (d + 0.001)));
        px[2] = byte(std::min(255.0, f * 255 / (d + 0.001)));
        px[3] = 255;
    }
}

void flowMap::encode() {
    if (cells.size() != size_t(kFieldCells)) reset();
    pixels.resize(size_t(kFieldCells) * 4);
    encodeRows(0, kFieldRows);
    // The texture has not been written: the next upload writes every row again.
    heldTop = 0;
    heldBottom = kFieldRows;
}

const engine::Image& flowMap::upload() {
    if (cells.size() != size_t(kFieldCells)) reset();
    if (!texture || pixels.size() != size_t(kFieldCells) * 4) {
        encode();
        if (!texture) texture = engine::Image::New(kFieldColumns, kFieldRows);
    } else if (top < bottom) {
        // The rows written are the union of old and new: held rows 20 to 40 and a new band 35 to
        // 60 write 20 to 60, after which 35 to 60 are held.
        heldTop = heldTop < heldBottom ? std::min(heldTop, top) : top;
        heldBottom = std::max(heldBottom, bottom);
    }
    if (heldTop < heldBottom) {
        // Rows that held matter at the last upload and hold none now are encoded empty again.
        encodeRows(heldTop, heldBottom);
        if (texture) {
            base::Image img;
            img.Width = kFieldColumns;
            img.Height = heldBottom - heldTop;
            img.Pix.assign(pixels.begin() + ptrdiff_t(heldTop) * kFieldColumns * 4,
                           pixels.begin() + ptrdiff_t(heldBottom) * kFieldColumns * 4);
            texture.SubImage(engine::MakeRect(0, heldTop, kFieldColumns, heldBottom)).WritePixels(img);
        }
    }
    heldTop = top;
    heldBottom = bottom;
    return texture;
}

animation::FlowResult projectFluid(flowMap& spray, const animation::FlowContact& c, const breathFlow& flow,
                                   point2 end) {
    // Emptied before the early returns, so a breath without contact leaves no matter from the
    // previous picture.
    spray.reset();
    const breathPlan& p = flow.plan;
    if (!p.contact) return {};
    const double density = c.Fluid.Density;
    if (!(density > 0)) return {};
    double F = 0.32 / std::pow(density, 0.8);
    const bool light = density < 1;
    if (light) F *= 1.65;
    animation::FlowResult out = animation::SolveWithEmbers(c);
    for (const animation::Parcel& q : out.Parcels) {
        const point2 at = flow.project(end, {q.X, q.Y, q.Z}, p.reach);
        const double speed = std::sqrt(q.VX * q.VX + q.VY * q.VY + q.VZ * q.VZ);
        double radius = p.reach * (0.235 + 0.33 * (1 - q.Life));
        // Matter fades between ages 24 and 31, while its blob grows from 0.235 to 0.565 of reach
        // as life runs out.
        double amount = F * q.Mass * q.Life * q.Life * smoothstep((31 - double(q.Age)) / 7);
        if (light) {
            radius *= 1.12;
            // Above a life of 0.62 this turns the squared fall-off into a linear one, so light
            // matter stays visible longer.
            amount /= std::max(0.62, q.Life);
        }
        spray.deposit(at.x, at.y, radius, amount, c.Speed > 0 ? speed / c.Speed : 0, q.Life);
    }
    return out;
}

// Rises over the first 9% of the clip and falls over the last 27%.
double wardEnvelope(const animation::Sample& s) {
    const double l = progressOf(s);
    return smoothstep(l / 0.09) * smoothstep((1 - l) / 0.27);
}

// The disc starts at 38% of its size and swings through two decaying cycles of at most 9%. A frame
// radius of 30 at full strength gives a base of 35.4, so it starts at about 13.5 and stands at
// 35.4 halfway through.
double wardRadius(const animation::Sample& s, const motionFrame& frame) {
    const double l = progressOf(s);
    const double base = std::clamp(frame.radius * 1.18, 12.0, 55.0) * strengthOf(s);
    return base * (0.38 + 0.62 * wardEnvelope(s)) * (1 + 0.09 * std::sin(4 * kPi * l) * std::exp(-3 * l));
}

}  // namespace kubra::editor
