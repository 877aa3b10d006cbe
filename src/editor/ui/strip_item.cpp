/*
 * Hit-tests the rectangle first, handing over the action, then paints the face; selection takes
 * precedence over hover.
 */
#include "editor/ui/strip_item.h"

#include "editor/ui/palette.h"

namespace kubra::editor {

bool stripItem(uiFrame& f, const Rect& r, bool selected, std::function<void()> action) {
    const bool hovered = f.hit(r, true, std::move(action));
    round(f, r, 5, selected ? uiSelectedHover : hovered ? uiControlHover : uiControl);
    return hovered;
}

}  // namespace kubra::editor
