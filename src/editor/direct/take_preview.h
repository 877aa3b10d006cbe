#pragma once
// The sizes of a board's pictures and the tile that shows one frame of one take.
#include <cstdint>

#include "base/image.h"

namespace kubra::editor {

inline constexpr int kTileLabel = 16;  // the label strip above each frame
inline constexpr int kSheetTileWidth = 240, kSheetTileHeight = 135;
inline constexpr int kSheetWidth = 5 * kSheetTileWidth, kSheetHeight = 3 * (kSheetTileHeight + kTileLabel);
inline constexpr int kVideoTileWidth = 320, kVideoTileHeight = 180;
inline constexpr int kVideoWidth = 3 * kVideoTileWidth, kVideoHeight = kVideoTileHeight + kTileLabel;

// Fills the tile, scales the frame under its label strip (nearest neighbour) and writes
// "A   012" (with "   END" for a held last frame) on the strip.
void takeTile(base::Image& dst, const base::Image& frame, int x, int y, int width, int height, int row, int64_t tick,
              bool end);

}  // namespace kubra::editor
