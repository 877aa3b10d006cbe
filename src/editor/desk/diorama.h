#pragma once
// The diorama beside the model: the current pose playing in its card, compact in the stage's
// corner or expanded over the stage, with the playback transport, seek bar and loop switch.
#include "editor/desk/desk_layout.h"
#include "editor/ui/frame.h"
#include "engine/image.h"

namespace kubra::editor {

struct modelDesk;
struct poseList;
struct studio;

// Play and pause, frame stepping and the frame and time read-out.
void transport(uiFrame& f, studio& s, const Rect& r);
// The playback position as a bar; pressing or dragging on it seeks.
void seekBar(uiFrame& f, studio& s, const Rect& r);
// Switches between looping and playing once.
void loopButton(uiFrame& f, const poseList& list, modelDesk& desk, const Rect& r);
// The diorama card with its picture and controls.
void diorama(uiFrame& f, studio& s, const deskLayout& d);

// The current flip-book frame as the diorama shows it (480 × 270). While an unchanged
// flip-book plays on the desk each pose is rendered once and then served from the cache.
const engine::Image& renderActor(studio& s);
// Releases every cached actor frame.
void clearActors(modelDesk& desk);

// Continues a seek drag while the button is held; false when no drag is going on.
bool updateScrub(studio& s, const deskLayout& d);

}  // namespace kubra::editor
