// The motion command as a script runs it: the built editor in a folder of its own, on
// scenes the test writes there.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "base/digest.h"
#include "editor/motion/motion_plan.h"
#include "editor/motion/plan_source.h"
#include "scene/fixtures.h"
#include "support/editor_process.h"
#include "support/scratch_dir.h"

namespace kubra::editor {
namespace {

namespace fs = std::filesystem;
using kubra::testing::EditorOptions;
using kubra::testing::EditorResult;
using namespace kubra::editor::testing;

// A file that can't be opened gives an empty string, not an error, so a missing output shows up in
// whatever check the caller makes on the content.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Puts the word motion before the flags, so a test lists just the flags. captureOut is set over
// whatever the caller passed, because the tests compare r.out; other options, such as display, go
// through as given.
EditorResult motion(const fs::path& dir, std::vector<std::string> args, EditorOptions opts = {}) {
    args.insert(args.begin(), "motion");
    opts.captureOut = true;
    return kubra::testing::runEditor(dir, args, opts);
}

// scene and duel.kubscene in dir hold the same content, so a test can build the expected plan in
// process from scene and compare it with what the editor made from the file. A test that changes
// scene after SetUp has to write it again, or the two no longer match.
struct commandFixture : ::testing::Test {
    fs::path dir = kubra::testing::FreshDir("motion-command");
    sceneArchive scene = [] {
        sceneArchive a = FullScene();
        a.manifest.Resume.reset();
        return a;
    }();
    std::string planText;

    void SetUp() override {
        ASSERT_TRUE(writeNewScene((dir / "duel.kubscene").string(), scene));
        planText = *plan(scene)->print();
    }
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before an editor process opens it. An existing file of that name is replaced.
    void put(const char* name, const std::string& bytes) { std::ofstream(dir / name, std::ios::binary) << bytes; }
};

TEST_F(commandFixture, PrintsThePlanOfTheScene) {
    const EditorResult r = motion(dir, {"--file", "duel.kubscene"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, planText);
    EXPECT_EQ(motion(dir, {"--file", "duel.kubscene"}).out, r.out) << "two runs print different plans";
}

TEST_F(commandFixture, NeedsNoDisplay) {
    const EditorResult r = motion(dir, {"--file", "duel.kubscene"}, {.display = false});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, planText);
}

TEST_F(commandFixture, AModelNeedsNoDisplayEither) {
    const voxel::Document model = Model(6, 4, 9, {{0, 0, 0}, {5, 3, 8}}, 2);
    put("knight.kubra", *model.Encode());
    const EditorResult r = motion(dir, {"--file", "knight.kubra", "--preset", "character"}, {.display = false});
    ASSERT_EQ(r.status, 0) << r.err;
    // The expected text comes from the same steps in process: read the file as a source, add the
    // preset to role 1, print. The command got no --role, so equal text also shows that it chose
    // role 1.
    motionPlan expected = *plan(*planSource((dir / "knight.kubra").string()));
    ASSERT_TRUE(expected.addPreset("character", 1, false));
    EXPECT_EQ(r.out, *expected.print());
    EXPECT_NE(r.out.find("\"name\": \"knight\""), std::string::npos) << "Main is named after its file";
}

TEST_F(commandFixture, ItsOwnPlanComesBackByteForByte) {
    put("plan.json", planText);
    const EditorResult r = motion(dir, {"--file", "duel.kubscene", "--plan", "plan.json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, planText);
}

TEST_F(commandFixture, AnUnchangedSceneWrittenOutHasTheBaseDigest) {
    const EditorResult r = motion(dir, {"--file", "duel.kubscene", "--out", "copy.kubscene"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, planText);
    const std::string bytes = slurp(dir / "copy.kubscene");
    // Base is the SHA-256 of the scene's bytes. Since the copy has the same digest, it prints the
    // same plan when it is read as a source itself.
    EXPECT_EQ(base::Sha256Hex(bytes), plan(scene)->Base);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "copy.kubscene").c_str(), &st), 0);
    // The mask drops the file type bits. 0600 lets the owner read and write and gives group and
    // others nothing.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(motion(dir, {"--file", "copy.kubscene"}).out, planText);
}

TEST_F(commandFixture, AnEditedPlanIsCheckedAndWritten) {
    std::string text = planText;
    const std::string from = "\"name\": \"idle\"";
    // The first match is the name of clip 2, which is looked up in the written scene below. Were
    // the text not there, find would give npos and replace would throw std::out_of_range, so the
    // test can't go on with an unedited plan.
    text.replace(text.find(from), from.size(), "\"name\": \"構え\"");
    put("plan.json", text);
    const EditorResult r = motion(dir, {"--file", "duel.kubscene", "--plan", "plan.json", "--out", "edited.kubscene"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, text) << "the printed plan keeps the source's base";
    auto written = readScene(slurp(dir / "edited.kubscene"));
    ASSERT_TRUE(written) << written.error().message();
    EXPECT_EQ(written->manifest.Animation->Clip(2)->Name, "構え");
    EXPECT_FALSE(written->manifest.Resume);
    EXPECT_EQ(written->manifest.Animation->Clip(1)->Models.size(), 2u) << "the pose list lost its models";
    // The new scene is a source of its own: the old plan no longer fits it.
    const EditorResult again = motion(dir, {"--file", "edited.kubscene", "--plan", "plan.json"});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.lastLine, "元のシーン、モデル、再生速度が演出案と一致しません");
}

TEST_F(commandFixture, AMotionSetHoldsTheRolesClipsAndTheEffects) {
    const EditorResult r = motion(dir, {"--file", "duel.kubscene", "--role", "2", "--out", "slime.kubmotion"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, planText);
    auto set = animation::Unpack(slurp(dir / "slime.kubmotion"), {8, 8, 6});
    ASSERT_TRUE(set) << set.error().message();
    std::vector<std::pair<std::string, int64_t>> clips;
    for (const auto& c : set->ClipList()) clips.emplace_back(c.Name, c.Role);
    // The scene's idle belongs to role 2 but comes back as role 1: the chosen model's clips are
    // renumbered, while the shared effect keeps role 0. The list is compared whole, so a clip of
    // the other actor would fail the test.
    EXPECT_EQ(clips, (std::vector<std::pair<std::string, int64_t>>{{"idle", 1}, {"bolt", 0}}));
}

TEST_F(commandFixture, PresetsAreAddedToThePrintedPlan) {
    const EditorResult r = motion(dir, {"--file", "duel.kubscene", "--role", "2", "--preset", "character"});
    ASSERT_EQ(r.status, 0) << r.err;
    motionPlan printed = *plan(scene);
    ASSERT_TRUE(printed.decode(r.out)) << "the printed plan does not fit its source";
    std::vector<std::string> names;
    for (const auto& c : printed.ClipList())
        if (c.Role == 2) names.push_back(c.Name);
    // The presets follow the clip the role already had, in this order, and 待機 is not among them.
    // The second run asks for idle with --variants and gets 待機 beside the old clip.
    EXPECT_EQ(names, (std::vector<std::string>{"idle", "歩き", "走り", "攻撃", "防御", "ノックバック"}));
    const EditorResult twice = motion(dir, {"--file", "duel.kubscene", "--role", "2", "--preset", "idle", "--variants"});
    ASSERT_EQ(twice.status, 0) << twice.err;
    EXPECT_NE(twice.out.find("\"name\": \"待機\""), std::string::npos) << "the role's idle was named idle, so 待機 is free";
}

TEST_F(commandFixture, CueLinksAreResolvedIntoThePrintedPlan) {
    motionPlan p = *plan(scene);
    auto& bolt = (*p.Sequence(4)->Events)[1];
    bolt.Follow = animation::CueLink{1, "impact", 0, 0};
    // A start of 0 can't pass for the resolved one, which the guard below checks. p is printed
    // before a copy of it is resolved, so linked.json carries the link with the old start and the
    // command has to work out the new one.
    bolt.Start = 0;
    put("linked.json", *p.print());
    const animation::Roles roles{{1, scene.layers[0].Size}, {2, scene.layers[1].Size}};
    motionPlan resolved = p;
    ASSERT_TRUE(resolved.Resolve(roles));
    ASSERT_NE((*resolved.Sequence(4)->Events)[1].Start, 0) << "the link should move the bolt";
    const EditorResult r = motion(dir, {"--file", "duel.kubscene", "--plan", "linked.json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, *resolved.print());
}

TEST_F(commandFixture, ValidationMessagesPassThrough) {
    motionPlan p = *plan(scene);
    p.Clip(2)->Ticks = 4000;
    put("long.json", *p.print());
    const animation::Roles roles{{1, scene.layers[0].Size}, {2, scene.layers[1].Size}};
    // p was printed before this call, so long.json holds the 4000 ticks and the command has to
    // refuse them itself. Taking the expected message from Resolve keeps its wording out of the
    // test.
    auto refused = p.Resolve(roles);
    ASSERT_FALSE(refused);
    const EditorResult r = motion(dir, {"--file", "duel.kubscene", "--plan", "long.json", "--out", "a.kubscene"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.lastLine, refused.error().message());
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(dir / "a.kubscene"));
}

// A scene of the first version has no roles; its layers are numbered by position, and Main
// need not be the first layer.
TEST_F(commandFixture, AVersionOneSceneIsRaisedBeforeTheRoleIsChosen) {
    sceneArchive old = MinimalScene();
    old.manifest.Layers.push_back(Layer("Rival"));
    // layers runs parallel to manifest.Layers, so both grow together. Main is an index: 1 is the
    // second layer, which gets role 2 when roles are numbered by position, and the preset given
    // without --role must land there.
    old.layers.push_back(Model(4, 4, 4, {{0, 0, 0}}));
    old.manifest.Main = 1;
    ASSERT_TRUE(writeNewScene((dir / "old.kubscene").string(), old));
    const EditorResult r = motion(dir, {"--file", "old.kubscene", "--preset", "idle", "--out", "new.kubscene"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto written = readScene(slurp(dir / "new.kubscene"));
    ASSERT_TRUE(written) << written.error().message();
    EXPECT_EQ(written->manifest.Schema, "kubra-scene/v2");
    EXPECT_EQ(written->manifest.Layers[0].Role, 1);
    EXPECT_EQ(written->manifest.Layers[1].Role, 2);
    ASSERT_EQ(written->manifest.Animation->ClipList().size(), 1u);
    EXPECT_EQ(written->manifest.Animation->ClipList()[0].Role, 2) << "--role 0 is Main's role";
    // The plan still pins the source as it was read.
    motionPlan printed = *plan(old);
    EXPECT_TRUE(printed.decode(r.out));
}

TEST_F(commandFixture, ErrorsPrintNothingAndWriteNothing) {
    // The padding is white space, so the plan is still the same JSON and is refused for its size
    // alone.
    put("big.json", planText + std::string(kMaxPlanBytes, ' '));
    put("twice.json", planText + planText);
    ASSERT_TRUE(writeNewScene((dir / "plain.kubscene").string(), MinimalScene()));
    put("taken.kubscene", "keep me");
    const std::string either = "motion には --file または --example の一方を指定してください";
    // Where the error lies elsewhere, many cases still name an output, so that the file checks in
    // the loop can show that the command stopped before writing. The cases share one folder, so a
    // file left by one would also fail those after it.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{}, either},
        {{"--file", "duel.kubscene", "--example"}, either},
        {{"--file", "duel.kubscene", "stray"}, either},
        {{"--file", "duel.kubscene", "--variants", "--out", "a.kubscene"}, "--variants には --preset が必要です"},
        {{"--file", "duel.txt", "--out", "a.kubscene"}, "入力は .kubscene、.kubra、.json のいずれかです"},
        {{"--file", "duel.kubscene", "--role", "3", "--out", "a.kubscene"}, "指定されたモデルは演者ではありません"},
        {{"--file", "duel.kubscene", "--role", "7", "--out", "a.kubscene"}, "指定されたモデルは演者ではありません"},
        {{"--file", "duel.kubscene", "--plan", "big.json", "--out", "a.kubscene"}, "演出案は 2 MiB 以内にしてください"},
        {{"--file", "duel.kubscene", "--plan", "twice.json", "--out", "a.kubscene"},
         "元のシーン、モデル、再生速度が演出案と一致しません"},
        {{"--file", "duel.kubscene", "--preset", "poses", "--out", "a.kubscene"}, "未対応のプリセット \"poses\""},
        {{"--file", "duel.kubscene", "--out", "a.png"}, "保存先は .kubscene または .kubmotion です"},
        {{"--file", "plain.kubscene", "--out", "a.kubmotion"}, "指定モデルの動作と共通効果がありません"},
        {{"--file", "duel.kubscene", "--out", "taken.kubscene"}, "open taken.kubscene: file exists"},
        {{"--file", "missing.kubscene", "--out", "a.kubscene"}, "open missing.kubscene: no such file or directory"},
    };
    for (const auto& c : cases) {
        std::string cmd;
        for (const auto& a : c.args) cmd += a + " ";
        const EditorResult r = motion(dir, c.args);
        EXPECT_EQ(r.status, 1) << cmd << "\n" << r.err;
        EXPECT_EQ(r.lastLine, c.message) << cmd;
        EXPECT_EQ(r.out, "") << cmd;
        // "2026/12/31 02:59:10 message"
        const std::string raw = r.err.substr(r.err.rfind('\n', r.err.size() - 2) + 1);
        // The search starts at size - 2 to step over the newline that ends the output, so raw is
        // the last line with its date. In the sample, index 4 is the first slash, index 13 the
        // colon after the hour, and the prefix takes 20 characters. An empty output gives an empty
        // raw, and the size test then stops before the indexing. lastLine comes without this
        // prefix.
        EXPECT_TRUE(raw.size() > 20 && raw[4] == '/' && raw[13] == ':') << cmd << ": the fatal line has no date: " << raw;
        EXPECT_FALSE(fs::exists(dir / "a.kubscene")) << cmd;
        EXPECT_FALSE(fs::exists(dir / "a.kubmotion")) << cmd;
        EXPECT_FALSE(fs::exists(dir / "a.png")) << cmd;
    }
    EXPECT_EQ(slurp(dir / "taken.kubscene"), "keep me");
}

TEST_F(commandFixture, HelpListsTheFlagsAndSucceeds) {
    const EditorResult r = motion(dir, {"--help"});
    // Help goes to stderr, and stdout, where plans are printed, stays empty. An unknown flag
    // leaves stdout empty too, but fails.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.firstLine, "Usage of kubra-editor motion:");
    EXPECT_EQ(r.out, "");
    for (const char* text : {"source .kubscene, .kubra or .json", "use the built-in Rediz scene",
                             "validate a JSON motion plan for this exact source",
                             "add character, effects or a preset kind such as flicker",
                             "append variants even when a preset already exists",
                             "model ID for presets and .kubmotion (default Main)",
                             "also create a new .kubscene or .kubmotion"})
        EXPECT_NE(r.err.find(text), std::string::npos) << text;
    const EditorResult bad = motion(dir, {"--tempo", "3"});
    EXPECT_EQ(bad.status, 1) << bad.err;
    EXPECT_EQ(bad.out, "");
}

}  // namespace
}  // namespace kubra::editor
