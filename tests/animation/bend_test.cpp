/*
 * Checks that applying a Bend shifts the slices of a pose list between a fixed root and a tip,
 * with the offsets eased over the poses. The tests build a clip whose extra poses share one simple
 * shape, keep a copy of it, apply a bend and compare the two. Because pose models are held by
 * shared pointer, an equal pointer shows that a pose was left alone and a new pointer that it was
 * rebuilt. A refused bend must leave the clip's models as they were, even if earlier poses had
 * already been bent.
 */
#include "animation/bend.h"

#include <gtest/gtest.h>

#include "animation/audit.h"
#include "motion_fixtures.h"

namespace kubra::animation {
namespace {

using testing::Box;
using testing::Model;
using voxel::Document;

// A tail standing up at X 5, Y 1, Z 0..9 in a 16×3×10 grid.
Document tail() {
    auto d = Model(16, 3, 10);
    Box(d, 5, 5, 1, 1, 0, 9, 2);
    return d;
}

// A pose list of five keys whose extra poses all show the tail.
Clip tailPoses() {
    Clip c;
    c.ID = 1;
    c.Name = "tail";
    c.Kind = "poses";
    c.Role = 1;
    c.Power = 100;
    // Five keys of 6 ticks make up the 30 ticks of the clip.
    for (int i = 0; i < 5; ++i) c.Keys.push_back({6, ""});
    c.Ticks = 30;
    // Four models serve poses 1 to 4, so Models[i] belongs to pose i + 1; pose 0 has no entry in
    // the list. A separate allocation per pose lets the pointer comparisons tell them apart.
    for (int i = 0; i < 4; ++i) c.Models.push_back(std::make_shared<const Document>(tail()));
    return c;
}

// The X of the tail's cell in the layer, or −1.
int64_t xAt(const Document& d, int64_t z) {
    // Only cells at Y 1 count, so a bend with a v offset cannot be read with this helper. If
    // several cells match, the first one in the map's order is returned.
    for (const auto& [p, c] : d.Cells)
        if (p.Z == z && p.Y == 1) return p.X;
    return -1;
}

// The defaults cover the whole tail: slice 0 is fixed and slice 9 gets the full offset.
Bend bend(std::vector<BendKey> keys, int64_t root = 0, int64_t tip = 9, std::string axis = "z") {
    return Bend{std::move(axis), root, tip, std::move(keys)};
}

// With a single key there is nothing to ease between, so only pose 2, which is Models[1], may
// change.
TEST(Bend, OneKeyBendsOnlyThatPose) {
    Clip c = tailPoses();
    // The copy shares the model pointers with the clip, so it also reveals a bend that writes into
    // a shared model.
    const Clip before = c;
    ASSERT_TRUE(bend({{2, 4, 0}}).Apply(c, {}));
    EXPECT_EQ(c.Models[0], before.Models[0]);
    EXPECT_EQ(c.Models[2], before.Models[2]);
    EXPECT_EQ(c.Models[3], before.Models[3]);
    ASSERT_NE(c.Models[1], before.Models[1]);
    const Document& bent = *c.Models[1];
    EXPECT_EQ(xAt(bent, 0), 5) << "the root stays";
    EXPECT_EQ(xAt(bent, 9), 9) << "the tip moves the full 4 cells";
    EXPECT_EQ(Shape(bent).Pieces, 1) << "gaps along the bent axis are bridged";
    EXPECT_EQ(before.Models[1]->Cells, tail().Cells) << "the shared pose model is never changed in place";
}

TEST(Bend, KeysAreEasedBetweenPoses) {
    Clip c = tailPoses();
    const Clip before = c;
    // Pose 2 lies a third of the way from pose 1 to pose 4. S is 3t² − 2t³, so S(1/3) = 7/27, and
    // times 8 that gives 2.07, rounded to 2 cells.
    ASSERT_TRUE(bend({{1, 0, 0}, {4, 8, 0}}).Apply(c, {}));
    EXPECT_EQ(c.Models[0], before.Models[0]) << "pose 1 is below half a cell";
    EXPECT_EQ(xAt(*c.Models[1], 9), 5 + 2) << "S(1/3)·8 ≈ 2.07";
    EXPECT_EQ(xAt(*c.Models[2], 9), 5 + 6) << "S(2/3)·8 ≈ 5.93";
    EXPECT_EQ(xAt(*c.Models[3], 9), 5 + 8);

    // The first pose may be keyed as long as it stays: the ease then starts from it.
    Clip fromRest = tailPoses();
    const auto restModels = fromRest.Models;
    ASSERT_TRUE(bend({{0, 0, 0}, {2, 4, 0}}).Apply(fromRest, {}));
    EXPECT_EQ(xAt(*fromRest.Models[0], 9), 5 + 2) << "S(1/2)·4";
    EXPECT_EQ(xAt(*fromRest.Models[1], 9), 5 + 4);
    EXPECT_EQ(fromRest.Models[2], restModels[2]) << "poses after the last key are not touched";
}

// For axis z the other two axes are X and Y in that order, so u moves along X and v along Y. The
// grid is 16 cells high here to leave room for the move from Y 5 to Y 2.
TEST(Bend, SecondOtherAxisTakesV) {
    auto d = Model(3, 16, 10);
    Box(d, 1, 1, 5, 5, 0, 9, 2);
    Clip c = tailPoses();
    for (auto& m : c.Models) m = std::make_shared<const Document>(d);
    ASSERT_TRUE(bend({{2, 0, -3}}).Apply(c, {}));
    for (const auto& [p, col] : c.Models[1]->Cells)
        if (p.Z == 9) EXPECT_EQ(p.Y, 2);
}

TEST(Bend, TipBelowRootBendsTheLowSide) {
    Clip c = tailPoses();
    // The root is slice 5 and the tip slice 0, so the offset grows downwards; slices 5 to 9 lie on
    // the far side of the root and stay at X 5.
    ASSERT_TRUE(bend({{2, 3, 0}}, 5, 0).Apply(c, {}));
    const Document& bent = *c.Models[1];
    EXPECT_EQ(xAt(bent, 0), 8);
    for (int64_t z = 5; z <= 9; ++z) EXPECT_EQ(xAt(bent, z), 5) << z;
}

TEST(Bend, RefusesBadRequestsAndLeavesTheClip) {
    struct Case {
        const char* name;
        Bend b;
        std::string message;
    };
    const std::string keys = "ポーズは昇順、変位は±32以内、先頭の原型は固定です";
    const std::string slices = "固定断面と先端はモデル内の異なる座標を指定してください";
    const std::string axis = "軸と手付けポーズを指定してください";
    // Slices run from 0 to 9, so a root of 10 is already outside. An offset of 32 meets the limit
    // of ±32, but moves the tip from X 5 to X 37 in a grid 16 wide, which is found only while
    // bending that pose; hence the pose number in the message.
    const Case cases[] = {
        {"first pose bent", bend({{0, 1, 0}}), keys},
        {"repeated pose", bend({{3, 1, 0}, {3, 2, 0}}), keys},
        {"descending", bend({{3, 1, 0}, {2, 2, 0}}), keys},
        {"pose past the keys", bend({{5, 1, 0}}), keys},
        {"u too large", bend({{2, 33, 0}}), keys},
        {"v too small", bend({{2, 0, -33}}), keys},
        {"root equals tip", bend({{2, 1, 0}}, 4, 4), slices},
        {"root at the size", bend({{2, 1, 0}}, 10, 0), slices},
        {"negative tip", bend({{2, 1, 0}}, 0, -1), slices},
        {"no axis", bend({{2, 1, 0}}, 0, 9, ""), axis},
        {"unknown axis", bend({{2, 1, 0}}, 0, 9, "w"), axis},
        {"two axes", bend({{2, 1, 0}}, 0, 9, "xy"), axis},
        {"no keys", bend({}), axis},
        {"nothing moves", bend({{0, 0, 0}}), "曲げる範囲に移動するセルがありません"},
        {"u 32 passes the key check but leaves the grid", bend({{2, 32, 0}}), "ポーズ 2: 変位が立体の範囲を超えます"},
    };
    for (const auto& c : cases) {
        Clip clip = tailPoses();
        // Copies the pointers, not the models, so the later comparison fails if a single pose was
        // replaced.
        const auto models = clip.Models;
        auto r = c.b.Apply(clip, {});
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().message(), c.message) << c.name;
        EXPECT_EQ(clip.Models, models) << c.name;
    }
    Clip walk = tailPoses();
    walk.Kind = "walk";
    EXPECT_EQ(bend({{2, 1, 0}}).Apply(walk, {}).error().message(), axis);
    Clip missing = tailPoses();
    // Five keys need four models; with three left the clip is refused like one of the wrong kind.
    missing.Models.pop_back();
    EXPECT_EQ(bend({{2, 1, 0}}).Apply(missing, {}).error().message(), axis);
}

TEST(Bend, SocketsFollowAndAreRecordedForBentPoses) {
    Clip c = tailPoses();
    c.PoseSockets[2] = {{"tip", {5.5, 1.5, 9.5}}};
    Profile profile;
    // The profile's tip at 0, 0, 0 differs on purpose from the one in pose 2, so the result shows
    // which of them was bent.
    profile.Sockets = {{"origin", {5, 1, 0}}, {"root", {5.5, 1.5, 0.5}}, {"tip", {0, 0, 0}}};
    ASSERT_TRUE(bend({{2, 4, 0}}).Apply(c, profile));
    ASSERT_TRUE(c.PoseSockets.contains(2));
    const Sockets& s = c.PoseSockets.at(2);
    // The origin is common to the whole model, so a pose may not record its own.
    EXPECT_FALSE(s.contains("origin"));
    EXPECT_EQ(s.at("root"), (Point{5.5, 1.5, 0.5}));
    EXPECT_EQ(s.at("tip"), (Point{9.5, 1.5, 9.5})) << "the pose's own socket, moved with the tip";
    // Pose 1 was not bent and therefore gets no sockets of its own.
    EXPECT_FALSE(c.PoseSockets.contains(1));
}

TEST(Bend, SocketPushedOutOfTheModelFailsTheWholeBend) {
    Clip c = tailPoses();
    const Clip before = c;
    Profile profile;
    profile.Sockets = {{"hand", {13, 1.5, 9.5}}};
    // The hand at X 13 moves by 1, about 2.5 and 4 cells in poses 1, 2 and 3. It reaches 14 and
    // 15.5, then 17, which is past the width of 16, so the failure comes only after two poses have
    // succeeded.
    auto r = bend({{1, 1, 0}, {3, 4, 0}}).Apply(c, profile);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "ポーズ 3: 接続点 \"hand\" の名前または位置が不正です。原点はモデル共通です");
    EXPECT_EQ(c.Models, before.Models) << "poses bent before the failure are dropped too";
    EXPECT_TRUE(c.PoseSockets.empty());
}

TEST(Bend, ArgumentReadsFromJSONAndShowsItsDescriptions) {
    Bend b;
    ASSERT_TRUE(json::DecodeOne(R"({"axis":"z","root":0,"tip":9,"keys":[{"pose":2,"u":4,"v":-1}]})", b));
    EXPECT_EQ(b.Axis, "z");
    ASSERT_EQ(b.Keys.size(), 1u);
    EXPECT_EQ(b.Keys[0].V, -1);
    const auto& d = BendDescriptions();
    ASSERT_EQ(d.size(), 4u);
    EXPECT_EQ(d[0].Description, "Slice axis x, y or z. Offsets are on the other two axes in XYZ order.");
    EXPECT_EQ(d[1].Description, "Fixed slice coordinate in voxels.");
    EXPECT_EQ(d[2].Description, "Slice at full displacement. May be less than root.");
    EXPECT_EQ(d[3].Description,
              "Ascending pose indices. Offsets are relative to the selected take; outside this interval poses are "
              "unchanged.");
    const json::Value schema = BendSchema();
    const json::Value* props = schema.find("properties");
    ASSERT_TRUE(props);
    // The schema must carry the same text as the description table, looked up by member name, so a
    // renamed member without a matching entry fails here.
    for (const auto& t : d) {
        const json::Value* member = props->find(t.Name);
        ASSERT_TRUE(member) << t.Name;
        ASSERT_TRUE(member->find("description")) << t.Name;
        EXPECT_EQ(member->find("description")->text(), t.Description);
    }
}

}  // namespace
}  // namespace kubra::animation
