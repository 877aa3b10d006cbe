#pragma once
// A breath on the stage: its plan (where the jet goes, how strong it is, whether it has
// reached its target), the frame in which its splash is simulated and how that frame lies on
// the stage, and the low-resolution fluid field the splash leaves for the flow shader. All of
// it is rebuilt from the sample and the frames for every picture.
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "animation/breath.h"
#include "animation/library.h"
#include "editor/stage/motion_frame.h"
#include "engine/image.h"
#include "engine/shader.h"

namespace kubra::editor {

// One breath at one tick, in stage pixels (y grows downwards).
struct breathPlan {
    point2 axis;      // unit vector from the mouth to the end point
    point2 normal;    // unit normal at the point of contact, pointing back out of the target
    point2 ground;    // the target's floor point under the receiving socket
    double length = 0;  // mouth to end point
    double arc = 0;     // peak height of the jet's arc
    double width = 0;
    double pressure = 0;  // 0..1
    double mist = 0;      // strength of the splash, 0..1
    double travel = 0;    // how far the jet's front has come, 0..1
    double age = 0;       // ticks since the impact tick, negative before it
    double reach = 0;     // size of the target: its ward radius, else its body size
    double arrival = 0;   // arrival speed of the flight
    double phase = 0;     // how far the breath has played, 0..1
    bool contact = false;  // the jet has reached a different actor
};

// The tick at which a breath meets its target.
int64_t impactTick(const animation::Sample& s);

// Where a breath ends: at the end point, or, when the actor breathes at no one else, 123
// pixels before it and 13 down, into the air on the side the mouth is on.
point2 breathEnd(const animation::Sample& s, point2 mouth, point2 end, const motionFrame& actor);

// The plan of a breath from the mouth to the end point at the target; all zero (and no
// contact) when the two lie less than a pixel apart.
std::pair<breathPlan, bool> planBreath(const animation::Sample& s, point2 mouth, point2 end,
                                       const motionFrame& target);

// A breath's plan with its sample: the bridge between the stage and the splash's own frame.
struct breathFlow {
    breathPlan plan;
    animation::Sample sample;

    // The splash solver's input for a jet that ends at the end point (no ward yet).
    animation::FlowContact contact(point2 end) const;
    // A point of the splash frame (X out of the surface, Y up, Z towards the viewer) on the
    // stage, scaled by k around the origin. With the origin (0, 0) and a velocity it gives
    // stage pixels per tick.
    point2 project(point2 origin, std::array<double, 3> position, double scale) const;
};

inline constexpr int kFieldColumns = 240, kFieldRows = 135;
inline constexpr int kFieldCells = kFieldColumns * kFieldRows;

// The splash's density on a grid of 2 × 2 stage pixels, and its texture for the shader.
struct flowMap {
    struct cell {
        float d = 0, e = 0, f = 0;  // density, density-weighted speed, density-weighted life
    };
    std::vector<cell> cells;      // kFieldCells once made, row-major; filled by deposit
    std::vector<uint8_t> pixels;  // RGBA, four bytes a cell
    engine::Image texture;
    // A splash covers a band of the field's rows, so emptying, encoding and uploading keep to
    // the rows that can hold matter: the rows [top, bottom) that deposits reached since the
    // field was emptied, and the rows [heldTop, heldBottom) outside which the pixels and the
    // texture are empty.
    int top = 0, bottom = 0;
    int heldTop = 0, heldBottom = 0;

    // Makes the field on first use and empties it.
    void reset();
    // Adds a soft round blob of matter around the stage point (x, y); cells off the field
    // are left alone.
    void deposit(double x, double y, double radius, double amount, double e, double f);
    // The cells as texture bytes: density, mean relative speed, mean life, opaque.
    void encode();
    // Encodes the cells and writes them into the texture, made on first use; only the rows
    // that hold matter now or did at the last upload are encoded and written again.
    const engine::Image& upload();

private:
    void encodeRows(int first, int last);
};

// The splash of a breath in contact: runs the solver and leaves its matter in the field.
// Without contact the field is left empty and nothing comes back.
animation::FlowResult projectFluid(flowMap& spray, const animation::FlowContact& c, const breathFlow& flow,
                                   point2 end);

// The breath shader as the renderer holds it: the program over the whole stage, and the
// programs with medium and contact fixed that draw only the region a breath can reach.
struct flowPrograms {
    engine::Shader full;
    std::array<engine::Shader, 4> trimmed;  // by flowVariant(hot, contact)
    bool whole = false;  // draw every breath over the whole stage (the slow reference)
};

// A convex outline, within the stage, of the region the breath pass can change: the jet's
// reach, and in contact the cells of the field that hold matter. Outside it the pass over
// the whole stage writes nothing. Empty when nothing can be drawn.
std::vector<point2> flowArea(const breathPlan& plan, point2 mouth, point2 end, const flowMap& spray);
// The area of a convex outline, in pixels.
double outlineArea(const std::vector<point2>& outline);

// The radius of the ward disc an actor raises, in pixels.
double wardRadius(const animation::Sample& s, const motionFrame& frame);
// How far the ward stands raised: 0 at its first and last tick, 1 in between.
double wardEnvelope(const animation::Sample& s);

}  // namespace kubra::editor
