#pragma once
// Hands synthetic window events to the engine's input layer one tick at a time, without a
// running loop, so that a test can call the editor's input handling between the ticks.
#include <gtest/gtest.h>

#include <vector>

#include "../engine/headless.h"
#include "engine/input.h"
#include "support/input_script.h"

namespace kubra::testing {

class tickInput {
public:
    tickInput() { requireGraphics(); }
    // Lets go of everything pressed, so the next test starts from rest.
    ~tickInput() {
        for (SDL_Scancode k : keys_) key(k, false);
        mouseButton(x_, y_, false, SDL_BUTTON_LEFT);
        mouseButton(x_, y_, false, SDL_BUTTON_RIGHT);
        tick();
        tick();
    }

    void move(int x, int y) {
        moveMouse(x, y);
        x_ = x;
        y_ = y;
    }
    void press(uint8_t button = SDL_BUTTON_LEFT) { mouseButton(x_, y_, true, button); }
    void release(uint8_t button = SDL_BUTTON_LEFT) { mouseButton(x_, y_, false, button); }
    void keyDown(SDL_Scancode k) {
        keys_.push_back(k);
        key(k, true);
    }
    void keyUp(SDL_Scancode k) { key(k, false); }
    void wheel(float dy) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.y = dy > 0 ? 1 : -1;
        e.wheel.preciseY = dy;
        pushEvent(e);
    }
    // The events pushed so far become one tick's input.
    void tick() { engine::ReadPendingInput(); }

private:
    int x_ = -1, y_ = -1;
    std::vector<SDL_Scancode> keys_;
};

}  // namespace kubra::testing
