/*
 * Loads fonts, shapes text with HarfBuzz, rasterises glyphs with FreeType and queues them as
 * textured quads. Drawing goes from text to a cached shape, which holds glyph ids and pen
 * positions, then to an atlas slot per glyph, and finally to triangles batched by atlas page.
 * Measuring stops after the shape, so it uses the same advances as drawing. The shape cache, the
 * atlas and the scratch buffers are global and have no locks, so calls must not overlap across
 * threads.
 */
#include "engine/text.h"

#include <hb-ot.h>
#include <hb.h>

#include <cmath>
#include <unordered_map>
#include <vector>

#include "base/log.h"
#include "engine/freetype.h"

#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include "engine/gpu.h"

namespace kubra::engine {

namespace detail {

// Created on first use and kept for the life of the process; path drawing shares it. A failed
// start is fatal, so callers don't check for null.
FT_Library freetype() {
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) base::Fatalf("initialise FreeType");
        return l;
    }();
    return lib;
}

}  // namespace detail

namespace {

int gLiveFaces = 0;
// Starts at 1, so the source 0 of a fresh Shape never matches a font.
uint32_t gNextSourceID = 1;

// Sizes are kept in 1/64 pixel, as FreeType and HarfBuzz count them.
// Sizes are capped far above any interface text, so they never overflow.
int size64(double size) {
    // Also catches NaN. A size of 16.5 gives 1056, and the cap gives 262144, which fits the 20
    // bits the glyph key has for it.
    if (!(size > 0)) return 1;
    return std::max(1, int(std::lround(std::min(size, 4096.0) * 64)));
}

struct ShapedGlyph {
    uint32_t gid;
    int32_t x, y;  // pen position of the glyph origin in 1/64 px
};

// Keeps the source, size and text it was made from, because two texts can share a hash key and the
// lookup has to tell them apart.
struct Shape {
    uint32_t source = 0;
    int size = 0;
    std::string text;
    std::vector<ShapedGlyph> glyphs;
    int32_t advance = 0;  // 1/64 px
};

// Shapes of recent texts. Emptied wholesale when it grows past its limit, which a frame
// of ordinary interface text never reaches.
constexpr size_t kShapeLimit = 16384;

std::unordered_map<uint64_t, Shape>& shapes() {
    static std::unordered_map<uint64_t, Shape> m;
    return m;
}

uint64_t shapeKey(uint32_t source, int size, std::string_view text) {
    uint64_t h = std::hash<std::string_view>{}(text);
    h ^= (uint64_t(source) << 40) ^ (uint64_t(uint32_t(size)) << 8);
    h *= 0x9E3779B97F4A7C15ull;
    return h;
}

// left runs from the pen to the bitmap's left edge, top from the baseline up to its first row.
struct GlyphSlot {
    int page = -1;  // -1: a glyph without pixels
    int x = 0, y = 0, w = 0, h = 0;
    int left = 0, top = 0;
};

// Glyph images packed in shelves on atlas pages. When all pages are full the atlas starts
// over (after drawing what is queued).
constexpr int kPageSize = 1024;
constexpr int kMaxPages = 6;
// The glyph key stores the position in its lowest two bits, so more than 4 would run into the
// glyph id.
constexpr int kSubpixel = 4;  // horizontal glyph positions per pixel

struct Atlas {
    std::vector<std::shared_ptr<detail::Texture>> pages;
    int shelfX = 0, shelfY = 0, shelfH = 0;
    std::unordered_map<uint64_t, GlyphSlot> glyphs;

    // Slots refer to pages by index, so both are cleared together. This invalidates references
    // that glyph() returned earlier.
    void reset() {
        detail::flush();
        pages.clear();
        glyphs.clear();
        shelfX = shelfY = shelfH = 0;
    }

    // Finds room for a w × h glyph with a pixel of space around it.
    bool place(int w, int h, int& page, int& x, int& y) {
        // The largest glyph that fits is 1022 px on a side. Only the newest page is filled; room
        // left on earlier shelves and pages is not used again.
        if (w + 2 > kPageSize || h + 2 > kPageSize) return false;
        if (pages.empty()) pages.push_back(std::make_shared<detail::Texture>(kPageSize, kPageSize));
        // With shelfX at 1000, a glyph 30 wide would need 1032, so a new shelf starts below the
        // tallest glyph of this one.
        if (shelfX + w + 2 > kPageSize) {
            shelfY += shelfH;
            shelfX = 0;
            shelfH = 0;
        }
        if (shelfY + h + 2 > kPageSize) {
            if (int(pages.size()) == kMaxPages) {
                reset();
                pages.push_back(std::make_shared<detail::Texture>(kPageSize, kPageSize));
            } else {
                pages.push_back(std::make_shared<detail::Texture>(kPageSize, kPageSize));
            }
            shelfX = shelfY = shelfH = 0;
        }
        page = int(pages.size()) - 1;
        // On an empty page a 10 × 12 glyph lands at (1, 1), moves shelfX to 12 and raises shelfH
        // to 14.
        x = shelfX + 1;
        y = shelfY + 1;
        shelfX += w + 2;
        shelfH = std::max(shelfH, h + 2);
        return true;
    }
};

Atlas& atlas() {
    static Atlas a;
    return a;
}

}  // namespace

struct FontSource::Impl {
    std::string owned;       // the bytes of a parsed font; empty for a borrowed one
    std::string_view bytes;  // what FreeType and HarfBuzz read
    std::string family;
    uint32_t id = 0;
    FT_Face ft = nullptr;
    int ftSize = 0;
    hb_blob_t* blob = nullptr;
    hb_face_t* hbFace = nullptr;
    std::unordered_map<int, hb_font_t*> hbFonts;
    double upem = 1000, ascender = 0, descender = 0, lineGap = 0, capHeight = 0, xHeight = 0;
    int weight = 400;

    // Runs before the members are destroyed, so FreeType and HarfBuzz let go of the font bytes
    // while owned still holds them.
    ~Impl() {
        for (auto& [_, f] : hbFonts) hb_font_destroy(f);
        if (hbFace) hb_face_destroy(hbFace);
        if (blob) hb_blob_destroy(blob);
        if (ft) {
            FT_Done_Face(ft);
            --gLiveFaces;
        }
    }

    // One HarfBuzz font per size, kept until the source goes. Setting the scale to the size in
    // 1/64 px makes shaped positions come out in that unit.
    hb_font_t* hbFont(int s64) {
        auto it = hbFonts.find(s64);
        if (it != hbFonts.end()) return it->second;
        hb_font_t* f = hb_font_create(hbFace);
        hb_ot_font_set_funcs(f);
        hb_font_set_scale(f, s64, s64);
        hbFonts.emplace(s64, f);
        return f;
    }

    // The FreeType face has one current size shared by all uses, so it must be set before loading
    // a glyph. At 72 dpi a point equals a pixel.
    void setSize(int s64) {
        if (ftSize == s64) return;
        FT_Set_Char_Size(ft, 0, s64, 72, 72);
        ftSize = s64;
    }
};

FontSource::FontSource(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

FontSource::~FontSource() {
    // Glyphs of this source may still sit in the atlas under its id; ids are never reused.
}

base::Result<std::shared_ptr<FontSource>> FontSource::Parse(std::string bytes, int index, std::string family) {
    auto impl = std::make_unique<Impl>();
    impl->owned = std::move(bytes);
    // The view points into owned, which stays in place because Impl is only passed on by pointer;
    // moving the string itself could break the view.
    impl->bytes = impl->owned;
    return open(std::move(impl), index, std::move(family));
}

// The bytes are not copied, so the caller must keep them alive for as long as the source exists.
base::Result<std::shared_ptr<FontSource>> FontSource::Borrow(std::string_view bytes, int index, std::string family) {
    auto impl = std::make_unique<Impl>();
    impl->bytes = bytes;
    return open(std::move(impl), index, std::move(family));
}

base::Result<std::shared_ptr<FontSource>> FontSource::open(std::unique_ptr<Impl> impl, int index, std::string family) {
    FT_Face ft = nullptr;
    if (FT_New_Memory_Face(detail::freetype(), reinterpret_cast<const FT_Byte*>(impl->bytes.data()),
                           FT_Long(impl->bytes.size()), index, &ft) != 0 || !ft)
        return base::Error("unparsable font");
    ++gLiveFaces;
    // Stored before the next check, so that an error return destroys impl and with it the face,
    // and the live count drops again.
    impl->ft = ft;
    if (!FT_IS_SCALABLE(ft)) return base::Error("font is not scalable");
    impl->blob = hb_blob_create(impl->bytes.data(), unsigned(impl->bytes.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    impl->hbFace = hb_face_create(impl->blob, unsigned(index));
    impl->upem = ft->units_per_EM;
    impl->ascender = ft->ascender;
    impl->descender = -ft->descender;
    // FreeType's descender is negative below the baseline. Ascender 880, descender -120 and height
    // 1100 leave a gap of 100; a negative gap becomes 0.
    impl->lineGap = std::max(0, ft->height - ft->ascender + ft->descender);
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2))) {
        // Cap height and x-height exist from table version 2 on; for older tables they stay 0.
        if (os2->version >= 2) {
            impl->capHeight = os2->sCapHeight;
            impl->xHeight = os2->sxHeight;
        }
        impl->weight = os2->usWeightClass;
    }
    impl->family = family.empty() ? std::string(ft->family_name ? ft->family_name : "") : std::move(family);
    impl->id = gNextSourceID++;
    return std::shared_ptr<FontSource>(new FontSource(std::move(impl)));
}

const std::string& FontSource::Family() const { return impl_->family; }
int FontSource::Weight() const { return impl_->weight; }

int LiveFontFaces() { return gLiveFaces; }

FaceMetrics Metrics(const Face& face) {
    if (!face.Source) return {};
    const auto& f = face.Source->impl();
    // Converts font units to pixels: an ascender of 880 with 1000 units per em is 14.08 px at size
    // 16.
    const double k = face.Size / f.upem;
    return {f.ascender * k, f.descender * k, f.lineGap * k, f.capHeight * k, f.xHeight * k};
}

namespace {

// Returns the cached shape or makes it. The reference holds only until a later miss, which may
// clear the cache or overwrite the entry.
const Shape& shape(FontSource::Impl& f, int s64, std::string_view text) {
    auto& cache = shapes();
    const uint64_t key = shapeKey(f.id, s64, text);
    auto it = cache.find(key);
    if (it != cache.end() && it->second.source == f.id && it->second.size == s64 && it->second.text == text)
        return it->second;
    if (cache.size() >= kShapeLimit) cache.clear();
    // On a key collision this is the other text's entry, so its fields are all set anew below.
    Shape& s = cache[key];
    s.source = f.id;
    s.size = s64;
    s.text.assign(text);
    s.glyphs.clear();
    s.advance = 0;
    static hb_buffer_t* buf = hb_buffer_create();
    hb_buffer_reset(buf);
    hb_buffer_add_utf8(buf, text.data(), int(text.size()), 0, int(text.size()));
    // Set before the guess, which fills in only what is unset: script and direction come from the
    // text, the language stays Japanese.
    hb_buffer_set_language(buf, hb_language_from_string("ja", -1));
    hb_buffer_guess_segment_properties(buf);
    hb_shape(f.hbFont(s64), buf, nullptr, 0);
    unsigned n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
    int32_t x = 0, y = 0;
    s.glyphs.reserve(n);
    for (unsigned i = 0; i < n; ++i) {
        // After shaping, codepoint holds a glyph index. HarfBuzz's y points up and the screen's
        // down, hence the subtraction. Advances of 640 and 576 put the second glyph at 640 and
        // make the total 1216, or 19 px.
        s.glyphs.push_back({info[i].codepoint, x + pos[i].x_offset, y - pos[i].y_offset});
        x += pos[i].x_advance;
        y -= pos[i].y_advance;
    }
    s.advance = x;
    return s;
}

const GlyphSlot& glyph(FontSource::Impl& f, int s64, uint32_t gid, int bucket) {
    auto& a = atlas();
    // Bucket in bits 0–1, glyph id from bit 2, size in bits 24–43, source id from bit 44.
    const uint64_t key = (uint64_t(f.id) << 44) ^ (uint64_t(uint32_t(s64) & 0xFFFFF) << 24) ^
                         (uint64_t(gid) << 2) ^ uint64_t(bucket);
    auto it = a.glyphs.find(key);
    if (it != a.glyphs.end()) return it->second;
    // Cached even if it stays without a page, so spaces and glyphs that fail to load are not tried
    // again on each draw.
    GlyphSlot slot;
    f.setSize(s64);
    if (FT_Load_Glyph(f.ft, gid, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LIGHT) == 0 &&
        f.ft->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
        // Shifts the outline before rendering: bucket 3 moves it by 48/64, or three quarters of a
        // pixel.
        FT_Outline_Translate(&f.ft->glyph->outline, bucket * 64 / kSubpixel, 0);
        if (FT_Render_Glyph(f.ft->glyph, FT_RENDER_MODE_NORMAL) == 0) {
            const FT_Bitmap& bm = f.ft->glyph->bitmap;
            const int w = int(bm.width), h = int(bm.rows);
            int page = 0, x = 0, y = 0;
            if (w > 0 && h > 0 && a.place(w, h, page, x, y)) {
                std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
                for (int r = 0; r < h; ++r)
                    for (int c = 0; c < w; ++c) {
                        const uint8_t v = bm.buffer[r * bm.pitch + c];
                        uint8_t* p = &px[(size_t(r) * size_t(w) + size_t(c)) * 4];
                        // Coverage in all four channels is premultiplied white, ready to be tinted
                        // by the vertex colour.
                        p[0] = p[1] = p[2] = p[3] = v;
                    }
                // The region is new, so draws already queued never sample it: no flush. The
                // pixels go up with the page's other new glyphs before the draw that shows them.
                a.pages[size_t(page)]->stage(x, y, w, h, std::move(px));
                slot = {page, x, y, w, h, f.ft->glyph->bitmap_left, f.ft->glyph->bitmap_top};
            }
        }
    }
    // Inserted only now, because place() may have emptied the map.
    return a.glyphs.emplace(key, slot).first->second;
}

}  // namespace

double Advance(std::string_view text, const Face& face) {
    if (!face.Source || text.empty()) return 0;
    return shape(face.Source->impl(), size64(face.Size), text).advance / 64.0;
}

void DrawText(Image& dst, std::string_view text, const Face& face, double x, double y, ColorScale color) {
    if (!dst || !face.Source || text.empty()) return;
    auto& f = face.Source->impl();
    const int s64 = size64(face.Size);
    const Shape& s = shape(f, s64, text);
    const int32_t penX = int32_t(std::lround(x * 64));
    // y is the top of the line, one ascender above the baseline. The baseline is rounded to a
    // whole pixel, as only horizontal positions have subpixel variants.
    const int baseline = int(std::lround(y + f.ascender * face.Size / f.upem));
    // The batch takes premultiplied colours, while the argument has straight alpha.
    const ColorScale c{color.R * color.A, color.G * color.A, color.B * color.A, color.A};
    const auto& target = dst.texture();
    const Rect clip = dst.Bounds();
    static std::vector<detail::BatchVertex> verts;
    static std::vector<uint32_t> idx;
    // Glyphs of one page go out together; a text rarely spans pages.
    // The page is held here, so an atlas that starts over mid-text still draws what came before.
    std::shared_ptr<detail::Texture> page;
    auto emit = [&] {
        if (page && !idx.empty())
            detail::queueTriangles(target, clip, Blend::SourceOver, {page, Filter::Nearest},
                                   verts.data(), verts.size(), idx.data(), idx.size());
        verts.clear();
        idx.clear();
    };
    verts.clear();
    idx.clear();
    for (const auto& g : s.glyphs) {
        const int32_t gx = penX + g.x;
        const int32_t ix = gx >> 6;  // floor in 1/64 px
        // gx = 1000 gives pixel 15 with 40/64 left over, so bucket 2. A negative gx = -10 gives
        // pixel -1 and bucket 3.
        const int bucket = ((gx & 63) * kSubpixel) >> 6;
        // The reference is used up before the next glyph() call, which may reset the atlas.
        const GlyphSlot& sl = glyph(f, s64, g.gid, bucket);
        if (sl.page < 0) continue;
        // Compares textures, not page numbers: after a reset the same number stands for a
        // different texture.
        if (atlas().pages[size_t(sl.page)] != page) {
            emit();
            page = atlas().pages[size_t(sl.page)];
        }
        // Corners lie on whole pixels and the quad has the bitmap's size, so nearest sampling
        // copies texels one to one.
        const float x0 = float(ix + sl.left), y0 = float(baseline + (g.y >> 6) - sl.top);
        const float x1 = x0 + float(sl.w), y1 = y0 + float(sl.h);
        const float k = 1.0f / kPageSize;
        const float u0 = float(sl.x) * k, v0 = float(sl.y) * k, u1 = float(sl.x + sl.w) * k, v1 = float(sl.y + sl.h) * k;
        const auto b = uint32_t(verts.size());
        verts.push_back({x0, y0, u0, v0, c.R, c.G, c.B, c.A, 0});
        verts.push_back({x1, y0, u1, v0, c.R, c.G, c.B, c.A, 0});
        verts.push_back({x0, y1, u0, v1, c.R, c.G, c.B, c.A, 0});
        verts.push_back({x1, y1, u1, v1, c.R, c.G, c.B, c.A, 0});
        idx.insert(idx.end(), {b, b + 1, b + 2, b + 1, b + 3, b + 2});
    }
    // Queues the last page's glyphs, which no page change has sent out.
    emit();
}

}  // namespace kubra::engine
