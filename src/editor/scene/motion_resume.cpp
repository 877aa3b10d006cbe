/*
 * Checks a resume point against the scene's own library and layers, the sequence half first and
 * then the clip half. A half whose ID is 0 must have its other fields unset too.
 */
#include "editor/scene/motion_resume.h"

#include <algorithm>

#include "editor/scene/scene_archive.h"

namespace kubra::editor {

Result<void> sceneArchive::checkResume() const {
    if (!manifest.Resume) return {};
    const motionResume& r = *manifest.Resume;
    const Error invalid("演出の再開位置が不正です");
    if (!manifest.Animation || (r.Sequence == 0 && r.Clip == 0)) return invalid;
    const animation::Library& lib = *manifest.Animation;

    if (r.Sequence != 0) {
        const animation::Sequence* seq = lib.Sequence(r.Sequence);
        if (!seq) return invalid;
        // An empty sequence counts as one tick long, so tick 0 stays valid in it.
        const int64_t duration = std::max<int64_t>(lib.Duration(*seq), 1);
        const int64_t events = seq->Events ? int64_t(seq->Events->size()) : 0;
        if (r.Tick < 0 || r.Tick >= duration || r.Event < 0 || r.Event > events) return invalid;
    } else if (r.Tick != 0 || r.Event != 0) {
        return invalid;
    }

    if (r.Clip != 0) {
        const animation::Clip* clip = lib.Clip(r.Clip);
        if (!clip || r.ClipTick < 0 || r.ClipTick >= clip->Ticks) return invalid;
        // A clip with a role takes no source or target; one without a role needs both.
        if (clip->Role != 0) {
            if (r.Source != 0 || r.Target != 0) return invalid;
        } else {
            // An effect plays between two of the scene's actors; the stage is none.
            auto actor = [&](int64_t role) {
                // Role 0 is refused outright, or it would match layers that have no role.
                return std::ranges::any_of(manifest.Layers,
                                           [&](const layerTransform& l) { return role != 0 && !l.Stage && l.Role == role; });
            };
            if (!actor(r.Source) || !actor(r.Target) || r.InSet) return invalid;
        }
    } else if (r.ClipTick != 0 || r.InSet || r.Source != 0 || r.Target != 0) {
        return invalid;
    }
    return {};
}

}  // namespace kubra::editor
