#pragma once
// The model desk screen (mode 0): the stage with the camera fitted to the model in focus,
// the compact diorama while a set is open, and the shelf in the dock; expanded, the
// diorama alone.
#include "editor/ui/frame.h"
#include "studio/agent.h"

namespace kubra::editor {

struct modelDesk;
struct studio;

// One pass of the desk screen. The assistant's panel shows over the shelf only while the
// brief's popup is open, which the header's assistant button and the footer's light open.
void deskPass(studio& s, uiFrame& f, const kubra::studio::Brief& brief);
// The desk's part of a tick's input: a seek drag, Escape over an expanded diorama, and
// playback. True when it took the tick's input.
bool updateDesk(studio& s);
// Leaving the desk: the diorama collapses and its frames go.
void leaveDesk(modelDesk& desk);

}  // namespace kubra::editor
