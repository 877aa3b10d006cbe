/*
 * Answers questions about a scene's clips, sequences and profiles, and makes the small edits that
 * keep their references consistent. The table of kinds steers much of it: a kind's channel decides
 * the lane of a clip and whether a missing clip is sought under a role or among the role-less
 * ones. Lookups are linear scans of the lists, with an absent list read as empty. Identifiers and
 * names are only proposed here; nothing is reserved, so a caller must store an entry before asking
 * for the next one.
 */
#include "animation/library.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "base/utf8.h"

namespace kubra::animation {

namespace {

// The views point at string literals, so copied rows stay valid. The vector is filled during
// static initialisation, so initialisers in other source files must not depend on it.
const std::vector<Preset> kPresets = {
    {"idle", "action", "待機", 108, true},
    {"walk", "action", "歩き", 48, true},
    {"run", "action", "走り", 30, true},
    {"attack", "action", "攻撃", 54, false},
    {"guard", "action", "防御", 72, false},
    {"knockback", "action", "ノックバック", 36, false},
    {"flicker", "action", "炎の揺らぎ", 72, true},
    {"flap", "action", "羽ばたき", 90, true},
    {"poses", "action", "ポーズ列", 60, false},
    {"bolt", "path", "光の軌跡", 12, false},
    {"burst", "hit", "衝撃と火花", 36, false},
    {"light", "lighting", "照り返し", 30, false},
    {"zoom", "camera", "カメラ寄り", 78, false},
    {"shake", "camera", "画面振動", 16, false},
    {"cutin", "portrait", "カットイン", 48, false},
    {"breath", "path", "ブレス", 48, false},
    {"ward", "lighting", "結界", 54, false},
};

// Covers more than ASCII, such as the no-break space 0xA0 and the ideographic space 0x3000. The
// range in the default case ends at 0x200A, so the zero-width 0x200B does not count.
bool isSpace(char32_t r) {
    switch (r) {
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
        case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return r >= 0x2000 && r <= 0x200A;
    }
}

const Error& pointError() {
    static const Error e("接続点には XYZ の数値が必要です");
    return e;
}

}  // namespace

const std::vector<Preset>& Presets() { return kPresets; }

// An unknown kind is no error: the result has an empty channel and 0 ticks, which callers must
// expect.
Preset PresetOf(std::string_view kind) {
    for (const auto& p : kPresets)
        if (p.Kind == kind) return p;
    return {};
}

bool UsesTarget(std::string_view kind) {
    return kind == "bolt" || kind == "burst" || kind == "light" || kind == "breath";
}

bool IsAnchor(std::string_view name) {
    return name.empty() || name == "top" || name == "head" || name == "hand" || name == "foot" || name == "back" ||
           name == "body" || name == "mouth";
}

// The UTF-8 check comes first so that the loop decodes only well-formed text. Length is counted in
// characters, not bytes: 32 kanji take 96 bytes and still pass.
bool ValidName(std::string_view name) {
    if (name.empty() || !base::ValidUTF8(name)) return false;
    size_t count = 0;
    char32_t first = 0, last = 0;
    for (size_t i = 0; i < name.size();) {
        size_t len = 0;
        const char32_t r = base::DecodeRune(name, i, len);
        if (r <= 0x1F || (r >= 0x7F && r <= 0x9F)) return false;
        if (count == 0) first = r;
        last = r;
        ++count;
        i += len;
    }
    return count <= 32 && !isSpace(first) && !isSpace(last);
}

// --- Point as [x, y, z]

void jsonRead(json::Decoder& d, Point& p) {
    using T = json::Decoder::Token;
    // A value of the wrong type is still skipped after the error is recorded, so that the decoder
    // moves past it.
    if (d.peek() != T::Array) {
        d.customError(pointError());
        return d.skipValue();
    }
    if (!d.enter()) return;
    if (!d.beginArray()) return d.leave();
    double v[3] = {0, 0, 0};
    size_t n = 0;
    // A bad item only clears this flag; the loop goes on so that the rest of the array is consumed
    // before the error is raised.
    bool ok = true;
    while (d.nextItem()) {
        if (d.peek() == T::Number) {
            double x = 0;
            if (!json::detail::parseDouble(d.readNumber(), x)) ok = false;
            else if (n < 3) v[n] = x;
        } else {
            ok = false;
            d.skipValue();
        }
        // Counts items of every type, also beyond the third, so [1, 2, 3, 4] ends with n = 4 and
        // is rejected although v was filled.
        ++n;
        if (d.failed()) break;
    }
    d.leave();
    if (!ok || n != 3) return d.customError(pointError());
    // Reached only with three good numbers; after an error p keeps its former value.
    p = {v[0], v[1], v[2]};
}

void jsonWrite(json::Writer& w, const Point& p) {
    w.beginArray();
    w.number(p.X);
    w.number(p.Y);
    w.number(p.Z);
    w.endArray();
}

// --- clips

std::string Clip::GameKind() const { return Kind == "poses" && !Action.empty() ? Action : Kind; }

// Two kinds of one channel share a lane: "idle" and "walk" of role 2 both give {"action", 2}, so
// their events may not overlap.
Lane Clip::Lane() const { return {std::string(PresetOf(Kind).Channel), Role}; }

Event Clip::Event(int64_t source, int64_t target) const {
    animation::Event e;
    e.Clip = ID;
    // Only a role-less clip needs its roles named in the event. For a role's own clip both stay 0,
    // since the clip already says whose motion it is.
    if (Role == 0) {
        e.Source = source;
        e.Target = UsesTarget(Kind) ? target : source;
    }
    return e;
}

// --- sequences

int64_t Sequence::NextEventID() const {
    // Gaps are filled: with 1, 2 and 4 in use the result is 3. The identifier of a removed event
    // can therefore return, which is why RemoveEvent must clear the links to it.
    std::set<int64_t> used;
    if (Events)
        for (const auto& e : *Events) used.insert(e.ID);
    int64_t id = 1;
    while (used.contains(id)) ++id;
    return id;
}

// Events must be present and the position inside the list; neither is checked. An event whose
// Follow and Until both point to the removed one counts twice, and its Start and Length stay as
// they were.
int Sequence::RemoveEvent(size_t position) {
    auto& list = *Events;
    // Read before the erase, which moves later events into this position.
    const int64_t gone = list[position].ID;
    list.erase(list.begin() + std::ptrdiff_t(position));
    int cleared = 0;
    for (auto& e : list) {
        if (e.Follow && e.Follow->Event == gone) {
            e.Follow.reset();
            ++cleared;
        }
        if (e.Until && e.Until->Event == gone) {
            e.Until.reset();
            ++cleared;
        }
    }
    return cleared;
}

// --- library queries

const std::vector<Clip>& Library::ClipList() const {
    // Static because a reference is returned and must outlive the call.
    static const std::vector<animation::Clip> none;
    return Clips ? *Clips : none;
}

const std::vector<Sequence>& Library::SequenceList() const {
    static const std::vector<animation::Sequence> none;
    return Sequences ? *Sequences : none;
}

// The pointer leads into the vector, so adding or removing clips can invalidate it.
const Clip* Library::Clip(int64_t id) const {
    for (const auto& c : ClipList())
        if (c.ID == id) return &c;
    return nullptr;
}

Clip* Library::Clip(int64_t id) {
    // std::as_const selects the const overload; without it this function would call itself without
    // end. Casting the const away is allowed because this library is not const here.
    return const_cast<animation::Clip*>(std::as_const(*this).Clip(id));
}

const Sequence* Library::Sequence(int64_t id) const {
    for (const auto& s : SequenceList())
        if (s.ID == id) return &s;
    return nullptr;
}

Sequence* Library::Sequence(int64_t id) {
    return const_cast<animation::Sequence*>(std::as_const(*this).Sequence(id));
}

// Clips and sequences draw from one range of identifiers: clips 1 and 2 with sequence 3 give 4.
int64_t Library::NextID() const {
    std::set<int64_t> used;
    for (const auto& c : ClipList()) used.insert(c.ID);
    for (const auto& s : SequenceList()) used.insert(s.ID);
    int64_t id = 1;
    while (used.contains(id)) ++id;
    return id;
}

// Counts events rather than sequences, muted ones included, so a clip placed twice in one sequence
// gives 2.
int64_t Library::Uses(int64_t clip) const {
    int64_t n = 0;
    for (const auto& s : SequenceList())
        if (s.Events)
            for (const auto& e : *s.Events)
                if (e.Clip == clip) ++n;
    return n;
}

// Meant for roles from 1: role 0 already matches a role-less clip or an event whose Source or
// Target is unset.
bool Library::UsesRole(int64_t role) const {
    if (Profiles.contains(role)) return true;
    for (const auto& c : ClipList())
        if (c.Role == role) return true;
    for (const auto& s : SequenceList())
        if (s.Events)
            for (const auto& e : *s.Events)
                if (e.Source == role || e.Target == role) return true;
    return false;
}

const Profile* Library::ProfileOf(int64_t role) const {
    auto it = Profiles.find(role);
    return it == Profiles.end() ? nullptr : &it->second;
}

// Anchors, the empty name among them, are accepted even for a role without a profile.
bool Library::HasSocket(int64_t role, std::string_view name) const {
    if (IsAnchor(name)) return true;
    const Profile* p = ProfileOf(role);
    return p && p->Sockets.contains(std::string(name));
}

// Names need to differ only within one role. The entry numbered except is passed over, so one
// being renamed does not clash with itself.
bool Library::HasName(int64_t role, std::string_view name, int64_t except) const {
    if (role < 0) {
        for (const auto& s : SequenceList())
            if (s.ID != except && s.Name == name) return true;
        return false;
    }
    for (const auto& c : ClipList())
        if (c.Role == role && c.ID != except && c.Name == name) return true;
    return false;
}

std::string Library::UniqueName(int64_t role, std::string_view name) const {
    // Entries whose identifier is still 0 are ignored, so a new one already in the list does not
    // block its own name.
    auto clashes = [&](std::string_view n) {
        if (role < 0) {
            for (const auto& s : SequenceList())
                if (s.ID != 0 && s.Name == n) return true;
            return false;
        }
        for (const auto& c : ClipList())
            if (c.Role == role && c.ID != 0 && c.Name == n) return true;
        return false;
    };
    if (!clashes(name)) return std::string(name);
    // The stem keeps whole characters: at most the first 28.
    size_t cut = 0, count = 0;
    // Stopping at 28 leaves room for a space and three digits within the 32 characters of
    // ValidName. Cutting by decoded length avoids splitting a character.
    while (cut < name.size() && count < 28) {
        size_t len = 0;
        base::DecodeRune(name, cut, len);
        cut += len;
        ++count;
    }
    const std::string stem(name.substr(0, cut));
    // Numbering starts at 2, so "walk" becomes "walk 2", then "walk 3". The loop ends because a
    // finite list cannot hold every number.
    for (int64_t n = 2;; ++n) {
        std::string candidate = stem + " " + std::to_string(n);
        if (!clashes(candidate)) return candidate;
    }
}

std::vector<Kind> Library::MissingKinds(int64_t role, const std::vector<Kind>& kinds) const {
    std::vector<Kind> out;
    for (const auto& kind : kinds) {
        // Kinds of other channels are sought under role 0, so one shared effect serves all roles.
        const int64_t owner = PresetOf(kind).Channel == "action" ? role : 0;
        bool present = false;
        for (const auto& c : ClipList())
            if (c.Role == owner && c.GameKind() == kind) {
                // The match is on GameKind, so a pose list with the action "walk" satisfies "walk"
                // and no longer "poses".
                present = true;
                break;
            }
        // The search in out keeps a kind that is requested twice from being reported twice.
        if (!present && std::find(out.begin(), out.end(), kind) == out.end()) out.push_back(kind);
    }
    return out;
}

void Library::SetProfile(int64_t role, const Profile& profile) {
    // Empty profiles are not kept, because UsesRole takes any entry in the map as a use of the
    // role.
    if (profile.Empty()) Profiles.erase(role);
    else Profiles[role] = profile.Clone();
}

}  // namespace kubra::animation
