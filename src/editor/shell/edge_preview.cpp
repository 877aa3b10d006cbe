#include "editor/shell/edge_preview.h"

#include <algorithm>

#include "editor/shell/studio.h"
#include "voxel/edges.h"

namespace kubra::editor {

std::shared_ptr<voxel::Document> previewModel(studio& s) {
    edgeInspector& e = s.edges;
    if (!e.settings.painted || !s.model.doc) return s.model.doc;
    if (!e.variant || e.source != s.model.doc.get() || !e.cached.painted || e.cached.bevel != e.settings.bevel ||
        e.cached.tint != e.settings.tint) {
        e.variant = std::make_shared<voxel::Document>(voxel::PaintedEdges(*s.model.doc, e.settings.tint, e.settings.bevel));
        e.source = s.model.doc.get();
        e.cached = e.settings;
    }
    return e.variant;
}

void setEdgeSettings(studio& s, bool painted, bool bevel, int64_t tint) {
    s.edges.settings = {painted, bevel, int(std::clamp<int64_t>(tint, 0, 100))};
}

}  // namespace kubra::editor
