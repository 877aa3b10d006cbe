#pragma once
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "base/image.h"
#include "base/result.h"
#include "engine/image.h"
#include "engine/text.h"

namespace kubra::editor {

// The interface font is carried inside the program as it is; it is read in place on first use.
inline constexpr std::string_view kInterfaceFamily = "Kubra Interface JP";

// Reads a font collection (face 0) under the interface family name, in place: the bytes
// must outlive the font, as the program's own do.
base::Result<std::shared_ptr<engine::FontSource>> readInterfaceFont(std::string_view bytes);

// Checks that the embedded font loads: "unable to load embedded interface font" otherwise.
base::Result<void> loadInterfaceFont();

// A face of the interface font at size 14 for a weight; none when the font cannot load.
// The font carries a regular (400) and a bold (700) design; a weight takes the nearest.
std::optional<engine::Face> makeInterfaceFace(int weight);

// The three shared faces at size 14. Callers copy a face before changing its size.
// A face made on first use, so that start-up inflates only the designs it draws with.
class lazyFace {
public:
    explicit lazyFace(int weight) : weight_(weight) {}
    const std::optional<engine::Face>& get() const;
    operator const std::optional<engine::Face>&() const { return get(); }
    explicit operator bool() const { return get().has_value(); }
    const engine::Face& operator*() const { return *get(); }
    const engine::Face* operator->() const { return &*get(); }

private:
    int weight_;
    mutable std::once_flag once_;
    mutable std::optional<engine::Face> face_;
};

struct interfaceFaces {
    lazyFace regular{400}, medium{500}, semibold{600};
};
const interfaceFaces& faces();

// Draws text with the top-left corner of its line at (x, y), the colour scaling the
// glyphs' white. Nothing without a face.
void drawUnicode(engine::Image& target, double x, double y, std::string_view text,
                 const std::optional<engine::Face>& face, base::RGBA color);

}  // namespace kubra::editor
