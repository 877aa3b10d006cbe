#pragma once
// Where the motion editor was when a scene was saved: a moment of a sequence and a clip
// being previewed. Kept in the scene's manifest so that reopening the scene returns there.

#include <cstdint>
#include <tuple>

#include "base/json.h"

namespace kubra::editor {

struct motionResume {
    int64_t Sequence = 0;  // sequence ID; 0 none
    int64_t Tick = 0;      // playhead within the sequence
    int64_t Event = 0;     // selected event of the sequence, from 1; 0 none
    int64_t Clip = 0;      // clip ID being previewed; 0 none
    int64_t ClipTick = 0;  // playhead within the clip
    int64_t Source = 0;    // emitting role of a previewed effect
    int64_t Target = 0;    // receiving role of a previewed effect
    bool InSet = false;    // a model motion was shown among the scene's layers

    static constexpr auto jsonFields() {
        using base::json::field;
        using base::json::OmitEmpty;
        return std::tuple{field("sequence", &motionResume::Sequence, OmitEmpty),
                          field("tick", &motionResume::Tick, OmitEmpty),
                          field("event", &motionResume::Event, OmitEmpty),
                          field("clip", &motionResume::Clip, OmitEmpty),
                          field("clip_tick", &motionResume::ClipTick, OmitEmpty),
                          field("source", &motionResume::Source, OmitEmpty),
                          field("target", &motionResume::Target, OmitEmpty),
                          field("in_set", &motionResume::InSet, OmitEmpty)};
    }
    friend bool operator==(const motionResume&, const motionResume&) = default;
};

}  // namespace kubra::editor
