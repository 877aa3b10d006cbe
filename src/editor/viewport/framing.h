#pragma once
#include <array>

#include "engine/geometry.h"
#include "engine/image.h"
#include "voxel/document.h"

namespace kubra::editor {

// The framing of a model: the diagonal of its occupied bounds and their centre; zero for
// an empty model.
struct modelFit {
    double span = 0;
    std::array<double, 3> centre{};
};
modelFit homeFit(const voxel::Document& doc);

struct orbitViewport;

// Centres the viewport on the model's bounds at zoom 1 and marks it for a new picture.
void frameHome(orbitViewport& v, const voxel::Document& doc);

// Frames the model in the viewport for a view of the rectangle's size: centred on its
// bounds at zoom 1; an orthographic view also centres its projected extent and sizes the
// span so the model takes at most 79 % of the height and 84 % of the reference width a.
void fitModel(orbitViewport& v, const voxel::Document& doc, engine::Rect rect, double a);

// Where a model-space point lands on the viewport's surface as it renders now, and how
// many surface pixels one model unit covers there.
struct surfacePoint {
    double x = 0, y = 0, pixelsPerUnit = 0;
};
surfacePoint projectOnSurface(const orbitViewport& v, const std::array<double, 3>& p);

// A 96 × 96 picture of the document, centred and cut to its own extent; v renders it.
engine::Image thumbnail(orbitViewport& v, const voxel::Document& doc);

}  // namespace kubra::editor
