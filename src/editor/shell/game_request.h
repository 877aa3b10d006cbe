#pragma once
// Game previews for assistants: tool threads hand a model to the window loop, which draws it
// with a camera of its own in the next frame and hands the picture back.
#include <chrono>
#include <memory>
#include <vector>

#include "base/result.h"
#include "editor/game/game_shot.h"
#include "editor/shell/studio.h"
#include "editor/viewport/orbit_viewport.h"

namespace kubra::editor {

// On a tool thread: sends the shot and waits for its picture, as PNG. Gives up at the
// deadline or after `limit`, whichever comes first, with the same error either way.
base::Result<std::string> requestGame(shotChannel& shots, std::chrono::steady_clock::time_point deadline,
                                      const voxel::Document& doc, const kubra::studio::GameView& view,
                                      std::chrono::milliseconds limit = kShotLimit);

// The agent's render hook over the studio's shot channel.
kubra::studio::Agent::RenderHook gameRequestHook(studio& s, std::chrono::milliseconds limit = kShotLimit);

// On the window loop, once per drawn frame: answers one waiting shot, if any, and never waits.
void drawGameRequest(studio& s);

// The camera of candidate pictures over `main`'s shaders and outline, with the model uploaded
// and the view's settings applied; not drawn yet.
orbitViewport candidateCamera(const orbitViewport& main, const voxel::Document& doc,
                              const kubra::studio::GameView& view);

// candidateCamera framed for the view and drawn.
orbitViewport renderCandidate(const orbitViewport& main, const voxel::Document& doc,
                              const kubra::studio::GameView& view);


}  // namespace kubra::editor
