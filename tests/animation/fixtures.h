#pragma once
// Small builders for libraries in tests.
#include <memory>

#include "animation/library.h"

namespace kubra::animation::testing {

// A clip with its kind's default length and loop, power 100.
inline Clip MakeClip(int64_t id, std::string name, std::string kind, int64_t role) {
    Clip c;
    c.ID = id;
    c.Name = std::move(name);
    c.Kind = std::move(kind);
    c.Role = role;
    const Preset p = PresetOf(c.Kind);
    c.Ticks = p.Ticks;
    c.Loop = p.Loop;
    c.Power = 100;
    return c;
}

inline Event Place(int64_t clip, int64_t start, int64_t length = 0, int64_t id = 0) {
    Event e;
    e.ID = id;
    e.Clip = clip;
    e.Start = start;
    e.Length = length;
    return e;
}

inline Event PlaceEffect(int64_t clip, int64_t start, int64_t source, int64_t target, int64_t length = 0) {
    Event e = Place(clip, start, length);
    e.Source = source;
    e.Target = target;
    return e;
}

inline CueLink Link(int64_t event, std::string cue, int64_t occurrence = 0, int64_t offset = 0) {
    return {event, std::move(cue), occurrence, offset};
}

inline Sequence MakeSequence(int64_t id, std::string name, std::vector<Event> events) {
    Sequence s;
    s.ID = id;
    s.Name = std::move(name);
    s.Events = std::move(events);
    return s;
}

inline Roles TwoRoles() { return Roles{{1, {8, 8, 16}}, {2, {8, 8, 16}}}; }

// A pose list of role 1 with the given key lengths and one empty model per extra key.
inline Clip MakePoses(int64_t id, std::string name, std::vector<int64_t> ticks, std::array<int64_t, 3> size) {
    Clip c = MakeClip(id, std::move(name), "poses", 1);
    c.Ticks = 0;
    for (int64_t t : ticks) {
        c.Keys.push_back({t, ""});
        c.Ticks += t;
    }
    for (size_t i = 1; i < ticks.size(); ++i)
        c.Models.push_back(std::make_shared<const voxel::Document>(*voxel::New(size[0], size[1], size[2])));
    return c;
}

}  // namespace kubra::animation::testing
