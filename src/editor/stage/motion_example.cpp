/*
 * Builds the animated example scene from the archive embedded in the program. motionExample
 * decodes it, gives each layer a role, adds the torch and attaches the library that exampleLibrary
 * fills through addClip. Clips, events and roles refer to each other by plain numbers, so the
 * order in which layers and clips are added matters. The result is validated before it is
 * returned, and an error at any step is passed to the caller.
 */
#include "editor/stage/motion_example.h"

#include <cmath>
#include <memory>

#include "editor/stage/example_models.h"

// The end symbol marks one past the last byte, so the archive's size is the distance between the
// two.
extern "C" const unsigned char kubra_example_scene[], kubra_example_scene_end[];

namespace kubra::editor {

std::string_view embeddedExample() {
    return {reinterpret_cast<const char*>(kubra_example_scene), size_t(kubra_example_scene_end - kubra_example_scene)};
}

namespace {

using animation::Clip;
using animation::CueLink;
using animation::Event;
using animation::Library;

// Adds a clip made the way the desk makes one of a kind, and returns its ID.
int64_t addClip(Library& lib, const sceneArchive& scene, int64_t role, std::string_view kind, std::string_view name) {
    const animation::Preset p = animation::PresetOf(kind);
    Clip c;
    c.ID = lib.NextID();
    c.Kind = std::string(kind);
    c.Name = name.empty() ? std::string(p.Label) : std::string(name);
    c.Ticks = p.Ticks;
    c.Loop = p.Loop;
    // Only clips on the action channel belong to a role; the others get 0, whatever the caller
    // passed.
    c.Role = p.Channel == "action" ? role : 0;
    c.Power = 100;
    if (kind == "flicker") c.Hue = 1;
    if (kind == "breath") c.Emit = "mouth";
    if (kind == "ward") c.Emit = "hand";
    if (kind == "poses") {
        const clipTiming& t = scene.manifest.Motion;
        const int64_t fps = t.Fps > 0 ? t.Fps : 10;
        int64_t held = 0, end = 0;
        for (const poseCue& f : t.Frames) {
            held += f.Hold;
            // Rounds the running total, not each hold, so errors don't add up. At 60 ticks and 7
            // frames a second, three one-frame holds would end at 9, 17 and 26, while rounding
            // each alone would reach 27.
            const int64_t next = std::llround(double(held * animation::kTicksPerSecond) / double(fps));
            c.Keys.push_back({next - end, f.Cue});
            end = next;
        }
        // The pose list's own length replaces the preset's.
        c.Ticks = end;
        for (const auto& pose : scene.poses) c.Models.push_back(std::make_shared<const voxel::Document>(pose.Clone()));
    }
    if (role == 3) c.Reverse = true;
    lib.Clips->push_back(std::move(c));
    // c has been moved from, so the ID is read from the stored clip.
    return lib.Clips->back().ID;
}

// Event 2 is the default because in the strike it plays the poses clip, whose keys carry the cues
// anticipation, release, impact and recovery.
CueLink cue(std::string cueName, int64_t event = 2, int64_t offset = 0) {
    return {.Event = event, .Cue = std::move(cueName), .Offset = offset};
}

Library exampleLibrary(const sceneArchive& scene) {
    Library lib;
    lib.Clips.emplace();
    lib.Sequences.emplace();
    // The order of these calls fixes the clip IDs used as literals below: poses is the 7th, the
    // creature's knockback the 9th, light the 13th and bolt the 14th. Insert a clip in between and
    // those numbers must change too.
    for (std::string_view kind : {"idle", "walk", "run", "attack", "guard", "knockback"}) addClip(lib, scene, 2, kind, "");
    addClip(lib, scene, 2, "poses", "燐光を放つ");
    addClip(lib, scene, 3, "idle", "竜の呼吸");
    addClip(lib, scene, 3, "knockback", "のけぞり");
    addClip(lib, scene, 3, "flap", "");
    addClip(lib, scene, 4, "flicker", "灯火");
    addClip(lib, scene, 0, "cutin", "燐光の一撃");
    addClip(lib, scene, 0, "light", "掌の光");
    addClip(lib, scene, 0, "bolt", "光の矢");
    addClip(lib, scene, 0, "burst", "光の破片");
    addClip(lib, scene, 0, "zoom", "旅人へ寄る");
    addClip(lib, scene, 0, "shake", "着弾の揺れ");

    animation::Profile traveller;
    traveller.Sockets = {{"hand", {27.5, 6.5, 10.5}}, {"back", {18.5, 11.5, 16.5}}};
    traveller.Hurt = animation::Bounds{{18, 8, 1}, {27, 16, 27}};
    traveller.Ground = animation::Bounds{{19, 8, 0}, {27, 15, 1}};
    lib.SetProfile(2, traveller);
    animation::Profile creature;
    creature.Sockets = {{"mouth", {1, 58.5, 13.5}}, {"back", {62.5, 63.5, 41.5}}};
    lib.SetProfile(3, creature);

    const std::array<animation::Point, 7> hands = {{{28.5, 6.5, 10.5}, {25.5, 6.5, 9.5}, {22.5, 6.5, 9.5},
                                                    {33.5, 6.5, 15.5}, {32.5, 6.5, 16.5}, {31.5, 6.5, 15.5},
                                                    {26.5, 6.5, 12.5}}};
    // Taken after the last addClip, since a further push_back could move the clips and leave this
    // reference dangling.
    Clip& poses = *lib.Clip(7);
    // Pose keys start at 1. The points repeat the hand positions exampleSource builds its seven
    // poses with, and the profile's hand socket repeats that of the traveller's layer model, so
    // change them together.
    for (size_t i = 0; i < hands.size(); ++i) poses.PoseSockets[int64_t(i + 1)] = {{"hand", hands[i]}};
    lib.Clip(13)->Emit = "hand";
    lib.Clip(14)->Emit = "hand";
    lib.Clip(9)->Power = 70;

    auto event = [](int64_t id, int64_t clip, int64_t start, int64_t length, int64_t source, int64_t target) {
        return Event{.ID = id, .Clip = clip, .Start = start, .Length = length, .Source = source, .Target = target};
    };
    // The ticks written here agree with the links set below. The bolt, event 12, starts on release
    // at 120 and lasts 6 ticks to the impact at 126, where events 5, 10 and 13 start. The light,
    // event 11, runs from 96 for 26 ticks to 122, two past release.
    std::vector<Event> strike = {
        event(1, 1, 0, 96, 0, 0),      event(2, 7, 96, 0, 0, 0),      event(3, 1, 150, 66, 0, 0),
        event(4, 8, 0, 126, 0, 0),     event(5, 9, 126, 36, 0, 0),    event(6, 8, 162, 54, 0, 0),
        event(7, 11, 0, 216, 0, 0),    event(8, 12, 48, 48, 2, 2),    event(9, 16, 48, 78, 2, 2),
        event(10, 17, 126, 16, 2, 2),  event(11, 13, 96, 26, 2, 3),   event(12, 14, 120, 6, 2, 3),
        event(13, 15, 126, 36, 2, 3),
    };
    // Indices are one less than event IDs: strike[2] is event 3, which follows the end of event 2
    // and lasts until the end of event 7, the torch's flicker.
    strike[2].Follow = cue("end");
    strike[2].Until = cue("end", 7);
    strike[3].Until = cue("impact");
    strike[4].Follow = cue("impact");
    strike[5].Follow = cue("end", 5);
    strike[5].Until = cue("end", 7);
    strike[7].Until = cue("start");
    strike[8].Until = cue("impact");
    strike[9].Follow = cue("impact");
    strike[10].Follow = cue("start");
    strike[10].Until = cue("release", 2, 2);
    strike[11].Follow = cue("release");
    strike[11].Until = cue("impact");
    strike[12].Follow = cue("impact");
    // Sequence IDs carry on after the 17 clips.
    lib.Sequences->push_back({.ID = 18, .Name = "燐光の一撃", .Loop = true, .Events = std::move(strike)});
    lib.Sequences->push_back({.ID = 19, .Name = "見張り", .Loop = true,
                              .Events = std::vector<Event>{event(0, 1, 0, 216, 0, 0), event(0, 8, 0, 216, 0, 0),
                                                           event(0, 11, 0, 216, 0, 0)}});
    return lib;
}

}  // namespace

base::Result<sceneArchive> motionExample() {
    sceneArchive scene = TRY(readScene(std::string(embeddedExample())));
    sceneManifest& m = scene.manifest;
    m.Schema = std::string(kSceneV2);
    m.Glow = 0;
    // Roles follow layer order, giving terrace 1, traveller 2 and creature 3, the numbers
    // exampleLibrary relies on.
    for (size_t i = 0; i < m.Layers.size(); ++i) m.Layers[i].Role = int64_t(i + 1);
    m.Layers.push_back({.Role = 4, .Stage = false, .Name = "篝火", .Offset = {120, 55}, .Zoom = 3.05, .Ink = 1});
    // Pushed together with its manifest entry, because the loop below pairs layers and models by
    // index.
    scene.layers.push_back(torchModel());
    m.Animation = exampleLibrary(scene);
    TRY(m.validate());
    animation::Roles roles;
    // Stage layers are left out, so the terrace's role 1 is not among those the library is checked
    // against.
    for (size_t i = 0; i < m.Layers.size(); ++i)
        if (!m.Layers[i].Stage) roles[m.Layers[i].Role] = scene.layers[i].Size;
    TRY(m.Animation->Validate(roles));
    TRY(m.Animation->CheckModels(roles));
    return scene;
}

}  // namespace kubra::editor
