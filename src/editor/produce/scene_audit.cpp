/*
 * Splits the layers into stage cells, which are only summed, and a map of models by role, which is
 * audited together with the library.
 */
#include "editor/produce/scene_audit.h"

namespace kubra::editor {

Result<animation::Audit> audit(const sceneArchive& scene) {
    int64_t stageCells = 0;
    animation::RoleModels models;
    for (size_t i = 0; i < scene.manifest.Layers.size() && i < scene.layers.size(); ++i) {
        const auto& layer = scene.manifest.Layers[i];
        const auto& model = scene.layers[i];
        if (layer.Stage) {
            stageCells += int64_t(model.Cells.size());
            continue;
        }
        // Without roles, layer 0 gets key 1 and layer 2 gets key 3; a later layer with an equal
        // key replaces the earlier one.
        const int64_t key = layer.Role != 0 ? layer.Role : int64_t(i) + 1;
        models[key] = std::make_shared<const voxel::Document>(model);
    }
    const animation::Library empty;
    const auto& library = scene.manifest.Animation ? *scene.manifest.Animation : empty;
    auto result = animation::AuditModels(library, models);
    if (!result) return result.error();
    result->StageCells = stageCells;
    return result;
}

}  // namespace kubra::editor
