/*
 * Keeps one painted-edge copy of Main in the inspector and hands it out until Main's document or
 * the settings differ.
 */
#include "editor/shell/edge_preview.h"

#include <algorithm>

#include "editor/shell/studio.h"
#include "voxel/edges.h"

namespace kubra::editor {

std::shared_ptr<voxel::Document> previewModel(edgeInspector& e, const mainModel& m) {
    if (!e.settings.painted || !m.doc) return m.doc;
    // Main is recognised by its address, so a rebuild follows when m.doc points to another
    // document, not when its cells change in place.
    if (!e.variant || e.source != m.doc.get() || !e.cached.painted || e.cached.bevel != e.settings.bevel ||
        e.cached.tint != e.settings.tint) {
        e.variant = std::make_shared<voxel::Document>(voxel::PaintedEdges(*m.doc, e.settings.tint, e.settings.bevel));
        e.source = m.doc.get();
        e.cached = e.settings;
    }
    return e.variant;
}

void setEdgeSettings(edgeInspector& e, bool painted, bool bevel, int64_t tint) {
    e.settings = {painted, bevel, int(std::clamp<int64_t>(tint, 0, 100))};
}

}  // namespace kubra::editor
