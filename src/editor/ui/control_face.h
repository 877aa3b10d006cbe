#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/image.h"
#include "editor/ui/layout.h"
#include "engine/image.h"
#include "engine/text.h"

namespace kubra::editor {

// The kind of a button's face.
enum controlKind : uint8_t {
    controlStandard = 0,
    controlPrimary = 1,     // the main action of a panel
    controlSelected = 2,    // the chosen segment or tab
    controlUnselected = 3,  // the other segments or tabs
    controlQuiet = 4,       // low emphasis, no face at rest
    controlDanger = 5,      // destructive low emphasis
};

struct controlStyleInfo {
    int margin = 0, radius = 0;
    bool bold = false;
    double size = 0, minSize = 0;
};

controlStyleInfo controlStyle(uint8_t kind, int height);

// Draws a button's face and label, clipped to its rectangle.
void drawControlFace(engine::Image& target, Point min, Point max, std::string_view label, bool enabled,
                     uint8_t kind, bool pressed, bool reduce, double amount);

// Fits one line of text into a rectangle (shrinking, then cutting) and draws it with the
// cap-height band centred vertically.
void drawControlText(engine::Image& target, int x, int y, int w, int h, std::string_view text,
                     const std::optional<engine::Face>& face, base::RGBA color, int margin, bool centred,
                     std::string_view ellipsis, double size, double minSize);

// The text and size drawControlText would draw in that width (the measure of the face).
std::pair<std::string, double> fitText(std::string_view text, const std::optional<engine::Face>& face, int w,
                                       int margin, std::string_view ellipsis, double size, double minSize);

using measureFunc = std::function<double(std::string_view text, double size)>;

// The label as drawn and its size: white space collapsed, the size lowered in half-pixel
// steps down to the minimum, then the text cut before the ellipsis; empty when not even
// the ellipsis fits.
std::pair<std::string, double> fitControlLabel(std::string_view text, const measureFunc& measure,
                                               std::string_view ellipsis, double available, double size,
                                               double minSize);

// A filled rounded rectangle drawn through the mask cache.
void rounded(engine::Image& target, int x, int y, int w, int h, int radius, base::RGBA color);
// The same rectangle with the part inside keep left untouched, for a caller that covers
// that part itself: the pixels around it are those rounded() gives.
void roundedAround(engine::Image& target, int x, int y, int w, int h, int radius, base::RGBA color,
                   const Rect& keep);

// The rounded-rectangle masks, at most 128: a new size past that empties the cache first.
inline constexpr size_t kMaskLimit = 128;
size_t maskCacheSize();
bool maskCached(int w, int h, int radius);
void clearMaskCache();

// True when the text holds a character of U+2E80..U+FFEF (CJK, kana, full-width forms).
bool hasWideText(std::string_view text);

}  // namespace kubra::editor
