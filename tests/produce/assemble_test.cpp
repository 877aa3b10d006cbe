/*
 * Checks how one recipe item becomes a scene, and several operations on its layers. The fixture
 * writes scenes and models into a scratch folder and opens it as a production folder; its run
 * helper takes an item's JSON through decoding, input gathering and assembly, and hands back the
 * scene or the first error. The later tests call trimStage, padLayer, fitProduction and
 * omitBakedShadow directly on models small enough to count by hand. The last three change what
 * they are given, so their tests look at the arguments afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "editor/produce/assemble.h"
#include "editor/produce/fitting.h"
#include "scene/fixtures.h"
#include "support/scratch_dir.h"
#include "voxel/model_file.h"

namespace kubra::editor {
namespace {

namespace fs = std::filesystem;
using testing::Model;

// Fills the whole x by y by z grid with one palette index, so the cell count is the plain product:
// 12 * 12 * 12 = 1728. The result of New is used without a check, so the sizes must be ones it
// accepts.
voxel::Document Solid(int64_t x, int64_t y, int64_t z, int64_t color = 1) {
    voxel::Document d = *voxel::New(x, y, z);
    for (int64_t k = 0; k < z; ++k)
        for (int64_t j = 0; j < y; ++j)
            for (int64_t i = 0; i < x; ++i) d.Cells.set({i, j, k}, color);
    return d;
}

// Assembles items of a recipe over scenes and models written into a folder of its own.
struct AssembleTest : ::testing::Test {
    fs::path dir;
    std::shared_ptr<productionFolder> root;
    sourceMakers makers;

    void SetUp() override {
        dir = kubra::testing::FreshDir("produce-assemble");
        writeScene("full.kubscene", testing::FullScene());
        writeScene("old.kubscene", testing::MinimalScene());
        // The stage is the last layer of the full scene. It is removed from both the manifest and
        // the model list, because the two belong together by index and must stay the same length.
        sceneArchive noStage = testing::FullScene();
        noStage.manifest.Layers.pop_back();
        noStage.layers.pop_back();
        noStage.manifest.Glow = 0;
        writeScene("actors.kubscene", noStage);
        // The Main layer's pose list is the pose-list clip's own models.
        sceneArchive linked = testing::FullScene();
        const auto& wave = linked.manifest.Animation->Clips->at(0);
        linked.poses = {*wave.Models[0], *wave.Models[1]};
        writeScene("linked.kubscene", linked);
        voxel::Document pose = voxel::Sample();
        pose.Cells.set({3, 3, 3}, 1);
        writeModel("pose.json", pose);
        writeModel("sample.json", voxel::Sample());
        writeModel("ground.json", Model(16, 16, 2, {{0, 0, 0}, {1, 0, 0}}, 1));
        root = *productionFolder::Open(dir.string());
    }
    // A failed ASSERT leaves only this helper, which has to return void for it, and marks the test
    // as failed. The stream is a temporary, so the file is closed at the end of its statement,
    // before SetUp opens the folder.
    void writeScene(const std::string& name, const sceneArchive& s) {
        auto bytes = s.encode();
        ASSERT_TRUE(bytes) << name << ": " << bytes.error().message();
        std::ofstream(dir / name, std::ios::binary) << *bytes;
    }
    void writeModel(const std::string& name, const voxel::Document& d) {
        auto bytes = d.Encode();
        ASSERT_TRUE(bytes) << name << ": " << bytes.error().message();
        std::ofstream(dir / name, std::ios::binary) << *bytes;
    }
    // Wraps one item in a recipe and runs it through the three steps. An error from any step comes
    // back as it is, so the refusal tests compare messages without caring whether decoding, inputs
    // or assemble refused. Just the first item is assembled.
    Result<assembled> run(const std::string& itemJSON) {
        auto spec = decodeRecipe(R"({"schema":"kubra-recipe/v1","items":[)" + itemJSON + "]}");
        if (!spec) return spec.error();
        auto in = inputs(spec->Items[0], *root, makers);
        if (!in) return in.error();
        return assemble(spec->Items[0], in->files, makers);
    }
};

// Ticks 0, power 0 and an empty name mean "not given" here: the walk takes its preset's length and
// label, and a power of 100. The poses clip states no length, so it gets the sum of its keys, 10 +
// 20 + 30 = 60.
TEST_F(AssembleTest, AddedClipsTakeTheirKindsDefaults) {
    auto r = run(R"({"key":"a","source":"full.kubscene","clips":[
        {"id":40,"kind":"walk","role":1,"ticks":0,"power":0,"name":""},
        {"id":41,"kind":"poses","role":1,"name":"p","keys":[{"ticks":10},{"ticks":20},{"ticks":30}],"models":["pose.json","sample.json"]}]})");
    ASSERT_TRUE(r) << r.error().message();
    const animation::Library& lib = *r->scene.manifest.Animation;
    const animation::Clip* walk = lib.Clip(40);
    ASSERT_TRUE(walk);
    EXPECT_EQ(walk->Ticks, animation::PresetOf("walk").Ticks);
    EXPECT_EQ(walk->Name, animation::PresetOf("walk").Label);
    EXPECT_EQ(walk->Power, 100);
    EXPECT_EQ(lib.Clip(41)->Ticks, 60);
    EXPECT_EQ(lib.Clip(41)->Models.size(), 2u);
    EXPECT_EQ(r->added, 2);
    EXPECT_FALSE(r->scene.manifest.Resume.has_value());
}

TEST_F(AssembleTest, PresetsCountAsAddedClipsAndForwardTurnsEveryClipOfTheRole) {
    auto r = run(R"({"key":"a","source":"full.kubscene","layers":[{"role":2,"presets":["walk","run"],"forward":"-y"}]})");
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->added, 2);
    for (const auto& c : r->scene.manifest.Animation->ClipList())
        if (c.Role == 2) {
            EXPECT_EQ(c.Facing(), "-y") << c.ID;
        }
}

TEST_F(AssembleTest, TheRecipesSequencesComeFirst) {
    auto r = run(R"({"key":"a","source":"full.kubscene","sequences":[
        {"id":20,"name":"opening","events":[{"clip":3,"start":0,"source":1,"target":2}]},
        {"id":21,"name":"second","events":[]}]})");
    ASSERT_TRUE(r) << r.error().message();
    const auto& seqs = r->scene.manifest.Animation->SequenceList();
    ASSERT_EQ(seqs.size(), 3u);
    EXPECT_EQ(seqs[0].Name, "opening");
    EXPECT_EQ(seqs[1].Name, "second");
    EXPECT_EQ(seqs[2].Name, "duel");
}

TEST_F(AssembleTest, AStageGoesInFrontAndOnlyOnce) {
    auto r = run(R"({"key":"a","source":"actors.kubscene","layers":[{"role":9,"add":true,"stage":true,"model":"ground.json"}]})");
    ASSERT_TRUE(r) << r.error().message();
    const sceneManifest& m = r->scene.manifest;
    ASSERT_EQ(m.Layers.size(), 3u);
    EXPECT_TRUE(m.Layers[0].Stage);
    EXPECT_EQ(m.Layers[0].Name, "Model 9");
    EXPECT_EQ(m.Layers[0].Zoom, 0.86);
    // Main and Selected are positions in Layers. With the stage put at 0 they have to point at the
    // actors behind it, 1 and 2.
    EXPECT_EQ(m.Main, 1);
    EXPECT_EQ(m.Selected, 2);
    // The full scene has three layers, one of them a stage. A fourth layer would still fit the
    // limit of four, so what is refused here is the second stage.
    auto second = run(R"({"key":"a","source":"full.kubscene","layers":[{"role":9,"add":true,"stage":true,"model":"ground.json"}]})");
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().message(), "舞台は 1 枚までです");
}

// The older scene has no roles to go by, so role 1 means the first layer, index 0. The result must
// carry that role and the newer schema.
TEST_F(AssembleTest, AnOlderSceneIsAddressedByPosition) {
    auto r = run(R"({"key":"a","source":"old.kubscene","layers":[{"role":1,"name":"hero","zoom":1.5}]})");
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->scene.manifest.Schema, kSceneV2);
    EXPECT_EQ(r->scene.manifest.Layers[0].Role, 1);
    EXPECT_EQ(r->scene.manifest.Layers[0].Name, "hero");
    EXPECT_EQ(r->scene.manifest.Layers[0].Zoom, 1.5);
}

// The same change runs against two sources. In linked.kubscene the pose list equals the models of
// clip 1 and must follow them; in full.kubscene it differs, so it has to keep its old revision
// although the clip takes the new model.
TEST_F(AssembleTest, ReplacedPosesOfMainReplaceTheScenesPoseListOnlyWhenItWasTheClips) {
    const std::string recipe = R"({"key":"a","source":"SOURCE","layers":[{"role":1,"pose_models":{"1":["pose.json","sample.json"]}}]})";
    auto linked = run(std::string(recipe).replace(recipe.find("SOURCE"), 6, "linked.kubscene"));
    ASSERT_TRUE(linked) << linked.error().message();
    const voxel::Document pose = *voxel::Load((dir / "pose.json").string());
    EXPECT_EQ(linked->scene.manifest.Animation->Clip(1)->Models[0]->Revision(), pose.Revision());
    EXPECT_EQ(linked->scene.poses.at(0).Revision(), pose.Revision());
    auto apart = run(std::string(recipe).replace(recipe.find("SOURCE"), 6, "full.kubscene"));
    ASSERT_TRUE(apart) << apart.error().message();
    EXPECT_EQ(apart->scene.manifest.Animation->Clip(1)->Models[0]->Revision(), pose.Revision());
    EXPECT_EQ(apart->scene.poses.at(0).Revision(), testing::FullScene().poses[0].Revision());
}

TEST_F(AssembleTest, RefusedChanges) {
    struct Case {
        std::string layers, message;
    };
    // The full scene has actors in roles 1 and 2 and a stage in role 3. Role 7 without add and
    // role 2 with add break the same rule: add belongs to a new role, and no add to an existing
    // one. Messages are compared in full, so rewording one means changing it here too.
    const Case cases[] = {
        {R"([{"role":2,"name":"a"},{"role":2,"ink":1}])", "対象レイヤー 2 が重複しています"},
        {R"([{"role":7}])", "対象レイヤー 7 の ID と追加指定を確認してください"},
        {R"([{"role":2,"add":true,"model":"sample.json"}])", "対象レイヤー 2 の ID と追加指定を確認してください"},
        {R"([{"role":0}])", "対象レイヤー 0 の ID と追加指定を確認してください"},
        {R"([{"role":8,"add":true}])", "追加にはモデルが必要です。舞台を含めて 4 枚までです"},
        {R"([{"role":2,"stage":true}])", "既存の演者を舞台へ変更できません"},
        {R"([{"role":2,"name":" x"}])", "レイヤー名 \" x\" が不正です"},
        {R"([{"role":2,"offset":[1]}])", "配置の offset には X と Y の 2 値を指定してください"},
        {R"([{"role":2,"model":"sample.json"}])", "差し替え元と差し替え先の寸法が違います"},
        {R"([{"role":2,"forward":"x"}])", "正面 \"x\" は +x / -x / +y / -y のいずれかにしてください"},
        {R"([{"role":3,"presets":["walk"]}])", "舞台に動作や接続点は登録できません"},
        {R"([{"role":2,"trim_interior":true}])", "内部セルの削減は静止した舞台だけに指定してください"},
        {R"([{"role":2,"pose_models":{"2":["pose.json"]}}])", "動作 2 の既存モデル・ポーズ数が一致しません"},
        {R"([{"role":1,"pose_models":{"1":["pose.json"]}}])", "動作 1 の既存モデル・ポーズ数が一致しません"},
        // The slime's palette has the default length; an index of that length is outside it.
        {R"([{"role":2,"colors":{"PALETTE":"#00ff00"}}])", ""},
        {R"([{"role":2,"colors":{"1":"#00ff0"}}])", "パレット 1 または RGB 色 \"#00ff0\" が不正です"},
        {R"([{"role":1,"baked_shadow":"12345"}])", "床の影には RGB の 6 桁を指定してください"},
    };
    // layers[1] is the model of role 2. With n colours the valid indexes are 0 to n - 1, so n
    // itself is the first one to be refused. It replaces the PALETTE mark in a copy of the case.
    const size_t palette = testing::FullScene().layers[1].Palette.size();
    for (auto c : cases) {
        if (const size_t at = c.layers.find("PALETTE"); at != std::string::npos) {
            c.layers.replace(at, 7, std::to_string(palette));
            c.message = fmt::format("パレット {} または RGB 色 \"#00ff00\" が不正です", palette);
        }
        auto r = run(R"({"key":"a","source":"full.kubscene","layers":)" + c.layers + "}");
        ASSERT_FALSE(r) << c.layers;
        EXPECT_EQ(r.error().message(), c.message) << c.layers;
    }
    struct Top {
        std::string json, message;
    };
    const Top tops[] = {
        {R"({"key":"a","source":"full.kubscene","look":"Sepia"})", "不明なルック \"Sepia\""},
        {R"({"key":"a","source":"full.kubscene","style":{"light":"noon"}})", "不明な光源 \"noon\""},
        {R"({"key":"a","source":"full.kubscene","style":{"finish":"gloss"}})", "不明な仕上げ \"gloss\""},
        {R"({"key":"a","source":"full.kubscene","style":{"outline":"thick"}})", "不明な輪郭 \"thick\""},
    };
    for (const auto& t : tops) {
        auto r = run(t.json);
        ASSERT_FALSE(r) << t.json;
        EXPECT_EQ(r.error().message(), t.message) << t.json;
    }
}

// Names match in either letter case and are stored in the table's form: text for look and outline,
// a number for light and finish. toon_mix 0 and ortho false count as given values, unlike ticks 0
// on an added clip, which asks for the default.
TEST_F(AssembleTest, LookAndStyleAreStoredAsTheTablesWriteThem) {
    auto r = run(R"({"key":"a","source":"full.kubscene","look":"dark fantasy",
        "style":{"light":"NIGHT","finish":"cel","outline":"voxel","toon_mix":0,"yaw":0.5,"ortho":false}})");
    ASSERT_TRUE(r) << r.error().message();
    const sceneManifest& m = r->scene.manifest;
    EXPECT_EQ(m.Look, "Dark Fantasy");
    EXPECT_EQ(m.Light, 2);
    EXPECT_EQ(m.Finish, 1);
    EXPECT_EQ(m.Outline, "Voxel");
    EXPECT_EQ(m.ToonMix, 0);
    EXPECT_EQ(m.ToonShadow, 45);  // not given: the scene's own
    EXPECT_EQ(m.Yaw, 0.5);
    EXPECT_FALSE(m.Ortho);
}

TEST_F(AssembleTest, ColoursWithAndWithoutTheHashAreEqual) {
    auto a = run(R"({"key":"a","source":"full.kubscene","layers":[{"role":1,"colors":{"1":"#12ab9F"}}]})");
    auto b = run(R"({"key":"a","source":"full.kubscene","layers":[{"role":1,"colors":{"1":"12AB9f"}}]})");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->scene.layers[0].Palette[1], (voxel::RGB{0x12, 0xab, 0x9f}));
    EXPECT_EQ(a->scene.layers[0].Revision(), b->scene.layers[0].Revision());
    // Every model of the layer takes it: the pose list and the clip's poses.
    EXPECT_EQ(a->scene.poses[0].Palette[1], (voxel::RGB{0x12, 0xab, 0x9f}));
    EXPECT_EQ(a->scene.manifest.Animation->Clip(1)->Models[0]->Palette[1], (voxel::RGB{0x12, 0xab, 0x9f}));
}

// trimStage empties the inside of a solid and keeps a shell whose depth depends on the model's
// size. A cell goes when a filled cube of side 2 * depth + 1 fits around it, so an edge of n cells
// has a core of n - 2 * depth.
TEST(TrimStage, KeepsAShellAsThickAsTheDepth) {
    struct Case {
        const char* name;
        voxel::Document model;
        size_t cells;
    };
    voxel::Document hollow = Solid(20, 20, 20);
    for (int64_t z = 3; z < 17; ++z)
        for (int64_t y = 3; y < 17; ++y)
            for (int64_t x = 3; x < 17; ++x) hollow.Cells.erase({x, y, z});
    // For the solid 12, depth 3 gives a core of 12 - 6 = 6 a side, or 216 cells. The solid 6 has 6
    // - 6 = 0 left to remove. At depth 5 the largest block loses 86 * 30 * 20 = 51600 of its
    // 115200 cells.
    const Case cases[] = {
        {"solid 12: depth 3, the 6-cube core goes", Solid(12, 12, 12), 1728 - 216},
        {"solid 6: too thin", Solid(6, 6, 6), 216},
        {"walls 3 thick: nothing survives", hollow, hollow.Cells.size()},
        {"96×40×30: depth 5", Solid(96, 40, 30), 96 * 40 * 30 - 86 * 30 * 20},
    };
    for (const auto& c : cases) {
        const voxel::Document out = trimStage(c.model);
        EXPECT_EQ(out.Cells.size(), c.cells) << c.name;
        EXPECT_EQ(out.Size, c.model.Size) << c.name;
    }
    // A 128-long stage uses the largest depth, 6: a 13-cube must fit around a marked cell.
    const voxel::Document longStage = trimStage(Solid(128, 14, 14));
    // At depth 6 the core is 128 - 12 = 116 long and 14 - 12 = 2 in the other two directions, so
    // 464 cells go.
    EXPECT_EQ(longStage.Cells.size(), size_t(128 * 14 * 14 - 116 * 2 * 2));
}

// Makes a scene with one actor on a 20 by 20 by 30 grid and a hand socket placed on one of its two
// filled cells. The layer's role and the key in Profiles must both be 1, or the socket would not
// belong to the actor.
sceneArchive OneActor(double zoom, bool ortho) {
    sceneArchive s = testing::MinimalScene();
    s.manifest.Schema = std::string(kSceneV2);
    s.manifest.Layers[0].Role = 1;
    s.manifest.Layers[0].Zoom = zoom;
    s.manifest.Ortho = ortho;
    s.layers = {Model(20, 20, 30, {{5, 5, 0}, {6, 5, 0}}, 1)};
    animation::Library lib;
    animation::Profile p;
    p.Sockets["hand"] = {5, 5, 0};
    lib.Profiles[1] = p;
    s.manifest.Animation = lib;
    return s;
}

TEST(PadLayer, GrowsTheGridKeepsTheScreenSizeAndMovesTheSockets) {
    sceneArchive s = OneActor(1.0, false);
    ASSERT_TRUE(padLayer(s, 0, {2, 0, 1}));
    EXPECT_EQ(s.layers[0].Size, (std::array<int64_t, 3>{24, 20, 32}));
    // The padding goes on both sides, so 20, 20, 30 grows to 24, 20, 32. The zoom is multiplied by
    // the old diagonal over the new one, with squares 400 + 400 + 900 = 1700 and 576 + 400 + 1024
    // = 2000, giving about 0.922.
    EXPECT_NEAR(s.manifest.Layers[0].Zoom, std::sqrt(1700.0) / std::sqrt(2000.0), 1e-12);
    // Contents shift by the padding of one side: {5, 5, 0} plus {2, 0, 1} is {7, 5, 1}. The socket
    // below has to move by the same amount to stay on its cell.
    EXPECT_TRUE(s.layers[0].Cells.contains({7, 5, 1}));
    EXPECT_EQ(s.layers[0].Cells.size(), 2u);
    EXPECT_EQ(s.manifest.Animation->Profiles.at(1).Sockets.at("hand"), (animation::Point{7, 5, 1}));
}

TEST(PadLayer, RefusesGridsAndZoomsItCannotKeep) {
    sceneArchive big = OneActor(1.0, true);
    big.layers[0] = Model(126, 20, 30, {{0, 0, 0}}, 1);
    // 126 + 2 * 2 = 130 passes the limit of 128. The message reports the padded size, not the
    // present one.
    auto r = padLayer(big, 0, {2, 0, 0});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "「Main」に必要な寸法 [130 20 30] は上限 128 を超えます。元の寸法か強さを調整してください");

    // The same padding is refused in perspective but accepted in parallel projection. After the
    // refusal the grid must still have its old size, so a caller never sees a half-padded layer.
    sceneArchive perspective = OneActor(0.6, false);
    r = padLayer(perspective, 0, {2, 0, 1});  // 0.6 becomes about 0.553
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "「Main」の投影倍率を保てません。カメラを離すか平行投影にしてください");
    EXPECT_EQ(perspective.layers[0].Size, (std::array<int64_t, 3>{20, 20, 30}));
    sceneArchive parallel = OneActor(0.6, true);
    EXPECT_TRUE(padLayer(parallel, 0, {2, 0, 1}));
}

// FitMotion asks for fitting, but the motion check carries no padding, so nothing has to grow. The
// result then holds neither a padding nor an error, and the caller's audit is kept instead of
// being run again.
TEST(FitProduction, NothingNeededLeavesTheLayerAndTheAudit) {
    sceneArchive s = OneActor(1.0, false);
    layerRecipe change;
    change.Role = 1;
    change.FitMotion = true;
    animation::Audit report;
    report.Ticks = 77;  // marks this audit: a fresh one would not have it
    report.Motions.push_back(animation::MotionCheck{.Role = 1, .Clip = 5});
    const fitResult fit = fitProduction(s, {change}, report);
    EXPECT_FALSE(fit.padding);
    EXPECT_FALSE(fit.error);
    EXPECT_EQ(report.Ticks, 77);
    EXPECT_EQ(s.layers[0].Size, (std::array<int64_t, 3>{20, 20, 30}));
}

TEST(FitProduction, PadsByTheLargestNeedOfTheRoleAndAuditsAgain) {
    sceneArchive s = OneActor(1.0, true);
    layerRecipe change;
    change.Role = 1;
    change.FitMotion = true;
    animation::Audit report;
    report.Ticks = 77;
    // Needs of one role are merged by the largest value on each axis: {1, 0, 2} and {3, 0, 0} give
    // {3, 0, 2}. Added on both sides, that makes 20 + 6 = 26, 20 and 30 + 4 = 34.
    report.Motions.push_back(animation::MotionCheck{.Role = 1, .Clip = 5, .Padding = {1, 0, 2}});
    report.Motions.push_back(animation::MotionCheck{.Role = 1, .Clip = 6, .Padding = {3, 0, 0}});
    const fitResult fit = fitProduction(s, {change}, report);
    ASSERT_FALSE(fit.error) << fit.error->message();
    ASSERT_TRUE(fit.padding);
    EXPECT_EQ(fit.padding->at(1), (std::array<int64_t, 3>{3, 0, 2}));
    EXPECT_EQ(s.layers[0].Size, (std::array<int64_t, 3>{26, 20, 34}));
    EXPECT_EQ(report.Ticks, 0);  // the fresh audit of a library without clips
    ASSERT_EQ(report.Models.size(), 1u);
    EXPECT_EQ(report.Models[0].Size, (std::array<int64_t, 3>{26, 20, 34}));

    layerRecipe missing = change;
    missing.Role = 4;
    report.Motions = {animation::MotionCheck{.Role = 4, .Clip = 5, .Padding = {1, 0, 0}}};
    const fitResult none = fitProduction(s, {missing}, report);
    ASSERT_TRUE(none.error);
    EXPECT_EQ(none.error->message(), "余白を追加するモデル 4 がありません");
}

TEST(OmitBakedShadow, RemovesTheColourAtTheFloorOnly) {
    // Index 1 gets the shadow colour, 0a141e in hex. It lies on two floor cells and one above, and
    // {2, 2, 0} has another index, so 2 of the 4 cells remain. pose is listed twice and must come
    // out as if listed once.
    voxel::Document base = Model(4, 4, 4, {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, 1);
    base.Palette[1] = {10, 20, 30};
    base.Cells.set({2, 2, 0}, 2);
    voxel::Document pose = base;
    std::vector<voxel::Document*> models = {&base, &pose, &pose};
    ASSERT_TRUE(omitBakedShadow(models, "#0a141e"));
    EXPECT_EQ(base.Cells.size(), 2u);  // the cell above the floor and the other colour stay
    EXPECT_TRUE(base.Cells.contains({0, 0, 1}));
    EXPECT_EQ(pose.Cells.size(), 2u);

    // The colour is in the palette and on a cell above the floor, but the floor cell is
    // overwritten with index 2. Finding nothing to remove at Z=0 of the base model is an error,
    // not a silent success.
    voxel::Document high = Model(4, 4, 4, {{0, 0, 1}, {0, 0, 0}}, 1);
    high.Cells.set({0, 0, 0}, 2);
    high.Palette[1] = {10, 20, 30};
    auto r = omitBakedShadow({&high}, "0A141E");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "基本モデルの Z=0 に指定した影色 0A141E がありません");

    // The base, stand, keeps its upper cell, but the pose is made of shadow alone and would have
    // no cells left. The base is entry 0 of the list, so the message calls this pose 1.
    voxel::Document floorOnly = Model(4, 4, 4, {{0, 0, 0}}, 1);
    floorOnly.Palette[1] = {10, 20, 30};
    voxel::Document emptyPose = floorOnly;
    voxel::Document stand = Model(4, 4, 4, {{0, 0, 0}, {0, 0, 1}}, 1);
    stand.Palette[1] = {10, 20, 30};
    r = omitBakedShadow({&stand, &emptyPose}, "0a141e");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "床の影を除くと姿勢 1 が空になります");
}

}  // namespace
}  // namespace kubra::editor
