#pragma once
// The solid bits of a breath: blocks of spray in the jet, drops and chunks of the splash and
// sparks of flame, drawn as flat quads with the white stroke sprite. Every grain comes from
// the plan, the splash's particles and a fixed integer hash, so a frame's grains never vary.
#include <cstdint>
#include <string>
#include <vector>

#include "animation/breath.h"
#include "base/image.h"
#include "editor/stage/breath.h"
#include "engine/image.h"

namespace kubra::editor {

enum class grainKind : uint8_t { grainChunk = 0, grainStreak = 1, grainDrop = 2, grainEmber = 3 };

struct breathGrain {
    grainKind kind = grainKind::grainChunk;
    double heat = 0;  // 1 in the jet, else the particle's life
    point2 pos;
    point2 velocity;  // stage pixels per tick
    double depth = 0;  // negative behind the jet
    double size = 0;
    double alpha = 0;
    double spin = 0;  // phase of the grain's flicker and turn, radians
};

// A number in [0, 1) from an integer, the same on every run.
double grainHash(int64_t n);

// Kept by the renderer and reused: only the lengths are reset for each breath.
struct breathGrains {
    std::vector<breathGrain> dots;  // sorted by depth
    int64_t split = 0;              // indices of the grains behind the jet
    std::vector<engine::Vertex> vertices;
    std::vector<uint32_t> indices;

    // The grains of the jet, the splash and the embers, back to front.
    void collect(const breathFlow& flow, point2 mouth, point2 end, const std::vector<animation::Parcel>& parcels,
                 const std::vector<animation::Parcel>& embers);
    // The quads of the grains in the breath's colour and medium, and the split between the
    // grains behind the jet and those in front of it.
    void build(base::RGBA color, const std::string& medium);
    // The quads of one grain of flame.
    void ember(const breathGrain& g, base::RGBA color, double w, double v, double b);
    // One quad of a colour at an alpha, corners in order.
    void face(base::RGBA color, point2 p1, point2 p2, point2 p3, point2 p4, double alpha);
    // A square aligned to the pixels, centred near (x, y).
    void dot(base::RGBA color, double x, double y, double size, double alpha);
};

}  // namespace kubra::editor
