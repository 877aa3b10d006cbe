#pragma once
// Painting on the slice grid, the undo stack of whole-model snapshots, and saving Main
// back to where it came from.
#include <cstdint>

#include "engine/geometry.h"

namespace kubra::editor {

struct studio;
struct orbitViewport;

// At most this many undo snapshots are kept; the oldest goes first.
inline constexpr size_t kMaxUndo = 24;

// One tick of painting in the edit mode: reads the pointer and the buttons, and paints
// along the pointer's path while a stroke that began on the grid is held.
void updatePaint(studio& s);
// Paints (or erases) the line of grid cells from one cell to another, ends included.
void paint(studio& s, engine::Point from, engine::Point to);
// Sets the material (0 matte … 5 glow; other numbers are refused by the edit) of the
// swatch's palette entry as an undoable edit, and shows it in Quarter when the look could
// not show materials.
void changeMaterial(studio& s, int material);
// Restores the newest snapshot.
void undoEdit(studio& s);
// Saves Main: into the workspace for an active asset, else to its file.
void save(studio& s);

// Uploads Main to the viewport: only the painted cells' texels when painting is all that
// changed Main since the viewport last received it, else the whole model.
void uploadMain(studio& s, orbitViewport& v);

}  // namespace kubra::editor
