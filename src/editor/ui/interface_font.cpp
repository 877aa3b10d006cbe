/*
 * Loads the embedded font designs on demand and hands out faces for them. A lazyFace calls
 * makeInterfaceFace on first use, which maps the weight to a design, and source reads that design
 * once and shares it between faces. A failed read shows up as an empty face, for which drawUnicode
 * does nothing.
 */
#include "editor/ui/interface_font.h"

#include <mutex>

extern "C" {
extern const char kubra_ui_font_regular[], kubra_ui_font_regular_end[];
extern const char kubra_ui_font_medium[], kubra_ui_font_medium_end[];
extern const char kubra_ui_font_bold[], kubra_ui_font_bold_end[];
}

namespace kubra::editor {

base::Result<std::shared_ptr<engine::FontSource>> readInterfaceFont(std::string_view bytes) {
    // Face 0 of the collection is the Japanese design.
    return engine::FontSource::Borrow(bytes, 0, std::string(kInterfaceFamily));
}

namespace {

struct Loaded {
    std::once_flag once;
    std::shared_ptr<engine::FontSource> source;
};

enum class design { Regular, Medium, Bold };

std::string_view stored(design d) {
    if (d == design::Bold) return {kubra_ui_font_bold, kubra_ui_font_bold_end};
    if (d == design::Medium) return {kubra_ui_font_medium, kubra_ui_font_medium_end};
    return {kubra_ui_font_regular, kubra_ui_font_regular_end};
}

const std::shared_ptr<engine::FontSource>& source(design d) {
    static Loaded loaded[3];
    // The enum value is the index, so a new design needs a larger array.
    Loaded& l = loaded[int(d)];
    // A failed read leaves the pointer null and still counts as done, so later calls return null
    // without trying again.
    std::call_once(l.once, [&] {
        if (auto src = readInterfaceFont(stored(d))) l.source = *src;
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
    // The result is kept even when empty, and the returned reference is valid as long as this
    // object.
    std::call_once(once_, [this] { face_ = makeInterfaceFace(weight_); });
    return face_;
}

base::Result<void> loadInterfaceFont() {
    // The text face every panel uses; the heavier designs follow when first drawn.
    if (!faces().regular) return base::Error("unable to load embedded interface font");
    return {};
}

const interfaceFaces& faces() {
    // Creating this only stores the weights; no font is read until a face is used.
    static const interfaceFaces f;
    return f;
}

void drawUnicode(engine::Image& target, double x, double y, std::string_view text,
                 const std::optional<engine::Face>& face, base::RGBA color) {
    if (!face) return;
    engine::DrawText(target, text, *face, x, y, engine::ColorScale::Of(color));
}

}  // namespace kubra::editor
