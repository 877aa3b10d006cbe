// Deformation of a rigged model into the pose of a clip at a phase.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "animation/rig.h"

namespace kubra::animation {

using voxel::Document;
using voxel::Pos;

namespace {

enum class Motion { Idle, Walk, Run, Attack, Guard, Knockback, Flicker, Flap, None };

// Compares the exact text of the kind. A kind without a formula here, such as "poses" or "bolt",
// becomes None: offsetsOf then returns zero offsets and only the clip's lean can still move a
// part.
Motion motionOf(const std::string& kind) {
    if (kind == "idle") return Motion::Idle;
    if (kind == "walk") return Motion::Walk;
    if (kind == "run") return Motion::Run;
    if (kind == "attack") return Motion::Attack;
    if (kind == "guard") return Motion::Guard;
    if (kind == "knockback") return Motion::Knockback;
    if (kind == "flicker") return Motion::Flicker;
    if (kind == "flap") return Motion::Flap;
    return Motion::None;
}

// The terms of one phase, shared by every part.
struct PhaseTerms {
    double f, theta, s, c, p, h, ph, lift, A, B, C, D, bob, dir;
    bool swap;
};

PhaseTerms termsOf(const Clip& clip, double phase, double height, int64_t headroom) {
    PhaseTerms t{};
    // A NaN or infinite phase would spread through the sines and ramps below, so it counts as 0.
    // Finite phases wrap: 1.25 and −0.75 both give f = 0.25.
    if (!std::isfinite(phase)) phase = 0;
    t.f = phase - std::floor(phase);
    t.theta = 2 * std::numbers::pi * t.f;
    t.s = std::sin(t.theta);
    t.c = std::cos(t.theta);
    t.p = double(clip.Power) / 100;
    t.h = height;
    t.ph = t.p * t.h;
    t.lift = (1 - t.c) / 2;
    const double f = t.f;
    // A hands over to B: the ramp over f = 0.44 to 0.55 that is subtracted from A is the same one
    // that starts B, so it cancels in A + B. Change both together.
    t.A = Smooth(f / 0.35) - Smooth((f - 0.44) / 0.11);
    t.B = Smooth((f - 0.44) / 0.11) - Smooth((f - 0.62) / 0.38);
    t.C = Smooth(f / 0.24) - Smooth((f - 0.72) / 0.28);
    t.D = Smooth(f / 0.12) - Smooth((f - 0.22) / 0.78);
    // At Power 100 the peak, at f = 0.5, is at least one cell: height 20 gives max(1, 0.72) = 1,
    // height 50 gives 1.8. A lower Power scales the peak below that minimum.
    t.bob = std::max(1.0, 0.036 * t.h) * t.lift * t.p;
    if (headroom == 0) t.bob = -t.bob;  // a model touching the top of its grid sinks instead
    t.dir = clip.Reverse ? -1.0 : 1.0;
    t.swap = clip.Axis == "y";
    return t;
}

// Forward, side and vertical offsets of one part, in cells (not yet rounded).
struct Offsets {
    double F = 0, L = 0, V = 0;
};

// Weights of the part scale the formula of the motion. The limb is looked up per axis, since its
// side depends on whether the clip runs along x or y. F and L are relative to the facing; Deform
// applies Reverse and maps them to grid axes.
Offsets offsetsOf(Motion motion, const PhaseTerms& T, const Rig::Part& part) {
    const double u = part.upper, l = part.leg, t = part.tip;
    const Rig::Limb& limb = T.swap ? part.lateral[1] : part.lateral[0];
    const double sg = limb.side, a = limb.arm, w = limb.wing;
    const double ph = T.ph, s = T.s, c = T.c;
    Offsets o;
    switch (motion) {
        case Motion::Idle:
            o.F = 0.013 * ph * s * u;
            o.V = T.bob * (u - 0.45 * w);
            break;
        case Motion::Walk:
        case Motion::Run: {
            const double m = motion == Motion::Run ? 1.6 : 1.0;
            // Leg and arm have opposite signs, so those of one side swing against each other, and
            // sg does the same for the two sides. With ph = 20, l = 1, a = u = 0 and sg * s = 1, a
            // walk gives 1.84 cells and a run 2.94.
            o.F = ph * ((0.092 * l - 0.082 * a) * m * sg * s + 0.07 * (m - 1) * u);
            // sg * c is the slope of sg * s, so a leg is raised only in the half cycle in which it
            // swings forward. The s * s term lowers the upper body twice per cycle.
            o.V = ph * (0.056 * m * l * std::max(0.0, sg * c) - 0.032 * m * (s * s) * u);
            break;
        }
        case Motion::Attack:
            o.F = ph * (u * (0.14 * T.B - 0.09 * T.A) + a * (0.13 * T.B - 0.035 * T.A));
            o.V = ph * (u * (-0.08 * T.A - 0.025 * T.B) + a * (0.12 * T.A + 0.045 * T.B));
            break;
        case Motion::Guard:
            o.F = ph * T.C * (0.045 * u + 0.075 * a);
            o.L = -0.06 * ph * T.C * sg * a;
            o.V = ph * T.C * (0.22 * a - 0.09 * u);
            break;
        case Motion::Knockback:
            o.F = -ph * T.D * (0.137 * u + 0.045 * a);
            o.V = ph * T.D * (0.028 * u - 0.11 * w);
            break;
        case Motion::Flicker: {
            const double phi = T.theta - 1.5 * t;  // the tip lags behind the body
            // Below ph of about 15.6 the minimum of 1.4 applies, so the sideways flicker remains
            // even at Power 0. The whole multiples of phi make the motion close at the end of the
            // phase.
            o.F = std::max(1.4, 0.09 * ph) * t * (std::sin(phi) + 0.47 * std::sin(3 * phi));
            o.L = 0.045 * ph * t * std::cos(2 * phi);
            o.V = 0.067 * ph * t * (std::cos(3 * phi) + 0.4 * std::sin(5 * phi));
            break;
        }
        case Motion::Flap: {
            // For w = 1 the argument is 0 until f = 0.105 and for w = 0 it starts at once; both
            // reach 1 at f = 1, so the lag does not break the loop.
            const double q = Smooth((T.f - 0.105 * w) / (1 - 0.105 * w));  // the wings lag
            const double sq = std::sin(std::numbers::pi * q);
            // The sixth power narrows the downstroke around q = 0.5: at q = 0.25 the sine is
            // 0.707, but only 0.125 of the stroke is left.
            const double sq2 = sq * sq;
            o.L = -0.05 * ph * T.lift * sg * w;
            o.V = ph * (w * (0.042 * std::sin(2 * std::numbers::pi * q) - 0.165 * (sq2 * sq2 * sq2)) +
                        0.028 * T.lift * u);
            break;
        }
        case Motion::None:
            break;
    }
    return o;
}

// Needs a size of at least 1, because std::clamp is undefined when the upper bound is below the
// lower. With size 16, −2 becomes 0 and 18 becomes 15.
int64_t clampAxis(int64_t v, int64_t size) { return std::clamp<int64_t>(v, 0, size - 1); }

}  // namespace

// Moves the parts into a new document, fills gaps between former neighbours, then carries the
// sockets along. Base itself is not written to; it is returned as the pose when there are no parts
// or the result has too many cells.
DeformedPose Rig::Deform(const Clip& clip, double phase, const animation::Sockets* sockets) {
    DeformedPose out;
    if (parts_.empty()) {
        out.Doc = Base;
        if (sockets) out.Sockets = *sockets;
        return out;
    }
    const Motion motion = motionOf(clip.Kind);
    const PhaseTerms T = termsOf(clip, phase, height_, headroom_);
    const double leanE = clip.Kind == "attack" ? T.B - 0.6 * T.A : T.C;
    const double lean = double(clip.Lean);

    auto doc = std::make_shared<Document>(emptyLike(*Base));
    const auto& size = doc->Size;
    std::vector<Pos> placed(parts_.size());
    PoseStats& st = out.Stats;
    for (size_t i = 0; i < parts_.size(); ++i) {
        const Part& part = parts_[i];
        Offsets o = offsetsOf(motion, T, part);
        // Lean is a percentage of the height: height 40, lean 10 and full leanE and upper weight
        // add 4 cells. It is added before the factor T.dir, so Reverse turns the lean around too.
        if (clip.Lean != 0) o.F += leanE * (T.h * lean / 100) * part.upper;
        o.F *= T.dir;
        // For the y axis this is a quarter turn, (F, L) to (−L, F), not a plain exchange, which
        // would mirror the model's sides.
        const double dx = T.swap ? -o.L : o.F;
        const double dy = T.swap ? o.F : o.L;
        const int64_t want[3] = {part.at.X + RoundCells(dx), part.at.Y + RoundCells(dy),
                                 part.at.Z + RoundCells(o.V)};
        int64_t got[3];
        bool clamped = false;
        for (int a = 0; a < 3; ++a) {
            got[a] = clampAxis(want[a], size[a]);
            if (got[a] != want[a]) {
                clamped = true;
                // Keeps the largest overshoot per axis over all parts: a wanted 18 in a grid of 16
                // is held at 15 and needs 3 cells more.
                st.Padding[a] = std::max(st.Padding[a], std::abs(want[a] - got[a]));
            }
        }
        if (clamped) ++st.Clamped;
        placed[i] = {got[0], got[1], got[2]};
        doc->Cells.set(placed[i], part.color);
    }
    const size_t afterPlacing = doc->Cells.size();
    // Parts that land in an occupied cell add none, so the difference counts the losses: 100 parts
    // in 97 cells give 3.
    st.Collapsed = int64_t(parts_.size()) - int64_t(afterPlacing);

    for (size_t i = 0; i < parts_.size(); ++i) {
        const Part& part = parts_[i];
        for (int32_t link : part.neighbors) {
            // Links are part indices plus one, with 0 for no neighbour; link 3 means parts_[2].
            if (link == 0) continue;
            const size_t j = size_t(link - 1);
            // When neither end has moved, no gap can have opened between them.
            if (placed[i] == part.at && placed[j] == parts_[j].at) continue;
            bridge(*doc, placed[i], placed[j], part.color);
        }
    }
    st.Bridged = int64_t(doc->Cells.size()) - int64_t(afterPlacing);

    // Checked after bridging, since bridges add cells. The statistics keep the figures of the
    // discarded pose, while the sockets go back to their unmoved places to match Base.
    if (doc->Cells.size() > kMaxPoseCellsPerPose) {
        st.Fallback = true;
        out.Doc = Base;
        if (sockets) out.Sockets = *sockets;
        return out;
    }
    out.Doc = std::move(doc);
    if (!sockets || sockets->empty()) return out;

    animation::Sockets moved;
    for (const auto& [name, p] : *sockets) {
        if (name == "origin") {
            moved[name] = p;
            continue;
        }
        // A socket takes the whole-cell shift of its nearest part and keeps its own fraction: X =
        // 4.5 with a part going from 4 to 6 becomes 6.5. The clamped position is used, so the
        // socket stays with the visible cell.
        const int64_t n = nearest(p);
        const Pos& from = parts_[size_t(n)].at;
        const Pos& to = placed[size_t(n)];
        moved[name] = Point{p.X + double(to.X - from.X), p.Y + double(to.Y - from.Y), p.Z + double(to.Z - from.Z)};
    }
    out.Sockets = std::move(moved);
    return out;
}

// Drops the statistics, so a caller that must notice a fallback has to use Deform.
std::shared_ptr<const Document> Rig::Pose(const Clip& clip, double phase) { return Deform(clip, phase, nullptr).Doc; }

}  // namespace kubra::animation
