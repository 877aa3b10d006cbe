#pragma once
#include <algorithm>
#include <cmath>

namespace kubra::engine {

// An integer point in pixels.
struct Point {
    int X = 0, Y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// An integer rectangle: Min inclusive, Max exclusive.
struct Rect {
    Point Min, Max;

    int Dx() const { return Max.X - Min.X; }
    int Dy() const { return Max.Y - Min.Y; }
    bool Empty() const { return Min.X >= Max.X || Min.Y >= Max.Y; }
    bool Contains(Point p) const { return Min.X <= p.X && p.X < Max.X && Min.Y <= p.Y && p.Y < Max.Y; }
    Rect Intersect(const Rect& o) const {
        Rect r{{std::max(Min.X, o.Min.X), std::max(Min.Y, o.Min.Y)},
               {std::min(Max.X, o.Max.X), std::min(Max.Y, o.Max.Y)}};
        if (r.Empty()) return {};
        return r;
    }
    // The smallest rectangle covering both; an empty one adds nothing.
    Rect Union(const Rect& o) const {
        if (Empty()) return o.Empty() ? Rect{} : o;
        if (o.Empty()) return *this;
        return {{std::min(Min.X, o.Min.X), std::min(Min.Y, o.Min.Y)}, {std::max(Max.X, o.Max.X), std::max(Max.Y, o.Max.Y)}};
    }
    friend bool operator==(const Rect&, const Rect&) = default;
};

inline Rect MakeRect(int x0, int y0, int x1, int y1) { return Rect{{x0, y0}, {x1, y1}}; }

// An affine transform of the plane: (x, y) → (A·x + B·y + Tx, C·x + D·y + Ty).
struct GeoM {
    double A = 1, B = 0, C = 0, D = 1, Tx = 0, Ty = 0;

    // Each operation applies after the transform so far.
    GeoM& Translate(double x, double y) { Tx += x; Ty += y; return *this; }
    GeoM& Scale(double sx, double sy) {
        A *= sx; B *= sx; Tx *= sx;
        C *= sy; D *= sy; Ty *= sy;
        return *this;
    }
    GeoM& Rotate(double theta) {
        const double s = std::sin(theta), c = std::cos(theta);
        return Concat(GeoM{c, -s, s, c, 0, 0});
    }
    // Applies other after this transform.
    GeoM& Concat(const GeoM& o) {
        const GeoM m{o.A * A + o.B * C, o.A * B + o.B * D, o.C * A + o.D * C, o.C * B + o.D * D,
                     o.A * Tx + o.B * Ty + o.Tx, o.C * Tx + o.D * Ty + o.Ty};
        *this = m;
        return *this;
    }
    void Apply(double x, double y, double& ox, double& oy) const {
        ox = A * x + B * y + Tx;
        oy = C * x + D * y + Ty;
    }
};

}  // namespace kubra::engine
