#pragma once
// The model desk's title and tool row: what is in focus and where it comes from, and the
// buttons that turn, frame and compare it and choose and adopt its look.
#include "editor/desk/desk_layout.h"
#include "editor/desk/shelf.h"
#include "studio/agent.h"

namespace kubra::editor {

struct studio;

// The caption over the focused model's name.
std::string modelCaption(studio& s, const focusedEntry& item, const kubra::studio::Brief& brief);

// The title and tool row of the desk (both passes), for the focused model or, with the
// diorama shown, for the set.
void modelHeading(studio& s, uiFrame& f, const focusedEntry& item, const deskLayout& d,
                  const kubra::studio::Brief& brief);
void modelTools(studio& s, uiFrame& f, const focusedEntry& item, const deskLayout& d);

}  // namespace kubra::editor
