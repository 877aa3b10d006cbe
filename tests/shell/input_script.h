#pragma once
// Drives the engine's input layer with synthetic window events, one tick at a time, so that
// tests see input exactly as the loop hands it to the editor.
#include <SDL.h>

#include <gtest/gtest.h>

#include "engine/input.h"
#include "../engine/headless.h"

namespace kubra::testing {

class InputScript {
public:
    InputScript() { requireGraphics(); }
    // Lets go of everything the script pressed, so the next test starts from rest.
    ~InputScript() {
        for (SDL_Scancode k : keys_) push(keyEvent(false, k));
        for (uint8_t b : {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT}) push(buttonEvent(false, b));
        tick();
        tick();
    }

    void move(int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        push(e);
        x_ = x;
        y_ = y;
    }
    void press(uint8_t button = SDL_BUTTON_LEFT) { push(buttonEvent(true, button)); }
    void release(uint8_t button = SDL_BUTTON_LEFT) { push(buttonEvent(false, button)); }
    void keyDown(SDL_Scancode k) {
        keys_.push_back(k);
        push(keyEvent(true, k));
    }
    void keyUp(SDL_Scancode k) { push(keyEvent(false, k)); }
    void wheel(float dy) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.y = dy > 0 ? 1 : -1;
        e.wheel.preciseY = dy;
        push(e);
    }
    // Hands the events pushed so far to the input layer as one tick.
    void tick() { engine::ReadPendingInput(); }

private:
    static void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    SDL_Event buttonEvent(bool down, uint8_t button) const {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = button;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = x_;
        e.button.y = y_;
        return e;
    }
    static SDL_Event keyEvent(bool down, SDL_Scancode k) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.scancode = k;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        return e;
    }
    int x_ = -1, y_ = -1;
    std::vector<SDL_Scancode> keys_;
};

}  // namespace kubra::testing
