#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"
#include "engine/color.h"
#include "engine/image.h"

namespace kubra::engine {

// A parsed OpenType font (one face of a collection). Shared between faces; it holds the
// font's bytes for as long as it lives, unless they are the program's own (Borrow).
class FontSource {
public:
    struct Impl;

    // Parses face `index` of the font bytes. A non-empty family name replaces the font's own.
    static base::Result<std::shared_ptr<FontSource>> Parse(std::string bytes, int index = 0,
                                                           std::string family = {});
    // Parses face `index` of bytes that outlive every source (fonts carried in the program):
    // nothing is copied, and only the pages of the font that are read are ever loaded.
    static base::Result<std::shared_ptr<FontSource>> Borrow(std::string_view bytes, int index = 0,
                                                            std::string family = {});
    ~FontSource();

    const std::string& Family() const;
    // The OS/2 weight class of the face (400 regular, 700 bold).
    int Weight() const;
    Impl& impl() const { return *impl_; }

private:
    explicit FontSource(std::unique_ptr<Impl> impl);
    static base::Result<std::shared_ptr<FontSource>> open(std::unique_ptr<Impl> impl, int index, std::string family);
    std::unique_ptr<Impl> impl_;
};

// A font source at a size in pixels. A value: copy it to use another size.
struct Face {
    std::shared_ptr<FontSource> Source;
    double Size = 14;

    explicit operator bool() const { return Source != nullptr; }
};

// Vertical metrics at the face's size, in pixels, unrounded; Descent is positive below
// the baseline.
struct FaceMetrics {
    double Ascent = 0, Descent = 0, LineGap = 0, CapHeight = 0, XHeight = 0;
};

FaceMetrics Metrics(const Face& face);

// The advance width of a shaped single line of text. Shapes are cached, so measuring
// the same text again costs a lookup.
double Advance(std::string_view text, const Face& face);

// Draws one line of text with the top-left corner of its line box at (x, y): the baseline
// lies at y + ascent. The colour scales the glyphs' white.
void DrawText(Image& dst, std::string_view text, const Face& face, double x, double y, ColorScale color);

// Live font faces, for leak checks.
int LiveFontFaces();

}  // namespace kubra::engine
