/*
 * Runs the model desk by computing the layout afresh for each pass and each tick, so drawing and
 * input work on the same rectangles. Camera and stage need a destination image, while the heading,
 * diorama and shelf run without one too. The diorama follows the stage because it lies over it.
 */
#include "editor/desk/desk_view.h"

#include "editor/desk/diorama.h"
#include "editor/desk/flipbook.h"
#include "editor/desk/shelf.h"
#include "editor/shell/model_tools.h"
#include "editor/shell/stage.h"
#include "editor/shell/studio.h"
#include "engine/input.h"

namespace kubra::editor {

void deskPass(studio& s, uiFrame& f, const kubra::studio::Brief& brief) {
    const deskLayout d = deskBounds(s.layout, s.desk.expanded);
    const focusedEntry e = focusedModel(s);
    if (f.dst) setupModelCamera(s, e.doc, false, d);
    modelHeading(s, f, e, d, brief);
    if (s.desk.expanded) {
        diorama(f, s, d);
        return;
    }
    if (f.dst) drawStage(s, f, brief);
    if (s.orbit && setOpen(s.game.get(), s.flipbook, s.model) && s.stage.version != 2) diorama(f, s, d);
    modelShelf(f, s, e, d);
}

bool updateDesk(studio& s) {
    if (s.bench.mode != 0) return false;
    const deskLayout d = deskBounds(s.layout, s.desk.expanded);
    // An ongoing drag takes the tick first, so Escape cannot collapse the layout whose track it is
    // measured on.
    if (updateScrub(s, d)) return true;
    if (s.desk.expanded && engine::IsKeyJustPressed(engine::Key::Escape)) {
        showDiorama(s, false);
        return true;
    }
    return false;
}

void leaveDesk(modelDesk& desk) {
    desk.expanded = false;
    desk.scrubbing = false;
    clearActors(desk);
}

}  // namespace kubra::editor
