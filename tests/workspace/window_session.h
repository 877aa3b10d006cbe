#pragma once
// A studio over a fresh workspace with the GPU viewport, in the running window at
// 1440 × 900, driven by scripted mouse and key events.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "../engine/headless.h"
#include "editor/shell/frame_loop.h"
#include "editor/shell/game_request.h"
#include "editor/shell/workbench.h"
#include "fixture.h"
#include "support/input_script.h"

namespace kubra::editor {

using step = kubra::testing::scriptedGame::step;

struct windowSession {
    testing::workspaceStudio w{"agent-window"};
    studio& s = *w.s;

    windowSession() {
        kubra::testing::requireGraphics();
        auto orbit = newOrbit();
        EXPECT_TRUE(orbit) << orbit.error().message();
        s.orbit = std::make_unique<orbitViewport>(std::move(*orbit));
        s.workspace.agent->RenderGame = gameRequestHook(s);
        EXPECT_TRUE(startWorkbench(s, "", "1440x900"));
    }

    void play(std::vector<step> steps) {
        steps.push_back([] {});
        engine::SetWindowClosingHandled(true);
        studioGame game(s);
        kubra::testing::scriptedGame script(game, std::move(steps));
        auto r = engine::RunGame(script, {.Title = "test", .Width = 1440, .Height = 900, .Hidden = true});
        ASSERT_TRUE(r) << r.error().message();
    }

    // Runs the loop until done() holds, for at most ten seconds of ticks.
    void playUntil(std::function<bool()> done) {
        struct untilDone : engine::Game {
            engine::Game& inner;
            std::function<bool()> done;
            int ticks = 0;
            untilDone(engine::Game& g, std::function<bool()> d) : inner(g), done(std::move(d)) {}
            base::Result<void> Update() override {
                TRY(inner.Update());
                if (done() || ++ticks > 600) return engine::Termination();
                return {};
            }
            void Draw(engine::Image& screen) override { inner.Draw(screen); }
            std::pair<int, int> Layout(int w, int h) override { return inner.Layout(w, h); }
        };
        engine::SetWindowClosingHandled(true);
        studioGame game(s);
        untilDone loop(game, std::move(done));
        auto r = engine::RunGame(loop, {.Title = "test", .Width = 1440, .Height = 900, .Hidden = true});
        ASSERT_TRUE(r) << r.error().message();
    }
};

inline void click(std::vector<step>& steps, Point p) {
    steps.push_back([p] { kubra::testing::moveMouse(p.X, p.Y); });
    steps.push_back([p] { kubra::testing::mouseButton(p.X, p.Y, true); });
    steps.push_back([p] { kubra::testing::mouseButton(p.X, p.Y, false); });
}

// Control held around a press of the key, one event per tick.
inline void ctrlKey(std::vector<step>& steps, SDL_Scancode k) {
    steps.push_back([] { kubra::testing::key(SDL_SCANCODE_LCTRL, true); });
    steps.push_back([k] { kubra::testing::key(k, true); });
    steps.push_back([k] { kubra::testing::key(k, false); });
    steps.push_back([] { kubra::testing::key(SDL_SCANCODE_LCTRL, false); });
}

}  // namespace kubra::editor
