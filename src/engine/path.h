#pragma once
#include <vector>

#include "engine/color.h"
#include "engine/image.h"

namespace kubra::engine {

// A vector path of sub-paths made of lines and quadratic and cubic curves, in the
// target's pixel coordinates.
class Path {
public:
    enum class Op { Move, Line, Quad, Cubic, Close };
    struct Command {
        Op op;
        float x[3], y[3];
    };

    void MoveTo(float x, float y);
    void LineTo(float x, float y);
    void QuadTo(float cx, float cy, float x, float y);
    void CubicTo(float c1x, float c1y, float c2x, float c2y, float x, float y);
    void Close();
    // An arc of the circle around (cx, cy) from angle a0 to a1 (radians, clockwise on
    // screen for a1 > a0), joined to the current point by a line.
    void Arc(float cx, float cy, float radius, float a0, float a1);

    const std::vector<Command>& Commands() const { return cmds_; }
    bool Empty() const { return cmds_.empty(); }

private:
    std::vector<Command> cmds_;
    bool open_ = false;
    float startX_ = 0, startY_ = 0, curX_ = 0, curY_ = 0;
};

enum class FillRule { NonZero, EvenOdd };
enum class LineCap { Butt, Round, Square };
enum class LineJoin { Miter, Bevel, Round };

struct FillOptions {
    FillRule Rule = FillRule::NonZero;
    bool AntiAlias = true;
    Blend Mode = Blend::SourceOver;
};

struct StrokeOptions {
    float Width = 1;
    LineCap Cap = LineCap::Butt;
    LineJoin Join = LineJoin::Miter;
    float MiterLimit = 10;
    bool AntiAlias = true;
    Blend Mode = Blend::SourceOver;
};

// Fills the path's inside in a colour (straight alpha), clipped to the target's bounds.
void FillPath(Image& dst, const Path& path, ColorScale color, const FillOptions& opts = {});
// Strokes the path's lines; open sub-paths get caps, closed ones joins all round.
void StrokePath(Image& dst, const Path& path, ColorScale color, const StrokeOptions& opts = {});

}  // namespace kubra::engine
