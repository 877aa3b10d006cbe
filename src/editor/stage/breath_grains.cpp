/*
 * Draws the solid bits of a breath as flat-coloured quads. collect places grains along the jet and
 * on the solver's parcels and embers, and sorts them by depth; build then turns that list into
 * vertices and indices, so it has to run after collect. Nothing is carried from one picture to the
 * next: sizes, kinds and phases come from a hash of the grain's index or parcel ID, so a grain
 * keeps its character from tick to tick.
 */
#include "editor/stage/breath_grains.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "editor/stage/effect_sprites.h"
#include "editor/ui/motion.h"

namespace kubra::editor {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr base::RGBA kWhite{255, 255, 255, 255};

double length(point2 v) { return std::hypot(v.x, v.y); }

}  // namespace

// Gives a fixed value in [0, 1) in steps of 1/65536. Only the low 32 bits of n count, and 0 hashes
// to 0, which is why callers add an offset to indices that start at zero.
double grainHash(int64_t n) {
    uint32_t a = uint32_t(uint64_t(n)) * 2654435769u;
    a ^= a >> 16;
    a *= 2246822507u;
    return double(a >> 16) / 65536.0;
}

// Stage positions come from the same plan as the splash field, so grains and fluid line up. Jet
// grains near the mouth fade out between 64% and 83% of the clip, those at the far end between 80%
// and 100%.
void breathGrains::collect(const breathFlow& flow, point2 mouth, point2 end,
                           const std::vector<animation::Parcel>& parcels,
                           const std::vector<animation::Parcel>& embers) {
    dots.clear();
    const breathPlan& p = flow.plan;
    const animation::Sample& s = flow.sample;
    const double T = double(s.Tick), l = T / double(std::max<int64_t>(s.Duration, 1));
    const point2 a{end.x - mouth.x, end.y - mouth.y};

    for (int i = 0; i <= 50; ++i) {
        const double r1 = grainHash(i + 1);
        const double k = 0.055 + 0.024 * r1;
        // Each grain loops from mouth to end on its own phase; with k between 0.055 and 0.079, one
        // trip takes about 13 to 18 ticks.
        const double f = 0.618 * i + k * T;
        const double t = f - std::floor(f);
        if (t > p.travel) continue;  // still ahead of the jet's front
        const double phi = 2 * t + 2.4 * i;
        // The root of the hash spreads grains evenly over the jet's cross-section instead of
        // crowding its middle. The cosine of phi moves a grain across the axis and the sine
        // becomes its depth, so the jet reads as a round, twisting stream.
        const double rho = p.width * (0.1 + 1.14 * t) * std::sqrt(grainHash(i + 61));
        const double c = 1.52 * rho * std::cos(phi);
        breathGrain g;
        g.pos = {mouth.x + t * a.x - c * p.axis.y, mouth.y + t * a.y + c * p.axis.x - p.arc * std::sin(kPi * t)};
        // Once the jet has landed, grains behind the surface plane are dropped, or they would show
        // through the target.
        if (p.contact && (g.pos.x - end.x) * p.normal.x + (g.pos.y - end.y) * p.normal.y < 0) continue;
        // The change of the position per tick along the arc, without the twist; build uses it to
        // aim and stretch the grain.
        g.velocity = {k * a.x, k * (a.y - kPi * p.arc * std::cos(kPi * t))};
        g.depth = std::sin(phi);
        g.size = 1.7 + 6.3 * r1 * r1;
        g.spin = phi;
        g.heat = 1;
        g.kind = i >= 39 ? grainKind::grainStreak : grainKind::grainChunk;
        // The jet breaks away from the mouth as the shader's trail does, and fades in near it.
        g.alpha = p.pressure * (1 - smoothstep((l - 0.64 - 0.16 * t) / (0.19 + 0.01 * t))) * smoothstep(6 * t);
        dots.push_back(g);
    }

    for (const animation::Parcel& q : parcels) {
        const double h = grainHash(q.ID + 1);
        // The hash deals out roles by ID: 32% of parcels get no grain and 17% are streaks. The
        // rest are chunks until their life falls below 0.67, then drops.
        if (h < 0.32) continue;
        breathGrain g;
        g.pos = flow.project(end, {q.X, q.Y, q.Z}, p.reach);
        g.velocity = flow.project({0, 0}, {q.VX, q.VY, q.VZ}, p.reach);
        const double speed = length(g.velocity);
        // Uses the same age fade as projectFluid, so a grain disappears together with the matter
        // around it.
        const double base = p.mist * smoothstep((31 - double(q.Age)) / 7) * std::sqrt(std::max(0.0, q.Life));
        if (h < 0.49) {
            g.kind = grainKind::grainStreak;
            g.alpha = base * smoothstep(0.25 * speed);
        } else if (q.Life < 0.67) {
            g.kind = grainKind::grainDrop;
            // Drops show only once slow: they fade in over nine ticks of age and are invisible at
            // 7 pixels per tick or more.
            g.alpha = base * smoothstep(double(q.Age) / 9) * (1 - smoothstep(speed / 7));
        } else {
            g.kind = grainKind::grainChunk;
            g.alpha = base;
        }
        g.heat = q.Life;
        g.depth = q.Z;
        const double r = grainHash(q.ID + 1002);
        g.size = 1.9 + 7.2 * r * r;
        g.spin = 0.23 * double(q.Age) + 33 * q.Life;
        dots.push_back(g);
    }

    // Embers: sparks thrown off where a light medium strikes the floor.
    for (const animation::Parcel& e : embers) {
        breathGrain g;
        g.pos = flow.project(end, {e.X, e.Y, e.Z}, p.reach);
        g.velocity = flow.project({0, 0}, {e.VX, e.VY, e.VZ}, p.reach);
        g.kind = grainKind::grainEmber;
        g.heat = e.Life;
        g.depth = e.Z;
        g.size = 2 + 3 * grainHash(e.ID + 1);
        g.alpha = p.mist * smoothstep(3 * e.Life) * smoothstep(double(e.Age) / 3);
        g.spin = double(e.ID);
        dots.push_back(g);
    }

    // Drawing order is far to near, and build also finds its split from this order. The stable
    // sort keeps grains of equal depth in the order they were added, so they do not swap places
    // between pictures.
    std::stable_sort(dots.begin(), dots.end(),
                     [](const breathGrain& x, const breathGrain& y) { return x.depth < y.depth; });
}

// Colour is premultiplied by alpha: full red at alpha 0.5 is stored as 0.5, 0, 0, 0.5. The quad is
// split along p1 to p3, so corners must be given in order around the outline.
void breathGrains::face(base::RGBA color, point2 p1, point2 p2, point2 p3, point2 p4, double alpha) {
    const float a = float(std::clamp(alpha, 0.0, 1.0));
    const float r = float(color.R) / 255 * a, g = float(color.G) / 255 * a, b = float(color.B) / 255 * a;
    const uint32_t n = uint32_t(vertices.size());
    for (const point2& c : {p1, p2, p3, p4})
        vertices.push_back({float(c.x), float(c.y), 1.5f, 1.5f, r, g, b, a});
    for (const uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) indices.push_back(n + k);
}

void breathGrains::dot(base::RGBA color, double x, double y, double size, double alpha) {
    // The corner is snapped to a whole pixel so that small squares stay crisp: x = 10.3 with size
    // 3 covers 9 to 12.
    const double x0 = std::round(x - size / 2), y0 = std::round(y - size / 2);
    face(color, {x0, y0}, {x0 + size, y0}, {x0 + size, y0 + size}, {x0, y0 + size}, alpha);
}

void breathGrains::ember(const breathGrain& g, base::RGBA c, double w, double v, double b) {
    const double o = smoothstep((g.heat - 0.13) / 0.66);
    const base::RGBA hot = mixUI(c, kWhite, 0.18 + 0.72 * o);
    // Squaring each channel darkens the colour and deepens its hue: 200 becomes 156, 100 becomes
    // 39. The products are computed as int, so they do not overflow a byte.
    const base::RGBA sq{uint8_t(c.R * c.R / 255), uint8_t(c.G * c.G / 255), uint8_t(c.B * c.B / 255), 255};
    const base::RGBA warm = mixUI(sq, c, 0.22 + 0.78 * o);
    if (g.kind == grainKind::grainDrop || w < 2.6) {
        dot(mixUI(warm, hot, b), g.pos.x, g.pos.y, std::round(1 + 0.18 * w), v);
        return;
    }
    // A flame tongue that trails behind the grain and sways with its spin.
    const double s = std::max(0.01, length(g.velocity));
    const point2 n{-g.velocity.y / s, g.velocity.x / s};
    base::RGBA color = warm;
    double factor = 0.65, half = 0.32 * w;
    if (g.kind == grainKind::grainEmber) {
        color = mixUI(sq, hot, o);
        factor = 1.47;
        half = 0.91;
    } else if (g.kind == grainKind::grainStreak) {
        factor = 1.5;
        half = 0.45 + 0.06 * w;
    }
    const point2 tail{g.pos.x - factor * g.velocity.x, g.pos.y - factor * g.velocity.y};
    const double sway = 1.35 * half * std::sin(g.spin);
    const point2 waist{g.pos.x + 0.43 * (tail.x - g.pos.x) + sway * n.x, g.pos.y + 0.43 * (tail.y - g.pos.y) + sway * n.y};
    // A kite from the grain over a swaying waist to the tail; at full sway the waist moves 1.35
    // half-widths aside, so the tongue bends visibly.
    face(color, g.pos, {waist.x + half * n.x, waist.y + half * n.y}, tail, {waist.x - half * n.x, waist.y - half * n.y},
         v);
    if (g.kind == grainKind::grainEmber) {
        dot(color, g.pos.x, g.pos.y, 3, 0.68 * v);
        dot(hot, g.pos.x, g.pos.y, 2, v);
    } else {
        dot(mixUI(hot, kWhite, 0.87 * smoothstep((b - 0.69) / 0.26)), g.pos.x, g.pos.y, std::round(1 + 0.21 * w),
            v * (0.7 + 0.3 * b));
    }
}

// Indices before split belong to grains of negative depth, the rest to those at or in front of
// depth 0, so the two groups can be drawn separately.
void breathGrains::build(base::RGBA c, const std::string& medium) {
    vertices.clear();
    indices.clear();
    split = -1;
    const base::RGBA deep = mixUI(c, {20, 38, 94, 255}, 0.75);
    const bool flame = medium == "flame", water = medium == "water";
    const bool glints = medium.empty() || medium == "frost";
    for (const breathGrain& g : dots) {
        // Tested before the faint grains are skipped, so an invisible grain can still mark the
        // boundary.
        if (g.depth >= 0 && split < 0) split = int64_t(indices.size());
        const double u = smoothstep(0.5 + 0.38 * g.depth);
        const double v = g.alpha * (0.72 + 0.28 * u);
        if (v < 0.04) continue;
        // Nearer grains are drawn larger and more opaque: at depth 0, u is 0.5, which gives 0.98
        // of the size and 0.86 of the alpha.
        const double w = (0.78 + 0.4 * u) * g.size;
        const double A = std::atan2(g.velocity.y, g.velocity.x);
        const double B = 0.5 + 0.5 * std::sin(g.spin);
        if (flame) {
            ember(g, c, w, v, B);
            continue;
        }
        if (g.kind == grainKind::grainStreak) {
            const double E = 0.09 + 0.6 * w;
            const point2 q{std::sin(A), -std::cos(A)};
            const point2 tail{g.pos.x - 2.1 * g.velocity.x, g.pos.y - 2.1 * g.velocity.y};
            // The streak narrows from half-width E at the grain to 0.24 at a point 2.1 ticks of
            // travel behind it.
            face(mixUI(c, kWhite, 0.41), {g.pos.x + E * q.x, g.pos.y + E * q.y}, {g.pos.x - E * q.x, g.pos.y - E * q.y},
                 {tail.x - 0.24 * q.x, tail.y - 0.24 * q.y}, {tail.x + 0.24 * q.x, tail.y + 0.24 * q.y}, 0.78 * v);
            dot(kWhite, g.pos.x, g.pos.y, 2, v);
            continue;
        }
        if (g.kind == grainKind::grainDrop) {
            dot(mixUI(c, kWhite, 0.76), g.pos.x, g.pos.y, std::round(1 + 0.16 * w), v);
            dot(kWhite, g.pos.x + 3 * std::cos(g.spin), g.pos.y - 2 - 3 * B, 1, 0.76 * v);
            continue;
        }
        // A chunk: a small shard of three lit faces, flatter and smaller in water.
        double F = A + 0.55 * std::sin(g.spin), E = w, D = 0.44;
        if (water) {
            F = A;
            E = 0.73 * w;
            D = 0.29;
        }
        // Three faces would be unreadable at this size, so one square stands in, never smaller
        // than a pixel. Embers of media other than flame also come through this chunk path.
        if (E < 3) {
            dot(mixUI(c, kWhite, B), g.pos.x, g.pos.y, std::max(1.0, std::round(E)), v);
            continue;
        }
        const point2 gv{std::cos(F), std::sin(F)}, qv{std::sin(F), -std::cos(F)};
        // Taking the sign from cos F keeps the y0 side uppermost on the stage whichever way the
        // shard flies: at F = 0 and at F = π, its offset is -0.44 vertically. The brightest face
        // therefore stays on top and the deep one below.
        const double y0 = std::copysign(D, std::cos(F));
        auto at = [&](double m, double n) {
            return point2{g.pos.x + E * (m * gv.x + n * qv.x), g.pos.y + E * (m * gv.y + n * qv.y)};
        };
        const point2 C = at(0.07, -0.1 * std::cos(g.spin));
        face(mixUI(c, kWhite, 0.36 + 0.64 * B), at(0.21, y0), at(-0.54, 0.68 * y0), at(-0.68, 0), C, v);
        face(mixUI(deep, c, 0.56 * B), C, at(-0.68, 0), at(-0.42, -0.84 * y0), at(0.21, -y0), v);
        face(mixUI(c, kWhite, 0.16 + 0.32 * B), at(0.21, y0), C, at(0.21, -y0), at(0.8, 0), v);
        // The glint is a brief flash at the peak of the spin: a one-pixel-wide cross on the upper
        // corner. With E = 6, k is 3 and each bar is 7 pixels long.
        if (glints && E > 5 && B > 0.92) {
            const point2 tip = at(0.21, y0);
            const double X = std::floor(tip.x), Y = std::floor(tip.y), k = std::round(0.55 * E);
            const double ga = smoothstep((B - 0.92) / 0.08) * v;
            face(kWhite, {X - k, Y}, {X + k + 1, Y}, {X + k + 1, Y + 1}, {X - k, Y + 1}, ga);
            face(kWhite, {X, Y - k}, {X + 1, Y - k}, {X + 1, Y + k + 1}, {X, Y + k + 1}, ga);
        }
    }
    // With no grain at or in front of depth 0, everything belongs to the back group.
    if (split < 0) split = int64_t(indices.size());
}

}  // namespace kubra::editor
