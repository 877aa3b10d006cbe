/*
 * Checks the rules a scene library must keep before it is used, and the calls that enforce them.
 * Most tests build the valid Scene, break it in one place and compare the exact message from
 * Validate, so they also pin which rule is checked first. Resolve writes the starts and lengths
 * that links imply, after which Validate accepts the result. CheckModels separately compares pose
 * models with role sizes and caps their total cells.
 */
#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "animation/library.h"
#include "fixtures.h"

namespace kubra::animation {
namespace {

using namespace testing;

// A valid scene library: two roles, motions of role 1, effects, and one sequence in which a
// breath follows the release of an attack.
Library Scene() {
    Library lib;
    Profile p;
    p.Sockets["mouth2"] = {4, 1, 12};
    // Role 1 has three sockets and fills a box of 8 by 8 by 16. The socket and region cases count
    // and measure from these values.
    p.Sockets["origin"] = {4, 4, 0};
    p.Sockets["l"] = {3, 4, 0};
    p.Contacts = {"l"};
    p.Hurt = Bounds{{0, 0, 0}, {8, 8, 16}};
    lib.Profiles[1] = p;
    lib.Clips = {MakeClip(1, "構え", "idle", 1),  MakeClip(2, "斬り", "attack", 1), MakeClip(3, "光", "bolt", 0),
                 MakeClip(4, "ブレス", "breath", 0), MakeClip(5, "寄り", "zoom", 0),  MakeClip(6, "歩き", "walk", 1)};
    // This is an index, so it reaches the breath with ID 4. Its emit socket exists only on role 1,
    // which makes role 1 the one valid source here.
    lib.Clips->at(3).Emit = "mouth2";
    // The last argument is the event's own ID, which the breath's link refers to. The attack runs
    // 54 ticks, from 100 to 154.
    Event attack = Place(2, 100, 0, 1);
    Event breath = PlaceEffect(4, 125, 1, 2);
    // The release comes 25 ticks into the attack, so the linked start is 125. Validate compares
    // the stored start with this tick, and both must change together.
    breath.Follow = Link(1, "release");
    lib.Sequences = {MakeSequence(10, "開幕", {PlaceEffect(5, 0, 1, 1), attack, breath})};
    return lib;
}

// The ID must belong to a clip in the library, since the result is dereferenced unchecked. Once an
// edit changes the ID, the old one no longer finds the clip.
Clip& clip(Library& lib, int64_t id) { return *lib.Clip(id); }
// Valid only while the library has a first sequence with an event list. Indexes count from 0,
// while the messages number placements from 1.
std::vector<Event>& events(Library& lib) { return *lib.Sequences->at(0).Events; }

TEST(Validate, SceneFixtureIsValid) {
    Library lib = Scene();
    // The text after the assertion is evaluated only when it fails, so error() is not called on a
    // valid result.
    ASSERT_TRUE(lib.Validate(TwoRoles())) << lib.Validate(TwoRoles()).error().message();
}

TEST(Validate, RefusesEachFaultWithItsMessage) {
    struct Case {
        const char* name;
        std::function<void(Library&)> edit;
        const char* message;
    };
    // Counts build on the scene: 6 + 91 clips make 97, 1 + 32 sequences make 33, 3 + 14 sockets
    // make 17. The added clips have ID 0 and length -5 as well, so the count must be checked
    // before any single clip. Min.X = 8 meets Max.X = 8, which shows that a region of zero width
    // is refused too. The far breath moves its offset and its start together, 125 - 100 = 25, so
    // the start still matches the link and the length rule is what fails.
    const Case cases[] = {
        {"97 clips", [](Library& l) { for (int i = 0; i < 91; ++i) l.Clips->push_back(MakeClip(0, "", "x", -5)); },
         "動作と効果は計 96 本、演出は 32 本までです"},
        {"33 sequences", [](Library& l) { for (int i = 0; i < 32; ++i) l.Sequences->push_back({}); },
         "動作と効果は計 96 本、演出は 32 本までです"},
        {"profile of a missing role", [](Library& l) { l.Profiles[3] = l.Profiles[1]; }, "接続点のモデルが見つかりません"},
        {"profile of role 0", [](Library& l) { l.Profiles[0] = l.Profiles[1]; }, "接続点のモデルが見つかりません"},
        {"hurt region inverted", [](Library& l) { l.Profiles[1].Hurt->Min.X = 8; },
         "接地・被弾範囲はモデル内で最小位置と最大位置を指定してください"},
        {"ground region outside", [](Library& l) { l.Profiles[1].Ground = Bounds{{0, 0, 0}, {9, 1, 1}}; },
         "接地・被弾範囲はモデル内で最小位置と最大位置を指定してください"},
        {"contact origin", [](Library& l) { l.Profiles[1].Contacts = {"origin"}; },
         "接地する足裏 \"origin\" はモデルに登録した接続点を重複なく指定してください"},
        {"contact repeated", [](Library& l) { l.Profiles[1].Contacts = {"l", "l"}; },
         "接地する足裏 \"l\" はモデルに登録した接続点を重複なく指定してください"},
        {"contact unknown", [](Library& l) { l.Profiles[1].Contacts = {"foot"}; },
         "接地する足裏 \"foot\" はモデルに登録した接続点を重複なく指定してください"},
        {"17 sockets", [](Library& l) { for (int i = 0; i < 14; ++i) l.Profiles[1].Sockets["s" + std::to_string(i)] = {}; },
         "接続点は 16 個までです"},
        {"socket outside", [](Library& l) { l.Profiles[1].Sockets["l"].Z = 16.5; },
         "接続点 \"l\" の名前または位置が不正です。原点はモデル共通です"},
        {"socket NaN", [](Library& l) { l.Profiles[1].Sockets["l"].X = std::nan(""); },
         "接続点 \"l\" の名前または位置が不正です。原点はモデル共通です"},
        {"clip id 0", [](Library& l) { clip(l, 3).ID = 0; }, "動作・効果・演出の ID が不正です"},
        {"clip id above 999999", [](Library& l) { clip(l, 3).ID = 1000000; }, "動作・効果・演出の ID が不正です"},
        {"sequence with a clip's id", [](Library& l) { l.Sequences->at(0).ID = 2; }, "動作・効果・演出の ID が不正です"},
        {"name too long", [](Library& l) { clip(l, 1).Name = std::string(33, 'a'); }, "名前は 1〜32 文字で入力してください"},
        {"same name, same role", [](Library& l) { clip(l, 6).Name = "構え"; }, "「構え」はすでに使われています"},
        {"same sequence names", [](Library& l) { l.Sequences->push_back(MakeSequence(11, "開幕", {})); },
         "「開幕」はすでに使われています"},
        {"unknown kind", [](Library& l) { clip(l, 1).Kind = "dance"; }, "「構え」の種類またはモデルが不正です"},
        {"action without role", [](Library& l) { clip(l, 1).Role = 0; }, "「構え」の種類またはモデルが不正です"},
        {"action of a missing role", [](Library& l) { clip(l, 1).Role = 3; }, "「構え」の種類またはモデルが不正です"},
        {"effect with a role", [](Library& l) { clip(l, 3).Role = 1; }, "「光」の種類またはモデルが不正です"},
        {"ticks 0", [](Library& l) { clip(l, 1).Ticks = 0; }, "「構え」の長さ・強さ・色を確認してください"},
        {"ticks 3601", [](Library& l) { clip(l, 1).Ticks = 3601; }, "「構え」の長さ・強さ・色を確認してください"},
        {"power 9", [](Library& l) { clip(l, 1).Power = 9; }, "「構え」の長さ・強さ・色を確認してください"},
        {"hue 4", [](Library& l) { clip(l, 1).Hue = 4; }, "「構え」の長さ・強さ・色を確認してください"},
        {"keys on a walk", [](Library& l) { clip(l, 6).Keys = {{10, ""}, {10, ""}}; }, "ポーズ列専用のコマ情報です"},
        {"medium on a bolt", [](Library& l) { clip(l, 3).Medium = "frost"; },
         "「光」ブレスの物性は frost、flame、water から選んでください"},
        {"medium unknown", [](Library& l) { clip(l, 4).Medium = "ice"; },
         "「ブレス」ブレスの物性は frost、flame、water から選んでください"},
        {"lean 31", [](Library& l) { clip(l, 2).Lean = 31; }, "「斬り」前傾は防御・攻撃に身長の±30%以内で指定してください"},
        {"lean on idle", [](Library& l) { clip(l, 1).Lean = 5; }, "「構え」前傾は防御・攻撃に身長の±30%以内で指定してください"},
        {"arc -91", [](Library& l) { clip(l, 3).Arc = -91; },
         "「光」軌道の高さは光の軌跡・ブレスに±90px以内で指定してください"},
        {"action on a walk", [](Library& l) { clip(l, 6).Action = "run"; },
         "「歩き」ゲーム用の動作名はポーズ列だけに、待機や歩きなどの動作から指定してください"},
        {"axis z", [](Library& l) { clip(l, 6).Axis = "z"; }, "「歩き」動作の正面は X または Y 軸を選んでください"},
        {"axis on an effect", [](Library& l) { clip(l, 5).Axis = "x"; }, "「寄り」動作の正面は X または Y 軸を選んでください"},
        {"emit on a zoom", [](Library& l) { clip(l, 5).Emit = "head"; },
         "「寄り」発生点は照り返し・光の軌跡・ブレス・結界で指定してください"},
        {"receive on a light", [](Library& l) { clip(l, 3).Kind = "light"; clip(l, 3).Receive = "head"; },
         "「光」着弾点は光の軌跡・ブレス・衝撃で指定してください"},
        {"travel 1025", [](Library& l) { clip(l, 6).Travel = 1025; },
         "「歩き」移動量はモデルの動作に ±1024 以内で指定してください"},
        {"travel NaN", [](Library& l) { clip(l, 6).Travel = std::nan(""); },
         "「歩き」移動量はモデルの動作に ±1024 以内で指定してください"},
        {"hit window past the clip", [](Library& l) { clip(l, 2).Hit = HitWindow{{0, 0, 0}, {1, 1, 1}, 20, 55}; },
         "「斬り」攻撃判定の範囲または有効時間が不正です"},
        {"hit window empty", [](Library& l) { clip(l, 2).Hit = HitWindow{{0, 0, 0}, {1, 1, 1}, 20, 20}; },
         "「斬り」攻撃判定の範囲または有効時間が不正です"},
        {"pose socket index", [](Library& l) { clip(l, 2).PoseSockets[0]["a"] = {}; }, "「斬り」接続点のポーズ番号が不正です"},
        {"breath far from the attack", [](Library& l) { events(l)[2].Follow->Offset = -100; events(l)[2].Start = 25; },
         "「ブレス」は放出から命中までを含む長さで配置してください"},
        {"stored start differs", [](Library& l) { events(l)[2].Start = 126; }, "「開幕」の配置 3 が合図と一致しません"},
        {"missing clip", [](Library& l) { events(l)[0].Clip = 77; }, "「開幕」が参照する素材が見つかりません"},
        {"moving attack", [](Library& l) { events(l)[1].Move = true; },
         "「開幕」の配置 2 をその場に戻すか、「斬り」に移動量を指定してください"},
        {"action with a source", [](Library& l) { events(l)[1].Source = 1; }, "「斬り」の発生元または対象が不正です"},
        {"effect with target 0", [](Library& l) { events(l)[0].Target = 0; }, "「寄り」の発生元または対象が不正です"},
        {"effect of a missing role", [](Library& l) { events(l)[0].Source = 3; }, "「寄り」の発生元または対象が不正です"},
        {"emit socket missing on the source", [](Library& l) { events(l)[2].Source = 2; },
         "「ブレス」の発生元に接続点 \"mouth2\" がありません"},
        {"receive socket missing on the target", [](Library& l) { clip(l, 4).Receive = "wing"; },
         "「ブレス」の対象に接続点 \"wing\" がありません"},
        {"end past 3600", [](Library& l) { events(l).push_back(Place(6, 3599, 2)); },
         "「開幕」の配置は 0〜60 秒の範囲に収めてください"},
        {"overlap on a lane", [](Library& l) { events(l).push_back(Place(1, 150)); }, "「開幕」で 斬り と 構え が重なります"},
        {"role-less effects share a lane", [](Library& l) { events(l).push_back(PlaceEffect(5, 70, 2, 2)); },
         "「開幕」で 寄り と 寄り が重なります"},
    };
    for (const auto& c : cases) {
        // A fresh scene for each case keeps one edit from hiding or causing the fault of the next.
        Library lib = Scene();
        c.edit(lib);
        auto r = lib.Validate(TwoRoles());
        // Stops the test here if the library passes, because the next line reads an error that
        // would not exist.
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().message(), c.message) << c.name;
    }
}

TEST(Validate, BoundaryCasesThatPass) {
    struct Case {
        const char* name;
        std::function<void(Library&)> edit;
    };
    // Each case sits right at a limit or beside a refused one. The walk at 3552 ends at 3552 + 48
    // = 3600, and the idle at 154 starts on the tick where the attack ends. The hit window may
    // span all 54 ticks and the whole model. The emit name hand is accepted on role 2, which has
    // no profile in this scene, while mouth2 is refused there.
    const Case cases[] = {
        {"same name on another role", [](Library& l) { l.Clips->push_back(MakeClip(7, "構え", "idle", 2)); }},
        {"profile socket origin", [](Library& l) { l.Profiles[1].Sockets["origin"] = {0, 0, 0}; }},
        {"hit window up to the clip's end", [](Library& l) { clip(l, 2).Hit = HitWindow{{0, 0, 0}, {8, 8, 16}, 0, 54}; }},
        {"event ends at 3600", [](Library& l) { events(l).push_back(Place(6, 3552)); }},
        {"touching events", [](Library& l) { events(l).push_back(Place(1, 154)); }},
        {"bursts on other lanes than zooms", [](Library& l) {
             // The burst overlaps the zoom at tick 0, but events of different effect kinds do not
             // block each other.
             l.Clips->push_back(MakeClip(8, "衝撃", "burst", 0));
             events(l).push_back(PlaceEffect(8, 0, 1, 2));
         }},
        {"effects with an anchor emit", [](Library& l) { clip(l, 3).Emit = "hand"; events(l).push_back(PlaceEffect(3, 0, 2, 1)); }},
    };
    for (const auto& c : cases) {
        Library lib = Scene();
        c.edit(lib);
        auto r = lib.Validate(TwoRoles());
        EXPECT_TRUE(r) << c.name << ": " << (r ? "" : r.error().message());
    }
}

TEST(Validate, StartAt3600Fails) {
    Library lib = Scene();
    // An end may fall on 3600 but a start may not. The event also ends too late at 3601, so the
    // start must be checked first to give this message.
    events(lib).push_back(Place(6, 3600, 1));
    auto r = lib.Validate(TwoRoles());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "「開幕」の開始は 0〜60 秒の範囲に収めてください");
}

TEST(Validate, PoseSocketOriginAndOverlappingBurstsWithOtherTargets) {
    Library lib = Scene();
    lib.Clips->push_back(MakePoses(7, "舞", {10, 10}, {8, 8, 16}));
    // The position lies inside the model, so the name alone is at fault. A profile may place
    // origin, but a single pose may not move it.
    lib.Clips->back().PoseSockets[1]["origin"] = {1, 1, 1};
    auto r = lib.Validate(TwoRoles());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "「舞」接続点 \"origin\" の名前または位置が不正です。原点はモデル共通です");

    // Assigning a new scene drops the pose list, whose fault would otherwise be reported again.
    lib = Scene();
    lib.Clips->push_back(MakeClip(8, "衝撃", "burst", 0));
    events(lib).push_back(PlaceEffect(8, 0, 1, 2));
    // Source and target are swapped against the first burst and the two still collide, so bursts
    // share one lane whatever roles they join.
    events(lib).push_back(PlaceEffect(8, 10, 2, 1));
    r = lib.Validate(TwoRoles());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "「開幕」で 衝撃 と 衝撃 が重なります");
}

TEST(Validate, PoseListRules) {
    struct Case {
        std::vector<int64_t> keys;
        int64_t ticks;
        const char* message;
    };
    // The count must be 2 to 32, the clip needs at least one tick per pose, and each pose lasts 1
    // to 3600 ticks.
    const Case cases[] = {
        {{10}, 10, "ポーズ列は 2〜32 コマで作成してください"},
        {std::vector<int64_t>(33, 1), 33, "ポーズ列は 2〜32 コマで作成してください"},
        {{1, 1, 1}, 2, "「舞」は 3 コマ以上にしてください"},
        {{1, 0}, 2, "ポーズの長さが不正です"},
        {{1, 3601}, 3600, "ポーズの長さが不正です"},
    };
    for (const auto& c : cases) {
        Library lib = Scene();
        Clip p = MakePoses(7, "舞", c.keys, {8, 8, 16});
        // The length is set by hand so that one rule breaks at a time. The poses 1 and 3601 sum to
        // 3602, which would break the limit on the clip's length as well.
        p.Ticks = c.ticks;
        lib.Clips->push_back(p);
        auto r = lib.Validate(TwoRoles());
        ASSERT_FALSE(r) << c.message;
        EXPECT_EQ(r.error().message(), c.message);
    }
    Library lib = Scene();
    lib.Clips->push_back(MakePoses(7, "舞", {10, 10}, {8, 8, 16}));
    lib.Clips->back().Keys[1].Cue = "hit";
    EXPECT_EQ(lib.Validate(TwoRoles()).error().message(), "ポーズの合図が不正です");
}

TEST(Validate, SixtyFourExtraPosesPassSixtyFiveFail) {
    Library lib = Scene();
    // The first pose of a list is not counted as extra, so 32 poses add 31 and the two clips add
    // 62.
    for (int i = 0; i < 2; ++i) lib.Clips->push_back(MakePoses(20 + i, "p" + std::to_string(i), std::vector<int64_t>(32, 1), {8, 8, 16}));
    Roles roles = TwoRoles();
    ASSERT_TRUE(lib.Validate(roles)) << "31 + 31 extra poses";
    // Three poses add two more, which reaches the limit of 64 exactly.
    lib.Clips->push_back(MakePoses(30, "q", {1, 1, 1}, {8, 8, 16}));
    ASSERT_TRUE(lib.Validate(roles)) << lib.Validate(roles).error().message();
    // Replaces the three-pose clip instead of adding to it: 62 + 3 = 65, one too many.
    lib.Clips->back() = MakePoses(30, "q", {1, 1, 1, 1}, {8, 8, 16});
    auto r = lib.Validate(roles);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "登録できる追加ポーズは合計 64 個までです");
}

TEST(Resolve, WritesLinkedStartsAndValidateRefusesUnresolved) {
    Library lib = Scene();
    // A stale start that differs from the linked tick 125. Validate only reports it, and Resolve
    // is what corrects it.
    events(lib)[2].Start = 40;
    // Long enough to run from 125 past the impact at 132, so the resolved library passes Validate.
    events(lib)[2].Length = 20;
    lib.Clips->push_back(MakeClip(8, "照", "light", 0));
    Event flash = PlaceEffect(8, 0, 1, 2);
    // Only the end is linked. Resolve keeps the start at 0 and works out the length.
    flash.Until = Link(1, "impact");
    events(lib).push_back(flash);
    auto v = lib.Validate(TwoRoles());
    ASSERT_FALSE(v);
    EXPECT_EQ(v.error().message(), "「開幕」の配置 3 が合図と一致しません");
    // Copied before Resolve, so the copy still holds the stale start. The failing call below
    // therefore has something it could wrongly change.
    Library before = lib.Clone();
    ASSERT_TRUE(lib.Resolve(TwoRoles()));
    EXPECT_EQ(events(lib)[2].Start, 125);
    EXPECT_EQ(events(lib)[2].Length, 20) << "a stored length stays without an until link";
    EXPECT_EQ(events(lib)[3].Start, 0);
    // The impact comes 32 ticks into the attack, at 132, and the flash starts at 0, so its length
    // is 132.
    EXPECT_EQ(events(lib)[3].Length, 132);
    EXPECT_TRUE(lib.Validate(TwoRoles()));

    // A failing resolve changes nothing.
    before.Clip(1)->Ticks = 0;
    // Comparing the encoded bytes covers every encoded field, not just the linked start.
    const std::string bytes = *json::Encode(before);
    ASSERT_FALSE(before.Resolve(TwoRoles()));
    EXPECT_EQ(*json::Encode(before), bytes);
}

TEST(CheckModels, CountsSizesAndTheCellCap) {
    Roles roles = {{1, {128, 128, 128}}};
    Library lib;
    lib.Clips = {MakePoses(1, "p", {1, 1}, {128, 128, 128})};
    EXPECT_TRUE(lib.CheckModels(roles));
    lib.Clips->at(0).Models.clear();
    EXPECT_EQ(lib.CheckModels(roles).error().message(), "ポーズ列のモデル数が一致しません");
    // The poses are 4 cells on a side while the role is 128, so the sizes disagree although the
    // number of models is right.
    lib.Clips->at(0) = MakePoses(1, "p", {1, 1}, {4, 4, 4});
    EXPECT_EQ(lib.CheckModels(roles).error().message(), "「p」のポーズとモデルの寸法が一致しません");
    // A null model must be refused without being read. The clip still has the wrong size, so the
    // message stays the same.
    lib.Clips->at(0).Models[0] = nullptr;
    EXPECT_EQ(lib.CheckModels(roles).error().message(), "「p」のポーズとモデルの寸法が一致しません");

    // 2,400,000 cells pass, one more fails: twelve models of 200,000 cells.
    auto full = std::make_shared<voxel::Document>(*voxel::New(128, 128, 128));
    int64_t n = 0;
    // The innermost condition stops at exactly 200,000 cells. A layer holds 16,384, so twelve
    // layers are full and the thirteenth gets the other 3,392. The outer conditions only end the
    // loops early.
    for (int64_t z = 0; z < 128 && n < 200000; ++z)
        for (int64_t y = 0; y < 128 && n < 200000; ++y)
            for (int64_t x = 0; x < 128 && n < 200000; ++x, ++n) full->Cells.set({x, y, z}, 1);
    // Thirteen poses carry twelve models, since the first pose brings none of its own, and 12 *
    // 200,000 is the cap.
    Clip big = MakePoses(1, "big", std::vector<int64_t>(13, 1), {128, 128, 128});
    // All entries share one document, yet each must count in full. Counted once, the total would
    // stay far below the cap and the last check would fail.
    for (auto& m : big.Models) m = full;
    lib.Clips = {big};
    EXPECT_TRUE(lib.CheckModels(roles));
    auto one = std::make_shared<voxel::Document>(*voxel::New(128, 128, 128));
    one->Cells.set({0, 0, 0}, 1);
    Clip extra = MakePoses(2, "one", {1, 1}, {128, 128, 128});
    extra.Models[0] = one;
    lib.Clips->push_back(extra);
    EXPECT_EQ(lib.CheckModels(roles).error().message(), "ポーズ列のセル数が上限を超えています");
}

}  // namespace
}  // namespace kubra::animation
