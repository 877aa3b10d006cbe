#pragma once
// Drives a game through the engine's real input layer: each step of a script runs in one
// tick's update and queues window events, which the loop reads at the start of the next
// tick, as it reads a user's mouse and keys.
#include <SDL2/SDL.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/game.h"

namespace kubra::testing {

inline void pushEvent(SDL_Event e) { SDL_PushEvent(&e); }

inline void moveMouse(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    pushEvent(e);
}

inline void mouseButton(int x, int y, bool down, uint8_t button = SDL_BUTTON_LEFT) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    pushEvent(e);
}

inline void key(SDL_Scancode code, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = code;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    pushEvent(e);
}

// A file dropped onto the window, as the desktop hands it over.
inline void dropFile(const std::string& path) {
    SDL_Event e{};
    e.type = SDL_DROPFILE;
    e.drop.file = SDL_strdup(path.c_str());
    pushEvent(e);
}

// One turn of the wheel: positive steps roll away from the user.
inline void wheel(float steps) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = int(steps);
    e.wheel.preciseY = steps;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    pushEvent(e);
}

inline void closeWindow() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    pushEvent(e);
}

// Runs `inner` with one script step after each of its updates; the loop ends after the
// last step has had its tick, or when the inner game ends it.
class scriptedGame : public engine::Game {
public:
    using step = std::function<void()>;
    scriptedGame(engine::Game& inner, std::vector<step> steps) : inner_(inner), steps_(std::move(steps)) {}

    base::Result<void> Update() override {
        TRY(inner_.Update());
        if (next_ > steps_.size()) return engine::Termination();
        if (next_ < steps_.size()) steps_[next_]();
        ++next_;
        return {};
    }
    void Draw(engine::Image& screen) override { inner_.Draw(screen); }
    std::pair<int, int> Layout(int w, int h) override { return inner_.Layout(w, h); }

    // Steps whose events reached a tick.
    size_t done() const { return next_ > 0 ? next_ - 1 : 0; }

private:
    engine::Game& inner_;
    std::vector<step> steps_;
    size_t next_ = 0;
};

// A click as script steps: the pointer moves there, presses, releases, and one quiet tick
// lets the window act on it.
inline std::vector<scriptedGame::step> clickSteps(int x, int y) {
    return {[=] { moveMouse(x, y); }, [=] { mouseButton(x, y, true); }, [=] { mouseButton(x, y, false); }, [] {}};
}

}  // namespace kubra::testing
