#include "editor/ui/interface_font.h"

#include <libdeflate.h>

#include <array>
#include <cstring>
#include <future>
#include <mutex>

extern "C" {
extern const unsigned char kubra_ui_font_regular_gz[], kubra_ui_font_regular_gz_end[];
extern const unsigned char kubra_ui_font_medium_gz[], kubra_ui_font_medium_gz_end[];
extern const unsigned char kubra_ui_font_bold_gz[], kubra_ui_font_bold_gz_end[];
}

namespace kubra::editor {
namespace {

constexpr size_t kMaxFontBytes = size_t(64) << 20;

// Inflates a gzip stream whose size its trailer announces (capped).
base::Result<std::string> gunzip(const unsigned char* begin, const unsigned char* end) {
    const size_t n = size_t(end - begin);
    if (n < 18 || begin[0] != 0x1f || begin[1] != 0x8b) return base::Error("not a gzip stream");
    uint32_t isize = 0;
    std::memcpy(&isize, end - 4, 4);
    if (isize > kMaxFontBytes) return base::Error("font too large");
    std::string out(isize, '\0');
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    if (!d) return base::Error("inflate");
    size_t in = 0, produced = 0;
    const libdeflate_result rc = libdeflate_gzip_decompress_ex(d, begin, n, out.data(), out.size(), &in, &produced);
    libdeflate_free_decompressor(d);
    if (rc != LIBDEFLATE_SUCCESS || produced != out.size()) return base::Error("corrupt gzip stream");
    return out;
}

}  // namespace

namespace {

// Face 0 of the collection is the Japanese design.
base::Result<std::shared_ptr<engine::FontSource>> parseInterfaceFont(base::Result<std::string> bytes) {
    if (!bytes) return bytes.error();
    return engine::FontSource::Parse(std::move(*bytes), 0, std::string(kInterfaceFamily));
}

}  // namespace

base::Result<std::shared_ptr<engine::FontSource>> readInterfaceFont(std::span<const unsigned char> gz) {
    return parseInterfaceFont(gunzip(gz.data(), gz.data() + gz.size()));
}

namespace {

struct Loaded {
    std::once_flag once;
    std::shared_ptr<engine::FontSource> source;
};

enum class design { Regular, Medium, Bold };

std::span<const unsigned char> stream(design d) {
    if (d == design::Bold) return {kubra_ui_font_bold_gz, kubra_ui_font_bold_gz_end};
    if (d == design::Medium) return {kubra_ui_font_medium_gz, kubra_ui_font_medium_gz_end};
    return {kubra_ui_font_regular_gz, kubra_ui_font_regular_gz_end};
}

// The designs' bytes being inflated on worker threads (prefetchInterfaceFont); taken, and
// parsed, by the first use on the game loop's thread.
std::array<std::future<base::Result<std::string>>, 3>& inflating() {
    static std::array<std::future<base::Result<std::string>>, 3> f;
    return f;
}

const std::shared_ptr<engine::FontSource>& source(design d) {
    static Loaded loaded[3];
    Loaded& l = loaded[int(d)];
    std::call_once(l.once, [&] {
        auto& pending = inflating()[size_t(d)];
        const auto gz = stream(d);
        auto src = parseInterfaceFont(pending.valid() ? pending.get() : gunzip(gz.data(), gz.data() + gz.size()));
        if (src) l.source = *src;
    });
    return l.source;
}

}  // namespace

std::optional<engine::Face> makeInterfaceFace(int weight) {
    // Nearest design shipped: 400 up to 450, 500 up to 550, 700 above (no 600 is shipped).
    const auto& src = source(weight > 550 ? design::Bold : weight > 450 ? design::Medium : design::Regular);
    if (!src) return std::nullopt;
    return engine::Face{src, 14};
}

const std::optional<engine::Face>& lazyFace::get() const {
    std::call_once(once_, [this] { face_ = makeInterfaceFace(weight_); });
    return face_;
}

void prefetchInterfaceFont() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (const design d : {design::Regular, design::Medium, design::Bold}) {
            const auto gz = stream(d);
            inflating()[size_t(d)] = std::async(std::launch::async, [gz] { return gunzip(gz.data(), gz.data() + gz.size()); });
        }
    });
}

base::Result<void> loadInterfaceFont() {
    // The text face every panel uses; the heavier designs follow when first drawn.
    if (!faces().regular) return base::Error("unable to load embedded interface font");
    return {};
}

const interfaceFaces& faces() {
    static const interfaceFaces f;
    return f;
}

void drawUnicode(engine::Image& target, double x, double y, std::string_view text,
                 const std::optional<engine::Face>& face, base::RGBA color) {
    if (!face) return;
    engine::DrawText(target, text, *face, x, y, engine::ColorScale::Of(color));
}

}  // namespace kubra::editor
