/*
 * Keeps the selection, playhead and resume points consistent with a library that is replaced and
 * not edited in place. Most queries go through an index that is built when first needed and again
 * once book points to another library. Selection changes may leave IDs or ticks that do not fit,
 * and normalize brings them back to existing items. It should therefore follow a change of the
 * library or the cast. Remembered sequence positions let a sequence return to its playhead after
 * another page was shown.
 */
#include "editor/motion/motion_desk.h"

#include <algorithm>

namespace kubra::editor {

using animation::Clip;
using animation::Library;
using animation::Sequence;

// --- the cast

animation::Roles motionCast::sizes() const {
    animation::Roles out;
    // emplace keeps the first entry of a role, the same actor that actor() returns.
    for (const auto& a : actors) out.emplace(a.role, a.size);
    return out;
}

const motionActor* motionCast::actor(int64_t role) const {
    for (const auto& a : actors)
        if (a.role == role) return &a;
    return nullptr;
}

std::string motionCast::roleName(int64_t role) const {
    const motionActor* a = actor(role);
    return a ? a->name : std::string();
}

// --- the index of a stored library

namespace {

template <typename T>
const T* findByID(const std::vector<std::pair<int64_t, const T*>>& list, int64_t id) {
    // The list must be sorted by ID. Among equal IDs the lower bound is the first.
    auto it = std::ranges::lower_bound(list, id, {}, &std::pair<int64_t, const T*>::first);
    return it != list.end() && it->first == id ? it->second : nullptr;
}

}  // namespace

// The entries point into the library's own lists, which is why the index shares ownership of it.
// The clips must be sorted before the lengths are worked out, since clip() searches them.
libraryIndex::libraryIndex(std::shared_ptr<const Library> lib) : book(std::move(lib)) {
    for (const auto& c : book->ClipList()) {
        clips.emplace_back(c.ID, &c);
        // Clips are visited in library order, so the first one met for a role is the one recorded.
        if (std::ranges::find(firstClip, c.Role, &std::pair<int64_t, int64_t>::first) == firstClip.end())
            firstClip.emplace_back(c.Role, c.ID);
    }
    // A duplicate ID (never in a valid library) keeps the first, as a scan would.
    std::ranges::stable_sort(clips, {}, &std::pair<int64_t, const Clip*>::first);
    for (const auto& seq : book->SequenceList()) sequences.emplace_back(seq.ID, &seq);
    std::ranges::stable_sort(sequences, {}, &std::pair<int64_t, const Sequence*>::first);
    // Walks the sorted list so that lengths[i] belongs to sequences[i]. Events ending at 40 and 90
    // give 90; an event whose clip is missing adds nothing, and a sequence without events has
    // length 0.
    for (const auto& [id, seq] : sequences) {
        int64_t longest = 0;
        if (seq->Events)
            for (const auto& e : *seq->Events)
                if (const Clip* c = clip(e.Clip)) longest = std::max(longest, e.End(*c));
        lengths.push_back(longest);
    }
}

const Clip* libraryIndex::clip(int64_t id) const { return findByID(clips, id); }

const Sequence* libraryIndex::sequence(int64_t id) const { return findByID(sequences, id); }

int64_t libraryIndex::length(int64_t id) const {
    auto it = std::ranges::lower_bound(sequences, id, {}, &std::pair<int64_t, const Sequence*>::first);
    // The position found in sequences is also the position in lengths. An unknown ID gives 0.
    return it != sequences.end() && it->first == id ? lengths[size_t(it - sequences.begin())] : 0;
}

int64_t libraryIndex::first(int64_t role) const {
    auto it = std::ranges::find(firstClip, role, &std::pair<int64_t, int64_t>::first);
    return it != firstClip.end() ? it->second : 0;
}

const libraryIndex* motionDesk::indexed() const {
    if (!book) return nullptr;
    // Comparing the pointers is enough, because a stored library does not change and the index
    // keeps its own alive, so a new library cannot reuse the address. Code that assigns book
    // directly needs no further step.
    if (!index_ || index_->book != book) index_ = std::make_shared<const libraryIndex>(book);
    return index_.get();
}

void motionDesk::setState(motionState s) {
    book = std::move(s.book);
    selection = s.selection;
    // The stored index may be null or belong to another library; indexed() then builds a new one.
    index_ = std::move(s.index);
    // A drag belongs to the library it was started on.
    drag = {};
}

// --- queries

const Library& motionDesk::library() const {
    // Without a library the callers get one shared empty library, so they can read its lists
    // without a null check.
    static const Library none;
    return book ? *book : none;
}

const Sequence* motionDesk::selectedSequence() const {
    return book ? indexed()->sequence(selection.sequence) : nullptr;
}

const animation::Event* motionDesk::selectedEvent() const {
    const Sequence* seq = selectedSequence();
    // Both ends are checked because the index may be -1 or left over from a longer event list.
    if (!seq || !seq->Events || selection.event < 0 || selection.event >= int64_t(seq->Events->size())) return nullptr;
    return &(*seq->Events)[size_t(selection.event)];
}

// On the sequences page this is the clip of the selected event, so it is null while no event is
// selected.
const Clip* motionDesk::selectedClip() const {
    if (!book) return nullptr;
    const libraryIndex* index = indexed();
    switch (selection.page) {
    case pageMotions:
        return index->clip(selection.clip);
    case pageEffects:
        return index->clip(selection.effect);
    case pageSequences: {
        const animation::Event* e = selectedEvent();
        return e ? index->clip(e->Clip) : nullptr;
    }
    default:
        return nullptr;
    }
}

int64_t motionDesk::length() const {
    if (selection.page == pageSequences) return book ? indexed()->length(selection.sequence) : 0;
    const Clip* c = selectedClip();
    return c ? c->Ticks : 0;
}

bool motionDesk::repeating() const {
    if (selection.page == pageSequences) {
        const Sequence* seq = selectedSequence();
        return seq && seq->Loop;
    }
    const Clip* c = selectedClip();
    return c && c->Loop;
}

// A preview setting of false also overrides, so a looping item can be played once.
bool motionDesk::playbackLoop() const { return previewLoop ? *previewLoop : repeating(); }

std::vector<animation::Sample> motionDesk::samples() const {
    if (selection.page == pageSequences) {
        const Sequence* seq = selectedSequence();
        return seq ? book->At(*seq, selection.tick) : std::vector<animation::Sample>{};
    }
    const Clip* c = selectedClip();
    if (!c) return {};
    animation::Sample s;
    s.Clip = c;
    s.Tick = selection.tick;
    s.Duration = c->Ticks;
    // A model motion has its own role at both ends. An effect that uses no target gets its source
    // there too, whatever target is selected.
    if (c->Role != 0) {
        s.Source = s.Target = c->Role;
    } else {
        s.Source = selection.source;
        s.Target = animation::UsesTarget(c->Kind) ? selection.target : selection.source;
    }
    return {s};
}

std::string motionDesk::title() const {
    if (selection.page == pageSequences) {
        const Sequence* seq = selectedSequence();
        return seq ? seq->Name : "新しい演出";
    }
    if (const Clip* c = selectedClip()) return c->Name;
    return selection.page == pageMotions ? "動作を作る" : "効果を作る";
}

// --- selection

void motionDesk::previewClip(const Clip& clip) {
    selection.tick = 0;
    if (clip.Role != 0) {
        selection.role = clip.Role;
        selection.clip = clip.ID;
        selection.page = pageMotions;
        return;
    }
    selection.effect = clip.ID;
    selection.page = pageEffects;
    // The roles of an effect come from where it is placed: the shown sequence first, then
    // the library's sequences in order.
    auto placing = [&](const Sequence& seq) -> const animation::Event* {
        if (!seq.Events) return nullptr;
        for (const auto& e : *seq.Events)
            if (e.Clip == clip.ID) return &e;
        return nullptr;
    };
    const animation::Event* found = nullptr;
    // This looks at selection.sequence, which stays set while the effects page is open. If the
    // effect is placed nowhere, the source and target stay as they were.
    if (const Sequence* seq = selectedSequence()) found = placing(*seq);
    if (!found)
        for (const auto& seq : library().SequenceList())
            if ((found = placing(seq))) break;
    if (found) {
        selection.source = found->Source;
        selection.target = found->Target;
    }
}

// The order matters: role is settled first, source falls back to it, and target falls back to the
// first actor other than source. With actors 1, 2 and 3 and none of the three roles listed, the
// result is role 1, source 1 and target 2. With a single actor the target is the source.
void motionDesk::normalize(const motionCast& cast) {
    const auto& actors = cast.actors;
    auto listed = [&](int64_t role) { return cast.actor(role) != nullptr; };
    motionSelection& s = selection;
    if (!listed(s.role)) s.role = actors.empty() ? 0 : actors.front().role;
    if (!listed(s.source)) s.source = s.role;
    if (!listed(s.target)) {
        auto other = std::ranges::find_if(actors, [&](const motionActor& a) { return a.role != s.source; });
        s.target = other != actors.end() ? other->role : s.source;
    }
    const libraryIndex* index = indexed();
    const Clip* clip = index ? index->clip(s.clip) : nullptr;
    // A clip that exists but belongs to another role is replaced too, by the first clip of the
    // selected role or 0.
    if (!clip || clip->Role != s.role) s.clip = index ? index->first(s.role) : 0;
    const Clip* effect = index ? index->clip(s.effect) : nullptr;
    if (!effect || effect->Role != 0) s.effect = index ? index->first(0) : 0;
    if (!(index && index->sequence(s.sequence))) {
        const auto& seqs = library().SequenceList();
        s.sequence = seqs.empty() ? 0 : seqs.front().ID;
        // An event index means nothing in another sequence, so it is dropped along with the old
        // one.
        s.event = -1;
    }
    if (!selectedEvent()) s.event = -1;
    // Done last, since the length depends on the page and on the items chosen above. With length
    // 30 a tick of 45 becomes 29; an empty item gets 0.
    const int64_t n = length();
    s.tick = n > 0 ? std::clamp<int64_t>(s.tick, 0, n - 1) : 0;
}

void motionDesk::rememberSequence() {
    // On the other pages tick belongs to a clip, so storing it would overwrite the sequence's own
    // position.
    if (selection.page != pageSequences || !selectedSequence()) return;
    positions[selection.sequence] = {selection.tick, selection.event};
}

void motionDesk::recallSequence() {
    auto it = positions.find(selection.sequence);
    if (it == positions.end()) return;
    // The values are taken as stored, without a check against the sequence's present length or
    // event count.
    selection.event = it->second.event;
    selection.tick = it->second.tick;
}

void motionDesk::clearHistory() {
    past.clear();
    future.clear();
    // Positions are kept by sequence ID and roleClips by role, both for the library that was
    // replaced.
    positions.clear();
    roleClips.clear();
}

void motionDesk::restore(const motionCast& cast) {
    selection = motionSelection{};
    selection.page = pageMotions;
    selection.role = cast.actors.empty() ? 0 : cast.actors.front().role;
    const Library& lib = library();
    // Sequences are shown first, then the page of the library's first clip. With neither, the
    // motions page of the first actor stays. The IDs are left at 0 here for normalize to fill in.
    if (!lib.SequenceList().empty()) {
        selection.page = pageSequences;
    } else if (!lib.ClipList().empty()) {
        const Clip& first = lib.ClipList().front();
        if (first.Role != 0)
            selection.role = first.Role;
        else
            selection.page = pageEffects;
    }
    normalize(cast);
}

bool motionDesk::step(int64_t engineRate) {
    const int64_t n = length();
    if (n == 0) return false;
    // An engine that reports no rate runs at the usual 60 ticks a second.
    const int64_t rate = engineRate > 0 ? engineRate : animation::kTicksPerSecond;
    // The carry turns engine ticks into motion ticks without drift. For 60 motion ticks a second
    // and a rate of 144, it goes 60, 120, 180: the third call advances one tick and keeps 36. At a
    // rate of 30 each call advances two.
    remainder += animation::kTicksPerSecond;
    selection.tick += remainder / rate;
    remainder %= rate;
    if (selection.tick < n) return true;
    if (!playbackLoop()) {
        // Playback that ends rests on the last valid tick, n - 1.
        selection.tick = n - 1;
        return false;
    }
    // The remainder keeps any overshoot: with n = 50, tick 51 continues at 1.
    selection.tick %= n;
    return true;
}

// --- cue markers

const std::vector<animation::Marker>& motionDesk::cues() {
    const bool sequences = selection.page == pageSequences;
    const int64_t id = sequences ? selection.sequence : selection.page == pageEffects ? selection.effect : selection.clip;
    // The page is part of the key because a clip and a sequence may have the same ID. cueBook
    // shares ownership, so an equal pointer means the same library. The returned list is refilled
    // in place by a later call for another item.
    if (cueValid && cueBook == book && cueID == id && cuePage == selection.page) return markers;
    cueBook = book;
    cueID = id;
    cuePage = selection.page;
    cueValid = true;
    markers.clear();
    if (!book) return markers;
    if (sequences) {
        if (const Sequence* seq = book->Sequence(id); seq && seq->Events) markers = book->Markers(*seq->Events);
    } else if (selection.page != pageNone) {
        // A single clip has no events, so one is made from it with the selected roles to get its
        // markers.
        if (const Clip* c = book->Clip(id)) markers = book->Markers({c->Event(selection.source, selection.target)});
    }
    return markers;
}

// --- resume points

std::optional<motionResume> motionDesk::resumePoint() const {
    motionResume r;
    const Library& lib = library();
    if (const Sequence* seq = lib.Sequence(selection.sequence)) {
        r.Sequence = seq->ID;
        std::optional<sequencePosition> moment;
        // The live playhead counts while the sequence is shown; otherwise its remembered position
        // is used, if there is one.
        if (selection.page == pageSequences) {
            moment = sequencePosition{selection.tick, selection.event};
        } else if (auto it = positions.find(seq->ID); it != positions.end()) {
            moment = it->second;
        }
        if (moment) {
            const int64_t duration = lib.Duration(*seq);
            // With duration 90 a tick of 120 is saved as 89. The inner max keeps the upper bound
            // at 0 for an empty sequence, as std::clamp needs low <= high.
            r.Tick = std::clamp<int64_t>(moment->tick, 0, std::max<int64_t>(duration - 1, 0));
            const int64_t events = seq->Events ? int64_t(seq->Events->size()) : 0;
            // The event is saved one above its index and resume subtracts it again, so index 2 is
            // saved as 3.
            if (moment->event >= 0 && moment->event < events) r.Event = moment->event + 1;
        }
    }
    // A clip point is added to the sequence point, so one resume point can hold both.
    if (selection.page == pageMotions || selection.page == pageEffects) {
        if (const Clip* c = selectedClip()) {
            r.Clip = c->ID;
            r.ClipTick = selection.tick;
            if (c->Role != 0) {
                r.InSet = inSet;
            } else {
                r.Source = selection.source;
                r.Target = selection.target;
            }
        }
    }
    if (r.Clip == 0 && r.Sequence == 0) return std::nullopt;
    return r;
}

void motionDesk::resume(const motionCast& cast, const std::optional<motionResume>& point) {
    if (!point) return;
    const motionResume& r = *point;
    if (r.Sequence != 0) {
        selection.page = pageSequences;
        selection.sequence = r.Sequence;
        selection.event = r.Event - 1;
        selection.tick = r.Tick;
        // Must run before the clip part below, which overwrites page and tick; the sequence's
        // position would otherwise be lost.
        rememberSequence();
    }
    if (r.Clip != 0) {
        if (const Clip* c = library().Clip(r.Clip); c && c->Role != 0) {
            selection.page = pageMotions;
            selection.role = c->Role;
            selection.clip = c->ID;
        } else {
            // A clip that no longer exists also ends up here, and normalize then selects the first
            // effect, if there is one.
            selection.page = pageEffects;
            selection.effect = r.Clip;
        }
        selection.tick = r.ClipTick;
        inSet = r.InSet;
        selection.source = r.Source;
        selection.target = r.Target;
    }
    // The saved roles, IDs and ticks may not fit the present cast and library, so they are
    // corrected before use.
    normalize(cast);
}

}  // namespace kubra::editor
