#include "editor/stage/example_models.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "voxel/model_blocks.h"

namespace kubra::editor {

namespace {

using voxel::Document;
using voxel::Material;

using namespace voxel::blocks;

void ellipsoid(Document& d, std::array<double, 3> c, std::array<double, 3> r, int64_t colour) {
    for (int64_t z = int64_t(c[2] - r[2]); z <= int64_t(c[2] + r[2]); ++z)
        for (int64_t y = int64_t(c[1] - r[1]); y <= int64_t(c[1] + r[1]); ++y)
            for (int64_t x = int64_t(c[0] - r[0]); x <= int64_t(c[0] + r[0]); ++x) {
                const double u = (x + 0.5 - c[0]) / r[0], v = (y + 0.5 - c[1]) / r[1], w = (z + 0.5 - c[2]) / r[2];
                if (u * u + v * v + w * w <= 1) put(d, x, y, z, colour);
            }
}

// A round rod between two points (cell centres), for limbs, necks and tails.
void rod(Document& d, std::array<double, 3> a, std::array<double, 3> b, double radius, int64_t colour) {
    const double len = std::hypot(b[0] - a[0], b[1] - a[1], b[2] - a[2]);
    const int n = std::max(1, int(std::ceil(len * 2)));
    for (int i = 0; i <= n; ++i) {
        const double t = double(i) / n;
        ellipsoid(d, {a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]), a[2] + t * (b[2] - a[2])},
                  {radius, radius, radius}, colour);
    }
}

// The disc of limit q at height z, centred on (8, 8).
void disc(Document& d, int64_t z, int64_t q, int64_t c) {
    for (int64_t dy = -8; dy <= 8; ++dy)
        for (int64_t dx = -8; dx <= 8; ++dx)
            if (dx * dx + dy * dy <= q) put(d, 8 + dx, 8 + dy, z, c);
}

Document terrace() {
    Document d = blank(128, 128, 80,
                       {{{86, 82, 92}, Material::Matte},   {{120, 112, 118}, Material::Matte},
                        {{152, 142, 134}, Material::Matte}, {{64, 94, 60}, Material::Cloth},
                        {{178, 132, 70}, Material::Metal},  {{70, 60, 72}, Material::Matte}});
    // Flagstones in a checker of two greys, on a darker plinth.
    box(d, {6, 6, 0}, {121, 121, 1}, 5);
    for (int64_t y = 8; y <= 119; ++y)
        for (int64_t x = 8; x <= 119; ++x) put(d, x, y, 2, ((x / 8 + y / 8) % 2) ? 1 : 2);
    // A raised back walk with two steps down to the front.
    box(d, {8, 8, 3}, {119, 38, 12}, 0);
    box(d, {8, 8, 13}, {119, 38, 13}, 2);
    box(d, {40, 39, 3}, {88, 44, 8}, 1);
    box(d, {40, 45, 3}, {88, 50, 4}, 1);
    // Four pillars with brass caps and a low hedge along the left edge.
    for (const auto [px, py] : std::array<std::array<int64_t, 2>, 4>{{{10, 10}, {112, 10}, {10, 112}, {112, 112}}}) {
        box(d, {px, py, 3}, {px + 5, py + 5, 58}, 0);
        box(d, {px - 1, py - 1, 59}, {px + 6, py + 6, 61}, 4);
    }
    box(d, {8, 50, 3}, {12, 104, 9}, 3);
    return d;
}

// The traveller's palette and body; the arm and what the hand holds make the poses.
Document traveller() {
    Document d = blank(40, 24, 40,
                       {{{48, 52, 84}, Material::Cloth},    {{92, 70, 140}, Material::Cloth},
                        {{236, 196, 164}, Material::Skin},  {{58, 40, 36}, Material::Matte},
                        {{212, 186, 120}, Material::Metal}, {{196, 226, 255}, Material::Glow},
                        {{255, 196, 110}, Material::Glow}});
    box(d, {19, 9, 0}, {21, 14, 8}, 3);   // boots and legs
    box(d, {24, 9, 0}, {26, 14, 8}, 3);
    box(d, {18, 8, 9}, {27, 15, 19}, 1);  // robe
    box(d, {18, 15, 6}, {27, 16, 19}, 0);  // cloak behind
    box(d, {18, 8, 14}, {27, 15, 14}, 4);  // belt
    box(d, {19, 9, 20}, {26, 15, 26}, 2);  // head
    box(d, {18, 8, 26}, {27, 16, 27}, 0);  // hood
    box(d, {20, 9, 28}, {25, 15, 29}, 0);
    put(d, 21, 8, 23, 3);
    put(d, 24, 8, 23, 3);
    return d;
}

// One pose: the right arm reaching from the shoulder to the hand, with a light in the hand
// that grows as the pose list gathers and casts it.
Document travellerPose(std::array<double, 3> hand, int glow) {
    Document d = traveller();
    rod(d, {25.5, 7.5, 18.5}, hand, 0.9, 1);
    ellipsoid(d, hand, {0.9, 0.9, 0.9}, 2);
    if (glow > 0) ellipsoid(d, {hand[0], hand[1] - 1.2, hand[2] + 1}, {0.6 + glow * 0.5, 0.6 + glow * 0.5, 0.6 + glow * 0.5}, glow > 2 ? 6 : 5);
    return d;
}

Document creature() {
    Document d = blank(128, 128, 96,
                       {{{54, 84, 78}, Material::Skin},   {{86, 124, 104}, Material::Skin},
                        {{196, 204, 160}, Material::Skin}, {{40, 46, 58}, Material::Matte},
                        {{255, 214, 96}, Material::Glow},  {{104, 64, 92}, Material::Cloth}});
    ellipsoid(d, {66, 64, 30}, {30, 18, 14}, 0);       // body
    ellipsoid(d, {64, 64, 22}, {24, 14, 8}, 2);        // pale belly
    rod(d, {40, 60, 34}, {14, 58.5, 22}, 6, 1);        // neck
    ellipsoid(d, {9, 58.5, 17}, {9, 7, 6}, 1);         // head, facing -X
    box(d, {1, 55, 12}, {6, 62, 14}, 3);                // jaw
    put(d, 4, 54, 19, 4);                              // eyes
    put(d, 4, 63, 19, 4);
    rod(d, {94, 64, 30}, {126, 70, 14}, 4, 1);         // tail
    for (const auto [lx, ly] : std::array<std::array<double, 2>, 4>{{{48, 52}, {48, 76}, {84, 52}, {84, 76}}})
        rod(d, {lx, ly, 24}, {lx - 2, ly, 2}, 4, 0);   // legs
    for (int64_t side : {-1, 1})                        // wings rising from the back
        for (int64_t i = 0; i < 30; ++i) {
            const int64_t y = 64 + side * (8 + i);
            box(d, {52 + i / 3, y, 42 + i / 2}, {80 - i / 2, y, 44 + i / 2}, 5);
        }
    box(d, {62, 63, 40}, {63, 64, 44}, 3);             // spines along the back
    return d;
}

}  // namespace

Document torchModel() {
    Document d = blank(16, 16, 32,
                       {{{50, 39, 54}, Material::Metal},    {{97, 61, 49}, Material::Matte},
                        {{167, 100, 56}, Material::Matte},  {{210, 152, 77}, Material::Metal},
                        {{255, 76, 18}, Material::Glow},    {{255, 157, 27}, Material::Glow},
                        {{255, 234, 128}, Material::Glow},  {{255, 254, 226}, Material::Glow}});
    disc(d, 0, 18, 0);
    for (int64_t z : {1, 2}) disc(d, z, 10, 3);
    for (int64_t z : {3, 4}) disc(d, z, 5, 0);
    for (int64_t z = 5; z <= 15; ++z) disc(d, z, 1, 1);
    for (int64_t z = 5; z <= 15; ++z) put(d, 8, 7, z, 2);
    for (int64_t z : {5, 12, 14, 15, 16}) disc(d, z, 5, 3);
    for (int64_t z : {16, 17}) disc(d, z, 10, 0);
    disc(d, 18, 10, 3);
    for (int64_t z = 19; z <= 21; ++z) disc(d, z, 5, 4);
    for (int64_t z : {22, 23}) disc(d, z, 5, 5);
    for (int64_t z : {24, 25}) disc(d, z, 1, 5);
    for (int64_t z : {26, 27}) put(d, 8, 8, z, 6);
    for (int64_t z = 19; z <= 24; ++z) {
        put(d, 8, 6, z, 6);
        if (z <= 21) put(d, 7, 6, z, 7);
    }
    return d;
}

sceneArchive exampleSource() {
    sceneArchive a;
    sceneManifest& m = a.manifest;
    m.Schema = std::string(kSceneV1);
    m.Glow = 1;
    m.Layers = {
        {.Stage = true, .Name = "terrace", .Offset = {0, -22}, .Zoom = 0.36, .Ink = 0},
        {.Name = "旅人の燐光", .Offset = {-89, 32}, .Zoom = 2.133163216820773, .Ink = 1},
        {.Name = "Vaziz", .Offset = {63, -29}, .Zoom = 1.0291027687656897, .Ink = 1},
    };
    m.Main = 1;
    m.Selected = 1;
    m.Pose = 0;
    m.Motion.Fps = 20;
    m.Motion.Frames = {{1, ""}, {1, ""}, {2, "anticipation"}, {4, ""}, {2, "release"}, {2, "impact"}, {2, "recovery"}, {4, ""}};
    m.Yaw = -2.02;
    m.Pitch = 0.444;
    m.Ortho = true;
    m.Look = "Toon Ink";
    m.Outline = "Auto";
    m.Light = 1;
    m.Finish = 2;
    m.ToonMix = 86;
    m.ToonShadow = 35;
    m.EdgeTint = 40;
    a.layers = {terrace(), travellerPose({27.5, 6.5, 10.5}, 0), creature()};
    // The hand positions follow the per-pose hand sockets of the example's pose list.
    const std::array<std::array<double, 3>, 7> hands = {{{28.5, 6.5, 10.5}, {25.5, 6.5, 9.5}, {22.5, 6.5, 9.5},
                                                         {33.5, 6.5, 15.5}, {32.5, 6.5, 16.5}, {31.5, 6.5, 15.5},
                                                         {26.5, 6.5, 12.5}}};
    const std::array<int, 7> glow = {0, 1, 2, 3, 3, 2, 1};
    for (size_t i = 0; i < hands.size(); ++i) a.poses.push_back(travellerPose(hands[i], glow[i]));
    return a;
}

}  // namespace kubra::editor
