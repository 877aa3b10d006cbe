/*
 * Checks the animation library as a data model: the preset table, its JSON form, and the queries
 * and edits on clips, sequences and role profiles. Presets supply the channel, length and loop
 * from which clips and their lanes are built. Clips and sequences share one range of identifiers,
 * and sequences hold events that refer to clips by identifier and to each other by event ID. The
 * JSON tests compare exact text, so the order of members and the choice of which to leave out are
 * part of the format.
 */
#include <gtest/gtest.h>

#include "animation/library.h"
#include "base/text.h"
#include "fixtures.h"

namespace kubra::animation {
namespace {

using namespace testing;

TEST(Presets, TableRowsAndUnknownKind) {
    struct Row {
        const char *kind, *channel, *label;
        int64_t ticks;
        bool loop;
    };
    const Row rows[] = {
        {"idle", "action", "待機", 108, true},        {"walk", "action", "歩き", 48, true},
        {"run", "action", "走り", 30, true},          {"attack", "action", "攻撃", 54, false},
        {"guard", "action", "防御", 72, false},       {"knockback", "action", "ノックバック", 36, false},
        {"flicker", "action", "炎の揺らぎ", 72, true}, {"flap", "action", "羽ばたき", 90, true},
        {"poses", "action", "ポーズ列", 60, false},   {"bolt", "path", "光の軌跡", 12, false},
        {"burst", "hit", "衝撃と火花", 36, false},    {"light", "lighting", "照り返し", 30, false},
        {"zoom", "camera", "カメラ寄り", 78, false},  {"shake", "camera", "画面振動", 16, false},
        {"cutin", "portrait", "カットイン", 48, false}, {"breath", "path", "ブレス", 48, false},
        {"ward", "lighting", "結界", 54, false},
    };
    // The sizes must agree before the loop indexes both tables, and the loop compares by position,
    // so the order of the presets is fixed as well.
    ASSERT_EQ(Presets().size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Preset& p = Presets()[i];
        EXPECT_EQ(p.Kind, rows[i].kind);
        EXPECT_EQ(PresetOf(rows[i].kind).Kind, rows[i].kind);
        EXPECT_EQ(p.Channel, rows[i].channel) << rows[i].kind;
        EXPECT_EQ(p.Label, rows[i].label) << rows[i].kind;
        EXPECT_EQ(p.Ticks, rows[i].ticks) << rows[i].kind;
        EXPECT_EQ(p.Loop, rows[i].loop) << rows[i].kind;
    }
    EXPECT_EQ(Presets().front().Kind, "idle");
    EXPECT_EQ(Presets().back().Kind, "ward");
    const Preset walk = PresetOf("walk");
    EXPECT_EQ(walk.Channel, "action");
    EXPECT_EQ(walk.Label, "歩き");
    EXPECT_EQ(walk.Ticks, 48);
    EXPECT_TRUE(walk.Loop);
    const Preset breath = PresetOf("breath");
    EXPECT_EQ(breath.Channel, "path");
    EXPECT_EQ(breath.Ticks, 48);
    EXPECT_FALSE(breath.Loop);
    // Kinds are matched exactly; an unknown one gives an empty preset instead of an error.
    const Preset none = PresetOf("Walk");
    EXPECT_TRUE(none.Kind.empty());
    EXPECT_TRUE(none.Channel.empty());
    EXPECT_EQ(none.Ticks, 0);
    // These four kinds act on a second role. The others here act without a target, even though
    // zoom and ward are effects too.
    for (const char* k : {"bolt", "burst", "light", "breath"}) EXPECT_TRUE(UsesTarget(k)) << k;
    for (const char* k : {"zoom", "ward", "cutin", "attack"}) EXPECT_FALSE(UsesTarget(k)) << k;
}

// A list that was never set and one that is set but empty are different states and must stay
// distinguishable in the file. Profiles have no such state and are left out when there are none.
TEST(LibraryJSON, ListsAbsentAreNullEmptyAreBrackets) {
    Library absent;
    EXPECT_EQ(*json::Encode(absent), R"({"clips":null,"sequences":null})");
    Library empty;
    empty.Clips.emplace();
    empty.Sequences.emplace();
    EXPECT_EQ(*json::Encode(empty), R"({"clips":[],"sequences":[]})");
    Sequence s;
    s.ID = 4;
    s.Name = "a";
    EXPECT_EQ(*json::Encode(s), R"({"id":4,"name":"a","events":null})");
}

TEST(LibraryJSON, MembersInOrderOptionalOnesLeftOutMapsSorted) {
    Library lib;
    Clip c = MakeClip(3, "歩き<&>", "walk", 1);
    // Travel is optional, so a zero that was set must be written, whereas plain members such as an
    // event's length of 0 are left out.
    c.Travel = 0.0;  // present although zero
    c.Axis = "y";
    c.Hit = HitWindow{{0, 0, 0}, {1, 2.5, 3}, 1, 4};
    c.PoseSockets[0]["b"] = {1, 1, 1};
    lib.Clips = {c};
    Profile p;
    // Inserted in reverse to show that the output is sorted. Profile keys are sorted as text,
    // which puts 10 before 2.
    p.Sockets["z"] = {1, 0, 0};
    p.Sockets["a"] = {0.5, 1e-7, 2};
    lib.Profiles[10] = p;
    lib.Profiles[2] = p;
    Event e = Place(3, 5);
    e.Follow = Link(1, "release");
    lib.Sequences = {MakeSequence(9, "s", {e})};
    const std::string want =
        R"({"profiles":{"10":{"sockets":{"a":[0.5,1e-7,2],"z":[1,0,0]}},"2":{"sockets":{"a":[0.5,1e-7,2],"z":[1,0,0]}}},)"
        R"("clips":[{"id":3,"name":"歩き\u003c\u0026\u003e","kind":"walk","role":1,"ticks":48,"loop":true,"power":100,)"
        R"("axis":"y","travel":0,"hit":{"min":[0,0,0],"max":[1,2.5,3],"start":1,"end":4},"pose_sockets":{"0":{"b":[1,1,1]}}}],)"
        R"("sequences":[{"id":9,"name":"s","events":[{"clip":3,"start":5,"follow":{"event":1,"cue":"release"}}]}]})";
    EXPECT_EQ(*json::Encode(lib), want);

    Library back;
    ASSERT_TRUE(json::DecodeOne(want, back));
    // Encoding the decoded library again must give the same text, so nothing is lost or reordered
    // on the way.
    EXPECT_EQ(*json::Encode(back), want);
    ASSERT_TRUE(back.ClipList()[0].Travel.has_value());
}

TEST(LibraryJSON, PointNeedsExactlyThreeNumbers) {
    // Too few, too many, null and non-numeric entries share one message, so the user sees the same
    // hint whichever way a point is malformed.
    for (const char* bad : {R"({"a":[1,2]})", R"({"a":[1,2,null]})", R"({"a":[1,2,3,4]})", R"({"a":"x"})",
                            R"({"a":null})", R"({"a":[1,"2",3]})"}) {
        Sockets s;
        auto r = json::DecodeOne(bad, s);
        ASSERT_FALSE(r) << bad;
        EXPECT_EQ(r.error().message(), "接続点には XYZ の数値が必要です") << bad;
    }
    Sockets ok;
    ASSERT_TRUE(json::DecodeOne(R"({"a":[1,2.5,-3]})", ok));
    EXPECT_EQ(ok["a"], (Point{1, 2.5, -3}));
}

TEST(Library, NextIDSharesClipsAndSequences) {
    Library lib;
    EXPECT_EQ(lib.NextID(), 1);
    lib.Clips = {MakeClip(1, "a", "idle", 1), MakeClip(2, "b", "walk", 1), MakeClip(4, "c", "run", 1)};
    // Clips use 1, 2 and 4 and the sequence uses 3, so the next free identifier is 5.
    lib.Sequences = {MakeSequence(3, "s", {})};
    EXPECT_EQ(lib.NextID(), 5);
}

TEST(Library, UniqueNameCountsOnFromTwoAndKeepsTwentyEightCharacters) {
    Library lib;
    // Role 0 is the group of clips without a role, and the clip with identifier 0 in it counts as
    // not yet stored.
    lib.Clips = {MakeClip(1, "攻撃", "bolt", 0), MakeClip(2, "攻撃 2", "bolt", 0), MakeClip(0, "斬り", "bolt", 0),
                 MakeClip(3, "斬り", "attack", 1)};
    // The plain name and the one ending in 2 are both taken, so counting goes on to 3.
    EXPECT_EQ(lib.UniqueName(0, "攻撃"), "攻撃 3");
    EXPECT_EQ(lib.UniqueName(0, "斬り"), "斬り") << "a clip with identifier 0 never clashes";
    EXPECT_EQ(lib.UniqueName(1, "攻撃"), "攻撃") << "roles are separate groups";
    EXPECT_EQ(lib.UniqueName(1, "斬り"), "斬り 2");
    const std::string thirty = "あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほ";
    lib.Clips->push_back(MakeClip(5, thirty, "idle", 1));
    // Each of these characters takes 3 bytes in UTF-8, so 28 characters are 84 bytes. Cutting by
    // characters keeps the text valid, and 28 leaves four of the 32 allowed characters for the
    // space and the number.
    EXPECT_EQ(lib.UniqueName(1, thirty), thirty.substr(0, 28 * 3) + " 2");
    lib.Sequences = {MakeSequence(7, "演出", {})};
    // A role of −1 stands for the sequences, which form a name group of their own.
    EXPECT_EQ(lib.UniqueName(-1, "演出"), "演出 2");
    EXPECT_TRUE(lib.HasName(-1, "演出", 0));
    // The last argument is an identifier to leave out, so an entry does not clash with its own
    // name when it is edited.
    EXPECT_FALSE(lib.HasName(-1, "演出", 7));
    EXPECT_TRUE(lib.HasName(1, "斬り", 0));
    EXPECT_FALSE(lib.HasName(1, "斬り", 3));
}

TEST(Clip, EventTakesRolesOnlyForRoleLessClips) {
    auto e = MakeClip(1, "b", "bolt", 0).Event(2, 3);
    EXPECT_EQ(e.Source, 2);
    EXPECT_EQ(e.Target, 3);
    EXPECT_EQ(e.Clip, 1);
    // A zoom has no target of its own, so the source is entered for both.
    e = MakeClip(1, "z", "zoom", 0).Event(2, 3);
    EXPECT_EQ(e.Source, 2);
    EXPECT_EQ(e.Target, 2);
    // The clip already belongs to role 1, so the roles passed in are ignored.
    e = MakeClip(1, "w", "walk", 1).Event(2, 3);
    EXPECT_EQ(e.Source, 0);
    EXPECT_EQ(e.Target, 0);
    EXPECT_EQ(e.ID, 0);
    EXPECT_EQ(e.Start, 0);
    EXPECT_FALSE(e.Follow);
}

TEST(Clip, GameKindAndLane) {
    Clip p = MakeClip(1, "p", "poses", 1);
    EXPECT_EQ(p.GameKind(), "poses");
    // A pose list can stand in for a game action; its own kind stays what it was.
    p.Action = "walk";
    EXPECT_EQ(p.GameKind(), "walk");
    EXPECT_EQ(p.Lane(), (Lane{"action", 1})) << "the lane follows the kind, not the game kind";
    // An unknown kind has no preset and therefore an empty channel, but the role is kept.
    EXPECT_EQ(MakeClip(1, "x", "dance", 2).Lane(), (Lane{"", 2}));
    EXPECT_EQ(MakeClip(1, "b", "burst", 0).Lane(), (Lane{"hit", 0}));
}

TEST(ValidName, Rules) {
    struct Case {
        std::string name;
        bool ok;
    };
    // Spaces at either end are refused, including the ideographic U+3000 and the no-break U+00A0,
    // while one inside is fine. Control characters are refused anywhere, and so is a byte that is
    // not valid UTF-8. The limit of 32 counts characters, not bytes.
    const Case cases[] = {
        {"攻撃", true},
        {"", false},
        {" a", false},
        {"a ", false},
        {"\u3000a", false},
        {"a\u3000", false},
        {"a\u00a0", false},
        {"a b", true},
        {"a\tb", false},
        {"a\u0085b", false},
        {"a\x7f", false},
        {"\xff", false},
        {std::string(32, 'a'), true},
        {std::string(33, 'a'), false},
        {"あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみ", true},  // 32 characters, 96 bytes
    };
    // The name is quoted in the output because several cases hold characters that would not show.
    for (const auto& c : cases) EXPECT_EQ(ValidName(c.name), c.ok) << base::Quote(c.name);
}

TEST(Library, SetProfileRemovesEmptyAndLeavesNoMember) {
    Library lib;
    Profile p;
    p.Contacts = {"l"};
    p.Sockets["l"] = {0, 0, 0};
    lib.SetProfile(1, p);
    ASSERT_TRUE(lib.ProfileOf(1));
    // Storing an empty profile removes the entry, so the member disappears from the JSON instead
    // of remaining as an empty object.
    lib.SetProfile(1, Profile{});
    EXPECT_FALSE(lib.ProfileOf(1));
    EXPECT_EQ(*json::Encode(lib), R"({"clips":null,"sequences":null})");
}

TEST(Library, MissingKindsByOwnerEachOnce) {
    Library lib;
    // A kind asked for twice is reported once, in the order of the first request.
    EXPECT_EQ(lib.MissingKinds(1, {"walk", "bolt", "walk"}), (std::vector<Kind>{"walk", "bolt"}));
    Clip poses = MakeClip(1, "p", "poses", 1);
    poses.Action = "walk";
    lib.Clips = {poses, MakeClip(2, "b", "bolt", 0), MakeClip(3, "i", "idle", 2)};
    // The pose list counts as walk through its action, and the bolt has no role and so serves
    // every owner. The idle clip belongs to role 2 and does not help role 1.
    EXPECT_EQ(lib.MissingKinds(1, {"walk", "bolt", "idle"}), (std::vector<Kind>{"idle"}));
    EXPECT_EQ(lib.MissingKinds(2, {"walk", "idle", "bolt"}), (std::vector<Kind>{"walk"}));
}

TEST(Library, QueriesOfUseAndSockets) {
    Library lib;
    lib.Clips = {MakeClip(1, "b", "bolt", 0), MakeClip(2, "w", "walk", 1)};
    lib.Sequences = {MakeSequence(3, "s", {PlaceEffect(1, 0, 2, 3), PlaceEffect(1, 20, 2, 2)})};
    Profile p;
    p.Sockets["gun"] = {1, 1, 1};
    lib.SetProfile(4, p);
    // Uses counts events, so one sequence that places the clip twice gives 2.
    EXPECT_EQ(lib.Uses(1), 2);
    EXPECT_EQ(lib.Uses(2), 0);
    // Role 1 is used by a clip, roles 2 and 3 by events as source or target, and role 4 only by
    // its profile.
    for (int64_t r : {1, 2, 3, 4}) EXPECT_TRUE(lib.UsesRole(r)) << r;
    EXPECT_FALSE(lib.UsesRole(5));
    EXPECT_TRUE(lib.HasSocket(9, ""));
    // The name mouth is accepted even for a role without a profile, whereas gun has to be defined
    // for the role that is asked about.
    EXPECT_TRUE(lib.HasSocket(9, "mouth"));
    EXPECT_FALSE(lib.HasSocket(9, "gun"));
    EXPECT_TRUE(lib.HasSocket(4, "gun"));
    EXPECT_FALSE(lib.HasSocket(4, "origin"));
    ASSERT_TRUE(lib.Clip(2));
    EXPECT_EQ(lib.Clip(2)->Name, "w");
    // Identifier 3 belongs to the sequence, so the lookup among the clips finds nothing.
    EXPECT_FALSE(lib.Clip(3));
    EXPECT_TRUE(lib.Sequence(3));
}

TEST(Library, CloneIsDeepButSharesPoseModels) {
    Library lib;
    lib.Clips = {MakePoses(1, "p", {10, 10}, {4, 4, 4})};
    Event e = Place(1, 0, 0, 1);
    Event f = Place(1, 30);
    f.Follow = Link(1, "end");
    lib.Sequences = {MakeSequence(2, "s", {e, f})};
    Library copy = lib.Clone();
    // Edits in the copy reach into nested lists and an optional link; a shallow copy at any of
    // these levels would change the original.
    copy.Clips->at(0).Keys[0].Ticks = 99;
    copy.Sequences->at(0).Events->at(1).Follow->Offset = 5;
    EXPECT_EQ(lib.ClipList()[0].Keys[0].Ticks, 10);
    EXPECT_EQ(lib.SequenceList()[0].Events->at(1).Follow->Offset, 0);
    // Pose models are const and can be shared, which keeps a clone cheap for clips with many
    // poses.
    EXPECT_EQ(copy.ClipList()[0].Models[0].get(), lib.ClipList()[0].Models[0].get());
    EXPECT_FALSE(copy.Profiles.size());
}

TEST(Sequence, NextEventIDAndRemoveEventClearsLinks) {
    Sequence s = MakeSequence(1, "s", {Place(1, 0, 0, 0), Place(1, 0, 0, 1), Place(1, 0, 0, 3)});
    // ID 0 means none, and 1 and 3 are taken, so the gap at 2 is filled.
    EXPECT_EQ(s.NextEventID(), 2);

    Event target = Place(1, 0, 0, 4);
    Event a = Place(2, 10), b = Place(2, 20), c = Place(2, 30), d = Place(2, 40);
    a.Follow = Link(4, "release");
    b.Follow = Link(4, "impact");
    c.Until = Link(4, "end");
    d.Follow = Link(7, "end");
    Sequence t = MakeSequence(1, "t", {a, target, b, c, d});
    // The argument is the position in the list, not the event ID: position 1 holds the event with
    // ID 4. Three links pointed at it, two starts and one end, and their number is returned.
    EXPECT_EQ(t.RemoveEvent(1), 3);
    ASSERT_EQ(t.Events->size(), 4u);
    EXPECT_FALSE(t.Events->at(0).Follow);
    EXPECT_FALSE(t.Events->at(1).Follow);
    EXPECT_FALSE(t.Events->at(2).Until);
    // This link names event 7 and is not affected by the removal of event 4.
    EXPECT_TRUE(t.Events->at(3).Follow);
    EXPECT_EQ(t.Events->at(2).Start, 30) << "starts stay until the next resolution";
}

}  // namespace
}  // namespace kubra::animation
