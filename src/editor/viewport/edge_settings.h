#pragma once
// The painted-edge preview's settings and the variant of Main made from them, which the
// stage shows instead of Main while painted edges are on.
#include <memory>

#include "engine/geometry.h"
#include "voxel/document.h"

namespace kubra::editor {

struct edgeSettings {
    bool painted = false;  // show the painted-edge variant
    bool bevel = false;    // cut the outer corner cells
    int tint = 40;         // lightening of the inner corners, 0..100
    friend bool operator==(const edgeSettings&, const edgeSettings&) = default;
};

struct edgeInspector {
    edgeSettings settings;
    const voxel::Document* source = nullptr;  // the model the variant was made from, by identity
    std::shared_ptr<voxel::Document> variant;
    edgeSettings cached;                      // the settings the variant was made with
    int drag = 0;                             // the slider dragged: 0 none, 1 tint, 2 ink width, 3 toon mix, 4 toon cut
    engine::Rect slider;                      // the track of the slider being dragged
};

}  // namespace kubra::editor
