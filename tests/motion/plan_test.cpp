/*
 * Tests the motion plan, a JSON text that carries a scene's animation library out for editing and
 * back in. Plans are built from a fixture scene with plan(), printed, altered as text or in
 * memory, and fed to decode() or read(). The receiver of decode() must already be a plan of the
 * source scene, because the text is checked against it and the pose models come from it. The later
 * tests grow a plan's clip list through addPreset() and check which clips arrive, in what order
 * and with which values.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "animation/fixtures.h"
#include "base/digest.h"
#include "editor/motion/motion_plan.h"
#include "scene/fixtures.h"
#include "support/scratch_dir.h"

namespace kubra::editor {
namespace {

using namespace kubra::editor::testing;
using animation::Clip;

// Expected when the schema, base digest, rate or actors differ from the receiver's, and also when
// anything but blank space follows the document.
const char* const kMismatch = "元のシーン、モデル、再生速度が演出案と一致しません";
// Expected when the plan belongs to the source scene but a clip of kind "poses" was renumbered,
// given another role, added, or made out of another kind.
const char* const kPoseLists = "既存ポーズ列の ID とモデルは維持してください";

// The full scene without its resume point, as the motion command writes scenes back.
sceneArchive duelScene() {
    sceneArchive a = FullScene();
    a.manifest.Resume.reset();
    return a;
}

// Dereferences the result unchecked, so it suits plans that are expected to print.
std::string printed(const motionPlan& p) { return *p.print(); }

// The plan's text with one substring replaced; the replaced text must be there.
std::string edited(std::string text, std::string_view from, std::string_view to) {
    // The first match is the one replaced, so a caller whose text occurs more than once must pass
    // enough context around it. Without a match the test fails and the text comes back unchanged.
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

TEST(MotionPlan, DescribesTheSceneItWasMadeFrom) {
    const sceneArchive scene = duelScene();
    const motionPlan p = *plan(scene);
    EXPECT_EQ(p.Schema, "kubra-motion-plan/v1");
    EXPECT_EQ(p.Rate, 60);
    // The digest covers the encoded archive, which ties a plan to the exact bytes of its scene.
    EXPECT_EQ(p.Base, base::Sha256Hex(*scene.encode()));
    // The stage layer is no actor.
    const std::vector<planActor> actors = {{1, "勇者", scene.layers[0].Size}, {2, "slime <b>", {8, 8, 6}}};
    EXPECT_EQ(p.Actors, actors);
    // The library is compared as JSON, so a difference in something the encoder omits would not
    // show here; the models are checked separately below.
    EXPECT_EQ(*base::json::Encode(p.library()), *base::json::Encode(*scene.manifest.Animation));
    // Pose models come along in memory, although the text leaves them out.
    ASSERT_NE(p.Clip(1), nullptr);
    EXPECT_EQ(p.Clip(1)->Models.size(), 2u);
    EXPECT_EQ(printed(*plan(scene)), printed(p)) << "two plans of one scene differ";
}

TEST(MotionPlan, PrintsTwoSpaceIndentedKeysInOrderWithOneLineEnd) {
    const std::string text = printed(*plan(duelScene()));
    EXPECT_TRUE(text.starts_with("{\n  \"schema\": \"kubra-motion-plan/v1\",\n  \"base\": \"")) << text.substr(0, 80);
    EXPECT_TRUE(text.ends_with("\n}\n")) << text.substr(text.size() - 20);
    size_t last = 0;
    for (const char* key : {"schema", "base", "rate", "actors", "profiles", "clips", "sequences"}) {
        // The line break and two-space indent in the search text restrict it to top-level keys,
        // since a nested key is indented further. The first key is found at index 1, right after
        // the brace, which is why last can start at 0.
        const size_t at = text.find(std::string("\n  \"") + key + "\": ");
        ASSERT_NE(at, std::string::npos) << key;
        EXPECT_GT(at, last) << key << " out of order";
        last = at;
    }
    // Array elements stand on lines of their own.
    EXPECT_NE(text.find("\"size\": [\n        8,\n        8,\n        6\n      ]"), std::string::npos);
}

TEST(MotionPlan, AVersionOneSceneGetsRolesByPositionAndEmptyLists) {
    sceneArchive scene = MinimalScene();
    // A layer needs an entry in the manifest and a model in the archive, at the same index in both
    // lists. Roles then count from 1 in that order.
    scene.manifest.Layers.push_back(Layer("Rival"));
    scene.layers.push_back(Model(4, 4, 4, {{0, 0, 0}}));
    const motionPlan p = *plan(scene);
    const std::vector<planActor> actors = {{1, "Main", scene.layers[0].Size}, {2, "Rival", {4, 4, 4}}};
    EXPECT_EQ(p.Actors, actors);
    const std::string text = printed(p);
    // The text searched for runs to the closing brace, which proves both that the lists print as
    // [] and that nothing follows them.
    EXPECT_NE(text.find("\n  \"clips\": [],\n  \"sequences\": []\n}\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("profiles"), std::string::npos) << "empty profiles are left out";
}

TEST(MotionPlanDecode, ItsOwnTextReadsBackUnchanged) {
    motionPlan p = *plan(duelScene());
    const std::string text = printed(p);
    const auto* models = &p.Clip(1)->Models;
    // Copied before decoding, so the comparison below does not depend on the old clip list
    // surviving the call.
    const auto first = (*models)[0];
    ASSERT_TRUE(p.decode(text + " \n\t\n")) << "blank space after the document is allowed";
    EXPECT_EQ(printed(p), text);
    EXPECT_EQ(p.Clip(1)->Models.size(), 2u);
    // The text holds no models, so decode has to carry them over from the clip the receiver
    // already had.
    EXPECT_EQ(p.Clip(1)->Models[0], first) << "the pose list keeps the source's models";
}

TEST(MotionPlanDecode, TakesTheEditedLibrary) {
    motionPlan p = *plan(duelScene());
    const std::string text =
        edited(edited(printed(p), "\"name\": \"idle\"", "\"name\": \"構え\""), "\"name\": \"wave\"", "\"name\": \"手を振る\"");
    ASSERT_TRUE(p.decode(text));
    // Clips are looked up by ID, not by position or name: 1 is the pose list once called "wave", 2
    // the idle clip.
    EXPECT_EQ(p.Clip(2)->Name, "構え");
    EXPECT_EQ(p.Clip(1)->Name, "手を振る");
    EXPECT_EQ(p.Clip(1)->Models.size(), 2u) << "a renamed pose list keeps its models";
}

// A row differs from the printed source in one place, so a refusal can be traced to that
// difference. The role row includes the actor's name in its search text, because a role number
// alone may also appear among the clips.
TEST(MotionPlanDecode, RefusesAPlanOfAnotherSource) {
    const motionPlan source = *plan(duelScene());
    const std::string text = printed(source);
    const std::string base = "\"base\": \"" + source.Base + "\"";
    const std::string slime = "\"name\": \"slime \\u003cb\\u003e\"";  // the writer escapes < and >
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"schema", edited(text, "kubra-motion-plan/v1", "kubra-motion-plan/v2")},
        {"base", edited(text, base, "\"base\": \"" + std::string(64, '0') + "\"")},
        {"rate", edited(text, "\"rate\": 60", "\"rate\": 30")},
        {"actor name", edited(text, slime, "\"name\": \"slime\"")},
        {"actor role", edited(text, "\"role\": 2,\n      " + slime, "\"role\": 3,\n      " + slime)},
        {"actor size", edited(text, "        6\n", "        7\n")},
        {"actor more", edited(text, "\"actors\": [", "\"actors\": [{\"role\": 9, \"name\": \"x\", \"size\": [1, 1, 1]},")},
        {"second value", text + "{}"},
        {"trailing garbage", text + "x"},
    };
    for (const auto& c : cases) {
        motionPlan p = source;
        auto r = p.decode(c.text);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().message(), kMismatch) << c.name;
        // Decoding is all or nothing: after a failure the receiver must still print exactly as
        // before.
        EXPECT_EQ(printed(p), text) << c.name << ": a refused plan changed the receiver";
    }
}

TEST(MotionPlanDecode, ActorListOfOtherLengthIsAMismatch) {
    motionPlan source = *plan(duelScene());
    motionPlan fewer = source;
    // The base digest stays the same here, so the shorter actor list alone has to cause the
    // refusal. The opposite case, one actor too many, is among the rows above.
    fewer.Actors.pop_back();
    auto r = source.decode(printed(fewer));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), kMismatch);
}

TEST(MotionPlanDecode, PoseListsKeepTheirIDAndModel) {
    const motionPlan source = *plan(duelScene());
    // Applies a change to a copy of the source plan and prints it, so the rows do not build on one
    // another.
    auto changed = [&](auto fn) {
        motionPlan p = source;
        fn(p);
        return printed(p);
    };
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"renumbered", changed([](motionPlan& p) { p.Clip(1)->ID = 7; })},
        {"moved to another model", changed([](motionPlan& p) { p.Clip(1)->Role = 2; })},
        {"added", changed([](motionPlan& p) {
             // The copy gets an unused ID and its own name, so it stands as an extra pose list and
             // not as a duplicate of clip 1.
             Clip c = *p.Clip(1);
             c.ID = 9;
             c.Name = "copy";
             p.Clips->push_back(c);
         })},
        {"an idle turned into a pose list", changed([](motionPlan& p) { p.Clip(2)->Kind = "poses"; })},
    };
    for (const auto& c : cases) {
        motionPlan p = source;
        auto r = p.decode(c.text);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().message(), kPoseLists) << c.name;
    }
}

TEST(MotionPlanDecode, UnknownKeysAreNamedByTheReader) {
    motionPlan p = *plan(duelScene());
    // The reader's own message must come through decode unchanged and not be replaced by the
    // mismatch text.
    auto r = p.decode(edited(printed(p), "\"rate\": 60,", "\"rate\": 60, \"tempo\": 1,"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "json: unknown field \"tempo\"");
}

TEST(MotionPlanRead, ReadsTwoMebibytesAndNotAByteMore) {
    const auto dir = kubra::testing::FreshDir("motion-plan");
    motionPlan p = *plan(duelScene());
    std::string text = printed(p);
    // Decode accepts trailing blanks, so padding with spaces gives a valid plan of exactly the
    // permitted size. One more space then breaks the size limit and nothing else.
    text.resize(kMaxPlanBytes, ' ');
    auto write = [&](const char* name, const std::string& bytes) {
        // The temporary stream closes at the end of this statement, so the bytes are on file
        // before read() opens it. Binary mode keeps the byte count exact where line ends would be
        // translated.
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return (dir / name).string();
    };
    ASSERT_TRUE(p.read(write("full.json", text)));
    auto r = p.read(write("over.json", text + " "));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "演出案は 2 MiB 以内にしてください");
    auto missing = p.read((dir / "none.json").string());
    ASSERT_FALSE(missing);
    // The error keeps its kind, which lets a caller tell an absent file from a bad one.
    EXPECT_TRUE(missing.error().is(base::ErrorKind::NotExist)) << missing.error().message();
}

// A library whose role 1 idles facing the given way.
motionPlan planFacing(std::string_view facing) {
    motionPlan p = *plan(duelScene());
    Clip idle = animation::testing::MakeClip(p.NextID(), "待機", "idle", 1);
    EXPECT_TRUE(idle.SetFacing(facing));
    p.Clips->push_back(idle);
    return p;
}

// Kinds of the clips appended since the list had the given size, in list order; empty if nothing
// was added.
std::vector<std::string> kindsAfter(const motionPlan& p, size_t from) {
    std::vector<std::string> out;
    for (size_t i = from; i < p.ClipList().size(); ++i) out.push_back(p.ClipList()[i].Kind);
    return out;
}

TEST(MotionPreset, CharacterAddsOnlyWhatTheRoleLacks) {
    motionPlan p = planFacing("+x");
    p.Clips->push_back(animation::testing::MakeClip(p.NextID(), "歩き", "walk", 1));
    const size_t before = p.ClipList().size();
    ASSERT_TRUE(p.addPreset("character", 1, false));
    // Role 1 already has an idle and a walk clip, so four of the preset's six kinds remain.
    EXPECT_EQ(kindsAfter(p, before), (std::vector<std::string>{"run", "attack", "guard", "knockback"}));
    int64_t id = 0;
    for (size_t i = 0; i < before; ++i) id = std::max(id, p.ClipList()[i].ID);
    for (size_t i = before; i < p.ClipList().size(); ++i) {
        const Clip& c = p.ClipList()[i];
        // New IDs continue from the highest one in use, in the order the clips were added.
        EXPECT_EQ(c.ID, ++id) << c.Kind;
        EXPECT_EQ(c.Role, 1) << c.Kind;
        EXPECT_EQ(c.Power, 100) << c.Kind;
        EXPECT_EQ(c.Ticks, animation::PresetOf(c.Kind).Ticks) << c.Kind;
    }
    const size_t full = p.ClipList().size();
    ASSERT_TRUE(p.addPreset("character", 1, false));
    EXPECT_EQ(p.ClipList().size(), full) << "nothing is missing any more";
}

TEST(MotionPreset, VariantsAddEverythingAgainUnderNewNames) {
    motionPlan p = planFacing("+x");
    const size_t before = p.ClipList().size();
    ASSERT_TRUE(p.addPreset("character", 1, true));
    // With the last argument true, kinds the role already has are added too, which makes six.
    ASSERT_EQ(p.ClipList().size(), before + 6);
    // The number is added where a name is taken: planFacing already made a "待機", while "歩き" is
    // still free. The second walk below then finds "歩き" in use and becomes "歩き 2".
    EXPECT_EQ(p.ClipList()[before].Name, "待機 2");
    EXPECT_EQ(p.ClipList()[before + 1].Name, "歩き");
    ASSERT_TRUE(p.addPreset("walk", 1, true));
    EXPECT_EQ(p.ClipList().back().Name, "歩き 2");
}

// The preset is requested for role 1 in every row, yet breath, ward and bolt must come out with
// role 0, belonging to no single model.
TEST(MotionPreset, EachKindCarriesItsExtras) {
    const struct {
        const char* name;
        int64_t role, hue;
        const char* emit;
        bool loop;
    } cases[] = {
        {"flicker", 1, 1, "", true}, {"breath", 0, 0, "mouth", false}, {"ward", 0, 0, "hand", false},
        {"flap", 1, 0, "", true},    {"bolt", 0, 0, "", false},
    };
    for (const auto& c : cases) {
        motionPlan p = planFacing("+x");
        ASSERT_TRUE(p.addPreset(c.name, 1, true)) << c.name;
        const Clip& made = p.ClipList().back();
        EXPECT_EQ(made.Kind, c.name);
        EXPECT_EQ(made.Role, c.role) << c.name;
        EXPECT_EQ(made.Hue, c.hue) << c.name;
        EXPECT_EQ(made.Emit, c.emit) << c.name;
        EXPECT_EQ(made.Loop, c.loop) << c.name;
        EXPECT_EQ(made.Name, animation::PresetOf(c.name).Label) << c.name;
    }
}

TEST(MotionPreset, EffectsKeepTheirFacingWhenTheRoleFacesAlongY) {
    motionPlan p = planFacing("-y");
    const size_t before = p.ClipList().size();
    ASSERT_TRUE(p.addPreset("effects", 1, true));
    ASSERT_TRUE(p.addPreset("guard", 1, false));
    EXPECT_EQ(kindsAfter(p, before), (std::vector<std::string>{"bolt", "burst", "light", "zoom", "shake", "cutin", "guard"}));
    // Stops one short of the end, because the last clip is the guard, which does take the role's
    // facing.
    for (size_t i = before; i + 1 < p.ClipList().size(); ++i) {
        EXPECT_FALSE(p.ClipList()[i].Reverse) << p.ClipList()[i].Kind;
        EXPECT_EQ(p.ClipList()[i].Axis, "") << p.ClipList()[i].Kind;
    }
    EXPECT_EQ(p.ClipList().back().Facing(), "-y") << "the role's own clip faces as the role";
    animation::Roles roles = {{1, duelScene().layers[0].Size}, {2, {8, 8, 6}}};
    // The extended library must still resolve against the actors' sizes, so the added presets are
    // valid as they come.
    auto valid = p.Resolve(roles);
    EXPECT_TRUE(valid) << valid.error().message();
}

TEST(MotionPreset, RefusesWhatHasNoPreset) {
    // Names must match exactly, including case, and "poses" is a clip kind without a preset.
    for (const char* name : {"poses", "dance", "", "Idle"}) {
        motionPlan p = planFacing("+x");
        auto r = p.addPreset(name, 1, false);
        ASSERT_FALSE(r) << name;
        EXPECT_EQ(r.error().message(), "未対応のプリセット " + base::Quote(name)) << name;
    }
    motionPlan p = planFacing("+x");
    EXPECT_EQ(p.addPreset("poses", 1, true).error().message(), "未対応のプリセット \"poses\"");
}

TEST(PlanExtension, IsTheLastExtensionOfTheLastElementLowercased) {
    const struct {
        const char* path;
        const char* ext;
    } cases[] = {
        {"a/b.KubScene", ".kubscene"}, {"x.tar.json", ".json"}, {"m.kubra", ".kubra"},
        {"dir.kubscene/model", ""},    {"noext", ""},            {"", ""},
    };
    // A dot in a directory name does not count, and of several extensions the last one wins:
    // "x.tar.json" gives ".json".
    for (const auto& c : cases) EXPECT_EQ(planExtension(c.path), c.ext) << c.path;
}

}  // namespace
}  // namespace kubra::editor
