/*
 * Tests the manifest by itself: its validation messages, the lookup of look and outline names, its
 * JSON form and the strict decoding of settings. The larger tests are tables, where a null message
 * means that the input is accepted. Validation cases start from a fixture scene and change it, so
 * they depend on the fixtures being valid, which the first test confirms. Many limits are tested
 * from both sides, with the last accepted value next to a refused one.
 */
#include "editor/scene/scene_manifest.h"

#include <cmath>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "fixtures.h"

namespace kubra::editor {
namespace {

using testing::FullScene;
using testing::Layer;
using testing::MinimalScene;

// If a fixture broke a rule itself, cases in the table below would report that rule instead of the
// one they aim at.
TEST(SceneManifest, FixturesAreValid) {
    EXPECT_TRUE(MinimalScene().manifest.validate());
    auto full = FullScene().manifest.validate();
    // The streamed message is evaluated on failure only, so error() is not called on a valid
    // result.
    EXPECT_TRUE(full) << full.error().message();
}

// Applies one change to a valid manifest and compares the exact message, so rewording a message or
// reordering the rules shows up here.
TEST(SceneManifest, EveryRuleHasItsMessage) {
    // NaN compares false with every number, so a range check written as "below the minimum or
    // above the maximum" would let it pass. The yaw, pitch and zoom cases guard against that.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        // Printed on failure, as the loop would not otherwise tell which case went wrong.
        const char* name;
        bool full;  // start from the scene with a library and a stage, else the minimal one
        // The cases pass generic lambdas, and this type fixes their parameter to sceneManifest.
        std::function<void(sceneManifest&)> change;
        const char* message;  // nullptr: still valid
    };
    // Messages about timing quote the actual number of frames, so fps 0 on the minimal scene reads
    // "1 frames" and fps 61 on the full one "3 frames". Frame numbers in messages count from 1: a
    // bad hold in Frames[1] is reported at frame 2. The full scene is used where a rule needs
    // roles, a stage or several frames; for instance, pose 3 is one past its frames 0 to 2. Yaw
    // may be exactly -pi, while 3.1415927 is just over pi and refused.
    const Case cases[] = {
        {"unknown schema", false, [](auto& m) { m.Schema = "kubra-scene/v3"; }, "invalid scene version or layers"},
        {"schema in other case", false, [](auto& m) { m.Schema = "Kubra-Scene/v1"; }, "invalid scene version or layers"},
        {"no layers", false, [](auto& m) { m.Layers.clear(); }, "invalid scene version or layers"},
        {"five layers", false, [](auto& m) { m.Layers.assign(5, Layer("x")); }, "invalid scene version or layers"},
        {"four layers", false, [](auto& m) { m.Layers.assign(4, Layer("x")); }, nullptr},
        {"main past the layers", false, [](auto& m) { m.Main = 1; }, "invalid scene version or layers"},
        {"negative selection", false, [](auto& m) { m.Selected = -1; }, "invalid scene version or layers"},
        {"no frames", false, [](auto& m) { m.Motion.Frames.clear(); }, "expected 1..60 fps and 0 frames (1..32)"},
        {"33 frames", false, [](auto& m) { m.Motion.Frames.assign(33, {1, ""}); },
         "expected 1..60 fps and 33 frames (1..32)"},
        {"fps 0", false, [](auto& m) { m.Motion.Fps = 0; }, "expected 1..60 fps and 1 frames (1..32)"},
        {"fps 61", true, [](auto& m) { m.Motion.Fps = 61; }, "expected 1..60 fps and 3 frames (1..32)"},
        {"hold 0", true, [](auto& m) { m.Motion.Frames[1].Hold = 0; }, "invalid hold or cue at frame 2"},
        {"hold 61", true, [](auto& m) { m.Motion.Frames[2].Hold = 61; }, "invalid hold or cue at frame 3"},
        {"cue in other case", true, [](auto& m) { m.Motion.Frames[0].Cue = "Impact"; }, "invalid hold or cue at frame 1"},
        {"pose past the frames", true, [](auto& m) { m.Pose = 3; }, "invalid current frame"},
        {"negative pose", false, [](auto& m) { m.Pose = -1; }, "invalid current frame"},
        {"look in lower case", false, [](auto& m) { m.Look = "toon ink"; }, nullptr},
        {"look cut short", false, [](auto& m) { m.Look = "Toon"; }, "unknown look"},
        {"outline in lower case", false, [](auto& m) { m.Outline = "brush"; }, nullptr},
        {"no outline", false, [](auto& m) { m.Outline = ""; }, "unknown outline"},
        {"glow 3", true, [](auto& m) { m.Glow = 3; }, "invalid camera or style"},
        {"pitch 1.43", false, [](auto& m) { m.Pitch = 1.43; }, nullptr},
        {"pitch 1.4300001", false, [](auto& m) { m.Pitch = 1.4300001; }, "invalid camera or style"},
        {"pitch -1.44", false, [](auto& m) { m.Pitch = -1.44; }, "invalid camera or style"},
        {"yaw of pi", false, [](auto& m) { m.Yaw = -3.141592653589793; }, nullptr},
        {"yaw past pi", false, [](auto& m) { m.Yaw = 3.1415927; }, "invalid camera or style"},
        {"yaw NaN", false, [nan](auto& m) { m.Yaw = nan; }, "invalid camera or style"},
        {"pitch NaN", false, [nan](auto& m) { m.Pitch = nan; }, "invalid camera or style"},
        {"light 3", false, [](auto& m) { m.Light = 3; }, "invalid camera or style"},
        {"finish -1", false, [](auto& m) { m.Finish = -1; }, "invalid camera or style"},
        {"toon mix 101", false, [](auto& m) { m.ToonMix = 101; }, "invalid camera or style"},
        {"toon shadow -1", false, [](auto& m) { m.ToonShadow = -1; }, "invalid camera or style"},
        {"edge tint 101", false, [](auto& m) { m.EdgeTint = 101; }, "invalid camera or style"},
        {"v2 stage without role", true, [](auto& m) { m.Layers[2].Role = 0; }, "invalid motion role"},
        {"v2 shared role", true, [](auto& m) { m.Layers[1].Role = 1; }, "invalid motion role"},
        {"v2 role 1000000", true, [](auto& m) { m.Layers[1].Role = 1'000'000; }, "invalid motion role"},
        {"v2 role 999999", true, [](auto& m) { m.Layers[1].Role = 999'999; }, nullptr},
        {"v1 with a role", false, [](auto& m) { m.Layers[0].Role = 1; }, "motion roles require scene v2"},
        {"main is the stage", true, [](auto& m) { m.Layers[0].Stage = true; }, "invalid stage layer"},
        {"two stages", true, [](auto& m) { m.Layers[1].Stage = true; }, "invalid stage layer"},
        {"blank name", false, [](auto& m) { m.Layers[0].Name = " \t\u3000"; }, "invalid layer transform"},
        {"name of 1024 bytes", false, [](auto& m) { m.Layers[0].Name.assign(1024, 'n'); }, nullptr},
        {"name of 1025 bytes", false, [](auto& m) { m.Layers[0].Name.assign(1025, 'n'); }, "invalid layer transform"},
        {"zoom 0.19", false, [](auto& m) { m.Layers[0].Zoom = 0.19; }, "invalid layer transform"},
        {"zoom 0.2", false, [](auto& m) { m.Layers[0].Zoom = 0.2; }, nullptr},
        {"zoom 6.5", false, [](auto& m) { m.Layers[0].Zoom = 6.5; }, "invalid layer transform"},
        {"zoom NaN", false, [nan](auto& m) { m.Layers[0].Zoom = nan; }, "invalid layer transform"},
        {"ink 9", false, [](auto& m) { m.Layers[0].Ink = 9; }, "invalid layer transform"},
        {"offset x 241", false, [](auto& m) { m.Layers[0].Offset = {241, 0}; }, "invalid layer transform"},
        {"offset y -136", false, [](auto& m) { m.Layers[0].Offset = {0, -136}; }, "invalid layer transform"},
        {"glow without stage", false, [](auto& m) { m.Glow = 1; }, "cue lights require a stage"},
        // The first rule that fails is the one reported.
        {"bad look and bad layer", false,
         [](auto& m) {
             // Two faults at once are needed to see the order: the look is checked before the
             // layers, so the bad ink goes unreported.
             m.Look = "Toon";
             m.Layers[0].Ink = 9;
         },
         "unknown look"},
    };
    for (const auto& c : cases) {
        // Built anew for each case, so that no change leaks into the next one.
        sceneManifest m = c.full ? FullScene().manifest : MinimalScene().manifest;
        c.change(m);
        auto r = m.validate();
        // A valid result carries no error to compare, so the case ends here.
        if (!c.message) {
            EXPECT_TRUE(r) << c.name << ": " << r.error().message();
            continue;
        }
        // An assertion rather than an expectation, because the next line reads the error, which
        // exists only if validation failed.
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().message(), c.message) << c.name;
    }
}

// Case is ignored but the whole name has to match: a trailing space, or an outline name that is
// not in the list, gives nullopt.
TEST(SceneManifest, NamesMatchTheFirstEntryWithoutRegardToCase) {
    // The indices count from 0 and are pinned here, so inserting a name ahead of these in the list
    // fails the test.
    EXPECT_EQ(lookIndex("dark pixel"), 15);
    EXPECT_EQ(lookIndex("PIXEL FLAT"), 6);
    EXPECT_EQ(lookIndex("Neutral "), std::nullopt);
    EXPECT_EQ(outlineIndex("tOnE"), 4);
    EXPECT_EQ(outlineIndex("Toon"), std::nullopt);
}

// Compares text rather than a decoded value, so the order of the keys and the choice of which ones
// are left out are part of the contract. Role, stage, cue, glow and resume vanish when empty,
// whereas zeros such as "main" and false switches such as "bevel" are still written.
TEST(SceneManifest, WritesCompactKeysInOrderLeavingOutEmptyOnes) {
    sceneManifest m = MinimalScene().manifest;
    EXPECT_EQ(*base::json::Encode(m),
              R"({"schema":"kubra-scene/v1","layers":[{"name":"Main","offset":[0,0],"zoom":1,"ink":2}],"main":0,)"
              R"("selected":0,"pose":0,"motion":{"fps":12,"frames":[{"hold":1}]},"yaw":0,"pitch":0,"ortho":false,)"
              R"("look":"Neutral","outline":"Auto","light":0,"finish":0,"toon_mix":0,"toon_shadow":0,"edge_tint":0,)"
              R"("painted":false,"bevel":false,"checker":false,"no_shadow":false})");
    m = FullScene().manifest;
    const std::string full = *base::json::Encode(m);
    EXPECT_TRUE(full.starts_with(
        R"({"resume":{"sequence":4,"tick":25,"event":2,"clip":3,"clip_tick":5,"source":1,"target":2},"glow":2,)"
        R"("schema":"kubra-scene/v2","layers":[{"role":1,"name":"勇者","offset":[-40,12],"zoom":1.25,"ink":2},)"
        R"({"role":2,"name":"slime \u003cb\u003e","offset":[60,-8],"zoom":0.5,"ink":0},)"
        R"({"role":3,"stage":true,"name":"ground","offset":[240,-135],"zoom":1,"ink":2}],)"))
        << full;
    // The first frame has an empty cue, so it is written with its hold alone.
    EXPECT_NE(full.find(R"("frames":[{"hold":2},{"hold":1,"cue":"anticipation"},{"hold":3,"cue":"impact"}])"),
              std::string::npos)
        << full;
    // The full scene does have a library, so its absence from the text is a real result.
    EXPECT_EQ(full.find("animation"), std::string::npos) << "the library is not part of the manifest";
}

// The input has to hold one JSON document and nothing after it but blank space.
TEST(DecodeSettings, ReadsOneStrictDocument) {
    struct Case {
        const char* name;
        std::string input;
        const char* message;  // nullptr: read
    };
    const std::string body = R"({"fps":12,"frames":[{"hold":1}]})";
    const Case cases[] = {
        {"plain", body, nullptr},
        {"blank space after", body + " \n\t", nullptr},
        {"two documents", body + body, "expected a single settings document"},
        {"trailing character", body + " x", "expected a single settings document"},
    };
    for (const auto& c : cases) {
        // A fresh target for each case, so a value read earlier cannot make a later comparison
        // pass.
        clipTiming t;
        auto r = decodeSettings(c.input, t);
        if (!c.message) {
            ASSERT_TRUE(r) << c.name << ": " << r.error().message();
            // The input has no cue key, which reads as an empty cue.
            EXPECT_EQ(t, (clipTiming{12, {{1, ""}}})) << c.name;
            continue;
        }
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().message(), c.message) << c.name;
    }
    clipTiming t;
    // These two ask for a failure without pinning its wording.
    EXPECT_FALSE(decodeSettings(R"({"fps":12,"frames":[],"speed":2})", t)) << "an unknown key";
    EXPECT_FALSE(decodeSettings(R"({"fps":12,"frames":[)", t)) << "cut short";
}

// The limit applies to the raw input, trailing blanks included, and not to the JSON inside it.
TEST(DecodeSettings, CapsTheDocumentAt64KiB) {
    const std::string body = R"({"fps":12,"frames":[{"hold":1}]})";
    // The body is 32 bytes long, so kMaxSettingsBytes - 32 spaces bring the input exactly to the
    // limit, which is still accepted.
    std::string exact = body + std::string(kMaxSettingsBytes - body.size(), ' ');
    clipTiming t;
    EXPECT_TRUE(decodeSettings(exact, t));
    // One more space is harmless as JSON, so the size is the only possible reason for the refusal.
    exact += ' ';
    auto r = decodeSettings(exact, t);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "settings too large");
}

}  // namespace
}  // namespace kubra::editor
