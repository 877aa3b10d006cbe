#pragma once
// Game packs exported from the stage: one track per actor motion and direction and one per
// sequence, every tick rendered on the 480 × 270 stage, measured (pivot, sockets, hurt,
// ground and hit rectangles) and handed to the game ZIP builder frame by frame. The export
// runs as a frame export (frame_export.h), one frame per window frame.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "animation/library.h"
#include "base/result.h"
#include "gamepack/builder.h"
#include "gamepack/manifest.h"

namespace kubra::editor {

struct studio;
struct motionFrame;
struct motionPlayer;
struct motionStage;
struct orbitViewport;

// What a game pack holds: every actor (role 0) or one role, in 1, 4 or 8 directions.
struct gameSelection {
    int64_t role = 0;
    int64_t directions = 1;
};

struct gameExport {
    std::unique_ptr<gamepack::Builder> builder;
    std::vector<gamepack::Track> tracks;  // as given to the builder, which adds the frames
    size_t index = 0;                     // the track being rendered
    int64_t tick = 0;                     // the tick within it
    double yaw = 0;                       // base turn of direction 0, radians
};

// One frame drawn: the track's name and, after the last frame, the builder's outcome.
struct gameFrame {
    std::string track;
    bool finished = false;
    base::Result<void> outcome;
};

// Validates the set and its library, lays out the tracks, opens the draft and starts the
// running frame export with a new builder.
base::Result<void> beginGamePackFor(studio& s, const std::string& path, gameSelection selection);
// Renders, measures and adds one frame (`draw` of the running game pack). The renderer's
// extra turn is 0 again whenever this returns.
base::Result<gameFrame> drawGamePack(studio& s, gameExport& pack);
// Leaves the renderer as the export found it.
void finishGamePack(motionStage* stage, gameExport& pack);

// The yaw that turns an actor of the facing ("+x", "-x", "+y", "-y") to direction 0.
double facingYaw(const std::string& facing);
// round(v × 1000) / 1000, halves away from zero.
double round3(double v);

// The screen rectangle around a model-space cuboid, relative to an origin.
gamepack::Rect projectedBounds(const orbitViewport& v, double originX, double originY, const animation::Bounds& bounds);

// Measures one rendered actor frame (`placement` of the actor's player): the pivot in stage
// pixels, the named sockets and the rectangles relative to it. At tick 0 it also sets the
// track's travel and advance.
gamepack::Placement placement(const motionPlayer& player, const animation::Library& lib, const animation::Clip& clip,
                              int64_t tick, gamepack::Track& track, const motionFrame& frame);

}  // namespace kubra::editor
