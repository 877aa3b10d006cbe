#pragma once
// The breath effect's two computations: its flight along the path from source to target
// (a closed formula of the medium's drag and buoyancy), and the contact flow, a small
// particle-and-grid simulation of the jet striking the target and spreading over it and the
// floor. Both are pure: the flow is recomputed from scratch for every tick asked for.

#include <cstdint>
#include <utility>
#include <vector>

#include "animation/library.h"

namespace kubra::animation {

// The five constants of a medium.
struct Fluid {
    double Density = 0;
    double Drag = 0;
    double Viscosity = 0;
    double Restitution = 0;
    double Cooling = 0;
    friend bool operator==(const Fluid&, const Fluid&) = default;
};

// The constants of the clip's medium ("flame", "water", anything else frost-like).
Fluid FluidOf(const Clip& clip);
// Positive for media lighter than 1 (they rise), negative for heavier ones.
double Buoyancy(const Fluid& f);

struct Flight {
    double Progress = 0;       // fraction of the path covered, 0..1
    double ArrivalSpeed = 0;   // path lengths per tick at arrival
    double MidHeight = 0;      // displacement of the path's middle; positive for dense media
};

// The flight of a breath sample (its clip, local tick, duration and impact tick).
Flight BreathFlight(const Sample& s);
// The progress of the flight before the arrival tick, 1 from then on.
double BreathTravel(const Sample& s);

// One particle of the contact flow.
struct Parcel {
    int64_t ID = 0;
    double X = 0, Y = 0, Z = 0;
    double VX = 0, VY = 0, VZ = 0;
    double Mass = 0;
    double Life = 0;
    int64_t Age = 0;
    bool Hit = false;
};

// The input of one contact flow. The target's surface is the plane X = 0; parcels arrive
// from positive X; Y is up; Z is across.
struct FlowContact {
    int64_t Tick = 0;      // steps since the breath began to arrive
    int64_t Span = 0;      // ticks during which it keeps arriving
    double Speed = 0;      // arrival speed per tick
    double Radius = 0;     // radius of the arriving jet
    double Floor = 0;      // the floor is the plane Y = −Floor
    double Slope = 0;      // rise in Y per unit travelled towards the target
    double Strength = 0;   // scale of every parcel's mass
    double Center = 0;     // height of the target disc's centre above the jet's axis
    animation::Fluid Fluid;
};

struct FlowResult {
    std::vector<Parcel> Parcels;   // alive at step Tick
    std::vector<Parcel> Embers;    // thrown off during the last 18 steps
};

// The parcels alive at step Tick and the embers of the last 18 steps; both empty for a
// negative tick or a speed, strength or density that is not positive.
FlowResult SolveWithEmbers(const FlowContact& contact);

}  // namespace kubra::animation
