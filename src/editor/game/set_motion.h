#pragma once
// The set's motion desk as its operations see it: the actors of the set and a view of the
// studio fields the desk's operations read and report into.
// The desk's studio view names kubra::studio, so it comes before the window's studio record.
#include "editor/motion/motion_studio.h"

namespace kubra::editor {

struct studio;
struct gameView;
struct mainModel;
struct workspaceUI;

// The set's actors as the motion desk sees them: Main's layer first (role 0 when no layer
// shows Main), then the other layers but the stage, in layer order. Empty without a set.
motionCast castOf(const gameView* set, const mainModel& m, const workspaceUI& w);

// The view of the studio for one call of the set's motion operations; needs a set. It holds
// references into the studio and the set, so it lives no longer than the call.
motionStudio motionView(studio& s);

}  // namespace kubra::editor
