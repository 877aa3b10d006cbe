/*
 * Builds scenes in memory and converts between archive bytes and editable entry lists. Model and
 * Layer make the pieces; MinimalScene and FullScene put them together as a manifest with its
 * models in matching order. EntriesOf unpacks an encoded archive, and ZipOf or RawEntries takes
 * the possibly altered list back towards a ZIP. Scenes are returned by value, so a test can change
 * its own. Test tables repeat the numbers set here (roles, layer order, clip lengths), so changing
 * one of them moves expectations in other tests.
 */
#pragma once
// Scenes and archives for the scene tests: a minimal scene, a full one with a library, and
// hand-made ZIPs for what a well-behaved writer never produces.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <zlib.h>

#include "animation/library.h"
#include "base/zip.h"
#include "editor/scene/scene_archive.h"
#include "support/raw_zip.h"
#include "voxel/document.h"

namespace kubra::editor::testing {

// The result of voxel::New is dereferenced unchecked, so the size has to be one it accepts. The
// cells all get the same colour.
inline voxel::Document Model(int64_t x, int64_t y, int64_t z, std::vector<voxel::Pos> cells, int64_t color = 0) {
    voxel::Document d = *voxel::New(x, y, z);
    for (const auto& p : cells) d.Cells.set(p, color);
    return d;
}

// Role defaults to 0 because a v1 scene with any role set is refused by validate().
inline layerTransform Layer(std::string name, int64_t role = 0, bool stage = false) {
    layerTransform l;
    l.Role = role;
    l.Stage = stage;
    l.Name = std::move(name);
    l.Offset = {0, 0};
    l.Zoom = 1;
    l.Ink = 2;
    return l;
}

// One layer, one frame, no library: the smallest scene there is.
inline sceneArchive MinimalScene() {
    sceneArchive a;
    sceneManifest& m = a.manifest;
    m.Schema = std::string(kSceneV1);
    m.Layers = {Layer("Main")};
    m.Motion = {12, {{1, ""}}};
    m.Look = "Neutral";
    m.Outline = "Auto";
    a.layers = {voxel::Sample()};
    return a;
}

// Two actors and a stage, two extra poses with cues, a library with a pose list, a motion,
// an effect and a sequence, and a resume point.
inline sceneArchive FullScene() {
    sceneArchive a;
    sceneManifest& m = a.manifest;
    m.Glow = 2;
    // The layers below carry roles, which validate() accepts in a v2 scene only.
    m.Schema = std::string(kSceneV2);
    layerTransform hero = Layer("勇者", 1);
    hero.Offset = {-40, 12};
    hero.Zoom = 1.25;
    layerTransform foe = Layer("slime <b>", 2);
    foe.Offset = {60, -8};
    foe.Zoom = 0.5;
    foe.Ink = 0;
    layerTransform ground = Layer("ground", 3, true);
    // This offset lies on the edge of the allowed range: x 241 or y -136 is already refused.
    ground.Offset = {240, -135};
    m.Layers = {hero, foe, ground};
    m.Main = 0;
    m.Selected = 1;
    m.Pose = 2;
    // Three frames go with two entries in a.poses, since the first frame is the main layer's own
    // model.
    m.Motion = {8, {{2, ""}, {1, "anticipation"}, {3, "impact"}}};
    m.Yaw = -0.7853981633974483;
    m.Pitch = 0.35;
    m.Ortho = true;
    m.Look = "Toon Ink";
    m.Outline = "Brush";
    m.Light = 1;
    m.Finish = 2;
    m.ToonMix = 60;
    m.ToonShadow = 45;
    m.EdgeTint = 30;
    m.Painted = true;
    m.Bevel = true;
    m.Checker = true;

    voxel::Document main = voxel::Sample();
    voxel::Document pose1 = main, pose2 = main;
    pose1.Cells.set({0, 0, 15}, 1);
    pose2.Cells.erase({5, 5, 0});
    voxel::Document slime = Model(8, 8, 6, {{1, 1, 0}, {2, 1, 0}, {2, 2, 1}}, 3);
    slime.Materials[3] = voxel::Material::Water;
    // Same order as m.Layers: hero, foe, ground.
    a.layers = {main, slime, Model(32, 32, 2, {{0, 0, 0}, {31, 31, 1}}, 1)};
    a.poses = {pose1, pose2};

    animation::Library lib;
    animation::Profile p;
    p.Sockets["mouth"] = {8, 2, 11};
    lib.Profiles[1] = p;
    animation::Clip wave;
    wave.ID = 1;
    wave.Name = "wave";
    wave.Kind = "poses";
    wave.Role = 1;
    wave.Power = 100;
    // The holds add up to the clip's length: 6 + 6 + 8 = 20 ticks.
    wave.Keys = {{6, ""}, {6, "release"}, {8, "impact"}};
    wave.Ticks = 20;
    voxel::Document k1 = main, k2 = main;
    k1.Cells.set({1, 1, 1}, 2);
    k2.Cells.set({2, 2, 2}, 2);
    wave.Models = {std::make_shared<const voxel::Document>(k1), std::make_shared<const voxel::Document>(k2)};
    animation::Clip idle;
    idle.ID = 2;
    idle.Name = "idle";
    idle.Kind = "idle";
    idle.Role = 2;
    idle.Ticks = 108;
    idle.Loop = true;
    idle.Power = 80;
    animation::Clip bolt;
    bolt.ID = 3;
    bolt.Name = "bolt";
    bolt.Kind = "bolt";
    bolt.Ticks = 12;
    bolt.Power = 150;
    bolt.Hue = 2;
    animation::Event e1;
    e1.ID = 1;
    e1.Clip = 1;
    animation::Event e2;
    e2.ID = 2;
    e2.Clip = 3;
    // Starts as the 20-tick wave ends, so with the bolt's 12 ticks the sequence lasts 32. Source
    // and Target are layer roles, not indices.
    e2.Start = 20;
    e2.Source = 1;
    e2.Target = 2;
    animation::Sequence seq;
    seq.ID = 4;
    seq.Name = "duel";
    seq.Events = std::vector<animation::Event>{e1, e2};
    lib.Clips = std::vector<animation::Clip>{wave, idle, bolt};
    lib.Sequences = std::vector<animation::Sequence>{seq};
    m.Animation = std::move(lib);
    // Consistent with the sequence above: tick 25 falls in event 2, which began at 20, so the bolt
    // is at its tick 5.
    m.Resume = motionResume{.Sequence = 4, .Tick = 25, .Event = 2, .Clip = 3, .ClipTick = 5, .Source = 1, .Target = 2};
    return a;
}

// The entries of an archive, in order.
using Entries = std::vector<std::pair<std::string, std::string>>;

// For readable archives only, as neither the reader nor an entry is checked before it is
// dereferenced. An entry may unpack to at most 1 GiB.
inline Entries EntriesOf(const std::string& bytes) {
    auto r = base::zip::Reader::Open(bytes);
    Entries out;
    for (const auto& name : r->Names()) out.emplace_back(name, *r->Read(name, 1 << 30));
    return out;
}

// The way back from EntriesOf through the real writer, keeping the order of the list.
inline std::string ZipOf(const Entries& entries) {
    base::zip::Writer w;
    for (const auto& [name, data] : entries) (void)w.Add(name, data);
    return *w.Finish();
}

using kubra::testing::RawEntry;
using kubra::testing::RawDeflate;
using kubra::testing::RawZip;

// Fills in name and data and leaves RawEntry's other fields at their defaults, so a test can then
// bend a single one.
inline std::vector<RawEntry> RawEntries(const Entries& entries) {
    std::vector<RawEntry> out;
    for (const auto& [name, data] : entries) out.push_back({name, data});
    return out;
}

}  // namespace kubra::editor::testing
