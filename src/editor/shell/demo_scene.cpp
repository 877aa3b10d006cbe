#include "editor/shell/demo_scene.h"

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

// A line of cells from a to b (cell coordinates), one cell thick.
void line(Document& d, std::array<double, 3> a, std::array<double, 3> b, int64_t c) {
    const double len = std::hypot(b[0] - a[0], b[1] - a[1], b[2] - a[2]);
    const int n = std::max(1, int(std::ceil(len * 2)));
    for (int i = 0; i <= n; ++i) {
        const double t = double(i) / n;
        put(d, std::llround(a[0] + t * (b[0] - a[0])), std::llround(a[1] + t * (b[1] - a[1])),
            std::llround(a[2] + t * (b[2] - a[2])), c);
    }
}

// The landing: water under a plank pier on piles, a mooring post and a lantern.
Document landing() {
    Document d = blank(96, 48, 24,
                       {{{38, 74, 112}, Material::Water},  {{58, 104, 140}, Material::Water},
                        {{122, 86, 58}, Material::Matte},  {{150, 110, 72}, Material::Matte},
                        {{84, 60, 44}, Material::Matte},   {{255, 196, 120}, Material::Glow},
                        {{70, 72, 78}, Material::Metal},   {{112, 128, 92}, Material::Cloth}});
    for (int64_t y = 0; y < 48; ++y)
        for (int64_t x = 0; x < 96; ++x) put(d, x, y, 0, ((x * 7 + y * 3) % 11 == 0) ? 1 : 0);
    // Piles, then planks laid across them, alternating two browns.
    for (int64_t x : {8, 26, 44, 62})
        for (int64_t y : {14, 32}) box(d, {x, y, 1}, {x + 1, y + 1, 5}, 4);
    for (int64_t x = 6; x <= 66; ++x) box(d, {x, 12, 6}, {x, 35, 6}, (x / 3) % 2 ? 2 : 3);
    // The far bank with reeds.
    box(d, {78, 0, 1}, {95, 47, 3}, 7);
    for (int64_t y = 2; y < 46; y += 5) box(d, {80 + y % 7, y, 4}, {80 + y % 7, y, 7 + y % 3}, 7);
    // Mooring post with a lantern hanging from its arm.
    box(d, {64, 12, 7}, {65, 13, 18}, 4);
    box(d, {60, 12, 18}, {65, 13, 18}, 4);
    box(d, {60, 12, 15}, {61, 13, 17}, 6);
    put(d, 60, 12, 16, 5);
    put(d, 61, 13, 16, 5);
    return d;
}

// The ferryman without his arms and pole: hat, coat and legs.
Document ferryman() {
    Document d = blank(24, 16, 32,
                       {{{64, 58, 52}, Material::Cloth},   {{102, 86, 62}, Material::Cloth},
                        {{226, 188, 150}, Material::Skin}, {{196, 170, 110}, Material::Matte},
                        {{46, 40, 38}, Material::Matte},   {{140, 104, 66}, Material::Matte}});
    box(d, {9, 6, 0}, {10, 8, 7}, 4);   // legs
    box(d, {13, 6, 0}, {14, 8, 7}, 4);
    box(d, {8, 5, 8}, {15, 10, 19}, 0);  // coat
    box(d, {8, 5, 12}, {15, 10, 12}, 1);  // sash
    box(d, {9, 6, 20}, {14, 10, 24}, 2);  // head
    box(d, {6, 3, 25}, {17, 13, 25}, 3);  // straw hat
    box(d, {9, 6, 26}, {14, 10, 27}, 3);
    put(d, 10, 5, 22, 4);
    put(d, 13, 5, 22, 4);
    return d;
}

// One pose: both hands on the pole, the pole's foot further back as the push goes on.
Document ferrymanPose(double hand, double foot) {
    Document d = ferryman();
    const std::array<double, 3> grip{16 + hand, 4, 17 - hand / 2};
    line(d, {15, 6, 18}, grip, 0);
    line(d, {8, 6, 18}, {grip[0] - 2, 4, grip[2] - 3}, 0);
    put(d, std::llround(grip[0]), 4, std::llround(grip[2]), 2);
    line(d, {grip[0] + 2, 3, grip[2] + 8}, {foot, 3, 0}, 5);
    return d;
}

// A heron standing on one leg, its neck folded.
Document heron() {
    Document d = blank(20, 16, 28,
                       {{{214, 216, 220}, Material::Matte}, {{150, 156, 166}, Material::Matte},
                        {{228, 178, 70}, Material::Matte},  {{34, 34, 40}, Material::Matte}});
    box(d, {9, 7, 0}, {9, 7, 9}, 2);      // the leg it stands on
    box(d, {8, 6, 10}, {13, 10, 16}, 0);  // body
    box(d, {12, 7, 13}, {16, 9, 15}, 1);  // folded wings and tail
    box(d, {7, 7, 17}, {8, 9, 21}, 0);    // neck
    box(d, {6, 7, 22}, {9, 9, 24}, 0);    // head
    box(d, {2, 8, 23}, {5, 8, 23}, 2);    // bill
    put(d, 6, 7, 24, 3);
    put(d, 6, 9, 24, 3);
    return d;
}

}  // namespace

sceneArchive demoSource() {
    sceneArchive a;
    sceneManifest& m = a.manifest;
    m.Schema = std::string(kSceneV1);
    m.Layers = {
        {.Stage = true, .Name = "渡り場", .Offset = {0, -12}, .Zoom = 0.5, .Ink = 0},
        {.Name = "渡し守", .Offset = {-64, 18}, .Zoom = 1.6, .Ink = 1},
        {.Name = "青鷺", .Offset = {92, 4}, .Zoom = 1.3, .Ink = 1},
    };
    m.Main = 1;
    m.Selected = 1;
    m.Pose = 0;
    m.Motion.Fps = 8;
    m.Motion.Frames = {{2, ""}, {2, "anticipation"}, {3, "release"}, {2, ""}, {2, "recovery"}};
    m.Yaw = -2.07;
    m.Pitch = 0.4;
    m.Ortho = true;
    m.Look = "Cinematic";
    m.Outline = "Auto";
    m.Light = 1;
    m.Finish = 2;
    m.ToonMix = 80;
    m.ToonShadow = 40;
    a.layers = {landing(), ferrymanPose(0, 14), heron()};
    const std::array<std::array<double, 2>, 4> push = {{{1, 12}, {2, 9}, {3, 6}, {1, 10}}};
    for (const auto& [hand, foot] : push) a.poses.push_back(ferrymanPose(hand, foot));
    return a;
}

}  // namespace kubra::editor
