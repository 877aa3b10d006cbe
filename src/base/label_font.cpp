/*
 * Draws UTF-8 text onto an image from a bitmap font embedded in the program. The first draw has
 * FreeType render the characters the font maps into a table of row bit masks; later draws only
 * look up masks and test their bits. Measuring needs no font, since the width is the character
 * count times the fixed advance. If the font cannot be opened, that is logged once, the table
 * stays empty and text draws as blank cells, with no error to the caller.
 */
#include "base/label_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>
#include <mutex>
#include <unordered_map>

#include "base/log.h"
#include "base/utf8.h"

extern "C" const unsigned char kubra_label_font_pcf_gz[], kubra_label_font_pcf_gz_end[];

namespace kubra::base {
namespace {

// One glyph as 13 rows of 7 bits (bit 6 = leftmost column), on the 13-pixel line cell.
using GlyphRows = std::array<uint8_t, kLabelLineHeight>;

struct LabelFont {
    std::unordered_map<char32_t, GlyphRows> glyphs;
    GlyphRows fallback{};
};

// Call right after a successful FT_Load_Glyph: the face has a single glyph slot, which the next
// load overwrites, so the pixels are copied out here. Pixels outside the cell are dropped.
GlyphRows rasterise(FT_Face face) {
    GlyphRows rows{};
    const FT_Bitmap& bm = face->glyph->bitmap;
    const int left = face->glyph->bitmap_left;
    const int top = kLabelAscent - face->glyph->bitmap_top;  // row of the bitmap's first line
    for (unsigned y = 0; y < bm.rows; ++y) {
        const int row = top + int(y);
        if (row < 0 || row >= kLabelLineHeight) continue;
        const unsigned char* line = bm.buffer + ptrdiff_t(y) * bm.pitch;
        for (unsigned x = 0; x < bm.width; ++x) {
            const int col = left + int(x);
            if (col < 0 || col >= kLabelAdvance) continue;
            // Mono bitmaps pack eight pixels to a byte, leftmost in the high bit: x = 10 reads
            // byte 1 shifted right by 5.
            const bool on = bm.pixel_mode == FT_PIXEL_MODE_MONO ? (line[x >> 3] >> (7 - (x & 7))) & 1
                                                                 : line[x] >= 128;
            if (on) rows[size_t(row)] |= uint8_t(1u << (kLabelAdvance - 1 - col));
        }
    }
    return rows;
}

// The whole font is read once: it is small (about 3,200 glyphs) and then needs no lock.
const LabelFont& labelFont() {
    static LabelFont font;
    static std::once_flag once;
    std::call_once(once, [] {
        FT_Library lib = nullptr;
        FT_Face face = nullptr;
        if (FT_Init_FreeType(&lib) != 0) {
            Logf("label font: freetype init failed");
            return;
        }
        const auto size = FT_Long(kubra_label_font_pcf_gz_end - kubra_label_font_pcf_gz);
        if (FT_New_Memory_Face(lib, kubra_label_font_pcf_gz, size, 0, &face) != 0 || face->num_fixed_sizes < 1 ||
            FT_Select_Size(face, 0) != 0) {
            Logf("label font: cannot open the embedded 7x13 font");
            FT_Done_FreeType(lib);
            return;
        }
        FT_UInt index = 0;
        // The walk ends when the glyph index becomes 0, not the character code.
        for (FT_ULong code = FT_Get_First_Char(face, &index); index != 0; code = FT_Get_Next_Char(face, code, &index)) {
            if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) continue;
            font.glyphs.emplace(char32_t(code), rasterise(face));
        }
        if (FT_Load_Glyph(face, 0, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) == 0) font.fallback = rasterise(face);
        FT_Done_Face(face);
        FT_Done_FreeType(lib);
    });
    return font;
}

}  // namespace

int LabelWidth(std::string_view utf8) { return int(RuneCount(utf8)) * kLabelAdvance; }

void DrawLabel(Image& img, int x, int baselineY, std::string_view utf8, RGBA color) {
    const LabelFont& font = labelFont();
    const int top = baselineY - kLabelAscent;
    for (size_t i = 0, len = 0; i < utf8.size(); i += len, x += kLabelAdvance) {
        const char32_t r = DecodeRune(utf8, i, len);
        // The loop header still advances x, so a space just moves the pen.
        if (r == U' ') continue;
        auto it = font.glyphs.find(r);
        const GlyphRows& rows = it != font.glyphs.end() ? it->second : font.fallback;
        for (int row = 0; row < kLabelLineHeight; ++row) {
            const uint8_t bits = rows[size_t(row)];
            if (!bits) continue;
            for (int col = 0; col < kLabelAdvance; ++col) {
                if (!((bits >> (kLabelAdvance - 1 - col)) & 1)) continue;
                if (color.A == 255) img.set(x + col, top + row, color);
                else img.blend(x + col, top + row, color);
            }
        }
    }
}

}  // namespace kubra::base
