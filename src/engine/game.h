#pragma once
#include <string>
#include <utility>

#include "base/result.h"
#include "engine/image.h"

namespace kubra::engine {

// What the loop drives: Update once per tick, Draw once per displayed frame, Layout
// whenever it needs the logical screen size for an outside window size.
class Game {
public:
    virtual ~Game() = default;
    virtual base::Result<void> Update() = 0;
    virtual void Draw(Image& screen) = 0;
    virtual std::pair<int, int> Layout(int outsideWidth, int outsideHeight) = 0;
};

// The value Update returns to end the loop without error.
base::Error Termination();
bool IsTermination(const base::Error& e);

struct RunOptions {
    std::string Title;
    int Width = 640, Height = 480;  // the window's outside size
    bool Hidden = false;            // never show the window (batch runs)
    int TicksPerSecond = 60;
    bool KeepScreen = false;        // the screen keeps what was drawn last instead of starting clear
};

// Runs the loop until Update returns an error (the termination value gives success) or
// the window is closed while closing is not handled. The loop runs the same way headless:
// with SDL_VIDEODRIVER=offscreen the window is an off-screen surface.
base::Result<void> RunGame(Game& game, const RunOptions& opts);

// Makes the graphics context without a loop (tools and tests that only draw images).
base::Result<void> InitGraphics();

// Connects to the display the environment names (WAYLAND_DISPLAY, DISPLAY) for a window a
// user is to see, never falling back to drawing off-screen: a display that cannot be
// opened is an error that names it. A video driver set in SDL_VIDEODRIVER is left to
// itself, off-screen included.
base::Result<void> OpenDisplay();

enum class GraphicsLibrary { Auto, Unknown, OpenGL };
// The back-end in use: Auto before the graphics context exists.
GraphicsLibrary CurrentGraphicsLibrary();
// A readable name of the back-end with the driver, e.g. "OpenGL 4.5 (Core Profile) Mesa".
std::string GraphicsLibraryName();

// Ticks counted since the loop started.
int64_t CurrentTick();

// The GL objects, textures and font faces alive now, for leak checks.
struct ResourceCounts {
    int Textures = 0, Framebuffers = 0, Programs = 0, Buffers = 0, FontFaces = 0;
    friend bool operator==(const ResourceCounts&, const ResourceCounts&) = default;
};
ResourceCounts LiveResources();

// GL draw calls issued since the start, to see how well drawing batches.
int64_t DrawCallCount();

// Keeps a copy of the window's pixels at each present (what the user sees, at window
// resolution), for tests and screenshots.
void SetWindowCapture(bool on);
base::Image LastWindowCapture();

// Draws queued work and waits until the GPU has finished it (benchmarks and tests).
void Finish();

}  // namespace kubra::engine
