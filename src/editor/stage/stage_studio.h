#pragma once
// The motion stage as the studio uses it: the renderer that keeps actor frames between
// pictures, the selection a picture shows, and the example scene's opening.
#include <memory>

#include "base/result.h"
#include "editor/motion/motion_desk.h"
#include "editor/stage/motion_renderer.h"
#include "engine/image.h"

namespace kubra::editor {

struct studio;

struct motionStage {
    motionRenderer renderer;
    // The stage shows the selection of the set's motion desk once one was chosen for it.
    bool chosen = false;
};

// Selects a clip or sequence of the opened scene on the set's motion desk by ID (0 keeps
// the desk's selection) and seeks to the tick; the errors are the command line's.
base::Result<void> selectPlay(studio& s, int64_t id, int64_t tick);

// Composes what the stage's selection shows into the set's scene: a sequence's whole stage,
// or the samples of a clip, its actor alone on the model-motions page. False when there is
// nothing selected to compose.
bool composeMotion(studio& s);
// The same for the set's views, whether or not the stage was chosen: a model motion stands
// alone only on the motion pages. False without an open motion page or a library.
bool composeShown(studio& s);

// composeMotion, a pending image export of that picture, then the set's backdrop and scene
// scaled onto the rectangle. False, with nothing drawn, when there was nothing to compose.
bool drawMotionSet(studio& s, engine::Image& dst, engine::Rect rect);

// Closes the popup and offers the built-in example as a new scene; a failure becomes the
// status and the open scene stays.
void openMotionExample(studio& s);

}  // namespace kubra::editor
