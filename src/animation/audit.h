#pragma once
// The motion audit: every role's model is checked for loose pieces and surface candidates,
// and every clip of the role is sampled pose by pose and compared with the model at rest.
// Findings carry stable codes; the audit's JSON form is read by other tools, so its members
// and codes are part of the format.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "animation/library.h"
#include "voxel/document.h"
#include "voxel/surface.h"

namespace kubra::animation {

struct ModelCheck {
    int64_t Role = 0;
    std::string Revision;
    std::array<int64_t, 3> Size{};
    int64_t Cells = 0;
    int64_t Components = 0;
    std::vector<voxel::SurfaceHint> Hints;   // at most 32
    int64_t HintCount = 0;

    static constexpr auto jsonFields() {
        using json::field;
        return std::tuple{field("role", &ModelCheck::Role),
                          field("revision", &ModelCheck::Revision),
                          field("size", &ModelCheck::Size),
                          field("cells", &ModelCheck::Cells),
                          field("components", &ModelCheck::Components),
                          field("surface_candidates", &ModelCheck::Hints),
                          field("surface_count", &ModelCheck::HintCount, json::OmitEmpty)};
    }
};

struct MotionCheck {
    int64_t Role = 0;
    int64_t Clip = 0;
    std::string Kind;
    int64_t Samples = 0;
    int64_t Distinct = 0;
    int64_t PeakClamped = 0;
    std::array<int64_t, 3> Padding{};
    int64_t PeakCollapsed = 0;
    int64_t PeakBridged = 0;
    int64_t MaxParts = 0;
    double MaxFootShift = 0;
    int64_t ContactPairs = 0;
    double MaxSlide = 0;

    static constexpr auto jsonFields() {
        using json::field;
        return std::tuple{field("role", &MotionCheck::Role),
                          field("clip", &MotionCheck::Clip),
                          field("kind", &MotionCheck::Kind),
                          field("samples", &MotionCheck::Samples),
                          field("distinct", &MotionCheck::Distinct),
                          field("peak_clamped", &MotionCheck::PeakClamped),
                          field("required_padding", &MotionCheck::Padding),
                          field("peak_collapsed", &MotionCheck::PeakCollapsed),
                          field("peak_bridged", &MotionCheck::PeakBridged),
                          field("max_components", &MotionCheck::MaxParts),
                          field("max_foot_shift", &MotionCheck::MaxFootShift),
                          field("contact_pairs", &MotionCheck::ContactPairs, json::OmitEmpty),
                          field("max_slide", &MotionCheck::MaxSlide, json::OmitEmpty)};
    }
};

struct Issue {
    int64_t Role = 0;
    int64_t Clip = 0;       // 0 for findings about the model
    int64_t Tick = 0;
    std::string Code;
    std::string Detail;
    int64_t Sequence = 0;   // set for findings of event spans

    static constexpr auto jsonFields() {
        using json::field;
        return std::tuple{field("role", &Issue::Role),        field("clip", &Issue::Clip, json::OmitEmpty),
                          field("tick", &Issue::Tick),        field("code", &Issue::Code),
                          field("detail", &Issue::Detail),    field("sequence", &Issue::Sequence, json::OmitEmpty)};
    }
};

struct Audit {
    std::vector<ModelCheck> Models;
    std::vector<MotionCheck> Motions;
    std::vector<Issue> Issues;
    int64_t Ticks = 0;
    int64_t Samples = 0;
    int64_t StageCells = 0;   // not set by the audit; callers may fill it

    static constexpr auto jsonFields() {
        using json::field;
        return std::tuple{field("models", &Audit::Models),   field("motions", &Audit::Motions),
                          field("issues", &Audit::Issues),   field("ticks", &Audit::Ticks),
                          field("samples", &Audit::Samples), field("stage_cells", &Audit::StageCells, json::OmitEmpty)};
    }
};

// Role → its model.
using RoleModels = std::map<int64_t, std::shared_ptr<const voxel::Document>>;

// Audits the library's motions against the roles' models. Fails for an absent or empty
// model, for no model at all, and with the library's own validation errors.
Result<Audit> AuditModels(const Library& lib, const RoleModels& models);

// --- the pieces of the audit

// What a model or pose looks like at its feet and as a whole.
struct ShapeSummary {
    int64_t FloorCells = 0;    // cells in the lowest layer
    int64_t Floor = 0;         // that layer's Z
    double FootX = 0;          // mean X and Y of the lowest layer's cells
    double FootY = 0;
    int64_t Pieces = 0;        // face-connected pieces
    uint64_t Fingerprint = 0;  // equal poses have equal fingerprints
};
ShapeSummary Shape(const voxel::Document& doc);

// The sockets of the feet found planted at one tick of a span.
struct ContactPose {
    int64_t Tick = 0;
    Sockets Feet;
};

// Watches the feet of a walking or running span.
class FootContact {
public:
    explicit FootContact(const Profile& profile) : profile_(profile) {}

    // Records which contacts are planted on the rest model's floor in the pose; a finding
    // (code, detail) is reported through the callback for each foot that misses the floor.
    template <typename Report>
    void observe(int64_t tick, int64_t floor, const voxel::Document& pose, const Sockets* poseSockets, Report&& report);

    // Compares consecutive observations; returns nothing but fills the check and reports.
    template <typename Report>
    void evaluate(int64_t span, double height, const Clip& clip, MotionCheck& check, Report&& report);

    const std::vector<ContactPose>& poses() const { return poses_; }

private:
    struct Finding {
        int64_t tick;
        std::string code, detail;
    };
    void observeInto(int64_t tick, int64_t floor, const voxel::Document& pose, const Sockets* poseSockets,
                     std::vector<Finding>& out);
    void evaluateInto(int64_t span, double height, const Clip& clip, MotionCheck& check, std::vector<Finding>& out);

    const Profile& profile_;
    std::vector<ContactPose> poses_;
};

template <typename Report>
void FootContact::observe(int64_t tick, int64_t floor, const voxel::Document& pose, const Sockets* poseSockets,
                          Report&& report) {
    std::vector<Finding> out;
    observeInto(tick, floor, pose, poseSockets, out);
    for (auto& f : out) report(f.tick, f.code, f.detail);
}

template <typename Report>
void FootContact::evaluate(int64_t span, double height, const Clip& clip, MotionCheck& check, Report&& report) {
    std::vector<Finding> out;
    evaluateInto(span, height, clip, check, out);
    for (auto& f : out) report(f.tick, f.code, f.detail);
}

// Rounds to 3 decimals, halves away from zero.
double Round3(double v);

}  // namespace kubra::animation
