#pragma once
// A small scene for frame archives and game packs: the example's set (a stage and three
// actors) with a library of a few short motions, so that every archive has a handful of
// frames.
#include <vector>

#include "editor/scene/scene_archive.h"
#include "editor/stage/motion_example.h"

namespace kubra::editor::testing {

struct frameScene {
    sceneArchive archive;
    int64_t first = 0, second = 0;  // the roles of two actors
};

// clip 1: the first actor's idle (3 ticks); clip 2: a light effect (2 ticks); sequence 4:
// both (3 ticks); clip 7: the second actor's attack with a hit window over ticks 1 and 2.
inline base::Result<frameScene> smallFrameScene() {
    frameScene out;
    out.archive = TRY(motionExample());
    sceneManifest& m = out.archive.manifest;
    m.Resume.reset();
    std::vector<int64_t> actors;
    for (const auto& l : m.Layers)
        if (!l.Stage) actors.push_back(l.Role);
    out.first = actors.at(0);
    out.second = actors.at(1);
    animation::Library lib;
    for (int64_t role : {out.first, out.second})
        if (auto it = m.Animation->Profiles.find(role); it != m.Animation->Profiles.end()) lib.Profiles[role] = it->second;
    animation::Clip idle{.ID = 1, .Name = "構え", .Kind = "idle", .Role = out.first, .Ticks = 3, .Loop = true, .Power = 100};
    animation::Clip light{.ID = 2, .Name = "照り返し", .Kind = "light", .Role = 0, .Ticks = 2, .Power = 100};
    animation::Clip attack{.ID = 7, .Name = "一撃 <&>", .Kind = "attack", .Role = out.second, .Ticks = 4, .Power = 100};
    attack.Hit = animation::HitWindow{.Min = {0, 0, 0}, .Max = {2, 2, 2}, .Start = 1, .End = 3};
    lib.Clips = std::vector<animation::Clip>{idle, light, attack};
    animation::Sequence seq{.ID = 4, .Name = "掛け合い"};
    seq.Events = std::vector<animation::Event>{{.Clip = 1, .Start = 0},
                                               {.Clip = 2, .Start = 1, .Source = out.first, .Target = out.second}};
    lib.Sequences = std::vector<animation::Sequence>{seq};
    m.Animation = lib;
    return out;
}

}  // namespace kubra::editor::testing
