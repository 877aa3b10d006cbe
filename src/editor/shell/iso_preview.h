#pragma once
// The stage's picture without a GPU: the model's visible faces painted back to front in
// three fixed shades, seen from a corner and turned in quarter steps.
#include <span>

#include "base/draw.h"
#include "base/image.h"
#include "voxel/document.h"

namespace kubra::editor {

struct studio;

// Fills the closed polygon through the points in the colour, anti-aliased by the exact
// area each pixel has inside it: pixels wholly inside take the colour as it is.
void quad(base::Image& img, base::RGBA color, std::span<const base::PointF> points);

// Draws the model, turned by `turn` quarter turns about the vertical axis, into the target
// (made transparent by the caller): a floor in the line colour, then the top, +X and +Y
// faces that no neighbour hides.
void drawIso(base::Image& target, const voxel::Document& doc, int turn);

// Turns the preview a quarter turn: the CPU picture is redrawn; a GPU viewport turns its
// camera by a quarter.
void rotatePreview(studio& s);

}  // namespace kubra::editor
