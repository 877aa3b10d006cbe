/*
 * Computes how a breath travels to its target and how it then splashes there. BreathFlight
 * evaluates a closed formula, while SolveWithEmbers replays a particle simulation up to the
 * requested step. In each step new parcels are emitted, exchange blends their velocities through a
 * shared grid, and advance then moves them and bounces them off the target and the floor. Floor
 * impacts in light media can also throw embers, which are flown straight to the requested step.
 * The grid has to be empty when a step's exchange begins, and exchange restores that itself.
 */
#include "animation/breath.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "animation/rig.h"

namespace kubra::animation {

// The values follow the field order of Fluid: density, drag, viscosity, restitution, cooling. A
// default clip or unknown medium gets the last set.
Fluid FluidOf(const Clip& clip) {
    if (clip.Medium == "flame") return {0.28, 0.083, 0.14, 0.12, 0.045};
    if (clip.Medium == "water") return {8, 0.014, 0.05, 0.28, 0.001};
    return {1.65, 0.05, 0.1, 0.18, 0.035};
}

// Density 0.28 gives about +0.054 per step and density 8 about −0.018.
double Buoyancy(const Fluid& f) { return (1 / f.Density - 1) * 0.021; }

Flight BreathFlight(const Sample& s) {
    const Fluid fluid = s.Clip ? FluidOf(*s.Clip) : FluidOf(Clip{});
    // Without an impact tick the flight takes a fifth of the duration, held between 1 and 10: a
    // duration of 30 gives 6.
    const int64_t n = s.Impact > 0 ? s.Impact : std::clamp<int64_t>(s.Duration / 5, 1, 10);
    const double T = std::min(12.0, double(n) + 0.35);
    // The continuous rate for which exp(−k) equals 1 − Drag, the factor advance applies per step.
    // Drag must lie strictly between 0 and 1, or D divides by zero or the logarithm fails.
    const double k = -std::log(1 - fluid.Drag);
    // Distance covered after t at unit starting speed with exponential slowing; dividing by D(T)
    // scales the whole path to 1.
    auto D = [k](double t) { return (1 - std::exp(-k * t)) / k; };
    // A local tick before the start counts as the start.
    const double ratio = std::clamp((double(s.Tick) + 0.35) / (double(n) + 0.35), 0.0, 1.0);
    const double tau = T * ratio;
    Flight f;
    const double whole = D(T);
    f.Progress = D(tau) / whole;
    f.ArrivalSpeed = std::exp(-k * T) / whole;
    // Drag makes the first half of the time cover more than half the path, so the bracket is
    // negative, and multiplying by a dense medium's negative buoyancy gives a positive height.
    f.MidHeight = (0.5 - D(T / 2) / whole) * Buoyancy(fluid) / k * T;
    return f;
}

double BreathTravel(const Sample& s) {
    if (s.Tick < s.BreathArrival()) return BreathFlight(s).Progress;
    return 1;
}

namespace {

constexpr int kGrid = 24;
constexpr int kNodes = kGrid * kGrid * kGrid;
constexpr double kGoldenAngle = 2.39996323;
// Sixteen parcels per step times 31 ages: 480 survivors aged 1 to 30 plus the 16 just emitted.
constexpr size_t kMostParcels = 496;

struct flowCell {
    // Mass and momentum sums; dividing x, y and z by mass gives the mean velocity.
    double mass = 0, x = 0, y = 0, z = 0;
    // Derived once per exchange when first read: the mean flow and the pressure of the node.
    bool ready = false;
    double mx = 0, my = 0, mz = 0, pressure = 0;
};

struct CellRef {
    int base = -1;
    double f[3] = {0, 0, 0};
};

// Bit 0 of the corner number steps one node in X, bit 1 one row (24) in Y, bit 2 one layer (576)
// in Z; weightsOf reads the same bits.
constexpr int kCorner[8] = {0, 1, 24, 25, 576, 577, 600, 601};

// The base node of the 8 around a parcel and its fractions, or base −1 outside the grid.
CellRef cellFor(const Parcel& p) {
    CellRef r;
    // Four nodes per unit length, so the grid spans X from −1.5 to 4.25 and Y and Z from −3 to
    // 2.75.
    const double g[3] = {4 * p.X + 6, 4 * p.Y + 12, 4 * p.Z + 12};
    for (double v : g)
        if (!(v >= 0 && v < 23)) return r;
    const int fx = int(std::floor(g[0])), fy = int(std::floor(g[1])), fz = int(std::floor(g[2]));
    r.base = fx + kGrid * fy + kGrid * kGrid * fz;
    r.f[0] = g[0] - fx;
    r.f[1] = g[1] - fy;
    r.f[2] = g[2] - fz;
    return r;
}

struct Weights {
    double wx, wy, wz;
    double sx, sy, sz;
    double w;  // wx·wy·wz
};

// A fraction of 0.25 weighs the near node 0.75 and the far one 0.25; the eight products add up to
// 1. The signs give the direction in which each weight grows.
Weights weightsOf(const CellRef& r, int corner) {
    Weights w;
    const bool bx = corner & 1, by = corner & 2, bz = corner & 4;
    w.wx = bx ? r.f[0] : 1 - r.f[0];
    w.wy = by ? r.f[1] : 1 - r.f[1];
    w.wz = bz ? r.f[2] : 1 - r.f[2];
    w.sx = bx ? 1 : -1;
    w.sy = by ? 1 : -1;
    w.sz = bz ? 1 : -1;
    w.w = w.wx * w.wy * w.wz;
    return w;
}

// Per parcel in the grid: its base node and the trilinear weights of its 8 corners.
struct Stencil {
    int base = -1;
    std::array<Weights, 8> w;
};

void exchange(std::vector<Parcel>& parcels, std::vector<flowCell>& grid, std::vector<Stencil>& stencils,
              const Fluid& fluid) {
    stencils.resize(parcels.size());
    for (size_t i = 0; i < parcels.size(); ++i) {
        const CellRef r = cellFor(parcels[i]);
        Stencil& st = stencils[i];
        st.base = r.base;
        if (r.base < 0) continue;
        for (int c = 0; c < 8; ++c) st.w[size_t(c)] = weightsOf(r, c);
        const Parcel& p = parcels[i];
        for (int c = 0; c < 8; ++c) {
            const Weights& w = st.w[size_t(c)];
            const double wt = w.w;
            flowCell& n = grid[size_t(r.base + kCorner[c])];
            n.mass += wt * p.Mass;
            n.x += wt * p.Mass * p.VX;
            n.y += wt * p.Mass * p.VY;
            n.z += wt * p.Mass * p.VZ;
        }
    }
    // Runs after all deposits, so each parcel sees complete node sums, and works from the parcel's
    // old velocity, so the order of corners and parcels has no influence.
    for (size_t i = 0; i < parcels.size(); ++i) {
        const Stencil& st = stencils[i];
        if (st.base < 0) continue;
        Parcel& p = parcels[i];
        const double vx = p.VX, vy = p.VY, vz = p.VZ;
        for (int c = 0; c < 8; ++c) {
            flowCell& n = grid[size_t(st.base + kCorner[c])];
            if (!(n.mass > 1e-8)) continue;
            if (!n.ready) {
                n.mx = n.x / n.mass;
                n.my = n.y / n.mass;
                n.mz = n.z / n.mass;
                // Pressure arises only above the medium's own density: a node holding twice that
                // mass gets 0.018.
                n.pressure = 0.018 * std::max(0.0, n.mass / fluid.Density - 1);
                n.ready = true;
            }
            const Weights& w = st.w[size_t(c)];
            const double wt = w.w;
            const double P = n.pressure;
            // The first term pulls towards the node's mean velocity; the second follows the slope
            // of the weight and pushes the parcel away from a crowded node.
            p.VX += (n.mx - vx) * wt * fluid.Viscosity - P * w.sx * w.wy * w.wz;
            p.VY += (n.my - vy) * wt * fluid.Viscosity - P * w.sy * w.wx * w.wz;
            p.VZ += (n.mz - vz) * wt * fluid.Viscosity - P * w.sz * w.wx * w.wy;
        }
    }
    // Clears just the nodes that were touched, which is far less work than wiping the whole grid.
    for (const Stencil& st : stencils) {
        if (st.base < 0) continue;
        for (int c = 0; c < 8; ++c) grid[size_t(st.base + kCorner[c])] = flowCell{};
    }
}

struct Deflected {
    double vn, t1, t2;
};

// A bounce off a surface: the normal speed reverses scaled by the restitution, the
// tangential speeds spread outward from the centre of the contact.
Deflected deflect(double vn, double t1, double t2, double p1, double p2, double e) {
    // Callers pass a negative vn, so k is positive and pushes away from the contact centre. The
    // 0.012 keeps the root above zero for a hit at the exact centre.
    const double k = -0.59 * vn / std::sqrt(0.012 + p1 * p1 + p2 * p2);
    double a = 0.94 * t1 + k * p1;
    double b = 0.94 * t2 + k * p2;
    // Limits the squared tangential speed so that the outward push cannot create more than a share
    // of the incoming motion.
    const double cap = 0.9 * (t1 * t1 + t2 * t2) + 0.52 * vn * vn;
    const double have = a * a + b * b;
    if (have > cap) {
        const double scale = std::sqrt(cap / have);
        a *= scale;
        b *= scale;
    }
    return {-e * vn, a, b};
}

// One step of one parcel; returns the speed with which it struck the floor, or 0.
double advance(Parcel& p, const FlowContact& in) {
    const Fluid& fl = in.Fluid;
    p.Life = p.Life * (1 - fl.Cooling);
    double b = Buoyancy(fl);
    if (b > 0) b = b * (0.08 + 0.92 * Smooth(double(p.Age) / 9));  // light media rise gradually
    p.VY = p.VY + p.Life * b;
    p.VX = p.VX * (1 - fl.Drag);
    p.VY = p.VY * (1 - fl.Drag);
    p.VZ = p.VZ * (1 - fl.Drag);
    double rest = 1;
    if (p.X >= 0 && p.VX < 0 && p.X + p.VX <= 0) {
        // The fraction of the step at which the parcel reaches the plane: X 0.3 with VX −0.4 gives
        // 0.75, leaving a rest of 0.25 to travel after the bounce.
        const double t = -p.X / p.VX;
        const double yc = p.Y + p.VY * t, zc = p.Z + p.VZ * t;
        const double dy = yc - in.Center;
        // The target is a disc of radius 1. A parcel that misses it flies on to negative X, where
        // the test above no longer applies.
        if (dy * dy + zc * zc <= 1 && yc >= -in.Floor) {
            p.Hit = true;
            p.X = 0;
            p.Y = yc;
            p.Z = zc;
            const Deflected d = deflect(p.VX, p.VY, p.VZ, yc, zc, fl.Restitution);
            p.VX = d.vn;
            p.VY = d.t1;
            p.VZ = d.t2;
            rest = 1 - t;
        }
    }
    p.X += p.VX * rest;
    p.Y += p.VY * rest;
    p.Z += p.VZ * rest;
    double impact = 0;
    if (p.Y < -in.Floor) {
        p.Y = -in.Floor;
        // A parcel below the floor but already rising is only put back on it, without a bounce or
        // an impact.
        if (p.VY < 0) {
            impact = -p.VY;
            const Deflected d = deflect(p.VY, p.VX, p.VZ, 0.28 * p.X, p.Z, 0.5 * fl.Restitution);
            p.VY = d.vn;
            p.VX = d.t1;
            p.VZ = d.t2;
        }
    }
    p.Age += 1;
    return impact;
}

// A spark thrown off the parcel by a floor impact, flown for m steps.
Parcel ember(Parcel p, int64_t m, double impact, double floor) {
    const double beta = double(p.ID) * kGoldenAngle;
    p.VX += 0.73 * impact * std::cos(beta);
    p.VZ += 0.73 * impact * std::sin(beta);
    p.VY = impact * (0.42 + 0.28 * std::fabs(std::sin(beta)));
    p.Age = m;
    p.Life = p.Life * (1 - double(m) / 18);
    for (int64_t i = 0; i < m; ++i) {
        p.VX = 0.964 * p.VX;
        p.VZ = 0.964 * p.VZ;
        p.VY = 0.964 * p.VY - 0.012;
        p.X += p.VX;
        p.Z += p.VZ;
        p.Y += p.VY;
        if (p.Y < -floor) {
            p.Y = -floor;
            p.VY = -0.32 * p.VY;
        }
    }
    return p;
}

bool finiteInput(const FlowContact& c) {
    const double v[] = {c.Speed,         c.Radius,        c.Floor,          c.Slope,
                        c.Strength,      c.Center,        c.Fluid.Density,  c.Fluid.Drag,
                        c.Fluid.Viscosity, c.Fluid.Restitution, c.Fluid.Cooling};
    for (double x : v)
        if (!std::isfinite(x)) return false;
    return true;
}

}  // namespace

FlowResult SolveWithEmbers(const FlowContact& in) {
    FlowResult out;
    // Written as negated comparisons so that NaN fails them as well.
    if (in.Tick < 0 || !(in.Speed > 0) || !(in.Fluid.Density > 0) || !(in.Strength > 0) || !finiteInput(in))
        return out;
    // The lists and the grid are kept from solve to solve, so a stage that plays a breath does
    // not zero and hand back a megabyte of grid for every tick it draws. Every exchange leaves
    // the grid empty again, so a kept one starts each solve as a new one would.
    thread_local std::vector<Parcel> parcels, next;
    thread_local std::vector<flowCell> grid(kNodes);
    thread_local std::vector<Stencil> stencils;
    parcels.clear();
    parcels.reserve(kMostParcels + 16);
    next.reserve(kMostParcels + 16);
    stencils.reserve(kMostParcels + 16);
    // Emission fades over the last third of Span: with Span 30, step 25 gets Smooth(0.5).
    const double fade = double(std::max<int64_t>(in.Span / 3, 1));
    // Replays at most 60 steps, so tick 100 starts from step 41; parcels live 30 steps, so those
    // of the first steps are gone by the end.
    for (int64_t s = std::max<int64_t>(in.Tick - 59, 0); s <= in.Tick; ++s) {
        const double G = Smooth((double(in.Span) - double(s)) / fade);
        if (G > 0.05) {
            for (int64_t k = 0; k < 16; ++k) {
                Parcel p;
                // Derived from the absolute step, so a parcel keeps its ID and its variation
                // whichever tick is requested. Unsigned arithmetic avoids signed overflow in the
                // product.
                p.ID = int64_t(uint64_t(s) * 16 + uint64_t(k));
                const double alpha = double(p.ID) * kGoldenAngle;
                // The square root spreads the sixteen parcels evenly over the jet's area, from
                // about 0.18 to 0.98 of the radius.
                const double r = in.Radius * std::sqrt((double(k) + 0.5) * 0.0625);
                const double speed = in.Speed * std::sqrt(G) *
                                     (0.95 + 0.12 * std::sin(0.41 * double(p.ID)) + 0.14 * std::cos(0.46 * double(s)));
                // Splits the speed so that the forward part and the sloped part together have
                // length speed.
                const double q = speed / std::hypot(1.0, in.Slope);
                p.X = 0.48 * q;
                p.Y = r * std::cos(alpha);
                p.Z = r * std::sin(alpha);
                p.VX = -q;
                p.VY = q * (in.Slope + 0.15 * p.Y);
                p.VZ = 0.15 * q * p.Z;
                p.Mass = in.Strength * in.Fluid.Density * G;
                p.Life = 1;
                parcels.push_back(p);
            }
        }
        exchange(parcels, grid, stencils, in.Fluid);
        next.clear();
        for (Parcel& p : parcels) {
            const double impact = advance(p, in);
            const int64_t left = in.Tick - s;
            // Only media lighter than 1 spark, from one parcel in four; left is the number of
            // steps the ember must fly to reach Tick.
            if (in.Fluid.Density < 1 && impact > 0.06 && p.ID % 4 == 0 && left < 18)
                out.Embers.push_back(ember(p, left, impact, in.Floor));
            if (p.Age <= 30) next.push_back(p);
        }
        parcels.swap(next);
    }
    out.Parcels.assign(parcels.begin(), parcels.end());
    return out;
}

}  // namespace kubra::animation
