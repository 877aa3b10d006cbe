#pragma once
// The interface's icons: one strip of 33 white 72 × 72 pictures, tinted where drawn.
#include <array>
#include <functional>
#include <span>
#include <string_view>

#include "base/image.h"
#include "base/result.h"
#include "editor/ui/frame.h"

namespace kubra::editor {

inline constexpr int kIconCell = 72;

// The icons' names in strip order: the icon of index i covers x from 72·i to 72·i + 72.
inline constexpr std::array<std::string_view, 33> kIconNames = {
    "Box",          "Gamepad2", "Columns2",          "Download",    "ChevronDown",  "Grid3x3", "RotateCw",
    "Scan",         "Check",    "Maximize",          "Minimize",    "Play",         "Pause",   "Repeat",
    "ChevronLeft",  "ChevronRight", "FolderOpen",    "Plus",        "Settings2",    "Layers",  "Folder",
    "SlidersHorizontal", "Pencil", "Ruler",          "Clock3",      "MessageSquare", "X",      "Undo2",
    "GripVertical", "CirclePlus", "Palette",         "Save",        "Eye",
};

// The strip carried inside the program.
std::span<const unsigned char> iconStripPNG();

// Cuts a decoded strip into its icons, in strip order; fails unless it is 2376 × 72.
base::Result<std::array<base::Image, 33>> splitIconStrip(const base::Image& strip);

// Draws the named icon in the draw pass, scaled so that its height is `size`, its top left
// corner at (x, y), with linear filtering, its white multiplied by the colour. Unknown
// names draw nothing.
void icon(uiFrame& f, std::string_view name, int x, int y, int size, base::RGBA color);

// A quiet button showing only the icon (18 pixels, centred): in the colour when enabled,
// muted when not; when hovered, a non-empty hint becomes the frame's hint.
bool iconButton(uiFrame& f, const Rect& r, std::string_view name, std::string_view hint, base::RGBA color,
                bool enabled, std::function<void()> action);

}  // namespace kubra::editor
