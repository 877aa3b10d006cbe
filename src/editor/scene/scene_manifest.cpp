/*
 * Checks the values of a manifest on their own, without looking at any model. The scene-wide
 * fields are tested first, then each layer, and last the rule that depends on having seen them
 * all. Other code relies on the result, such as scene reading, which indexes layers by Main
 * afterwards.
 */
#include "editor/scene/scene_manifest.h"

#include <cmath>
#include <set>

#include "base/text.h"

namespace kubra::editor {

namespace {

bool within(int64_t v, int64_t lo, int64_t hi) { return v >= lo && v <= hi; }

bool validCue(std::string_view cue) {
    if (cue.empty()) return true;
    for (auto c : kPoseCues)
        if (c == cue) return true;
    return false;
}

}  // namespace

// The caller passes the number of frames it expects, and the list must have exactly that many.
Result<void> clipTiming::validate(int64_t n) const {
    if (!within(Fps, 1, 60) || !within(n, 1, int64_t(kMaxFrames)) || int64_t(Frames.size()) != n)
        return base::errorf("expected 1..60 fps and {} frames (1..{})", n, kMaxFrames);
    for (size_t i = 0; i < Frames.size(); ++i)
        if (!within(Frames[i].Hold, 1, 60) || !validCue(Frames[i].Cue))
            return base::errorf("invalid hold or cue at frame {}", i + 1);
    return {};
}

Result<void> sceneManifest::validate() const {
    const int64_t count = int64_t(Layers.size());
    const bool v2 = Schema == kSceneV2;
    // With no layers the count test fails first, before Main and Selected are compared with an
    // upper bound of -1.
    if ((!v2 && Schema != kSceneV1) || !within(count, 1, int64_t(kMaxLayers)) || !within(Main, 0, count - 1) ||
        !within(Selected, 0, count - 1))
        return Error("invalid scene version or layers");
    const int64_t frames = int64_t(Motion.Frames.size());
    // The list is measured against its own length, so here the limits on fps, frame count, holds
    // and cues do the work.
    TRY(Motion.validate(frames));
    if (!within(Pose, 0, frames - 1)) return Error("invalid current frame");
    if (!lookIndex(Look)) return Error("unknown look");
    if (!outlineIndex(Outline)) return Error("unknown outline");
    // Comparisons are written so that NaN fails them.
    if (!within(Glow, 0, 2) || !(std::abs(Pitch) <= kMaxPitch) || !(std::abs(Yaw) <= kMaxYaw) ||
        !within(Light, 0, 2) || !within(Finish, 0, 2) || !within(ToonMix, 0, 100) || !within(ToonShadow, 0, 100) ||
        !within(EdgeTint, 0, 100))
        return Error("invalid camera or style");
    std::set<int64_t> roles;
    bool stage = false;
    for (int64_t i = 0; i < count; ++i) {
        const layerTransform& l = Layers[size_t(i)];
        if (v2) {
            // The insertion reports false for a role already seen, which refuses duplicates.
            if (!within(l.Role, 1, kMaxRole) || !roles.insert(l.Role).second)
                return Error("invalid motion role");
        } else if (l.Role != 0) {
            return Error("motion roles require scene v2");
        }
        if (l.Stage) {
            // The main layer cannot be the stage, and a second stage is refused.
            if (i == Main || stage) return Error("invalid stage layer");
            stage = true;
        }
        // The name's length is counted in bytes: at three bytes a character in UTF-8, 341
        // characters fit into 1024.
        if (base::TrimSpace(l.Name).empty() || l.Name.size() > kMaxLayerName || !(l.Zoom >= 0.2 && l.Zoom <= 6) ||
            !within(l.Ink, 0, 8) || !within(l.Offset[0], -kStageHalfWidth, kStageHalfWidth) ||
            !within(l.Offset[1], -kStageHalfHeight, kStageHalfHeight))
            return Error("invalid layer transform");
    }
    // Can be decided only after the loop, as the stage may be any layer but the main one.
    if (Glow != 0 && !stage) return Error("cue lights require a stage");
    return {};
}

}  // namespace kubra::editor
