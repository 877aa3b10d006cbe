#pragma once
// The motion data of one scene: per-role profiles, clips (motions of a model and role-less
// effects) and sequences of events that place clips on a common time line. Everything here
// is a plain value; copies share only the pose models, which are never changed in place.
//
// Time is counted in ticks, 60 a second; the longest clip, key or placement is 3600 ticks.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "voxel/document.h"

namespace kubra::base::zip {
class Writer;
class Reader;
}  // namespace kubra::base::zip

namespace kubra::animation {

using base::Error;
using base::Result;
namespace json = base::json;

inline constexpr int64_t kTicksPerSecond = 60;
inline constexpr int64_t kMaxTicks = 3600;
inline constexpr size_t kMaxClips = 96;
inline constexpr size_t kMaxSequences = 32;
inline constexpr size_t kMaxEvents = 128;
inline constexpr int64_t kMaxExtraPoses = 64;
inline constexpr size_t kMaxSockets = 16;
inline constexpr int64_t kMaxID = 999'999;
inline constexpr int64_t kMaxPoseCells = 2'400'000;

// A kind names what a clip does ("idle", "bolt", ...).
using Kind = std::string;

// One row of the fixed table of kinds.
struct Preset {
    std::string_view Kind;
    std::string_view Channel;
    std::string_view Label;
    int64_t Ticks = 0;
    bool Loop = false;
};

// The 17 kinds in the order in which they are offered.
const std::vector<Preset>& Presets();
// The row of a kind, or the empty row for a kind outside the table.
Preset PresetOf(std::string_view kind);
// True for the effects that travel from a source to a distinct target.
bool UsesTarget(std::string_view kind);

// The four phase cues of an action, in order.
inline constexpr std::array<std::string_view, 4> kCues = {"anticipation", "release", "impact", "recovery"};
// Anchors that every model has without a socket entry (the empty name among them).
bool IsAnchor(std::string_view name);

// Not empty, valid UTF-8, at most 32 characters, no white space at either end and no
// control character.
bool ValidName(std::string_view name);

// Role number (a scene's model, from 1) to the size of that model.
using Roles = std::map<int64_t, std::array<int64_t, 3>>;

// A point in cells of the model's grid. JSON: an array of exactly three numbers.
struct Point {
    double X = 0, Y = 0, Z = 0;
    friend bool operator==(const Point&, const Point&) = default;
};
void jsonRead(json::Decoder& d, Point& p);
void jsonWrite(json::Writer& w, const Point& p);

struct Bounds {
    Point Min, Max;
    static constexpr auto jsonFields() {
        return std::tuple{json::field("min", &Bounds::Min), json::field("max", &Bounds::Max)};
    }
};

using Sockets = std::map<std::string, Point>;

// The attack region of a clip and the ticks in which it is active.
struct HitWindow {
    Point Min, Max;
    int64_t Start = 0;
    int64_t End = 0;
    static constexpr auto jsonFields() {
        return std::tuple{json::field("min", &HitWindow::Min), json::field("max", &HitWindow::Max),
                          json::field("start", &HitWindow::Start), json::field("end", &HitWindow::End)};
    }
};

// One pose of a pose list.
struct Key {
    int64_t Ticks = 0;
    std::string Cue;
    static constexpr auto jsonFields() {
        return std::tuple{json::field("ticks", &Key::Ticks), json::field("cue", &Key::Cue, json::OmitEmpty)};
    }
};

struct Profile {
    animation::Sockets Sockets;
    std::vector<std::string> Contacts;
    std::optional<Bounds> Hurt;
    std::optional<Bounds> Ground;

    bool Empty() const { return Sockets.empty() && Contacts.empty() && !Hurt && !Ground; }
    Profile Clone() const { return *this; }

    static constexpr auto jsonFields() {
        return std::tuple{json::field("sockets", &Profile::Sockets, json::OmitEmpty),
                          json::field("contacts", &Profile::Contacts, json::OmitEmpty),
                          json::field("hurt", &Profile::Hurt, json::OmitEmpty),
                          json::field("ground", &Profile::Ground, json::OmitEmpty)};
    }
};

// A channel and a role: events on the same lane may not overlap.
struct Lane {
    std::string Channel;
    int64_t Role = 0;
    friend bool operator==(const Lane&, const Lane&) = default;
};

struct Event;

struct Clip {
    std::string Medium;
    int64_t Lean = 0;
    int64_t Arc = 0;
    int64_t ID = 0;
    std::string Name;
    std::string Kind;
    std::string Action;
    int64_t Role = 0;
    int64_t Ticks = 0;
    bool Loop = false;
    int64_t Power = 0;
    int64_t Hue = 0;
    bool Reverse = false;
    std::string Axis;
    std::string Emit;
    std::string Receive;
    std::optional<double> Travel;
    std::optional<HitWindow> Hit;
    std::map<int64_t, animation::Sockets> PoseSockets;
    std::vector<Key> Keys;
    // One model per key after the first; stored as archive entries, not in JSON.
    std::vector<std::shared_ptr<const voxel::Document>> Models;

    static constexpr auto jsonFields() {
        using json::field;
        using json::OmitEmpty;
        return std::tuple{field("medium", &Clip::Medium, OmitEmpty), field("lean", &Clip::Lean, OmitEmpty),
                          field("arc", &Clip::Arc, OmitEmpty),       field("id", &Clip::ID),
                          field("name", &Clip::Name),                field("kind", &Clip::Kind),
                          field("action", &Clip::Action, OmitEmpty), field("role", &Clip::Role, OmitEmpty),
                          field("ticks", &Clip::Ticks),              field("loop", &Clip::Loop, OmitEmpty),
                          field("power", &Clip::Power),              field("hue", &Clip::Hue, OmitEmpty),
                          field("reverse", &Clip::Reverse, OmitEmpty), field("axis", &Clip::Axis, OmitEmpty),
                          field("emit", &Clip::Emit, OmitEmpty),     field("receive", &Clip::Receive, OmitEmpty),
                          field("travel", &Clip::Travel, OmitEmpty), field("hit", &Clip::Hit, OmitEmpty),
                          field("pose_sockets", &Clip::PoseSockets, OmitEmpty),
                          field("keys", &Clip::Keys, OmitEmpty)};
    }

    // A copy with lists and maps of its own; the pose models are shared.
    animation::Clip Clone() const { return *this; }
    // Action for a pose list that stands for another kind, else Kind.
    std::string GameKind() const;
    animation::Lane Lane() const;
    // A new event placing this clip at tick 0.
    animation::Event Event(int64_t source, int64_t target) const;

    // Changes the length, scaling the hit window and the keys of a pose list.
    void Retime(int64_t ticks);
    // Changes how long key i is held; the clip grows or shrinks by the difference.
    void SetHold(size_t i, int64_t ticks);

    // "+x", "-x", "+y" or "-y".
    std::string Facing() const;
    // False (nothing changed) for any text but the four facings.
    bool SetFacing(std::string_view facing);
    // The distance covered by one period, in the caller's unit.
    double Distance(double unit) const;
    bool CanTravel() const;
    // The ticks within a run of n ticks at which the poses begin.
    std::vector<int64_t> PoseStarts(int64_t n) const;
};

// A reference to a cue of another event of the same sequence.
struct CueLink {
    int64_t Event = 0;
    std::string Cue;
    int64_t Occurrence = 0;
    int64_t Offset = 0;
    static constexpr auto jsonFields() {
        return std::tuple{json::field("event", &CueLink::Event), json::field("cue", &CueLink::Cue),
                          json::field("occurrence", &CueLink::Occurrence, json::OmitEmpty),
                          json::field("offset", &CueLink::Offset, json::OmitEmpty)};
    }
};

// A clip placed in a sequence.
struct Event {
    int64_t ID = 0;
    int64_t Clip = 0;
    int64_t Start = 0;
    int64_t Length = 0;
    int64_t Source = 0;
    int64_t Target = 0;
    bool Muted = false;
    bool Move = false;
    std::optional<CueLink> Follow;
    std::optional<CueLink> Until;

    // Start plus the placed length, or plus the clip's ticks when the length is 0.
    int64_t End(const animation::Clip& clip) const { return Start + (Length > 0 ? Length : clip.Ticks); }

    static constexpr auto jsonFields() {
        using json::field;
        using json::OmitEmpty;
        return std::tuple{field("id", &Event::ID, OmitEmpty),         field("clip", &Event::Clip),
                          field("start", &Event::Start),              field("length", &Event::Length, OmitEmpty),
                          field("source", &Event::Source, OmitEmpty), field("target", &Event::Target, OmitEmpty),
                          field("muted", &Event::Muted, OmitEmpty),   field("move", &Event::Move, OmitEmpty),
                          field("follow", &Event::Follow, OmitEmpty), field("until", &Event::Until, OmitEmpty)};
    }
};

struct Sequence {
    int64_t ID = 0;
    std::string Name;
    bool Loop = false;
    std::optional<std::vector<animation::Event>> Events;

    static constexpr auto jsonFields() {
        return std::tuple{json::field("id", &Sequence::ID), json::field("name", &Sequence::Name),
                          json::field("loop", &Sequence::Loop, json::OmitEmpty),
                          json::field("events", &Sequence::Events)};
    }

    // A copy of the event list with links of their own (an absent list stays absent).
    std::optional<std::vector<animation::Event>> CopyEvents() const { return Events; }
    // The smallest identifier from 1 up that no event has.
    int64_t NextEventID() const;
    // Removes the event at a valid position and clears the links to it; returns how many.
    int RemoveEvent(size_t position);
};

// One active clip at one tick of a sequence.
struct Sample {
    const animation::Clip* Clip = nullptr;
    int64_t Source = 0;
    int64_t Target = 0;
    int64_t Tick = 0;      // since the event's start, modulo the period of a looping clip
    int64_t Duration = 0;  // the clip's ticks when it loops, else the placed length
    int64_t Impact = 0;    // for a breath, the tick of its run at which it meets its blow

    // (step, steps): the run divided into at most 24 equal steps.
    std::pair<int64_t, int64_t> PoseStep() const;
    double Phase() const;
    int64_t PoseIndex() const;
    int64_t BreathArrival() const;
};

// One cue at one tick.
struct Marker {
    int64_t Tick = 0;
    int64_t Event = 0;  // position of the producing event in the list given
    int64_t Clip = 0;
    int64_t Role = 0;
    std::string Cue;
    static constexpr auto jsonFields() {
        return std::tuple{json::field("tick", &Marker::Tick), json::field("event", &Marker::Event),
                          json::field("clip", &Marker::Clip), json::field("role", &Marker::Role),
                          json::field("cue", &Marker::Cue)};
    }
    friend bool operator==(const Marker&, const Marker&) = default;
};

// The link of a scene's clip to a clip of a motion set.
struct ClipLink {
    int64_t Source = 0;
    int64_t Local = 0;
    std::string Kind;
    std::string Digest;
    static constexpr auto jsonFields() {
        return std::tuple{json::field("source", &ClipLink::Source), json::field("local", &ClipLink::Local),
                          json::field("kind", &ClipLink::Kind), json::field("digest", &ClipLink::Digest)};
    }
    friend bool operator==(const ClipLink&, const ClipLink&) = default;
};

// What a role's motions and a motion set looked like at their last synchronisation.
struct BankLink {
    std::string Revision;
    std::string Profile;
    std::vector<ClipLink> Items;
    static constexpr auto jsonFields() {
        return std::tuple{json::field("revision", &BankLink::Revision, json::OmitEmpty),
                          json::field("profile", &BankLink::Profile),
                          json::field("items", &BankLink::Items, json::OmitEmpty)};
    }
    friend bool operator==(const BankLink&, const BankLink&) = default;
};

struct Library {
    std::map<int64_t, Profile> Profiles;
    std::optional<std::vector<animation::Clip>> Clips;
    std::optional<std::vector<animation::Sequence>> Sequences;

    static constexpr auto jsonFields() {
        return std::tuple{json::field("profiles", &Library::Profiles, json::OmitEmpty),
                          json::field("clips", &Library::Clips), json::field("sequences", &Library::Sequences)};
    }

    // --- queries
    const animation::Clip* Clip(int64_t id) const;
    animation::Clip* Clip(int64_t id);
    const animation::Sequence* Sequence(int64_t id) const;
    animation::Sequence* Sequence(int64_t id);
    int64_t NextID() const;
    int64_t Uses(int64_t clip) const;
    bool UsesRole(int64_t role) const;
    bool HasSocket(int64_t role, std::string_view name) const;
    // Role < 0: the sequences; role ≥ 0: the clips of that role.
    bool HasName(int64_t role, std::string_view name, int64_t except) const;
    std::string UniqueName(int64_t role, std::string_view name) const;
    std::vector<Kind> MissingKinds(int64_t role, const std::vector<Kind>& kinds) const;
    const Profile* ProfileOf(int64_t role) const;

    // --- copies and edits
    Library Clone() const { return *this; }
    // A non-empty profile is stored for the role, an empty one removes the role's entry.
    void SetProfile(int64_t role, const Profile& profile);

    // --- validation
    // All limits and references against the scene's models; the stored starts and lengths
    // of linked events must agree with their links.
    Result<void> Validate(const Roles& roles) const;
    // As Validate, but writes the starts and lengths that the links give; on an error
    // nothing changes.
    Result<void> Resolve(const Roles& roles);
    // The pose models of pose lists: count, sizes and the total of cells.
    Result<void> CheckModels(const Roles& roles) const;

    // --- sampling
    int64_t Duration(const animation::Sequence& seq) const;
    std::vector<Sample> At(const animation::Sequence& seq, int64_t tick) const;
    std::vector<Marker> Markers(const std::vector<animation::Event>& events) const;
    // A copy of a new event, moved later until it overlaps no event of its lane.
    animation::Event Place(const animation::Sequence& seq, const animation::Event& e) const;
    // The tick of its run at which a breath event meets the blow it follows: 0 when none
    // is known, −1 when the breath does not reach it.
    int64_t BreathImpact(const std::vector<animation::Event>& events, const animation::Clip& breath,
                         const animation::Event& e) const;

    // --- facing and travel
    std::string Facing(int64_t role) const;
    std::pair<double, double> TravelAt(const animation::Sequence& seq, int64_t role, int64_t tick, double unit) const;

    // --- archive entries and motion sets
    Result<void> WriteEntries(base::zip::Writer& zip, const Roles& roles) const;
    Library Extract(int64_t role, bool effects) const;
    int64_t Merge(const Library& set, int64_t role);

    // --- motion-set synchronisation
    std::pair<Library, BankLink> BankForSave(int64_t role, const BankLink* previous) const;
    Result<std::pair<Library, BankLink>> RefreshBank(int64_t role, const BankLink* previous, const Library& set,
                                                     const std::string& revision) const;
    Result<void> CompleteBank(const Library& set, int64_t role);

    const std::vector<animation::Clip>& ClipList() const;
    const std::vector<animation::Sequence>& SequenceList() const;
};

// The sockets of a profile, or with pose set of one pose (which may not name "origin"):
// valid names, inside the model, at most 16.
Result<void> checkSockets(const Sockets& sockets, const std::array<int64_t, 3>& size, bool pose);

// Resolves the cue links of one sequence's events into starts and lengths. Messages begin
// with a particle so that they read on from the sequence's name.
Result<std::vector<Event>> ResolveEvents(const std::vector<Event>& events, const Library& lib);

// The group of entries of a library in a ZIP that may hold ownEntries of the caller's.
Result<Library> ReadEntries(base::zip::Reader& zip, const Roles& roles, size_t ownEntries);
// A complete motion set file for a library of role 1 and role-less clips.
Result<std::string> Pack(const Library& lib, std::array<int64_t, 3> size);
Result<Library> Unpack(std::string_view bytes, std::array<int64_t, 3> size);
inline constexpr size_t kMaxManifestBytes = 1'048'576;
inline constexpr size_t kMaxMotionSetBytes = 100'663'296;
// "poses/%06d-%02d.json"
std::string PoseEntryName(int64_t clip, int64_t pose);

// SHA-256 of the compact JSON of a profile (an absent one counts as empty).
std::string ProfileDigest(const Profile* profile);
// SHA-256 of the clip's JSON with identifier and role 0, a newline and its models' revisions.
std::string ClipDigest(const Clip& clip);

}  // namespace kubra::animation
