#pragma once
#include "editor/shell/studio.h"
#include "engine/game.h"

namespace kubra::editor {

// The studio as the engine's game: one tick of input and updates, one frame of drawing,
// and the logical size that follows the window.
class studioGame : public engine::Game {
public:
    explicit studioGame(studio& s) : s_(s) {}

    base::Result<void> Update() override;
    void Draw(engine::Image& screen) override;
    std::pair<int, int> Layout(int outsideWidth, int outsideHeight) override;

    // A batch run wrote every output it was asked for.
    bool outputsWritten() const { return written_; }

private:
    void drawWorkbench(engine::Image& screen);
    void writeOutputs(engine::Image& screen);

    studio& s_;
    bool written_ = false;
};

// Runs the engine's loop over the studio in a window of the given outside size (hidden in
// batch runs). A batch run whose loop ended before its outputs were written fails.
base::Result<void> runStudio(studio& s, int width, int height);
// What the loop's end leaves: a frame export still running (the window closed under it)
// ends with an error and leaves no draft; a batch run that did not finish its outputs fails.
base::Result<void> finishRun(studio& s, bool outputsWritten);

}  // namespace kubra::editor
