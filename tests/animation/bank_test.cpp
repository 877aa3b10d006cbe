/*
 * Checks how a scene and a stored motion set are kept in step for one role. BankForSave turns the
 * role's clips into a set and returns a link that pairs each set identifier (Source) with its
 * scene identifier (Local) and keeps a digest of the shared state. RefreshBank compares both sides
 * with those digests to see which one changed, then returns a new library and link and leaves its
 * own library alone. CompleteBank works on the scene in place and without a link, adding what is
 * missing and refusing what differs. Scene and Sync supply the starting states.
 */
#include <gtest/gtest.h>

#include "animation/library.h"
#include "base/digest.h"
#include "fixtures.h"

namespace kubra::animation {
namespace {

using namespace testing;

TEST(Digests, IgnoreIdentityButSeeDataAndModels) {
    // A missing profile and an empty one hash the same text, so a role without a profile counts as
    // unchanged against an empty one.
    EXPECT_EQ(ProfileDigest(nullptr), base::Sha256Hex("{}"));
    Profile empty;
    EXPECT_EQ(ProfileDigest(&empty), base::Sha256Hex("{}"));

    Clip a = MakeClip(3, "歩き", "walk", 1);
    Clip b = a;
    b.ID = 9;
    b.Role = 4;
    EXPECT_EQ(ClipDigest(a), ClipDigest(b));
    // The hashed text is the clip's JSON with identifier 0 and no role, then a newline. A clip
    // without models ends there; for a pose list the revision of its model follows.
    EXPECT_EQ(ClipDigest(a), base::Sha256Hex(R"({"id":0,"name":"歩き","kind":"walk","ticks":48,"loop":true,"power":100})"
                                             "\n"));
    b.Power = 101;
    EXPECT_NE(ClipDigest(a), ClipDigest(b));

    Clip p = MakePoses(1, "p", {10, 10}, {4, 4, 4});
    Clip q = p;
    // q shares its model with p after the copy, so the document is copied before the change;
    // otherwise both clips would change together.
    auto changed = std::make_shared<voxel::Document>(*p.Models[0]);
    changed->Cells.set({0, 0, 0}, 1);
    q.Models[0] = changed;
    EXPECT_NE(ClipDigest(p), ClipDigest(q));
    EXPECT_EQ(ClipDigest(p), base::Sha256Hex(*json::Encode([&] {
                                 Clip bare = p;
                                 bare.ID = 0;
                                 bare.Role = 0;
                                 return bare;
                             }()) + "\n" + p.Models[0]->Revision()));
}

// A scene whose role 2 has a walk (7), a run (8) and an idle (9), beside a role-1 clip.
Library Scene() {
    Library lib;
    // The identifiers leave 2 to 6 free, and 1 belongs to another role. Expected values below rely
    // on these gaps.
    lib.Clips = {MakeClip(1, "構え", "idle", 1), MakeClip(7, "歩き", "walk", 2), MakeClip(8, "走り", "run", 2),
                 MakeClip(9, "待機", "idle", 2)};
    Profile p;
    p.Sockets["l"] = {1, 1, 0};
    lib.Profiles[2] = p;
    return lib;
}

TEST(BankForSave, KeepsLinkedSourcesAndAvoidsTakenOnes) {
    const Library lib = Scene();
    BankLink previous;
    // Each item holds source, local, kind and digest. Source 3 is tied to the existing walk 7,
    // while source 8 points at a local 99 that the scene does not have.
    previous.Items = {{3, 7, "walk", "x"}, {8, 99, "run", "y"}};
    auto [set, link] = lib.BankForSave(2, &previous);
    ASSERT_EQ(set.ClipList().size(), 3u);
    EXPECT_EQ(set.ClipList()[0].ID, 3) << "local 7 was source 3";
    // The scene's own clip 1 does not stand in the way: it has another role and is not in the set,
    // which numbers its clips by itself.
    EXPECT_EQ(set.ClipList()[1].ID, 1) << "8 is a source of the link, so the smallest free one";
    EXPECT_EQ(set.ClipList()[2].ID, 9);
    for (const auto& c : set.ClipList()) EXPECT_EQ(c.Role, 1);
    EXPECT_EQ(link.Profile, ProfileDigest(lib.ProfileOf(2)));
    // Saving leaves the revision open; RefreshBank fills it from its last argument.
    EXPECT_TRUE(link.Revision.empty());
    ASSERT_EQ(link.Items.size(), 3u);
    // The digest of the set's clip also fits the scene's clip, as identifier and role are not
    // hashed.
    EXPECT_EQ(link.Items[0], (ClipLink{3, 7, "walk", ClipDigest(set.ClipList()[0])}));
    EXPECT_EQ(link.Items[1], (ClipLink{1, 8, "run", ClipDigest(set.ClipList()[1])}));
    EXPECT_EQ(link.Items[2].Source, 9);
    EXPECT_EQ(link.Items[2].Local, 9);

    Library kindChanged = Scene();
    // The link knows local 7 as a walk, so source 3 no longer applies to it.
    kindChanged.Clip(7)->Kind = "run";
    auto [set2, link2] = kindChanged.BankForSave(2, &previous);
    EXPECT_EQ(set2.ClipList()[0].ID, 7) << "a clip of another kind keeps its own identifier when it is free";
    // Makes 7 a source in the link, so clip 7 cannot keep it and falls back to 1, the smallest
    // free identifier.
    previous.Items.push_back({7, 50, "idle", "z"});
    auto [set3, link3] = kindChanged.BankForSave(2, &previous);
    EXPECT_EQ(set3.ClipList()[0].ID, 1) << "unless it is a source already";

    auto [fresh, freshLink] = lib.BankForSave(2, nullptr);
    EXPECT_EQ(fresh.ClipList()[0].ID, 7);
    EXPECT_TRUE(lib.ProfileOf(2)) << "saving does not change the scene";
}

struct Synced {
    Library scene;
    Library set;
    BankLink link;
};

Synced Sync() {
    Synced s;
    s.scene = Scene();
    // Saved without an earlier link, the clips keep their identifiers, so Clip(7) means the same
    // motion in scene and set. Tests then edit one side or both, starting from a link that
    // matches.
    auto [set, link] = s.scene.BankForSave(2, nullptr);
    s.set = set;
    s.link = link;
    return s;
}

TEST(RefreshBank, TakesOverSetChangesAndKeepsLocalEdits) {
    Synced s = Sync();
    // Differs from the digest in the link on the set side alone, so the set's version wins. Clip 8
    // differs on the scene side alone and keeps its local value.
    s.set.Clip(7)->Power = 150;   // changed in the set
    s.scene.Clip(8)->Power = 20;  // changed locally
    auto r = s.scene.RefreshBank(2, &s.link, s.set, "rev2");
    ASSERT_TRUE(r) << r.error().message();
    auto& [lib, link] = *r;
    EXPECT_EQ(lib.Clip(7)->Power, 150);
    EXPECT_EQ(lib.Clip(7)->Role, 2);
    EXPECT_EQ(lib.Clip(8)->Power, 20);
    EXPECT_EQ(link.Revision, "rev2");
    // The link moves on to the set's new state, which becomes the base for the next refresh.
    EXPECT_EQ(link.Items[0].Digest, ClipDigest(*s.set.Clip(7)));
    EXPECT_EQ(s.scene.Clip(7)->Power, 100) << "the library refreshed from is unchanged";
    EXPECT_TRUE(lib.Validate({{1, {8, 8, 8}}, {2, {8, 8, 8}}}));
}

TEST(RefreshBank, RefusesEditsOnBothSides) {
    Synced s = Sync();
    s.set.Clip(7)->Power = 150;
    s.scene.Clip(7)->Power = 20;
    auto r = s.scene.RefreshBank(2, &s.link, s.set, "");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "「歩き」を両方で編集しています");
    // Both sides differ from the link but agree with each other, so there is nothing to decide.
    s.scene.Clip(7)->Power = 150;  // the same change on both sides
    EXPECT_TRUE(s.scene.RefreshBank(2, &s.link, s.set, ""));

    s = Sync();
    s.set.Clip(7)->Power = 150;
    // The linked clip no longer belongs to the role being refreshed, so the pair does not hold any
    // more.
    s.scene.Clip(7)->Role = 1;
    r = s.scene.RefreshBank(2, &s.link, s.set, "");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "「歩き」の対応が変わりました");

    s = Sync();
    // The same profile is stored under role 1 in the set and under role 2 in the scene.
    s.set.Profiles[1].Sockets["l"].X = 2;
    s.scene.Profiles[2].Sockets["l"].X = 3;
    r = s.scene.RefreshBank(2, &s.link, s.set, "");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "接続点・判定を両方で編集しています");
    // Back to the value the link was made with, which leaves the set as the one side that changed.
    s.scene.Profiles[2].Sockets["l"].X = 1;
    r = s.scene.RefreshBank(2, &s.link, s.set, "");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->first.ProfileOf(2)->Sockets.at("l").X, 2);
}

TEST(RefreshBank, NewClipsDroppedSourcesAndSortedItems) {
    Synced s = Sync();
    s.set.Clips->erase(s.set.Clips->begin());  // source 7 gone
    s.set.Clips->push_back(MakeClip(4, "跳び", "attack", 1));
    // The result is expected in order of source even when the incoming link is not.
    std::reverse(s.link.Items.begin(), s.link.Items.end());
    auto r = s.scene.RefreshBank(2, &s.link, s.set, "");
    ASSERT_TRUE(r) << r.error().message();
    auto& [lib, link] = *r;
    EXPECT_TRUE(lib.Clip(7)) << "the local clip stays";
    ASSERT_EQ(link.Items.size(), 3u);
    EXPECT_EQ(link.Items[0].Source, 4);
    // The new clip has identifier 4 in the set but gets 2 in the scene, the smallest one free
    // beside 1, 7, 8 and 9.
    EXPECT_EQ(link.Items[0].Local, 2);
    EXPECT_EQ(link.Items[1].Source, 8);
    EXPECT_EQ(link.Items[2].Source, 9);
    EXPECT_EQ(lib.Clip(2)->Role, 2);
    EXPECT_EQ(lib.Clip(2)->Name, "跳び");

    s = Sync();
    // Source 4 has no link, so it would be added as a new clip, but the scene already has a run of
    // that name in this role.
    s.set.Clips->push_back(MakeClip(4, "走り", "run", 1));
    r = s.scene.RefreshBank(2, &s.link, s.set, "");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "同名の動作「走り」がセットにあります");
}

TEST(RefreshBank, RoleLessSetClipsStayRoleLess) {
    Synced s = Sync();
    s.set.Clips->push_back(MakeClip(20, "光", "bolt", 0));
    auto r = s.scene.RefreshBank(2, &s.link, s.set, "");
    ASSERT_TRUE(r) << r.error().message();
    const Clip* bolt = r->first.Clip(2);
    ASSERT_TRUE(bolt);
    EXPECT_EQ(bolt->Role, 0);
    EXPECT_TRUE(r->first.Validate({{1, {8, 8, 8}}, {2, {8, 8, 8}}}));

    // Name clashes among role-less clips are refused, and a role's clip of that name is no clash.
    Library scene = s.scene;
    scene.Clips->push_back(MakeClip(30, "光", "light", 0));
    r = scene.RefreshBank(2, &s.link, s.set, "");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "同名の動作「光」がセットにあります");
    scene.Clip(30)->Role = 2;
    scene.Clip(30)->Kind = "walk";
    EXPECT_TRUE(scene.RefreshBank(2, &s.link, s.set, ""));

    // A changed role-less set clip replaces its role-less local clip.
    auto first = *s.scene.RefreshBank(2, &s.link, s.set, "");
    s.set.Clip(20)->Power = 60;
    // Starts from the refreshed library and its new link, which pairs source 20 with local 2; the
    // link in s does not know clip 20.
    r = first.first.RefreshBank(2, &first.second, s.set, "");
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->first.Clip(2)->Power, 60);
    EXPECT_EQ(r->first.Clip(2)->Role, 0);
}

TEST(RefreshBank, WithoutALinkEverySetClipIsNew) {
    Library scene;
    Library set;
    set.Clips = {MakeClip(5, "a", "walk", 1)};
    Profile p;
    p.Sockets["x"] = {0, 0, 0};
    set.Profiles[1] = p;
    auto r = scene.RefreshBank(3, nullptr, set, "v");
    ASSERT_TRUE(r);
    // Source 5 becomes local 1 in the empty scene, and its role changes from 1 to the requested 3,
    // as does that of the profile.
    EXPECT_EQ(r->first.Clip(1)->Role, 3);
    EXPECT_TRUE(r->first.ProfileOf(3));
    EXPECT_EQ(r->second.Items, (std::vector<ClipLink>{{5, 1, "walk", ClipDigest(set.ClipList()[0])}}));
}

TEST(CompleteBank, AddsMissingClipsAndRefusesDifferentOnes) {
    Library scene = Scene();
    // Extract turns role 2 into role 1, the form CompleteBank expects for a set.
    Library set = scene.Extract(2, false);
    const std::string before = *json::Encode(scene);
    ASSERT_TRUE(scene.CompleteBank(set, 2));
    EXPECT_EQ(*json::Encode(scene), before) << "everything is already there";

    set.Clips->push_back(MakeClip(40, "跳び", "attack", 1));
    set.Clips->push_back(MakeClip(41, "光", "bolt", 0));
    ASSERT_TRUE(scene.CompleteBank(set, 2));
    ASSERT_EQ(scene.ClipList().size(), 6u);
    // Clip 40 was not found by name, so it is added under the smallest free identifier. The effect
    // after it keeps role 0.
    EXPECT_EQ(scene.ClipList()[4].ID, 2);
    EXPECT_EQ(scene.ClipList()[4].Role, 2);
    EXPECT_EQ(scene.ClipList()[5].Role, 0);

    Library differs = Scene();
    Library set2 = differs.Extract(2, false);
    set2.Clip(8)->Power = 30;
    auto r = differs.CompleteBank(set2, 2);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "「走り」と同名で内容が異なる動作があります");

    set2 = differs.Extract(2, false);
    // The set differs in its profile and also has a clip the scene lacks. The unchanged JSON at
    // the end shows that the refusal comes before the clip is added.
    set2.Profiles[1].Sockets["l"].Z = 1;
    set2.Clips->push_back(MakeClip(40, "跳び", "attack", 1));
    const std::string untouched = *json::Encode(differs);
    r = differs.CompleteBank(set2, 2);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "モデル 2 の接続点・判定が動作集と異なります");
    EXPECT_EQ(*json::Encode(differs), untouched);
}

}  // namespace
}  // namespace kubra::animation
