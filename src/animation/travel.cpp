/*
 * Handles the direction a clip faces and how far it has carried a model by a given tick. A clip's
 * distance covers one period, a single loop or the whole span of a clip that does not loop. Travel
 * adds up that distance over the role's moving events, on the axis each clip faces.
 */
#include "animation/library.h"

namespace kubra::animation {

std::string Clip::Facing() const { return std::string(Reverse ? "-" : "+") + (Axis == "y" ? "y" : "x"); }

bool Clip::SetFacing(std::string_view facing) {
    if (facing != "+x" && facing != "-x" && facing != "+y" && facing != "-y") return false;
    Reverse = facing[0] == '-';
    Axis = facing[1] == 'y' ? "y" : "";
    return true;
}

double Clip::Distance(double unit) const {
    // An explicit Travel is returned as it is, sign included; Reverse only flips the computed
    // distance.
    if (Travel) return *Travel;
    const std::string kind = GameKind();
    if (kind != "walk" && kind != "run") return 0;
    double d = (double(Power) * (0.368 * unit)) / 100;
    if (kind == "run") d *= 1.6;
    if (Reverse) d = -d;
    return d;
}

bool Clip::CanTravel() const {
    if (Role < 1) return false;
    const std::string kind = GameKind();
    return kind == "walk" || kind == "run" || Travel.has_value();
}

std::vector<int64_t> Clip::PoseStarts(int64_t n) const {
    std::vector<int64_t> starts;
    int64_t total = 0;
    for (const auto& k : Keys) total += k.Ticks;
    if (total <= 0) return starts;
    int64_t c = 0;
    for (const auto& k : Keys) {
        // Rounds up to the first tick at which the key shows. Keys of 3 and 2 ticks over 10 start
        // at 0 and 6. Keys squeezed onto the same tick share one entry.
        const int64_t s = (total + n * c - 1) / total;
        if (s < n && (starts.empty() || starts.back() != s)) starts.push_back(s);
        c += k.Ticks;
    }
    return starts;
}

std::string Library::Facing(int64_t role) const {
    if (role < 1) return "+x";
    const animation::Clip* first = nullptr;
    for (const auto& c : ClipList()) {
        if (c.Role != role) continue;
        // An idle clip decides the facing wherever it stands in the list; the role's first clip is
        // only the fallback.
        if (c.GameKind() == "idle") return c.Facing();
        if (!first) first = &c;
    }
    return first ? first->Facing() : "+x";
}

std::pair<double, double> Library::TravelAt(const animation::Sequence& seq, int64_t role, int64_t tick,
                                            double unit) const {
    double x = 0, y = 0;
    if (!seq.Events) return {x, y};
    const Profile* profile = ProfileOf(role);
    const bool feet = profile && !profile->Contacts.empty();
    for (const auto& e : *seq.Events) {
        if (!e.Move || e.Muted || e.Start >= tick) continue;
        const animation::Clip* c = Clip(e.Clip);
        if (!c || c->Role != role) continue;
        const int64_t end = e.End(*c);
        const int64_t span = end - e.Start;
        int64_t g = std::min(tick, end) - e.Start;
        const int64_t p = c->Loop ? c->Ticks : span;
        if (p <= 0) continue;
        if (c->Kind == "poses" && feet && (c->Action == "walk" || c->Action == "run") && g < span) {
            // Advance only when a new pose begins, so that planted feet do not slide.
            const int64_t r = g % p;
            const int64_t v = g - r;
            int64_t last = 0;
            for (int64_t s : c->PoseStarts(p))
                if (s <= r) last = s;
            // With those keys looping every 10 ticks, g = 17 splits into v = 10 and r = 7, and
            // becomes 16. At the full span the exact distance is used instead.
            g = v + last;
        }
        const double d = c->Distance(unit) * double(g) / double(p);
        if (c->Axis == "y") y += d;
        else x += d;
    }
    return {x, y};
}

}  // namespace kubra::animation
