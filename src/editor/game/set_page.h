#pragma once
// The set page of the game and motion modes: the canvas in its stage area with the input on
// it (drops, drags, wheel, pose keys) and the side panel of layers and scene settings.
#include <string>
#include <vector>

#include "editor/ui/frame.h"

namespace kubra::editor {

struct studio;

// The set page's input of this frame; `dropped` are the files dropped on the window now.
void updatePlayer(studio& s, const std::vector<std::string>& dropped);
// The set in the layout's player rectangle, with a one-pixel border just outside it.
void drawPlayer(studio& s, engine::Image& dst);
// The page: the stage area with the set and, beside it, the layer panel.
void gamePanel(studio& s, uiFrame& f);
// Turns the selected layer from the stage into an actor, or an actor into the stage.
void toggleStageRole(studio& s);

// The lower bound of a layer's zoom on the set: orthographic sets may zoom further out.
double setZoomFloor(bool orthographic);
// A layer's zoom after w wheel steps (upward steps bring it closer), kept within 6 and the floor.
double wheelZoom(double zoom, double w, bool orthographic);

}  // namespace kubra::editor
