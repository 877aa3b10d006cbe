#pragma once
// The "sources" popup: each layer of the open set against its linked source, the saved sets
// that use the selected layer's asset, and the button that writes the updated copy.
namespace kubra::editor {

struct studio;
struct uiFrame;

void sourceMenu(studio& s, uiFrame& f);

}  // namespace kubra::editor
