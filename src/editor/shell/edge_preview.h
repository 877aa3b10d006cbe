#pragma once
// The painted-edge preview: what the stage shows instead of Main while painted edges are on.
#include <cstdint>
#include <memory>

#include "editor/viewport/edge_settings.h"
#include "voxel/document.h"

namespace kubra::editor {

struct mainModel;

// Main, or while painted edges are on its painted-edge variant, made again only when Main
// or the settings changed since it was made.
std::shared_ptr<voxel::Document> previewModel(edgeInspector& e, const mainModel& m);

// Sets the edge preview's settings, the tint kept within 0..100.
void setEdgeSettings(edgeInspector& e, bool painted, bool bevel, int64_t tint);

}  // namespace kubra::editor
