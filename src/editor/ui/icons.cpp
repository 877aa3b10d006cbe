/*
 * Cuts the embedded PNG strip into named images once and draws them tinted. The first draw decodes
 * the strip, splits it and files each cell under the name at the same index of kIconNames; later
 * draws only look the name up. An icon button is a quiet button with an empty label, over which
 * the icon is then painted.
 */
#include "editor/ui/icons.h"

#include <map>
#include <mutex>
#include <string>

#include "base/log.h"
#include "base/png.h"
#include "editor/ui/palette.h"

extern "C" {
extern const unsigned char kubra_ui_icon_strip_png[], kubra_ui_icon_strip_png_end[];
}

namespace kubra::editor {

// The length is the distance between the two symbols, so they must bracket the same data.
std::span<const unsigned char> iconStripPNG() { return {kubra_ui_icon_strip_png, kubra_ui_icon_strip_png_end}; }

base::Result<std::array<base::Image, 33>> splitIconStrip(const base::Image& strip) {
    if (strip.Width != kIconCell * int(kIconNames.size()) || strip.Height != kIconCell)
        return base::errorf("icon strip is {}x{}, want {}x{}", strip.Width, strip.Height,
                            kIconCell * int(kIconNames.size()), kIconCell);
    std::array<base::Image, 33> out;
    for (size_t i = 0; i < out.size(); ++i) {
        out[i] = base::Image(kIconCell, kIconCell);
        // Icon 2, for example, copies columns 144 to 215 of the strip.
        for (int y = 0; y < kIconCell; ++y)
            for (int x = 0; x < kIconCell; ++x) out[i].set(x, y, strip.at(int(i) * kIconCell + x, y));
    }
    return out;
}

namespace {

// The icons as engine images, made once on first use; a broken strip stops the program.
const std::map<std::string_view, engine::Image>& iconImages() {
    static std::once_flag once;
    static std::map<std::string_view, engine::Image> images;
    // Threads that arrive during the first call wait here until the map is full; it is not changed
    // afterwards.
    std::call_once(once, [] {
        const auto bytes = iconStripPNG();
        auto strip = base::DecodePNG(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        if (!strip) base::Fatalf("icon strip: {}", strip.error().message());
        auto cells = splitIconStrip(*strip);
        if (!cells) base::Fatalf("{}", cells.error().message());
        for (size_t i = 0; i < kIconNames.size(); ++i) images[kIconNames[i]] = engine::Image::FromPixels((*cells)[i]);
    });
    return images;
}

}  // namespace

void icon(uiFrame& f, std::string_view name, int x, int y, int size, base::RGBA color) {
    if (!f.dst || size <= 0) return;
    const auto& images = iconImages();
    const auto it = images.find(name);
    if (it == images.end()) return;
    engine::DrawImageOptions op;
    // A size of 18 gives 0.25. Scaling before moving keeps x and y in target pixels.
    const double scale = double(size) / kIconCell;
    op.Geo.Scale(scale, scale);
    op.Geo.Translate(x, y);
    op.Color = engine::ColorScale::Of(color);
    op.Sampling = engine::Filter::Linear;
    f.dst->DrawImage(it->second, op);
}

bool iconButton(uiFrame& f, const Rect& r, std::string_view name, std::string_view hint, base::RGBA color,
                bool enabled, std::function<void()> action) {
    const bool hot = button(f, r, "", controlQuiet, enabled, std::move(action));
    // hot is false for a disabled button, so its hint does not reach the frame.
    if (hot && !hint.empty()) f.hint = std::string(hint);
    icon(f, name, r.Min.X + (r.Dx() - 18) / 2, r.Min.Y + (r.Dy() - 18) / 2, 18, enabled ? color : uiTextMuted);
    return hot;
}

}  // namespace kubra::editor
