/*
 * Does the arithmetic of the timeline pages and runs their key, time and drag operations. Free
 * functions lay out lanes, convert between pixels and ticks, find the key under the playhead and
 * read typed times. The studio methods use them to work out a change and pass it to changeMotion,
 * changeClip or changeEvent. A drag starts in pressRuler or pressBar, which record the track's
 * geometry, and goes on in updateMotionDrag, which changes the library only when a bar is
 * released.
 */
#include "editor/motion/motion_pages.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/text.h"

namespace kubra::editor {

using animation::Clip;
using animation::Event;
using animation::Library;

namespace {

// The result is a view into the given text, which must outlive it.
std::string_view trimmed(std::string_view t) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!t.empty() && space(t.front())) t.remove_prefix(1);
    while (!t.empty() && space(t.back())) t.remove_suffix(1);
    return t;
}

// Whole ticks of the key list before and including key i.
int64_t ticksThrough(const Clip& c, size_t i) {
    int64_t sum = 0;
    for (size_t k = 0; k <= i && k < c.Keys.size(); ++k) sum += c.Keys[k].Ticks;
    return sum;
}

}  // namespace

// Action lanes come first, one for each actor, or a single one for role 0 without actors. The
// other channels follow in a fixed order, and only if some event uses them.
std::vector<animation::Lane> motionLanes(const motionDesk& desk, const motionCast& cast) {
    std::vector<animation::Lane> lanes;
    for (const motionActor& a : cast.actors) lanes.push_back({"action", a.role});
    if (cast.actors.empty()) lanes.push_back({"action", 0});
    const animation::Sequence* seq = desk.selectedSequence();
    if (!seq || !seq->Events) return lanes;
    const Library& lib = desk.library();
    for (std::string_view channel : {"portrait", "camera", "lighting", "path", "hit"})
        for (const Event& e : *seq->Events)
            if (const Clip* c = lib.Clip(e.Clip); c && animation::PresetOf(c->Kind).Channel == channel) {
                // The first matching event gives the lane its role; the break keeps it to one lane
                // per channel.
                lanes.push_back({std::string(channel), c->Role});
                break;
            }
    return lanes;
}

// With a track from 100 to 500 and 120 ticks, tick 30 lies at 100 + 30 × 400 / 120 = 200. A length
// below 1 counts as 1 to avoid dividing by zero.
int tickX(int left, int right, int64_t tick, int64_t n) {
    n = std::max<int64_t>(n, 1);
    return left + int(tick * (right - left) / n);
}

// The way back from tickX, held within 0 and n - 1: on the same track x 200 gives 30, and the
// right edge gives 119, not 120.
int64_t xTick(int left, int right, int x, int64_t n) {
    n = std::max<int64_t>(n, 1);
    const int64_t t = int64_t(x - left) * n / std::max(right - left, 1);
    return std::clamp<int64_t>(t, 0, n - 1);
}

// The end is exclusive. Length 0 falls back to the clip's ticks, and to 0 if the clip is missing.
int64_t eventEnd(const Library& lib, const Event& e) {
    const Clip* c = lib.Clip(e.Clip);
    return e.Start + (e.Length > 0 ? e.Length : c ? c->Ticks : 0);
}

int64_t keyUnderPlayhead(const motionDesk& desk) {
    const std::vector<animation::Sample> samples = desk.samples();
    if (samples.empty() || !samples.front().Clip) return 0;
    const animation::Sample& first = samples.front();
    const Clip& c = *first.Clip;
    int64_t total = 0;
    for (const animation::Key& k : c.Keys) total += k.Ticks;
    const int64_t duration = first.Duration < 2 ? 1 : first.Duration;
    // Scales the played tick to the sum of the key ticks, as the two lengths may differ. With keys
    // of 6 and 6 played over 24 ticks, tick 13 becomes 13 × 12 / 24 = 6, which is key 1.
    int64_t pos = first.Tick * total / duration;
    for (size_t i = 0; i < c.Keys.size(); ++i) {
        if (c.Keys[i].Ticks > pos) return int64_t(i);
        pos -= c.Keys[i].Ticks;
    }
    return 0;
}

// Reads "30f" as ticks and "0.5" or "0.5秒" as seconds, both giving 30. The text must be used up
// entirely, so "1.5f" is refused. Zero is accepted only for a start, also when a tiny number of
// seconds rounds to it.
std::optional<int64_t> readMotionTime(std::string_view text, bool start) {
    std::string t(trimmed(text));
    for (char& ch : t)
        if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
    int64_t ticks = 0;
    if (t.ends_with("f")) {
        const std::string_view n = trimmed(std::string_view(t).substr(0, t.size() - 1));
        if (n.empty()) return std::nullopt;
        const auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), ticks);
        if (ec != std::errc() || end != n.data() + n.size()) return std::nullopt;
    } else {
        std::string_view n = t;
        if (n.ends_with("秒")) n.remove_suffix(std::string_view("秒").size());
        n = trimmed(n);
        if (n.empty()) return std::nullopt;
        double seconds = 0;
        const auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), seconds, std::chars_format::fixed);
        if (ec != std::errc() || end != n.data() + n.size()) return std::nullopt;
        // NaN makes both comparisons false, so it needs its own test before the conversion to an
        // integer.
        if (std::isnan(seconds) || seconds < 0 || seconds > 60) return std::nullopt;
        ticks = int64_t(std::floor(60 * seconds + 0.5));
    }
    if (ticks < 0 || ticks > animation::kMaxTicks || (ticks == 0 && !start)) return std::nullopt;
    return ticks;
}

// For 30 ticks this gives 15 for a guard, 18 for an attack, 5 for a knockback and 7 for the
// remaining kinds.
int64_t restingTick(const Clip& clip) {
    const int64_t T = clip.Ticks;
    if (clip.Kind == "flap" || clip.Kind == "guard" || clip.Kind == "poses") return T / 2;
    if (clip.Kind == "attack") return T * 3 / 5;
    if (clip.Kind == "knockback") return T / 6;
    return T / 4;
}

const std::vector<animation::Kind>& essentialKinds() {
    static const std::vector<animation::Kind> kinds = {"idle", "walk", "run", "attack", "guard", "knockback"};
    return kinds;
}

const std::vector<animation::Kind>& effectKinds() {
    static const std::vector<animation::Kind> kinds = {"bolt", "burst", "light", "zoom", "shake", "cutin"};
    return kinds;
}

// --- the desk operations of the pages

void motionStudio::completePresets(const std::vector<animation::Kind>& kinds) {
    // Effects are stored under role 0, so the effects page looks for missing kinds there.
    const int64_t role = desk.selection.page == pageEffects ? 0 : desk.selection.role;
    const std::vector<animation::Kind> missing = desk.library().MissingKinds(role, kinds);
    if (!missing.empty()) {
        createClips(missing);
        return;
    }
    popup.clear();
    status = "すべて登録済みです。別案は種類を選んで追加できます";
}

void motionStudio::editKey(const std::function<void(animation::Key&)>& fn) {
    const Clip* shown = desk.library().Clip(desk.selection.clip);
    if (!shown || shown->Keys.empty()) return;
    // Found from the published library, before the edit changes any key lengths.
    const size_t i = size_t(keyUnderPlayhead(desk));
    if (i >= shown->Keys.size()) return;
    const int64_t id = shown->ID;
    changeMotion([&](Library& lib, motionSelection& sel) {
        Clip* c = lib.Clip(id);
        if (!c) return;
        c->Retime(c->Ticks);
        // The callback gets a copy, and only its ticks and cue are taken over. The hold has to go
        // through SetHold.
        animation::Key copy = c->Keys[i];
        fn(copy);
        c->SetHold(i, copy.Ticks);
        c->Keys[i].Cue = copy.Cue;
        // Keeps the playhead on the edited key when it gets shorter: with key 0 cut from 6 to 4
        // ticks, tick 5 becomes 3.
        sel.tick = std::min(sel.tick, ticksThrough(*c, i) - 1);
    });
}

void motionStudio::removeKey() {
    const Clip* shown = desk.selectedClip();
    if (!shown) return;
    const size_t i = size_t(keyUnderPlayhead(desk));
    // The first key has no model and cannot be removed, and at least two keys must remain.
    if (i == 0 || shown->Keys.size() <= 2 || i >= shown->Keys.size()) return;
    changeClip([i](Clip& c) {
        c.Retime(c.Ticks);
        c.SetHold(i, 0);
        c.Keys.erase(c.Keys.begin() + std::ptrdiff_t(i));
        // Key i shows model i - 1, so removing key 2 removes Models[1].
        if (i - 1 < c.Models.size()) c.Models.erase(c.Models.begin() + std::ptrdiff_t(i - 1));
        std::map<int64_t, animation::Sockets> kept;
        for (auto& [index, sockets] : c.PoseSockets) {
            if (index == int64_t(i)) continue;
            // Sockets are stored by key index, so later entries move down by one. When key 2 goes,
            // entry 3 becomes 2 and entry 1 stays.
            kept[index > int64_t(i) ? index - 1 : index] = std::move(sockets);
        }
        c.PoseSockets = std::move(kept);
    });
}

bool motionStudio::confirmTime(std::string_view text) {
    const bool start = desk.targetTime == "開始";
    const std::optional<int64_t> ticks = readMotionTime(text, start);
    if (!ticks) {
        desk.errorText = std::string(kTimeRefused);
        return false;
    }
    const int64_t t = *ticks;
    if (desk.selection.page == pageSequences) {
        if (!changeEvent([&](Event& e) { (start ? e.Start : e.Length) = t; })) return false;
    } else {
        changeClip([t](Clip& c) { c.Retime(t); });
    }
    // changeClip returns nothing, so a refused edit is noticed by the text changeMotion left. The
    // popup then stays open.
    if (!desk.errorText.empty()) return false;
    popup.clear();
    return true;
}

void motionStudio::pressRuler(int trackLeft, int trackRight, int64_t length, int x) {
    desk.drag = {};
    desk.drag.part = 1;
    desk.drag.trackLeft = trackLeft;
    desk.drag.trackRight = trackRight;
    desk.drag.length = length;
    desk.drag.origin = x;
    motionSeek(xTick(trackLeft, trackRight, x, length));
}

void motionStudio::pressBar(int64_t event, const Event& drawn, int trackLeft, int trackRight, int64_t length, int x,
                            bool grip) {
    desk.selection.event = event;
    const int64_t end = eventEnd(desk.library(), drawn);
    int64_t t = xTick(trackLeft, trackRight, x, length);
    // Keeps the playhead on the pressed bar, from its start to its last tick. The start is applied
    // last, so it wins for a bar without length.
    t = std::max(std::min(t, end - 1), drawn.Start);
    motionSeek(t);
    // Part 3 resizes and part 2 moves. The tick is read after the seek, and the book is kept to
    // notice if the library is replaced during the drag.
    desk.drag = {.part = grip ? 3 : 2,
                 .trackLeft = trackLeft,
                 .trackRight = trackRight,
                 .length = length,
                 .origin = x,
                 .tick = desk.selection.tick,
                 .original = drawn,
                 .candidate = drawn,
                 .book = desk.book};
}

// Called with held true while the button is down and false on release. Ruler drags only seek; bar
// drags build a candidate and commit it on release.
void motionStudio::updateMotionDrag(int x, bool held) {
    motionDrag& d = desk.drag;
    if (d.part == 0) return;
    if (d.part == 1) {
        if (held) motionSeek(xTick(d.trackLeft, d.trackRight, x, d.length));
        else d = {};
        return;
    }
    // The library was replaced under the held bar (an undo, a redo, a load): what the drag
    // started from is gone, so it ends without a change.
    if (d.book != desk.book) {
        d = {};
        return;
    }
    const Clip* clip = desk.selectedClip();
    if (!clip) {
        d = {};
        return;
    }
    // 50 pixels on a 400 pixel track of 120 ticks are 15 ticks. The distance is measured from the
    // press and applied to the original event, so rounding does not add up.
    const double moved = double(x - d.origin) * double(d.length) / double(std::max(d.trackRight - d.trackLeft, 1));
    const int64_t delta = int64_t(std::round(moved));
    Event r = d.original;
    const int64_t length = eventEnd(desk.library(), r) - r.Start;
    if (d.part == 2) {
        // Moving stops where the end would pass kMaxTicks, and at 0. The event's own Length is not
        // written, so a 0 stays 0.
        r.Start = std::max<int64_t>(std::min(r.Start + delta, animation::kMaxTicks - length), 0);
    } else if (delta != 0) {
        r.Length = std::max<int64_t>(std::min(length + delta, animation::kMaxTicks - r.Start), 1);
    }
    const bool changed = r.Start != d.original.Start || r.Length != d.original.Length;
    if (changed) {
        motionSeek(r.Start);
        if (d.part == 3) motionSeek(eventEnd(desk.library(), r) - 1);
    }
    d.candidate = r;
    if (held) return;
    const motionDrag done = d;
    desk.drag = {};
    // Puts the playhead back where it was at the press, so the undo state saved by the edit below
    // does not hold a position from the middle of the drag.
    desk.selection.tick = done.tick;
    if (!changed) return;
    const bool ok = changeEvent([&](Event& e) {
        e.Start = r.Start;
        e.Length = r.Length;
    });
    // After a resize the playhead goes to the last tick of the event as it was stored, not of the
    // candidate.
    if (ok && done.part == 3)
        if (const Event* e = desk.selectedEvent()) motionSeek(eventEnd(desk.library(), *e) - 1);
}

}  // namespace kubra::editor
