/*
 * Carries a voxel model from a tool thread to the window loop and brings its rendered picture back
 * as PNG. The requesting side copies what it was given into a shot, queues it on a shared channel
 * and blocks on a one-picture reply channel. The window side takes a waiting shot, renders it with
 * a camera derived from the main viewport and answers. A single time limit covers both the wait to
 * queue and the wait for the picture.
 */
#include "editor/viewport/looks.h"  // before the studio, whose name hides the studio namespace
#include "editor/shell/game_request.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/png.h"

namespace kubra::editor {
namespace {

constexpr double kCandidateYaw = -2.02, kCandidatePitch = 0.444, kCandidateZoom = 0.86;

base::Error late() { return base::Error("the window did not draw the preview in time"); }

// Copies the model into the shot, so the window loop can still read it after the caller has given
// up and gone. Growing the vector moves only the shared pointers, so raw pointers taken from
// earlier entries stay valid.
std::shared_ptr<const voxel::Document> own(const voxel::Document* d,
                                           std::vector<std::shared_ptr<const voxel::Document>>& models) {
    if (!d) return nullptr;
    models.push_back(std::make_shared<const voxel::Document>(*d));
    return models.back();
}

}  // namespace

base::Result<std::string> requestGame(shotChannel& shots, std::chrono::steady_clock::time_point deadline,
                                      const voxel::Document& doc, const kubra::studio::GameView& view,
                                      std::chrono::milliseconds limit) {
    const auto until = std::min(deadline, std::chrono::steady_clock::now() + limit);
    gameShot shot;
    shot.doc = std::make_shared<const voxel::Document>(doc);
    shot.view = view;
    shot.view.Framing = own(view.Framing, shot.models).get();
    shot.view.Paired = own(view.Paired, shot.models).get();
    shot.reply = std::make_shared<base::Chan<base::Image>>(1);
    // Kept separately because the shot itself is moved into the channel.
    const auto reply = shot.reply;
    if (!shots.sendUntil(std::move(shot), until)) {
        // Refused before its time: the window stopped the connection and will not draw it.
        if (std::chrono::steady_clock::now() < until)
            return base::Error("the connection was stopped before the window drew the preview");
        return late();
    }
    auto img = reply->recvUntil(until);
    if (!img) return late();
    return base::EncodePNG(*img);
}

kubra::studio::Agent::RenderHook gameRequestHook(studio& s, std::chrono::milliseconds limit) {
    // The hook holds the channel rather than the studio, so the channel lives at least as long as
    // the hook.
    std::shared_ptr<shotChannel> shots = s.agentShots;
    return [shots, limit](std::chrono::steady_clock::time_point deadline, const voxel::Document& doc,
                          const kubra::studio::GameView& view) { return requestGame(*shots, deadline, doc, view, limit); };
}

void drawGameRequest(studio& s) {
    if (!s.orbit || !s.agentShots) return;
    auto shot = s.agentShots->try_recv();
    if (!shot) return;
    orbitViewport v = renderCandidate(*s.orbit, *shot->doc, shot->view);
    base::Image img = v.surface.ReadPixels();
    // The reply has room for this one picture; a tool that gave up drops it with the channel.
    shot->reply->sendUntil(std::move(img), std::chrono::steady_clock::now());
    v.disposeImages();
}

orbitViewport candidateCamera(const orbitViewport& main, const voxel::Document& doc,
                              const kubra::studio::GameView& view) {
    orbitViewport v = derivedViewport(main);
    v.toonMix = 100;
    v.toonCut = 50;
    v.finish = 2;
    v.yaw = kCandidateYaw;
    v.pitch = kCandidatePitch;
    v.zoom = kCandidateZoom;
    v.dirty = true;
    v.upload(doc);
    v.setOutline(int(view.Outline));
    v.setInkWidth(view.Ink < 1 ? 0 : int(std::min<int64_t>(view.Ink, 8)));
    // Direction counts eighths of a turn: 2 gives -2.02 + 1.571 = -0.449 radians.
    v.yaw = kCandidateYaw + std::numbers::pi * double(view.Direction) * 0.25;
    v.setLight(int(view.Light));
    v.setFinish(int(view.Finish));
    // When the look is not found, Mix and Shadow go unused.
    if (auto look = lookIndex(view.Look)) {
        v.setLook(*look);
        v.setToon(int(view.Mix), int(view.Shadow));
    }
    return v;
}

orbitViewport renderCandidate(const orbitViewport& main, const voxel::Document& doc,
                              const kubra::studio::GameView& view) {
    orbitViewport v = candidateCamera(main, doc, view);
    if (view.Framing) {
        // Only the measurements are replaced, not the uploaded model: the zoom fits Framing while
        // the candidate is what gets drawn.
        v.geometry = measureGame(*view.Framing);
        v.zoom = v.zoomWithPadding(16);
    } else {
        v.zoom = v.sheetZoom();
    }
    // Comes last, so Paired decides the zoom when both models are given.
    if (view.Paired) {
        v.geometry = measureGame(*view.Paired);
        v.zoom = v.sheetZoom();
    }
    v.render();
    return v;
}

}  // namespace kubra::editor
