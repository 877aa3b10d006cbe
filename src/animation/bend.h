#pragma once
// A bend shears the models of a run of poses of a pose list along one axis: cells at the
// root slice stay, cells towards the tip slice move sideways by keyed amounts eased from
// pose to pose. Assistants send bends as tool arguments.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "animation/library.h"
#include "voxel/document.h"

namespace kubra::animation {

// One keyed displacement, in cells on the two axes other than the bent one (in XYZ order).
struct BendKey {
    int64_t Pose = 0;
    int64_t U = 0;
    int64_t V = 0;
    static constexpr auto jsonFields() {
        return std::tuple{json::field("pose", &BendKey::Pose), json::field("u", &BendKey::U),
                          json::field("v", &BendKey::V)};
    }
};

struct Bend {
    std::string Axis;    // "x", "y" or "z"
    int64_t Root = 0;    // the fixed slice
    int64_t Tip = 0;     // the slice at full displacement
    std::vector<BendKey> Keys;

    static constexpr auto jsonFields() {
        return std::tuple{json::field("axis", &Bend::Axis), json::field("root", &Bend::Root),
                          json::field("tip", &Bend::Tip), json::field("keys", &Bend::Keys)};
    }

    // Bends the clip's poses; on any error the clip is left exactly as it was. Only the
    // profile's sockets are used.
    Result<void> Apply(Clip& clip, const Profile& profile) const;

    // Bends one pose model by real displacements u and v along the two other axes; the
    // sockets follow their nearest cells and are updated in place. No model (and no error)
    // when no cell moves.
    Result<std::shared_ptr<const voxel::Document>> pose(const voxel::Document& model, Sockets& sockets, int axis,
                                                        double u, double v) const;
};

// The descriptions of the bend's members as assistants see them in the tool's schema.
struct BendMemberText {
    std::string_view Name;
    std::string_view Description;
};
const std::vector<BendMemberText>& BendDescriptions();
// The JSON schema of a bend argument, with those descriptions.
json::Value BendSchema();

}  // namespace kubra::animation
