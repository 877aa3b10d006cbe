#pragma once
// One actor at one moment on the stage, and the cache that keeps rendered actors between
// pictures: a key says exactly what a picture of the actor depends on, so a preview that
// plays at 60 ticks a second renders each pose only once.
#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>

#include "animation/library.h"
#include "animation/rig.h"
#include "editor/viewport/edge_settings.h"
#include "editor/viewport/orbit_viewport.h"
#include "engine/image.h"
#include "voxel/document.h"

namespace kubra::editor {

// A point on the stage, in pixels.
struct point2 {
    double x = 0, y = 0;
    friend bool operator==(const point2&, const point2&) = default;
};

// The ward disc an actor raises; zero when none.
struct wardPlane {
    point2 center;
    double radius = 0;
};

// How big a flame on top of an actor is drawn.
struct flameSize {
    double size = 0, height = 0, sway = 0;
};

// One rendered actor at one moment, in stage pixels. A role without an actor reads as a
// frame with every field zero.
struct motionFrame {
    wardPlane ward;
    engine::Image image;  // the actor alone on a transparent 480 × 270 image
    uint64_t lastUse = 0;  // the renderer's use counter when the cached frame was last used
    gameGeometry shape;   // the model's footprint, in model units
    point2 body, head, foot, top;
    double radius = 0;  // at least 3 for a measured actor
    std::map<std::string, point2> sockets;
    std::map<std::string, point2> floor;  // the sockets dropped to the height of the feet
    // The part of image that is not transparent (empty when all of it is), so drawing the
    // frame touches only the pixels it changes.
    engine::Rect covered;

    // A named point of the actor facing +1 (right) or −1 (left): its own socket of that
    // name, else the anchor the name stands for.
    point2 socket(const std::string& name, double facing) const;
    // The flame drawn on the actor's top; kept inside the stage when asked.
    flameSize flameExtent(bool keepOnStage, double power) const;
};

// Everything an actor's picture depends on, compared field by field.
struct motionFrameKey {
    const voxel::Document* doc = nullptr;  // by identity: the model drawn
    int64_t clip = 0;  // a pose list with sockets of its own poses
    int64_t pose = 0;  // the key of that pose list
    std::string kind;  // rig-deformed clips only
    int64_t step = 0, steps = 0;
    int64_t power = 0, lean = 0;
    bool reverse = false;
    std::string axis;
    edgeSettings edges;  // painted-edge settings, for the main layer only

    auto fields() const {
        return std::tie(doc, clip, pose, kind, step, steps, power, lean, reverse, axis, edges.painted, edges.bevel,
                        edges.tint);
    }
    friend bool operator==(const motionFrameKey& a, const motionFrameKey& b) { return a.fields() == b.fields(); }
    friend bool operator<(const motionFrameKey& a, const motionFrameKey& b) { return a.fields() < b.fields(); }
};

// What a key needs to know of the sample and the model.
struct frameKeyInput {
    const animation::Sample* sample = nullptr;  // none or without a clip: the model as it is
    const voxel::Document* model = nullptr;
    edgeSettings edges;
};
// The key of a sample's picture. A pose list shows its playing key's model (key 0, and any
// key without a model of its own, shows the model itself); other clips are quantised to at
// most 24 steps over their run.
motionFrameKey frameKeyOf(const frameKeyInput& in);

// One actor role in one framing, with its own viewport and frame cache.
struct motionPlayer {
    std::shared_ptr<const animation::Library> book;  // the library the frames were made from
    std::shared_ptr<animation::Rig> rig;
    std::shared_ptr<orbitViewport> view;
    std::map<motionFrameKey, motionFrame> frames;
    const voxel::Document* base = nullptr;  // by identity: what the measures below came from
    std::array<double, 3> focus{};
    double span = 0;
    animation::Point pivot;
    double height = 1;

    // Releases every cached image and forgets the frames.
    void dropFrames();
};

// Player keys: the role for normal framing, the negated role for a portrait, so a portrait
// never disturbs the actor's own cache.
inline int64_t playerKey(int64_t role, bool portrait) { return portrait ? -role : role; }

// The most frames a renderer keeps over all its players.
inline size_t frameBound(int64_t pageFrames) { return size_t(std::max<int64_t>(128, pageFrames)); }

// Draws the covered part of a frame's image onto dst, unmoved; the same pixels as drawing
// the whole image with source-over blending.
void drawFrame(engine::Image& dst, const motionFrame& f);

// Makes room for one more frame within the bound: when the players already hold that many,
// the least recently used frame over all players leaves and its image is handed back for
// reuse; otherwise nothing leaves and a null image comes back.
engine::Image makeRoom(std::map<int64_t, motionPlayer>& players, size_t bound);

}  // namespace kubra::editor
