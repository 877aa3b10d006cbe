#pragma once
// Runs the studio's own loop over a script of input steps, as playStudio does, and keeps the
// last frame the window drew. A slow frame lets several ticks pass before the next draw, so
// what a frame shows is noted when it is drawn, not a tick later.
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "base/image.h"
#include "editor/shell/frame_loop.h"
#include "editor/shell/studio.h"
#include "engine/game.h"
#include "support/input_script.h"

namespace kubra::testing {

class lastFrame : public engine::Game {
public:
    lastFrame(engine::Game& inner, std::function<void(const base::Image&)> drawn) : inner_(inner), drawn_(std::move(drawn)) {}
    base::Result<void> Update() override { return inner_.Update(); }
    void Draw(engine::Image& screen) override {
        inner_.Draw(screen);
        picture = screen.ReadPixels();
        if (drawn_) drawn_(picture);
    }
    std::pair<int, int> Layout(int w, int h) override { return inner_.Layout(w, h); }
    base::Image picture;

private:
    engine::Game& inner_;
    std::function<void(const base::Image&)> drawn_;
};

// The last frame of the studio driven by the steps in a hidden 1440 × 900 window; `drawn`
// sees every frame.
inline base::Image playStudioPicture(editor::studio& s, std::vector<scriptedGame::step> steps,
                                     std::function<void(const base::Image&)> drawn = {}) {
    engine::SetWindowClosingHandled(true);
    editor::studioGame game(s);
    lastFrame frame(game, std::move(drawn));
    scriptedGame script(frame, std::move(steps));
    auto r = engine::RunGame(script, {.Title = "test", .Width = 1440, .Height = 900, .Hidden = true});
    EXPECT_TRUE(r) << r.error().message();
    return std::move(frame.picture);
}

}  // namespace kubra::testing
