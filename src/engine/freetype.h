#pragma once
// The process's FreeType library, shared by text and paths. Internal to the engine.
#include <ft2build.h>
#include FT_FREETYPE_H

namespace kubra::engine::detail {

FT_Library freetype();

}  // namespace kubra::engine::detail
