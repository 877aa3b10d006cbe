#pragma once
// Takes: versions of one motion of a scene, each with an animation library of its own.
// A take is described from a library, alternatives are made by editing a copy of the
// current take's library, and the winner of three is chosen from an assistant's reviews.
// Nothing here changes a library it was given.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "animation/audit.h"
#include "animation/bend.h"
#include "animation/library.h"
#include "base/result.h"
#include "studio/mcp.h"

namespace kubra::editor {

namespace json = base::json;

inline constexpr int64_t kMaxTakeTicks = 360;

// One change to one clip of the current take.
struct takeEdit {
    std::string medium;
    std::optional<animation::Bend> bend;
    std::optional<int64_t> lean;
    std::optional<int64_t> arc;
    int64_t clip = 0;
    int64_t ticks = 0;
    std::optional<std::vector<int64_t>> holds;
    int64_t power = 0;
    std::optional<int64_t> hue;

    static constexpr auto jsonFields() {
        using json::field;
        using json::OmitEmpty;
        return std::tuple{field("medium", &takeEdit::medium, OmitEmpty), field("bend", &takeEdit::bend, OmitEmpty),
                          field("lean", &takeEdit::lean, OmitEmpty),     field("arc", &takeEdit::arc, OmitEmpty),
                          field("clip", &takeEdit::clip),                field("ticks", &takeEdit::ticks, OmitEmpty),
                          field("holds", &takeEdit::holds, OmitEmpty),   field("power", &takeEdit::power, OmitEmpty),
                          field("hue", &takeEdit::hue, OmitEmpty)};
    }
    static constexpr auto jsonNotes() {
        using kubra::studio::note;
        return std::array{
            note("medium", "Breath physics independent of hue: frost, flame or water."),
            note("bend", "Deform authored poses in voxels; sockets follow. Pose zero is immutable."),
            note("lean", "Attack or guard torso shift in percent of height, -30 to 30."),
            note("arc", "Bolt or breath extra peak height in pixels, -90 to 90."),
            note("holds", "One duration per pose, instead of ticks."),
        };
    }
};

// One alternative to build: what it tries and the edits that make it.
struct takeIdea {
    std::string intent;
    std::vector<takeEdit> edits;

    static constexpr auto jsonFields() {
        return std::tuple{json::field("intent", &takeIdea::intent), json::field("edits", &takeIdea::edits)};
    }
};

// An assistant's scores (1 to 5) of one take, with the moment its critique refers to.
struct takeReview {
    int64_t intent = 0;
    int64_t clarity = 0;
    int64_t timing = 0;
    int64_t tick = 0;
    std::string critique;

    static constexpr auto jsonFields() {
        using json::field;
        return std::tuple{field("intent", &takeReview::intent), field("clarity", &takeReview::clarity),
                          field("timing", &takeReview::timing), field("tick", &takeReview::tick),
                          field("critique", &takeReview::critique)};
    }
};

struct takeInfo {
    std::vector<takeEdit> edits;
    std::vector<int64_t> affected_sequences;
    std::vector<animation::Issue> issues;
    std::string intent;
    int64_t duration = 0;
    std::vector<animation::Marker> markers;
    std::vector<int64_t> samples;
    std::vector<animation::Clip> clips;  // each once, as they stand in book
    std::vector<animation::Event> events;
    // The take's own library; shared, never changed.
    std::shared_ptr<const animation::Library> book;

    static constexpr auto jsonFields() {
        using json::field;
        using json::OmitEmpty;
        return std::tuple{field("edits", &takeInfo::edits, OmitEmpty),
                          field("affected_sequences", &takeInfo::affected_sequences, OmitEmpty),
                          field("issues", &takeInfo::issues, OmitEmpty),
                          field("intent", &takeInfo::intent),
                          field("duration", &takeInfo::duration),
                          field("markers", &takeInfo::markers, OmitEmpty),
                          field("samples", &takeInfo::samples),
                          field("clips", &takeInfo::clips),
                          field("events", &takeInfo::events, OmitEmpty)};
    }
};

// Two clips equal in every field and every pose model.
bool sameClip(const animation::Clip& a, const animation::Clip& b);
bool sameClips(const std::vector<animation::Clip>& a, const std::vector<animation::Clip>& b);

// The take that plays the sequence or actor clip `id` of the library.
base::Result<takeInfo> describeTake(std::shared_ptr<const animation::Library> library, int64_t id, std::string intent);

// A copy of the base take's library with the edits applied, resolved and checked against
// the scene's roles, described again.
base::Result<takeInfo> variant(const std::string& intent, const std::vector<takeEdit>& edits, int64_t id,
                               const animation::Roles& roles, const takeInfo& base);

// The alternatives made when the assistant gives none: shorter and longer clips, or
// weaker and stronger effects of a sequence.
std::vector<takeIdea> autoIdeas(bool sequenceMode, const takeInfo& base);

// Takes A (the base), B and C (the two ideas).
base::Result<std::vector<takeInfo>> compareTakes(const std::vector<takeIdea>& ideas, int64_t id,
                                                 const animation::Roles& roles, const takeInfo& base);

struct takeChoice {
    size_t winner = 0;
    int64_t minimum = 0;
};
// The take with the best lowest score, then the best sum; the earliest on a full tie.
base::Result<takeChoice> chooseTake(const std::vector<takeInfo>& takes, const std::vector<takeReview>& reviews);

}  // namespace kubra::editor
