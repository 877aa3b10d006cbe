#pragma once
// The looks popup's kept picture: its rows drawn once, shown again while the current look and
// the row under the pointer stay the same.
#include "editor/ui/layout.h"
#include "engine/image.h"

namespace kubra::editor {

struct lookMenuPicture {
    engine::Image picture;
    Rect area;
    int look = -1;
    int hot = -1;
};

}  // namespace kubra::editor
