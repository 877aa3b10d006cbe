// Motion plans are text that scripts and assistants edit: decoding one against its source
// must never crash, and a plan that decodes and validates must print to a text that decodes
// to the very same plan again.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "editor/motion/motion_plan.h"

namespace {

using namespace kubra;

// Two actors, a pose list of two extra poses, a motion, an effect and a sequence.
const editor::sceneArchive& source() {
    static const editor::sceneArchive scene = [] {
        editor::sceneArchive a;
        auto& m = a.manifest;
        m.Schema = std::string(editor::kSceneV2);
        auto layer = [](std::string name, int64_t role) {
            editor::layerTransform l;
            l.Role = role;
            l.Name = std::move(name);
            l.Zoom = 1;
            l.Ink = 2;
            return l;
        };
        m.Layers = {layer("hero", 1), layer("slime", 2)};
        m.Motion = {10, {{1, ""}}};
        m.Look = "Neutral";
        m.Outline = "Auto";
        voxel::Document hero = voxel::Sample();
        voxel::Document slime = *voxel::New(8, 8, 6);
        slime.Cells.set({1, 1, 0}, 0);
        a.layers = {hero, slime};
        animation::Library lib;
        animation::Clip wave;
        wave.ID = 1;
        wave.Name = "wave";
        wave.Kind = "poses";
        wave.Role = 1;
        wave.Power = 100;
        wave.Keys = {{6, ""}, {6, "release"}, {8, "impact"}};
        wave.Ticks = 20;
        wave.Models = {std::make_shared<const voxel::Document>(hero), std::make_shared<const voxel::Document>(hero)};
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
        animation::Event e1;
        e1.ID = 1;
        e1.Clip = 1;
        animation::Event e2;
        e2.ID = 2;
        e2.Clip = 3;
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
        return a;
    }();
    return scene;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    static const editor::motionPlan base = [] {
        auto p = editor::plan(source());
        if (!p) std::abort();
        return *p;
    }();
    editor::motionPlan p = base;
    if (!p.decode(input)) return 0;
    const animation::Roles roles{{1, source().layers[0].Size}, {2, source().layers[1].Size}};
    if (!p.Resolve(roles) || !p.CheckModels(roles)) return 0;
    auto text = p.print();
    if (!text) return 0;  // numbers that cannot be written are refused by the writer
    editor::motionPlan again = base;
    if (!again.decode(*text)) std::abort();
    auto second = again.print();
    if (!second || *second != *text) std::abort();
    return 0;
}
