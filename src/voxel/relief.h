#pragma once
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "voxel/document.h"

namespace kubra::voxel {

// What a model shows from the front (from negative Y): for each column (X, Z) the position
// of its cell with the smallest Y. Columns without cells have no entry.
std::map<std::pair<int64_t, int64_t>, Pos> FrontSurface(const Document& doc);

// The same front as a dense table: entry X + Size X × Z holds the front cell's Y, or -1.
std::vector<int16_t> frontDepths(const Document& doc);

// A flat copy: the front picture extruded to `depth` (1..128) cells along Y.
Result<Document> FlattenFront(const Document& doc, int64_t depth);

// A copy whose front relief is evened out by up to `strength` (1 or 2) cells, and the
// number of columns adjusted.
Result<std::pair<Document, int64_t>> SoftenFront(const Document& doc, int64_t strength);

}  // namespace kubra::voxel
