// A breath in a scene, drawn by the program itself: the example scene with a breath from the
// creature to the traveller, against the same sequence with that breath muted.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/png.h"
#include "editor/stage/motion_example.h"
#include "support/editor_process.h"

namespace kubra::editor {
namespace {

namespace fs = std::filesystem;
using kubra::testing::EditorResult;
using kubra::testing::runEditor;

// Sequences: 100 flame, 101 the same muted, 102 water, 103 flame at a raised ward,
// 104 the ward alone, 105 the ward muted.
fs::path breathScene(const std::string& name) {
    // The process ID keeps test processes that run at the same time out of each other's directory;
    // the next line clears what an earlier run may have left there.
    const fs::path dir = fs::temp_directory_path() / ("kubra-" + name + "-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    auto archive = motionExample();
    EXPECT_TRUE(archive) << archive.error().message();
    animation::Library& lib = *archive->manifest.Animation;
    // Adds a clip to the library and returns its ID, which the events below use to refer to it.
    // The name is the kind with the medium behind it, such as "breath flame", or the kind alone
    // for the ward.
    auto add = [&](const char* kind, const char* medium, const char* emit, int64_t hue) {
        animation::Clip c;
        c.ID = lib.NextID();
        c.Kind = kind;
        c.Name = *medium ? std::string(kind) + " " + medium : std::string(kind);
        c.Medium = medium;
        c.Emit = emit;
        c.Ticks = 60;
        c.Power = 100;
        c.Hue = hue;
        lib.Clips->push_back(c);
        return c.ID;
    };
    const int64_t flame = add("breath", "flame", "mouth", 1), water = add("breath", "water", "mouth", 0);
    const int64_t ward = add("ward", "", "hand", 2);
    auto seq = [&](int64_t id, std::vector<animation::Event> events) {
        lib.Sequences->push_back({.ID = id, .Name = "breath " + std::to_string(id), .Events = std::move(events)});
    };
    auto blow = [](int64_t id, int64_t clip, bool muted = false) {
        return animation::Event{.ID = id, .Clip = clip, .Start = 0, .Length = 60, .Source = 3, .Target = 2, .Muted = muted};
    };
    // The traveller is both source and target, since it raises the ward on itself. Event 2 leaves
    // ID 1 to the breath that shares sequence 103.
    const animation::Event raise{.ID = 2, .Clip = ward, .Start = 0, .Length = 60, .Source = 2, .Target = 2};
    seq(100, {blow(1, flame)});
    seq(101, {blow(1, flame, true)});
    seq(102, {blow(1, water)});
    seq(103, {blow(1, flame), raise});
    seq(104, {raise});
    // Copying the event means that sequences 104 and 105 differ in the muting alone.
    animation::Event hidden = raise;
    hidden.Muted = true;
    seq(105, {hidden});
    auto ok = writeNewScene((dir / "breath.kubscene").string(), *archive);
    EXPECT_TRUE(ok) << ok.error().message();
    return dir;
}

// Starts the editor once per picture. The sequence and the tick are part of the file name, so
// pictures from one scene do not overwrite each other.
base::Image picture(const fs::path& dir, int64_t seq, int64_t tick) {
    const std::string out = "s" + std::to_string(seq) + "-" + std::to_string(tick) + ".png";
    const EditorResult r = runEditor(dir, {"--workspace=" + dir.string(), "--scene-png", out, "--play-id",
                                           std::to_string(seq), "--play-tick", std::to_string(tick), "breath.kubscene"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::ifstream in(dir / out, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    auto png = base::DecodePNG(bytes.str());
    EXPECT_TRUE(png) << out;
    if (!png) return {};
    // The comparisons below walk two pictures with one index, so they need this common size.
    EXPECT_EQ(png->Width, 480);
    EXPECT_EQ(png->Height, 270);
    return *png;
}

// Pixels that the breath made visible where the muted picture shows nothing.
int added(const base::Image& with, const base::Image& without) {
    int n = 0;
    // Starting at 3 in steps of 4 visits the alpha bytes of RGBA pixels.
    for (size_t i = 3; i < with.Pix.size(); i += 4) n += without.Pix[i] == 0 && with.Pix[i] != 0;
    return n;
}

int differing(const base::Image& a, const base::Image& b) {
    int n = 0;
    // Counts bytes, not pixels, so one changed pixel can add up to four. A difference of 1 is
    // ignored as rounding, and the casts to int let the subtraction go below zero.
    for (size_t i = 0; i < a.Pix.size(); ++i) n += std::abs(int(a.Pix[i]) - int(b.Pix[i])) > 1;
    return n;
}

TEST(BreathRun, FliesThenSplashesAndNothingWhenMuted) {
    const fs::path dir = breathScene("breath-run");
    // The breath arrives at tick 10 of its 60.
    const base::Image muted3 = picture(dir, 101, 3), flight = picture(dir, 100, 3);
    // Tick 20 is ten ticks after the arrival, so these pictures hold the splash; tick 3 above
    // still shows the flight.
    const base::Image muted20 = picture(dir, 101, 20), flame = picture(dir, 100, 20), water = picture(dir, 102, 20);
    EXPECT_GT(differing(flight, muted3), 100) << "the jet in flight";
    // Counting pixels that were transparent before shows that the splash covers new ground, not
    // merely that it recolours the actors.
    EXPECT_GT(added(flame, muted20), 500) << "the splash";
    EXPECT_GT(differing(flame, water), 2000) << "flame and water look different";
    const base::Image warded = picture(dir, 103, 20), wardAlone = picture(dir, 104, 20);
    EXPECT_GT(differing(warded, flame), 500) << "a ward turns the splash";
    EXPECT_GT(differing(wardAlone, muted20), 100) << "the ward shows";
    // A muted breath draws nothing: no glow and no light pulse either.
    EXPECT_EQ(differing(muted20, picture(dir, 105, 20)), 0) << "a muted breath and a muted ward: the same bare stage";
    fs::remove_all(dir);
}

}  // namespace
}  // namespace kubra::editor
