// Draws the interface's icon strip: 33 white line icons of 72 × 72 pixels side by side,
// each designed on a 24-unit grid with 2-unit strokes and round ends. The build runs this
// and carries the PNG inside the program.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/image.h"
#include "base/png.h"

namespace {

constexpr int kCell = 72;
constexpr double kUnit = 3.0;  // pixels per design unit
constexpr double kStroke = 2.0;

struct V {
    double x, y;
};

double segmentDistance(V p, V a, V b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len = dx * dx + dy * dy;
    double t = len > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
    return std::sqrt(ex * ex + ey * ey);
}

// One icon as a set of shapes; each shape gives its coverage at a point in design units.
class icon {
public:
    using shape = std::function<double(V)>;  // signed distance: negative inside

    icon& line(std::vector<V> pts, double width = kStroke) {
        shapes_.push_back([pts, width](V p) {
            double d = 1e9;
            for (size_t i = 0; i + 1 < pts.size(); ++i) d = std::min(d, segmentDistance(p, pts[i], pts[i + 1]));
            return d - width / 2;
        });
        return *this;
    }
    icon& closed(std::vector<V> pts, double width = kStroke) {
        pts.push_back(pts.front());
        return line(pts, width);
    }
    icon& arc(V c, double r, double a0, double a1, double width = kStroke) {
        std::vector<V> pts;
        const int n = std::max(8, int(std::fabs(a1 - a0) * r * 2));
        for (int i = 0; i <= n; ++i) {
            const double a = a0 + (a1 - a0) * i / n;
            pts.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
        }
        return line(pts, width);
    }
    icon& circle(V c, double r, double width = kStroke) { return arc(c, r, 0, 2 * M_PI, width); }
    icon& disc(V c, double r) {
        shapes_.push_back([c, r](V p) { return std::hypot(p.x - c.x, p.y - c.y) - r; });
        return *this;
    }
    // A filled convex polygon (corners in either order).
    icon& fill(std::vector<V> pts) {
        shapes_.push_back([pts](V p) {
            double edge = 1e9;
            bool inside = false;
            for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
                edge = std::min(edge, segmentDistance(p, pts[j], pts[i]));
                if ((pts[i].y > p.y) != (pts[j].y > p.y) &&
                    p.x < (pts[j].x - pts[i].x) * (p.y - pts[i].y) / (pts[j].y - pts[i].y) + pts[i].x)
                    inside = !inside;
            }
            return inside ? -edge : edge;
        });
        return *this;
    }
    icon& box(double x0, double y0, double x1, double y1, double radius, double width = kStroke) {
        const double r = radius;
        std::vector<V> pts;
        auto corner = [&](double cx, double cy, double from) {
            for (int i = 0; i <= 6; ++i) {
                const double a = from + M_PI / 2 * i / 6;
                pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
            }
        };
        corner(x1 - r, y0 + r, -M_PI / 2);
        corner(x1 - r, y1 - r, 0);
        corner(x0 + r, y1 - r, M_PI / 2);
        corner(x0 + r, y0 + r, M_PI);
        return closed(pts, width);
    }

    // Coverage of one pixel, from 4 × 4 samples of the union of the shapes.
    double coverage(int px, int py) const {
        double sum = 0;
        for (int sy = 0; sy < 4; ++sy)
            for (int sx = 0; sx < 4; ++sx) {
                const V p{(px + (sx + 0.5) / 4) / kUnit, (py + (sy + 0.5) / 4) / kUnit};
                double d = 1e9;
                for (const auto& s : shapes_) d = std::min(d, s(p));
                if (d <= 0) sum += 1;
            }
        return sum / 16;
    }

private:
    std::vector<shape> shapes_;
};

constexpr double pi = M_PI;

std::vector<icon> icons() {
    std::vector<icon> out(33);
    // Box: a cube seen from a corner.
    out[0].closed({{12, 2.5}, {20.5, 7}, {20.5, 17}, {12, 21.5}, {3.5, 17}, {3.5, 7}})
        .line({{3.5, 7}, {12, 11.5}, {20.5, 7}})
        .line({{12, 11.5}, {12, 21.5}});
    // Gamepad2: a rounded pad with a cross and two buttons.
    out[1].box(2, 7, 22, 18, 5).line({{6, 12.5}, {10, 12.5}}).line({{8, 10.5}, {8, 14.5}}).disc({15.5, 11.5}, 1.3).disc({18, 14}, 1.3);
    // Columns2: a frame split in two.
    out[2].box(3, 3, 21, 21, 2.5).line({{12, 3}, {12, 21}});
    // Download: an arrow into a tray.
    out[3].line({{12, 3}, {12, 15}}).line({{7, 10}, {12, 15}, {17, 10}}).line({{3, 15}, {3, 20}, {21, 20}, {21, 15}});
    // ChevronDown.
    out[4].line({{6, 9}, {12, 15}, {18, 9}});
    // Grid3x3.
    out[5].box(3, 3, 21, 21, 2).line({{9, 3}, {9, 21}}).line({{15, 3}, {15, 21}}).line({{3, 9}, {21, 9}}).line({{3, 15}, {21, 15}});
    // RotateCw: an open circle with its arrow head.
    out[6].arc({12, 12}, 8, -pi / 2 + 0.35, 1.5 * pi - 0.2).line({{14, 1.5}, {19, 4}, {15.5, 8.5}});
    // Scan: four corners.
    out[7].line({{3, 8}, {3, 3}, {8, 3}}).line({{16, 3}, {21, 3}, {21, 8}}).line({{21, 16}, {21, 21}, {16, 21}}).line({{8, 21}, {3, 21}, {3, 16}});
    // Check.
    out[8].line({{4, 12.5}, {9.5, 18}, {20, 6.5}});
    // Maximize: corners pointing out.
    out[9].line({{3, 9}, {3, 3}, {9, 3}}).line({{15, 3}, {21, 3}, {21, 9}}).line({{21, 15}, {21, 21}, {15, 21}}).line({{9, 21}, {3, 21}, {3, 15}})
        .line({{3, 3}, {9, 9}}).line({{21, 21}, {15, 15}});
    // Minimize: corners pointing in.
    out[10].line({{3, 9}, {9, 9}, {9, 3}}).line({{15, 3}, {15, 9}, {21, 9}}).line({{21, 15}, {15, 15}, {15, 21}}).line({{9, 21}, {9, 15}, {3, 15}});
    // Play.
    out[11].fill({{7, 4}, {19.5, 12}, {7, 20}}).closed({{7, 4}, {19.5, 12}, {7, 20}});
    // Pause.
    out[12].box(5, 4, 10, 20, 1.5).box(14, 4, 19, 20, 1.5);
    // Repeat: two arrows going round.
    out[13].line({{3, 11}, {3, 8}, {5, 6}, {20, 6}}).line({{17, 3}, {20, 6}, {17, 9}}).line({{21, 13}, {21, 16}, {19, 18}, {4, 18}}).line({{7, 15}, {4, 18}, {7, 21}});
    // ChevronLeft, ChevronRight.
    out[14].line({{15, 6}, {9, 12}, {15, 18}});
    out[15].line({{9, 6}, {15, 12}, {9, 18}});
    // FolderOpen: a folder with its front flap tilted.
    out[16].line({{3, 19}, {3, 5}, {9, 5}, {11, 7.5}, {18, 7.5}, {18, 10.5}}).line({{3, 19}, {6.5, 11}, {22, 11}, {18.5, 19}, {3, 19}});
    // Plus.
    out[17].line({{12, 4}, {12, 20}}).line({{4, 12}, {20, 12}});
    // Settings2: two sliders with their knobs.
    out[18].line({{3, 7}, {13, 7}}).line({{19, 7}, {21, 7}}).circle({16, 7}, 2.7).line({{3, 17}, {5, 17}}).line({{11, 17}, {21, 17}}).circle({8, 17}, 2.7);
    // Layers: three stacked sheets.
    out[19].closed({{12, 3}, {21, 8}, {12, 13}, {3, 8}}).line({{3, 12.5}, {12, 17.5}, {21, 12.5}}).line({{3, 16.5}, {12, 21.5}, {21, 16.5}});
    // Folder.
    out[20].closed({{3, 5}, {9, 5}, {11, 7.5}, {21, 7.5}, {21, 19}, {3, 19}});
    // SlidersHorizontal: three rails with stops.
    out[21].line({{3, 6}, {21, 6}}).line({{3, 12}, {21, 12}}).line({{3, 18}, {21, 18}}).line({{15, 3.5}, {15, 8.5}}).line({{8, 9.5}, {8, 14.5}}).line({{17, 15.5}, {17, 20.5}});
    // Pencil.
    out[22].closed({{16, 3.5}, {20.5, 8}, {8, 20.5}, {3.5, 20.5}, {3.5, 16}}).line({{13.5, 6}, {18, 10.5}});
    // Ruler: a slanted bar with ticks.
    out[23].closed({{2.5, 16}, {16, 2.5}, {21.5, 8}, {8, 21.5}}).line({{6.5, 12}, {8.5, 14}}).line({{10, 8.5}, {12.5, 11}}).line({{13.5, 5}, {15.5, 7}});
    // Clock3: hands at three o'clock.
    out[24].circle({12, 12}, 9).line({{12, 6.5}, {12, 12}, {16, 12}});
    // MessageSquare: a speech box with a tail.
    out[25].line({{4, 20.5}, {4, 5.5}, {5.5, 4}, {18.5, 4}, {20, 5.5}, {20, 14.5}, {18.5, 16}, {8.5, 16}, {4, 20.5}});
    // X.
    out[26].line({{6, 6}, {18, 18}}).line({{18, 6}, {6, 18}});
    // Undo2: an arrow bending back to the left.
    out[27].line({{8.5, 4.5}, {4, 9}, {8.5, 13.5}}).line({{4, 9}, {15, 9}}).arc({15, 14.5}, 5.5, -pi / 2, pi / 2).line({{15, 20}, {10, 20}});
    // GripVertical: two columns of dots.
    for (double y : {5.0, 12.0, 19.0}) out[28].disc({9, y}, 1.6).disc({15, y}, 1.6);
    // CirclePlus.
    out[29].circle({12, 12}, 9).line({{12, 8}, {12, 16}}).line({{8, 12}, {16, 12}});
    // Palette: a round board with paint wells and a thumb hole.
    out[30].arc({12, 12}, 9, -0.25 * pi, 1.75 * pi - 0.9).line({{18.4, 5.6}, {15.5, 11}, {19, 14}, {20.5, 15}})
        .disc({8, 9}, 1.4).disc({12, 6.5}, 1.4).disc({7.5, 14}, 1.4).disc({12, 17}, 1.4);
    // Save: a disk with its shutter and label.
    out[31].closed({{3.5, 3.5}, {16.5, 3.5}, {20.5, 7.5}, {20.5, 20.5}, {3.5, 20.5}}).line({{7.5, 3.5}, {7.5, 8.5}, {15, 8.5}, {15, 3.5}}).line({{7, 20.5}, {7, 14}, {17, 14}, {17, 20.5}});
    // Eye.
    out[32].arc({12, 21}, 13, -pi / 2 - 0.9, -pi / 2 + 0.9).arc({12, 3}, 13, pi / 2 - 0.9, pi / 2 + 0.9).circle({12, 12}, 3.2);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_icon_strip out.png\n");
        return 2;
    }
    const auto all = icons();
    kubra::base::Image strip(kCell * int(all.size()), kCell);
    for (size_t i = 0; i < all.size(); ++i) {
        for (int y = 0; y < kCell; ++y)
            for (int x = 0; x < kCell; ++x) {
                const double c = all[i].coverage(x, y);
                if (c > 0) strip.set(int(i) * kCell + x, y, {255, 255, 255, uint8_t(std::lround(c * 255))});
            }
    }
    auto png = kubra::base::EncodePNG(strip);
    if (!png) {
        std::fprintf(stderr, "%s\n", png.error().message().c_str());
        return 1;
    }
    std::ofstream(argv[1], std::ios::binary) << *png;
    return 0;
}
