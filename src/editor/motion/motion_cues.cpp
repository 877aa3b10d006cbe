/*
 * Lets the start or end of the selected event follow a cue, or the start or end, of another event
 * in its sequence. syncChoices lists the possible moments, each with an action that calls
 * syncEvent, and syncTitle describes the links an event has. Links name the followed event by ID,
 * while the choices and the selection use its index. desk.syncEnd decides which end is edited, so
 * it must be set before the choices are built and stay the same until one is run.
 */
#include <map>
#include <utility>

#include <fmt/format.h>

#include "editor/motion/motion_studio.h"

namespace kubra::editor {

using animation::CueLink;
using animation::Event;
using animation::Library;
using animation::Marker;

// A cue without a known label is shown under its own name.
std::string cueLabel(std::string_view cue) {
    if (cue.empty()) return "指定なし";
    if (cue == "anticipation") return "溜め";
    if (cue == "release") return "放出";
    if (cue == "impact") return "命中";
    if (cue == "recovery") return "余韻";
    if (cue == "start") return "開始";
    if (cue == "end") return "終了";
    return std::string(cue);
}

namespace {

// "放出", "放出(2)", "放出-12f", "放出(2)+6f".
std::string moment(const CueLink& link) {
    std::string out = cueLabel(link.Cue);
    // Occurrence counts from 0 and is shown from 1, so the second release has Occurrence 1 and
    // reads "放出(2)". The first one gets no number.
    if (link.Occurrence != 0) out += fmt::format("({})", link.Occurrence + 1);
    if (link.Offset != 0) out += fmt::format("{:+d}f", link.Offset);
    return out;
}

}  // namespace

std::string motionStudio::cueTitle(const Marker& marker) const {
    const animation::Clip* c = desk.library().Clip(marker.Clip);
    return cueLabel(marker.Cue) + "    /    " + roleName(marker.Role) + "    ·    " + (c ? c->Name : std::string());
}

// The first text is the short title, the second the longer explanation. A link whose event or clip
// is not found still gets a text, with an empty clip name.
syncText motionStudio::syncTitle(const Event& event) const {
    // The name of the clip of the event that a link follows, in the selected sequence.
    auto followed = [&](const CueLink& link) -> std::string {
        const animation::Sequence* seq = desk.selectedSequence();
        if (!seq || !seq->Events) return {};
        for (const auto& e : *seq->Events)
            if (e.ID == link.Event) {
                const animation::Clip* c = desk.library().Clip(e.Clip);
                return c ? c->Name : std::string();
            }
        return {};
    };
    const std::string tail = "    ·    クリックで変更・解除";
    if (!event.Follow && !event.Until)
        return {"合図や配置に合わせる", "別の配置の開始・終了や、動作の放出・命中などに合わせます"};
    if (event.Follow && !event.Until) {
        const std::string clip = followed(*event.Follow), at = moment(*event.Follow);
        return {"開始  ←  " + clip + "の" + at, "開始を「" + clip + "」の" + at + "に合わせて追従" + tail};
    }
    if (!event.Follow) {
        const std::string clip = followed(*event.Until), at = moment(*event.Until);
        return {"終了  ←  " + clip + "の" + at, "終了を「" + clip + "」の" + at + "に合わせて追従" + tail};
    }
    const std::string startClip = followed(*event.Follow), endClip = followed(*event.Until);
    const std::string from = moment(*event.Follow), to = moment(*event.Until);
    // When both links follow the same event its clip is named once in the title; otherwise only
    // the two moments fit there and the explanation names both clips.
    const std::string title = event.Follow->Event == event.Until->Event ? startClip + "    " + from + " → " + to
                                                                          : "追従   " + from + " → " + to;
    return {title, "開始は「" + startClip + "」の" + from + "、終了は「" + endClip + "」の" + to + "に追従" + tail};
}

std::vector<motionChoice> motionStudio::syncChoices() {
    std::vector<motionChoice> out;
    const Event* selected = desk.selectedEvent();
    if (!selected) return out;
    const Event self = *selected;
    const int64_t index = desk.selection.event;
    const std::optional<CueLink>& current = desk.syncEnd ? self.Until : self.Follow;
    const auto& events = *desk.selectedSequence()->Events;
    // An end must lie after the event's start, which keeps the length above zero: with Start 20,
    // tick 20 is left out and 21 is offered. A start must lie below kMaxTicks.
    auto offered = [&](int64_t tick) { return desk.syncEnd ? tick > self.Start : tick < animation::kMaxTicks; };
    auto names = [&](size_t i, std::string_view cue, int64_t occurrence) {
        // Marks the choice that equals the current link. An event with ID 0 has not been given an
        // ID yet, so no link can name it.
        return current && current->Event == events[i].ID && events[i].ID != 0 && current->Cue == cue &&
               current->Occurrence == occurrence;
    };

    std::map<std::pair<int64_t, std::string>, int64_t> seen;
    for (const Marker& m : desk.cues()) {
        // Counted before the filter below, so skipped markers keep their number. With one event's
        // releases at 10 and 40 and an end being set for Start 20, the first is skipped and the
        // second is still occurrence 1.
        const int64_t occurrence = seen[{m.Event, m.Cue}]++;
        if (m.Event == index || !offered(m.Tick)) continue;
        const size_t i = size_t(m.Event);
        const std::string cue = m.Cue;
        const int64_t tick = m.Tick;
        // The action runs after this function has returned, so it holds copies of its values and
        // not references to the marker or the list.
        out.push_back({"Clock3", cueTitle(m), fmt::format("{} f", tick), names(i, cue, occurrence),
                       [this, i, cue, occurrence, tick] { syncEvent(int64_t(i), cue, occurrence, tick); }});
    }
    const Library& lib = desk.library();
    for (size_t i = 0; i < events.size(); ++i) {
        if (int64_t(i) == index) continue;
        const animation::Clip* c = lib.Clip(events[i].Clip);
        const std::string lane = c ? laneName(animation::PresetOf(c->Kind).Channel, c->Role) : std::string();
        const std::string name = c ? c->Name : std::string();
        // When the clip is missing the end is taken from the event's own Length.
        const int64_t ends[2] = {events[i].Start, c ? events[i].End(*c) : events[i].Start + events[i].Length};
        for (int which = 0; which < 2; ++which) {
            const std::string cue = which == 0 ? "start" : "end";
            const int64_t tick = ends[which];
            if (!offered(tick)) continue;
            out.push_back({"Clock3", cueLabel(cue) + "    /    " + lane + "    ·    " + name,
                           fmt::format("{} f", tick), names(i, cue, 0),
                           [this, i, cue, tick] { syncEvent(int64_t(i), cue, 0, tick); }});
        }
    }
    return out;
}

void motionStudio::syncEvent(int64_t followed, const std::string& cue, int64_t occurrence, int64_t tick) {
    // seq is read only after selectedEvent is known to exist, which implies a sequence with an
    // event list.
    const animation::Sequence* seq = desk.selectedSequence();
    if (!desk.selectedEvent() || followed == desk.selection.event || followed < 0 ||
        followed >= int64_t(seq->Events->size()))
        return;
    const bool once = desk.syncOnce, end = desk.syncEnd;
    const bool applied = changeMotion([&](Library& lib, motionSelection& sel) {
        animation::Sequence& copy = *lib.Sequence(sel.sequence);
        auto& events = *copy.Events;
        std::optional<CueLink> link;
        // Without a stored link the empty value is still assigned below, so aligning once also
        // removes a link that was there.
        if (!once) {
            Event& target = events[size_t(followed)];
            // An event gets its ID when it is first followed. The link keeps this ID and not the
            // index.
            if (target.ID == 0) target.ID = copy.NextEventID();
            link = CueLink{target.ID, cue, occurrence, 0};
        }
        Event& e = events[size_t(sel.event)];
        if (end) {
            // The start stays and the length is derived: Start 20 with tick 50 gives Length 30. In
            // the other branch the start moves and Length is left as it is.
            e.Length = tick - e.Start;
            e.Until = link;
        } else {
            e.Start = tick;
            e.Follow = link;
        }
    });
    if (!applied) return;
    motionSeek(tick);
    popup.clear();
    status = fmt::format("配置を {} f に合わせました", tick);
    if (!once) status += "    ·    時刻の調整は追従先との差として保存します";
}

void motionStudio::unlinkMotion() {
    const bool end = desk.syncEnd;
    // Only the link is removed; the event's Start and Length are not touched here.
    if (changeEvent([&](Event& e) { (end ? e.Until : e.Follow).reset(); })) {
        popup.clear();
        status = "現在の時刻で追従を解除しました";
    }
}

}  // namespace kubra::editor
