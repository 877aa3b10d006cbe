/*
 * Works out what a sequence shows at a given tick and keeps clip timing consistent when it is
 * edited. A sample holds the tick within its clip and the duration that tick is measured against,
 * and pose and phase are derived from those two alone. Cue markers are found by replaying each
 * event tick by tick with the same scaling, which lets a breath look up the impact of the event it
 * follows. Edits to a clip's length rescale its hit window along with its keys.
 */
#include "animation/library.h"

#include <algorithm>

namespace kubra::animation {

// Muted events count towards the length here, although At leaves them out.
int64_t Library::Duration(const animation::Sequence& seq) const {
    int64_t longest = 0;
    if (!seq.Events) return 0;
    for (const auto& e : *seq.Events) {
        const animation::Clip* c = Clip(e.Clip);
        if (c) longest = std::max(longest, e.End(*c));
    }
    return longest;
}

std::vector<Sample> Library::At(const animation::Sequence& seq, int64_t tick) const {
    std::vector<Sample> out;
    if (!seq.Events) return out;
    for (const auto& e : *seq.Events) {
        const animation::Clip* c = Clip(e.Clip);
        if (!c || e.Muted) continue;
        const int64_t end = e.End(*c);
        if (tick < e.Start || tick >= end) continue;
        Sample s;
        s.Clip = c;
        s.Tick = tick - e.Start;
        if (c->Loop && c->Ticks > 0) {
            // A looping clip is measured against one period, so its phase restarts each time
            // round; any other clip stretches over its whole placed span.
            s.Tick %= c->Ticks;
            s.Duration = c->Ticks;
        } else {
            s.Duration = end - e.Start;
        }
        s.Source = c->Role != 0 ? c->Role : e.Source;
        s.Target = c->Role != 0 ? c->Role : e.Target;
        if (c->Kind == "breath") s.Impact = BreathImpact(*seq.Events, *c, e);
        out.push_back(s);
    }
    return out;
}

std::pair<int64_t, int64_t> Sample::PoseStep() const {
    const int64_t d = std::max<int64_t>(Duration, 1);
    // Spans of up to 24 ticks get one step per tick. For a duration of 48, tick 5 gives step 5 *
    // 24 / 48 = 2.
    const int64_t steps = std::min<int64_t>(d, 24);
    return {Tick * steps / d, steps};
}

double Sample::Phase() const { return double(Tick) / double(std::max<int64_t>(Duration, 1)); }

namespace {

// The key showing at h ticks into the keys' own time, 0 when past them all.
size_t keyAt(const std::vector<Key>& keys, int64_t h) {
    for (size_t i = 0; i < keys.size(); ++i) {
        if (h < keys[i].Ticks) return i;
        h -= keys[i].Ticks;
    }
    return 0;
}

int64_t keyTotal(const std::vector<Key>& keys) {
    int64_t total = 0;
    for (const auto& k : keys) total += k.Ticks;
    return total;
}

}  // namespace

int64_t Sample::PoseIndex() const {
    if (!Clip || Clip->Keys.empty()) return 0;
    // Ticks are scaled to the keys' own total, which may differ from the duration. Keys of 3 and 2
    // ticks over a duration of 10 put tick 6 at 3, the start of the second key.
    const int64_t h = Tick * keyTotal(Clip->Keys) / std::max<int64_t>(Duration, 1);
    return int64_t(keyAt(Clip->Keys, h));
}

int64_t Sample::BreathArrival() const {
    if (Impact > 0) return Impact;
    return std::clamp<int64_t>(Duration / 5, 1, 10);
}

std::vector<Marker> Library::Markers(const std::vector<animation::Event>& events) const {
    std::vector<Marker> out;
    for (size_t i = 0; i < events.size(); ++i) {
        const animation::Event& e = events[i];
        if (e.Muted) continue;
        const animation::Clip* c = Clip(e.Clip);
        if (!c || (c->Kind != "poses" && c->Kind != "attack")) continue;
        const int64_t span = e.End(*c) - e.Start;
        const int64_t period = c->Loop ? c->Ticks : span;
        if (period <= 0 || span > kMaxTicks) continue;  // never in a valid library
        const int64_t q = std::max<int64_t>(period, 1);
        const bool poses = c->Kind == "poses";
        const int64_t total = poses ? keyTotal(c->Keys) : 0;
        const int64_t steps = std::min<int64_t>(q, 24);
        int64_t previous = -1;
        for (int64_t j = 0; j < span; ++j) {
            const int64_t f = j % period;
            // Forgetting the last index at each loop start lets the first key's cue fire again
            // every time round.
            if (f == 0) previous = -1;
            int64_t index = 0;
            std::string_view cue;
            if (poses) {
                if (c->Keys.empty()) break;
                index = int64_t(keyAt(c->Keys, f * total / q));
                cue = c->Keys[size_t(index)].Cue;
            } else {
                // Uses the same step grid as PoseStep, so a marker falls where the pose changes. A
                // period of 24 reaches the stages at ticks 11, 14 and 15; a period of 4 jumps from
                // index 1 to 3.
                const double x = double(f * steps / q) / double(steps);
                index = x >= 0.62 ? 3 : x >= 0.55 ? 2 : x >= 0.44 ? 1 : 0;
                cue = kCues[size_t(index)];
            }
            if (index != previous && !cue.empty())
                out.push_back({e.Start + j, int64_t(i), c->ID, c->Role, std::string(cue)});
            previous = index;
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const Marker& a, const Marker& b) { return a.Tick < b.Tick; });
    return out;
}

// Gives 0 when the breath is not tied to a release, −1 when the tie cannot be met, and otherwise
// the impact's offset from the start, which is at least 1.
int64_t Library::BreathImpact(const std::vector<animation::Event>& events, const animation::Clip& breath,
                              const animation::Event& e) const {
    if (!e.Follow || e.Follow->Cue != "release" || breath.Loop) return 0;
    const animation::Event* target = nullptr;
    for (const auto& o : events)
        if (o.ID == e.Follow->Event) {
            target = &o;
            break;
        }
    if (!target) return -1;
    animation::Event alone = *target;
    // Markers skips muted events, so the copy is unmuted to find its cues anyway.
    alone.Muted = false;
    int64_t counter = e.Follow->Occurrence;
    const int64_t end = e.End(breath);
    for (const auto& m : Markers({alone})) {
        // Occurrence counts from 0: with 1, the second release takes counter to −1 and the next
        // impact is the one used.
        if (m.Cue == "release") --counter;
        else if (m.Cue == "impact" && counter < 0) {
            if (e.Start >= m.Tick || m.Tick >= end) return -1;
            return m.Tick - e.Start;
        }
    }
    return -1;
}

animation::Event Library::Place(const animation::Sequence& seq, const animation::Event& e) const {
    animation::Event placed = e;
    const animation::Clip* c = Clip(e.Clip);
    if (!c || !seq.Events) return placed;
    const animation::Lane lane = c->Lane();
    // Each move strictly raises Start to the end of some event, so the loop ends, but it can land
    // on an event already passed over, hence another pass. The sequence must not hold e itself
    // yet, or its own span would count as taken.
    for (bool moved = true; moved;) {
        moved = false;
        for (const auto& o : *seq.Events) {
            const animation::Clip* oc = Clip(o.Clip);
            if (!oc || oc->Lane() != lane) continue;
            const int64_t oEnd = o.End(*oc);
            if (oEnd > placed.Start && placed.End(*c) > o.Start) {
                placed.Start = oEnd;
                moved = true;
            }
        }
    }
    return placed;
}

// --- timing edits of clips

void Clip::Retime(int64_t n) {
    const int64_t o = Ticks;
    if (Hit && o > 0 && n > 0) {
        int64_t start = std::min((n * Hit->Start + o / 2) / o, n - 1);
        int64_t end = std::max((n * Hit->End + o / 2) / o, start + 1);
        Hit->Start = start;
        Hit->End = end;
    }
    Ticks = n;
    const int64_t k = int64_t(Keys.size());
    if (Kind == "poses" && k > 0 && n >= k) {
        const int64_t total = keyTotal(Keys);
        int64_t c = 0, previous = 0;
        for (int64_t j = 0; j < k; ++j) {
            c += Keys[size_t(j)].Ticks;
            // Scaling the running total rather than each key stops rounding errors from adding up,
            // and the last boundary is exactly n. The clamps leave every key at least one tick:
            // keys 1, 1, 8 retimed to 5 become 1, 1, 3.
            int64_t b = (total / 2 + n * c) / std::max<int64_t>(total, 1);
            b = std::max(std::min(b, n - k + j + 1), previous + 1);
            Keys[size_t(j)].Ticks = b - previous;
            previous = b;
        }
    }
}

void Clip::SetHold(size_t i, int64_t h) {
    int64_t sum = 0;
    for (size_t j = 0; j < i; ++j) sum += Keys[j].Ticks;
    const int64_t old = Keys[i].Ticks;
    if (Hit && old > 0) {
        auto map = [&](int64_t x) {
            // Points before the key stay, points inside it scale, later ones shift. With keys 4
            // and 4 and the first set to 8, a hit from 2 to 6 becomes 4 to 10.
            if (x <= sum) return x;
            if (x < sum + old) return sum + (old / 2 + h * (x - sum)) / old;
            return x + h - old;
        };
        Hit->Start = map(Hit->Start);
        Hit->End = map(Hit->End);
        if (h > 0 && Hit->Start == Hit->End) {
            Hit->Start = std::min(Hit->Start, sum + h - 1);
            Hit->End = Hit->Start + 1;
        }
    }
    Keys[i].Ticks = h;
    Ticks += h - old;
}

}  // namespace kubra::animation
