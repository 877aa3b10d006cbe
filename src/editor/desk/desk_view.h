#pragma once
// The model desk screen (mode 0): the stage with the camera fitted to the model in focus,
// the compact diorama while a set is open, and the shelf in the dock; expanded, the
// diorama alone.
#include "editor/ui/frame.h"
#include "studio/agent.h"

namespace kubra::editor {

struct studio;

// One pass of the desk screen; without the shelf the dock is left to the assistant's panel.
void deskPass(studio& s, uiFrame& f, const kubra::studio::Brief& brief, bool shelf);
// Whether the dock shows the assistant's panel instead of the shelf: while the assistant
// link runs or a brief waits, so that its proposal can be compared and applied from here.
bool assistantInDock(const studio& s, const kubra::studio::Brief& brief);
// The desk's part of a tick's input: a seek drag, Escape over an expanded diorama, and
// playback. True when it took the tick's input.
bool updateDesk(studio& s);
// Leaving the desk: the diorama collapses and its frames go.
void leaveDesk(studio& s);

}  // namespace kubra::editor
