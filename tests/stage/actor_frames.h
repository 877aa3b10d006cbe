#pragma once
// A stand-in actor frame for the stage tests: body, head, feet and top around one point.
#include "editor/stage/motion_frame.h"

namespace kubra::editor::testing {

inline motionFrame actorAt(double x, double y, double radius = 25) {
    motionFrame f;
    f.body = {x, y};
    f.head = {x, y - 20};
    f.foot = {x, y + 30};
    f.top = {x, y - 40};
    f.radius = radius;
    return f;
}

}  // namespace kubra::editor::testing
