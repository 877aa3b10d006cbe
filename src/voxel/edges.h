#pragma once
#include <cstdint>

#include "voxel/document.h"

namespace kubra::voxel {

// The painted-edge variant of a model: with trim, outer corner cells above the floor layer
// are cut away; with a strength above 0, cells on the inner corners of the front silhouette
// are lightened towards a warm white (at most halfway, at strength 100). Always a new
// document; a full palette only leaves some edge cells as they were.
Document PaintedEdges(const Document& doc, int64_t strength, bool trim);

// True when p is the outer corner of a horizontal two-by-two group of cells and any cell
// directly above or below it rests on a horizontal neighbour towards the inside. p itself
// is not looked at.
bool supportedCorner(const Document& doc, Pos p);

}  // namespace kubra::voxel
