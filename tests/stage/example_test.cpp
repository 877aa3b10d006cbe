/*
 * Pins down the content of the example at two stages. The embedded archive is a plain scene with
 * three layers and seven pose models and no animation; motionExample() gives the moving scene,
 * with the torch as a fourth layer, a role for each layer and a library of clips and sequences.
 * The tests compare against tables of exact values, so a deliberate change to the example means
 * changing the tables too. Both stages must also encode to the same bytes each time, which keeps
 * the embedded copy in step with the code that makes it.
 */
#include "editor/stage/motion_example.h"

#include <gtest/gtest.h>

#include "editor/stage/example_models.h"

namespace kubra::editor {
namespace {

TEST(ExampleArchive, TheEmbeddedSceneIsARealArchiveWithTheExamplesLayers) {
    auto scene = readScene(std::string(embeddedExample()));
    ASSERT_TRUE(scene) << scene.error().message();
    const sceneManifest& m = scene->manifest;
    EXPECT_EQ(m.Schema, kSceneV1);
    EXPECT_EQ(m.Glow, 1);
    EXPECT_FALSE(m.Animation);
    struct Layer { const char* name; bool stage; std::array<int64_t, 3> size; std::array<int64_t, 2> offset; double zoom; int64_t ink; };
    const Layer want[] = {
        {"terrace", true, {128, 128, 80}, {0, -22}, 0.36, 0},
        {"旅人の燐光", false, {40, 24, 40}, {-89, 32}, 2.133163216820773, 1},
        {"Vaziz", false, {128, 128, 96}, {63, -29}, 1.0291027687656897, 1},
    };
    ASSERT_EQ(m.Layers.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(m.Layers[i].Name, want[i].name);
        EXPECT_EQ(m.Layers[i].Role, 0);
        EXPECT_EQ(m.Layers[i].Stage, want[i].stage);
        EXPECT_EQ(m.Layers[i].Offset, want[i].offset);
        // The zoom is compared exactly, not within a tolerance, so the archive must store doubles
        // without losing digits.
        EXPECT_EQ(m.Layers[i].Zoom, want[i].zoom);
        EXPECT_EQ(m.Layers[i].Ink, want[i].ink);
        EXPECT_EQ(scene->layers[i].Size, want[i].size);
        EXPECT_FALSE(scene->layers[i].Cells.empty()) << want[i].name;
    }
    ASSERT_EQ(scene->poses.size(), 7u);
    for (const auto& p : scene->poses) EXPECT_EQ(p.Size, (std::array<int64_t, 3>{40, 24, 40}));
    EXPECT_EQ(m.Main, 1);
    EXPECT_EQ(m.Look, "Toon Ink");
    EXPECT_EQ(m.Motion.Fps, 20);
    EXPECT_EQ(m.ToonMix, 86);
    EXPECT_EQ(m.EdgeTint, 40);
    // A modest archive, and the same bytes from every build.
    EXPECT_LT(embeddedExample().size(), 1u << 20);
    // The archive is encoded again from its source and must equal the embedded bytes. After a
    // change to the source or to the encoding, the embedded copy has to be made anew.
    auto again = exampleSource().encode();
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, std::string(embeddedExample()));
}

TEST(ExampleArchive, ProfileSocketsLieOnTheModelsSurfaces) {
    auto scene = motionExample();
    ASSERT_TRUE(scene) << scene.error().message();
    const auto& lib = *scene->manifest.Animation;
    for (int64_t role : {2, 3}) {
        // Roles count from 1 and layers from 0, so role 2 is layers[1].
        const voxel::Document& doc = scene->layers[size_t(role - 1)];
        for (const auto& [name, p] : lib.ProfileOf(role)->Sockets) {
            // Some filled cell within two cells of the socket.
            bool near = false;
            // Cells are measured from their centres, hence the 0.5, and each axis is checked by
            // itself. For a socket at X = 33.5, cells 31 to 35 are near enough along X.
            for (const auto& [c, _] : doc.Cells)
                near = near || (std::abs(c.X + 0.5 - p.X) <= 2 && std::abs(c.Y + 0.5 - p.Y) <= 2 &&
                                std::abs(c.Z + 0.5 - p.Z) <= 2);
            EXPECT_TRUE(near) << "role " << role << " socket " << name;
        }
    }
}

// The slots are what is left after all the steps of the model have run, so a cell that several
// steps fill shows the last of them. An empty optional means that the cell must stay unfilled.
TEST(TorchModel, CellsFollowTheStepsInOrder) {
    const voxel::Document t = torchModel();
    EXPECT_EQ(t.Size, (std::array<int64_t, 3>{16, 16, 32}));
    ASSERT_EQ(t.Palette.size(), 8u);
    EXPECT_EQ(t.Palette[4], (voxel::RGB{255, 76, 18}));
    // Materials are listed by palette slot, in parallel with the colours. Slot 3 in the table
    // below is therefore metal, and slot 7 glows.
    EXPECT_EQ(t.Materials[3], voxel::Material::Metal);
    EXPECT_EQ(t.Materials[7], voxel::Material::Glow);
    struct Case { int64_t x, y, z; std::optional<int64_t> slot; };
    // Measured from (8, 8), the cell (12, 9) has 16 + 1 = 17 and lies in the disc of 18, while
    // (13, 8) has 25 and lies outside.
    const Case cases[] = {
        {8, 8, 0, 0}, {12, 9, 0, 0}, {13, 8, 0, std::nullopt},  // disc 18 reaches dx²+dy² = 18
        {8, 8, 1, 3}, {8, 8, 5, 3},   {8, 7, 6, 2}, {8, 9, 6, 1}, {9, 9, 6, std::nullopt},
        {8, 8, 12, 3}, {8, 7, 13, 2}, {8, 8, 17, 0}, {8, 8, 18, 3}, {8, 8, 20, 4},
        {8, 6, 20, 6}, {7, 6, 20, 7}, {7, 6, 22, 5}, {8, 6, 24, 6}, {8, 8, 26, 6}, {8, 8, 28, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(t.Cells.get({c.x, c.y, c.z}), c.slot) << c.x << "," << c.y << "," << c.z;
}

TEST(MotionExample, ClipsSequencesAndRolesAsTheExampleNeeds) {
    auto scene = motionExample();
    ASSERT_TRUE(scene) << scene.error().message();
    const sceneManifest& m = scene->manifest;
    EXPECT_EQ(m.Schema, kSceneV2);
    EXPECT_EQ(m.Glow, 0);
    ASSERT_EQ(m.Layers.size(), 4u);
    // Roles follow the layer order, starting at 1 for the stage. Clips and events refer to actors
    // by these numbers, so reordering the layers would hand the clips to other models.
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(m.Layers[i].Role, int64_t(i + 1));
    EXPECT_TRUE(m.Layers[0].Stage);
    EXPECT_EQ(m.Layers[3].Name, "篝火");
    EXPECT_EQ(m.Layers[3].Offset, (std::array<int64_t, 2>{120, 55}));
    EXPECT_EQ(m.Layers[3].Zoom, 3.05);
    const animation::Library& lib = *m.Animation;
    ASSERT_EQ(lib.ClipList().size(), 17u);
    ASSERT_EQ(lib.SequenceList().size(), 2u);
    struct Clip { int64_t id, role; const char* kind; const char* name; };
    const Clip clips[] = {
        {1, 2, "idle", "待機"},      {6, 2, "knockback", "ノックバック"}, {7, 2, "poses", "燐光を放つ"},
        {8, 3, "idle", "竜の呼吸"},  {10, 3, "flap", "羽ばたき"},        {11, 4, "flicker", "灯火"},
        {12, 0, "cutin", "燐光の一撃"}, {14, 0, "bolt", "光の矢"},       {17, 0, "shake", "着弾の揺れ"},
    };
    for (const auto& c : clips) {
        const animation::Clip* got = lib.Clip(c.id);
        ASSERT_TRUE(got) << c.id;
        EXPECT_EQ(got->Role, c.role) << c.id;
        EXPECT_EQ(got->Kind, c.kind) << c.id;
        EXPECT_EQ(got->Name, c.name) << c.id;
        // Among the clips listed, only those of role 3 are reversed.
        EXPECT_EQ(got->Reverse, c.role == 3) << c.id;
    }
    EXPECT_EQ(lib.Clip(11)->Hue, 1);
    EXPECT_EQ(lib.Clip(9)->Power, 70);
    EXPECT_EQ(lib.Clip(13)->Emit, "hand");
    EXPECT_EQ(lib.Clip(14)->Emit, "hand");
    const animation::Clip& poses = *lib.Clip(7);
    ASSERT_EQ(poses.Keys.size(), 8u);
    // There is one model fewer than there are keys, because the first key shows the actor's own
    // model and key n shows Models[n - 1].
    ASSERT_EQ(poses.Models.size(), 7u);
    EXPECT_EQ(poses.Ticks, 54);
    const int64_t ends[] = {3, 6, 12, 24, 30, 36, 42, 54};
    int64_t end = 0;
    // The sum runs on inside the check, so ends[] holds the tick at which each key stops. The last
    // one, 54, must equal the clip's own length.
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(end += poses.Keys[i].Ticks, ends[i]) << i;
    EXPECT_EQ(poses.Keys[2].Cue, "anticipation");
    EXPECT_EQ(poses.Keys[5].Cue, "impact");
    ASSERT_EQ(poses.PoseSockets.size(), 7u);
    // The clip starts at tick 96 of the strike and pose 4 covers its ticks 24 to 30, which is 120
    // to 126: exactly the bolt's flight. This hand position is thus the one the bolt leaves from.
    EXPECT_EQ(poses.PoseSockets.at(4).at("hand"), (animation::Point{33.5, 6.5, 15.5}));

    const animation::Sequence& strike = *lib.Sequence(18);
    EXPECT_EQ(strike.Name, "燐光の一撃");
    ASSERT_EQ(strike.Events->size(), 13u);
    struct Ev { int64_t clip, start, length, source, target; };
    // The times interlock. Clip 7 fills 54 ticks from 96, and the idle clip takes over at 150;
    // role 3 changes clip at 126 and 162. The bolt lands at 126, when the impact key begins, and
    // the shake and clips 9 and 15 start on that same tick. Moving one event means moving the
    // others with it.
    const Ev events[] = {
        {1, 0, 96, 0, 0},    {7, 96, 0, 0, 0},    {1, 150, 66, 0, 0},  {8, 0, 126, 0, 0},  {9, 126, 36, 0, 0},
        {8, 162, 54, 0, 0},  {11, 0, 216, 0, 0},  {12, 48, 48, 2, 2},  {16, 48, 78, 2, 2}, {17, 126, 16, 2, 2},
        {13, 96, 26, 2, 3},  {14, 120, 6, 2, 3},  {15, 126, 36, 2, 3},
    };
    for (size_t i = 0; i < 13; ++i) {
        const animation::Event& e = (*strike.Events)[i];
        EXPECT_EQ(e.ID, int64_t(i + 1));
        EXPECT_EQ(e.Clip, events[i].clip) << i;
        EXPECT_EQ(e.Start, events[i].start) << i;
        EXPECT_EQ(e.Length, events[i].length) << i;
        EXPECT_EQ(e.Source, events[i].source) << i;
        EXPECT_EQ(e.Target, events[i].target) << i;
    }
    // The latest events end together: 150 + 66, 162 + 54 and 0 + 216 are all 216.
    EXPECT_EQ(lib.Duration(strike), 216);
    const animation::Sequence& watch = *lib.Sequence(19);
    EXPECT_EQ(watch.Name, "見張り");
    ASSERT_EQ(watch.Events->size(), 3u);
}

TEST(MotionExample, TwoBuildsGiveEqualScenes) {
    auto a = motionExample(), b = motionExample();
    ASSERT_TRUE(a && b);
    // Comparing encoded bytes covers the whole scene at once, including the order in which things
    // are written.
    auto ea = a->encode(), eb = b->encode();
    ASSERT_TRUE(ea && eb) << (ea ? eb.error().message() : ea.error().message());
    EXPECT_EQ(*ea, *eb);
}

}  // namespace
}  // namespace kubra::editor
