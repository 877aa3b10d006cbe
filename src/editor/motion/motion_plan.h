#pragma once
// A motion plan: the animation library of one exact source scene as a JSON document, so
// that a script or an assistant can read a scene's motions, change them as text and have
// the change checked against that very scene. "base" pins the source: the digest of its
// archive bytes, which the writer makes without times, so a scene always gives the same one.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "animation/library.h"
#include "base/json.h"
#include "base/result.h"
#include "editor/scene/scene_archive.h"

namespace kubra::editor {

inline constexpr std::string_view kPlanSchema = "kubra-motion-plan/v1";
inline constexpr size_t kMaxPlanBytes = 2'097'152;

// One actor layer of the source scene.
struct planActor {
    int64_t Role = 0;
    std::string Name;
    std::array<int64_t, 3> Size{};

    static constexpr auto jsonFields() {
        using base::json::field;
        return std::tuple{field("role", &planActor::Role), field("name", &planActor::Name),
                          field("size", &planActor::Size)};
    }
    friend bool operator==(const planActor&, const planActor&) = default;
};

// The library's own fields stand beside the plan's, as one object.
struct motionPlan : animation::Library {
    std::string Schema;
    std::string Base;
    int64_t Rate = 0;
    std::vector<planActor> Actors;

    static constexpr auto jsonFields() {
        using base::json::field;
        using base::json::OmitEmpty;
        using P = motionPlan;
        return std::tuple{field("schema", &P::Schema),  field("base", &P::Base),
                          field("rate", &P::Rate),      field("actors", &P::Actors),
                          field("profiles", &P::Profiles, OmitEmpty), field("clips", &P::Clips),
                          field("sequences", &P::Sequences)};
    }

    const animation::Library& library() const { return *this; }

    // Reads an edited plan of the same source from the file; see decode.
    Result<void> read(const std::string& path);
    // The receiver holds the plan of the source. The document must be one plan of that
    // same source (schema, base, rate and actors equal) whose pose lists are the source's
    // own; its library then replaces the receiver's. The library is not validated here.
    Result<void> decode(std::string_view bytes);
    // Adds the clips of a preset ("character", "effects" or one kind) for the role; without
    // variants only the kinds that the role still lacks.
    Result<void> addPreset(std::string_view name, int64_t role, bool variants);
    // The document as printed: two-space indented, one line end after it.
    Result<std::string> print() const;
};

// The plan of a scene; fails only when the scene cannot be written.
Result<motionPlan> plan(const sceneArchive& scene);

// The lowercased text after the last "." of the path's last element; empty without one.
std::string planExtension(std::string_view path);

}  // namespace kubra::editor
