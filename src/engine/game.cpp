/*
 * Runs a game at a fixed tick rate and shows its screen image in the SDL window that the GPU layer
 * owns. RunGame works out from the clock how many ticks are due, calls Update for them, then has
 * the game draw one frame, which present scales into the window. The mapping present returns is
 * handed to beginTick on the next pass, so ticks work with the frame shown last. The tick counter
 * and the capture state are plain globals without a lock.
 */
#include "engine/game.h"

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <cmath>
#include <algorithm>
#include <thread>

#include "engine/gpu.h"
#include "engine/input.h"
#include "engine/input_state.h"
#include "engine/text.h"

namespace kubra::engine {
namespace {

constexpr const char* kTermination = "engine: loop terminated";
int64_t gTick = 0;
bool gCapture = false;
base::Image gCaptured;

// Shows the screen image in the window, scaled to fit and centred, and returns how window
// coordinates map to it. A hidden window that nobody captures is only mapped: its picture
// would never be seen, and the first scaling into it costs a shader compile.
detail::ScreenMapping present(const Image& screen, bool hidden) {
    detail::flush();
    SDL_Window* w = detail::window();
    int ww = 0, wh = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(w, &ww, &wh);
    SDL_GL_GetDrawableSize(w, &dw, &dh);
    const int sw = screen.Width(), sh = screen.Height();
    detail::ScreenMapping m;
    if (sw <= 0 || sh <= 0 || ww <= 0 || wh <= 0) return m;
    // The smaller ratio keeps the whole picture visible and leaves bars on the other axis: a
    // 640x480 screen in a 1000x600 window gets min(1.5625, 1.25) = 1.25, so it is 800 wide with
    // offsetX 100 and offsetY 0.
    m.scale = std::min(double(ww) / sw, double(wh) / sh);
    m.offsetX = (ww - sw * m.scale) / 2;
    m.offsetY = (wh - sh * m.scale) / 2;
    if (hidden && !gCapture) return m;
    const double k = ww > 0 ? double(dw) / ww : 1;
    const int x0 = int(std::lround(m.offsetX * k)), y0 = int(std::lround(m.offsetY * k));
    const int x1 = int(std::lround((m.offsetX + sw * m.scale) * k)), y1 = int(std::lround((m.offsetY + sh * m.scale) * k));
    // Fetched before the window is bound for drawing, because framebuffer() binds what it creates
    // to both the read and the draw side.
    const GLuint from = screen.texture()->framebuffer();
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, dw, dh);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
    // The window's rows run bottom-up: the blit turns the picture over.
    const bool exact = x1 - x0 == sw && y1 - y0 == sh;
    glBlitFramebuffer(0, 0, sw, sh, x0, dh - y0, x1, dh - y1, GL_COLOR_BUFFER_BIT, exact ? GL_NEAREST : GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (gCapture) {
        base::Image shot(dw, dh);
        // The read has to come before the swap: afterwards the back buffer's contents are
        // undefined.
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, dw, dh, GL_RGBA, GL_UNSIGNED_BYTE, shot.Pix.data());
        // Window rows run bottom-up.
        const size_t row = size_t(dw) * 4;
        for (int y = 0; y < dh / 2; ++y)
            std::swap_ranges(shot.Pix.begin() + long(size_t(y) * row), shot.Pix.begin() + long(size_t(y + 1) * row),
                             shot.Pix.begin() + long(size_t(dh - 1 - y) * row));
        gCaptured = std::move(shot);
    }
    SDL_GL_SwapWindow(w);
    return m;
}

}  // namespace

base::Error Termination() { return base::Error(kTermination); }
// Compares the message text, so an error built elsewhere with the same text also counts as
// termination.
bool IsTermination(const base::Error& e) { return e.message() == kTermination; }

base::Result<void> InitGraphics() { return detail::ensureContext(); }

base::Result<void> OpenDisplay() {
    auto value = [](const char* name) -> std::string {
        const char* v = std::getenv(name);
        return v ? v : "";
    };
    if (!value("SDL_VIDEODRIVER").empty() || SDL_WasInit(SDL_INIT_VIDEO)) return {};
    // Only the drivers of the displays named: left to choose, the video layer would go on
    // without any display, and the window would run where nobody sees it.
    std::string drivers, named;
    for (const auto& [variable, driver] : {std::pair{"WAYLAND_DISPLAY", "wayland"}, std::pair{"DISPLAY", "x11"}}) {
        const std::string display = value(variable);
        if (display.empty()) continue;
        drivers += std::string(drivers.empty() ? "" : ",") + driver;
        named += (named.empty() ? "" : ", ") + std::string(variable) + "=" + display;
    }
    if (drivers.empty()) return base::Error("no display to open the window on");
    // With both variables set the list is "wayland,x11", tried in that order. The hint is reset
    // after the attempt so it does not steer later initialisations.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    const int failed = SDL_InitSubSystem(SDL_INIT_VIDEO);
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    if (failed) return base::errorf("cannot open the display {}: {}", named, SDL_GetError());
    return {};
}

GraphicsLibrary CurrentGraphicsLibrary() {
    return detail::contextReady() ? GraphicsLibrary::OpenGL : GraphicsLibrary::Auto;
}

std::string GraphicsLibraryName() {
    if (!detail::contextReady()) return "auto";
    const auto* v = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    return std::string("OpenGL ") + (v ? v : "");
}

int64_t CurrentTick() { return gTick; }

ResourceCounts LiveResources() {
    const auto& c = detail::liveCounts();
    return {c.Textures, c.Framebuffers, c.Programs, c.Buffers, LiveFontFaces()};
}

void SetWindowCapture(bool on) {
    gCapture = on;
    if (!on) gCaptured = {};
}

base::Image LastWindowCapture() { return gCaptured; }

int64_t DrawCallCount() { return detail::liveCounts().DrawCalls; }

void Finish() {
    // Queued triangles have not reached GL yet, so glFinish alone would not wait for them.
    detail::flush();
    if (detail::contextReady()) glFinish();
}

base::Result<void> RunGame(Game& game, const RunOptions& opts) {
    TRY(detail::ensureContext());
    SDL_Window* w = detail::window();
    SDL_SetWindowTitle(w, opts.Title.c_str());
    SDL_SetWindowSize(w, std::max(1, opts.Width), std::max(1, opts.Height));
    SDL_SetWindowPosition(w, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    if (!opts.Hidden) {
        SDL_ShowWindow(w);
        SDL_GL_SetSwapInterval(1);
    }
    const int tps = std::max(1, opts.TicksPerSecond);
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    int64_t done = 0;
    gTick = 0;
    Image screen;
    detail::ScreenMapping mapping;
    base::Result<void> result;
    for (;;) {
        const double elapsed = std::chrono::duration<double>(clock::now() - start).count();
        // The + 1 makes the first tick due at once. At 60 ticks per second, 0.11 s in with one
        // tick done, 6 + 1 - 1 = 6 are due; the cap below writes off 2 and runs 4.
        int64_t due = int64_t(std::floor(elapsed * tps)) + 1 - done;
        if (due <= 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(500));
            continue;
        }
        // A loop that fell far behind catches up a few ticks, then lets the rest go.
        if (due > 4) {
            // Ticks written off count as done but not in gTick, which counts Update calls alone.
            done += due - 4;
            due = 4;
        }
        bool stop = false;
        for (int64_t i = 0; i < due && !stop; ++i) {
            // A false here ends the loop with the untouched result, which means success.
            if (!detail::beginTick(mapping)) {
                stop = true;
                break;
            }
            auto r = game.Update();
            ++done;
            ++gTick;
            if (!r) {
                if (!IsTermination(r.error())) result = r.error();
                stop = true;
            }
        }
        if (stop) break;
        int ow = 0, oh = 0;
        SDL_GetWindowSize(w, &ow, &oh);
        auto [lw, lh] = game.Layout(ow, oh);
        lw = std::max(1, lw);
        lh = std::max(1, lh);
        // A changed layout size always starts from a new image, so KeepScreen carries pixels over
        // only while the size stays the same.
        if (!screen || screen.Width() != lw || screen.Height() != lh) screen = Image::New(lw, lh, {.Unmanaged = true});
        else if (!opts.KeepScreen) screen.Clear();
        game.Draw(screen);
        mapping = present(screen, opts.Hidden);
    }
    detail::flush();
    // The window is hidden, not destroyed, so the context and the images made in it outlive the
    // loop.
    if (!opts.Hidden) SDL_HideWindow(w);
    return result;
}

}  // namespace kubra::engine
