#pragma once
// The manifest of a scene archive ("scene.json"): the layers of the set, the main model's
// pose list timing, the camera and look, and the resume point of the motion editor.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "animation/library.h"
#include "base/json.h"
#include "base/result.h"
#include "editor/scene/motion_resume.h"
#include "editor/viewport/looks.h"

namespace kubra::editor {

using base::Error;
using base::Result;

inline constexpr std::string_view kSceneV1 = "kubra-scene/v1";
inline constexpr std::string_view kSceneV2 = "kubra-scene/v2";  // with an animation library
inline constexpr size_t kMaxLayers = 4;
inline constexpr size_t kMaxFrames = 32;  // the main model and up to 31 poses
inline constexpr size_t kMaxLayerName = 1024;
inline constexpr int64_t kMaxRole = 999'999;
inline constexpr int64_t kStageHalfWidth = 240;  // the stage is 480 × 270 pixels
inline constexpr int64_t kStageHalfHeight = 135;
inline constexpr double kMaxYaw = 3.141592653589793;
inline constexpr double kMaxPitch = 1.43;

// The cues a pose may carry, besides none.
inline constexpr std::array<std::string_view, 4> kPoseCues = {"anticipation", "release", "impact", "recovery"};

// One set layer as the game view shows it.
struct layerTransform {
    int64_t Role = 0;  // actor role in the animation library; 0 without one
    bool Stage = false;
    std::string Name;
    std::array<int64_t, 2> Offset{};  // displacement on the stage, pixels
    double Zoom = 0;
    int64_t Ink = 0;  // outline ink width

    static constexpr auto jsonFields() {
        using base::json::field;
        using base::json::OmitEmpty;
        return std::tuple{field("role", &layerTransform::Role, OmitEmpty),
                          field("stage", &layerTransform::Stage, OmitEmpty), field("name", &layerTransform::Name),
                          field("offset", &layerTransform::Offset), field("zoom", &layerTransform::Zoom),
                          field("ink", &layerTransform::Ink)};
    }
    friend bool operator==(const layerTransform&, const layerTransform&) = default;
};

// How long one frame of the pose list stays on screen, and the cue it marks.
struct poseCue {
    int64_t Hold = 0;  // frames at the pose list's fps
    std::string Cue;   // empty or one of kPoseCues

    static constexpr auto jsonFields() {
        return std::tuple{base::json::field("hold", &poseCue::Hold),
                          base::json::field("cue", &poseCue::Cue, base::json::OmitEmpty)};
    }
    friend bool operator==(const poseCue&, const poseCue&) = default;
};

// The timing of a pose list: one cue per frame.
struct clipTiming {
    int64_t Fps = 0;
    std::vector<poseCue> Frames;

    // Checks the timing of a pose list of n frames.
    Result<void> validate(int64_t n) const;

    static constexpr auto jsonFields() {
        return std::tuple{base::json::field("fps", &clipTiming::Fps), base::json::field("frames", &clipTiming::Frames)};
    }
    friend bool operator==(const clipTiming&, const clipTiming&) = default;
};

struct sceneManifest {
    std::optional<motionResume> Resume;
    int64_t Glow = 0;  // cue lights of the stage: 0 none, 1 ice, 2 fire
    std::string Schema;
    std::vector<layerTransform> Layers;
    int64_t Main = 0;      // the layer being edited, owner of the pose list
    int64_t Selected = 0;  // the layer selected in the game view
    int64_t Pose = 0;      // the current frame of the pose list
    clipTiming Motion;
    double Yaw = 0;
    double Pitch = 0;
    bool Ortho = false;
    std::string Look;
    std::string Outline;
    int64_t Light = 0;
    int64_t Finish = 0;
    int64_t ToonMix = 0;
    int64_t ToonShadow = 0;
    int64_t EdgeTint = 0;
    bool Painted = false;
    bool Bevel = false;
    bool Checker = false;
    bool NoShadow = false;
    // The scene's animation library; held in memory only, stored as entries of its own.
    std::optional<animation::Library> Animation;

    // Every rule of the manifest alone; the first that fails is reported.
    Result<void> validate() const;

    static constexpr auto jsonFields() {
        using base::json::field;
        using base::json::OmitEmpty;
        using M = sceneManifest;
        return std::tuple{field("resume", &M::Resume, OmitEmpty), field("glow", &M::Glow, OmitEmpty),
                          field("schema", &M::Schema),           field("layers", &M::Layers),
                          field("main", &M::Main),               field("selected", &M::Selected),
                          field("pose", &M::Pose),               field("motion", &M::Motion),
                          field("yaw", &M::Yaw),                 field("pitch", &M::Pitch),
                          field("ortho", &M::Ortho),             field("look", &M::Look),
                          field("outline", &M::Outline),         field("light", &M::Light),
                          field("finish", &M::Finish),           field("toon_mix", &M::ToonMix),
                          field("toon_shadow", &M::ToonShadow),  field("edge_tint", &M::EdgeTint),
                          field("painted", &M::Painted),         field("bevel", &M::Bevel),
                          field("checker", &M::Checker),         field("no_shadow", &M::NoShadow)};
    }
};

// Small settings documents (the manifest, the timing file) are read whole, up to 64 KiB.
inline constexpr size_t kMaxSettingsBytes = 65'536;

// Reads one settings document strictly: at most 64 KiB, one JSON value with no unknown
// members, nothing but blank space after it.
template <typename T>
Result<void> decodeSettings(std::string_view bytes, T& out) {
    if (bytes.size() > kMaxSettingsBytes) return Error("settings too large", base::ErrorKind::TooLarge);
    base::json::Decoder d(bytes, {.allowUnknownMembers = false});
    TRY(d.readValue(out));
    if (!d.atEnd()) return Error("expected a single settings document");
    return {};
}

}  // namespace kubra::editor
