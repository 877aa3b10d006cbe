/*
 * Checks how a motion library travels through a zip archive and how sets are taken out of and put
 * into a scene library. WriteEntries and ReadEntries put a manifest and one file per extra pose
 * into an archive that may hold other entries; Pack and Unpack do the same for a standalone set
 * with a single role. MotionSet builds a valid library that the tests pass through whole or damage
 * in one place, while Archive and Read feed hand-written entries straight to the reader. The last
 * tests cover Extract, which lifts one role out as role 1, and Merge, which appends a set under a
 * chosen role.
 */
#include <gtest/gtest.h>

#include "animation/library.h"
#include "base/zip.h"
#include "fixtures.h"

namespace kubra::animation {
namespace {

using namespace testing;
namespace zip = base::zip;

// The grid shared by the models, the pose clip and most role maps here. A test that needs a size
// mismatch changes one axis of it.
constexpr std::array<int64_t, 3> kSize = {4, 4, 6};

// Fills cells along X, then Y, then Z, with colours cycling through 1 to 3: i = 5 lands on (1, 1,
// 0) with colour 3. The grid holds 96 cells, so a larger count would run past its top layer.
// Different counts give different documents, which lets a test notice swapped poses.
std::shared_ptr<const voxel::Document> Model(int cells) {
    auto doc = std::make_shared<voxel::Document>(*voxel::New(kSize[0], kSize[1], kSize[2]));
    for (int i = 0; i < cells; ++i) doc->Cells.set({i % 4, (i / 4) % 4, i / 16}, 1 + i % 3);
    return doc;
}

// A motion set of role 1: a pose list of three keys with identifier 12, a walk, an effect.
Library MotionSet() {
    Library lib;
    // Three keys need two models, because the first key shows the role's own model. The two given
    // below differ in cell count, so their order can be told apart after a round trip.
    Clip poses = MakePoses(12, "舞", {10, 10, 10}, kSize);
    poses.Models = {Model(3), Model(5)};
    poses.Keys[1].Cue = "impact";
    Profile p;
    p.Sockets["l"] = {1, 1, 0};
    p.Contacts = {"l"};
    lib.Profiles[1] = p;
    // The pose list sits between two clips without models. Tests reach it as ClipList()[1], so
    // this order matters to them.
    lib.Clips = {MakeClip(1, "歩き", "walk", 1), poses, MakeClip(2, "光", "bolt", 0)};
    return lib;
}

// Keeps the entries in the order given. The check on Add is an EXPECT because ASSERT returns
// without a value and cannot be used in a function that returns one.
std::string Archive(const std::vector<std::pair<std::string, std::string>>& entries) {
    zip::Writer w;
    for (const auto& [name, data] : entries) EXPECT_TRUE(w.Add(name, data));
    return *w.Finish();
}

// own is the number of entries in the archive that belong to someone else; with the default of 0
// the manifest and the poses must account for the whole archive. An archive that does not open
// comes back as an error through TRY.
Result<Library> Read(const std::string& bytes, const Roles& roles, size_t own = 0) {
    auto r = TRY(zip::Reader::Open(bytes));
    return ReadEntries(r, roles, own);
}

TEST(WriteEntries, ManifestFirstThenPosesInClipOrder) {
    const Library lib = MotionSet();
    zip::Writer w;
    // An entry of another owner, already in the writer before the library adds its own. It is
    // counted as own = 1 when the archive is read back below.
    ASSERT_TRUE(w.Add("scene.json", "{}"));
    const Roles roles = {{1, kSize}};
    ASSERT_TRUE(lib.WriteEntries(w, roles));
    auto r = *zip::Reader::Open(*w.Finish());
    // A pose file is named after the clip identifier padded to six digits and the key number
    // padded to two. Key 0 has no file, so Models[0] of clip 12 becomes 000012-01.
    EXPECT_EQ(r.Names(), (std::vector<std::string>{"scene.json", "animation.json", "poses/000012-01.json",
                                                   "poses/000012-02.json"}));
    const std::string manifest = *r.Read("animation.json", 1 << 20);
    // substr(1) drops the opening brace of the encoded library, so the manifest must be that same
    // JSON with schema and rate put in front as its first members.
    EXPECT_EQ(manifest, R"({"schema":"kubra-motion/v1","rate":60,)" + json::Encode(lib)->substr(1));
    EXPECT_EQ(*r.Read("poses/000012-02.json", 1 << 20), *lib.ClipList()[1].Models[1]->Encode());

    // The archive holds four entries: one foreign, the manifest and two poses. Without the 1 the
    // count of entries would not match.
    auto back = ReadEntries(r, roles, 1);
    ASSERT_TRUE(back) << back.error().message();
    ASSERT_EQ(back->ClipList()[1].Models.size(), 2u);
    EXPECT_EQ(back->ClipList()[1].Models[1]->Revision(), lib.ClipList()[1].Models[1]->Revision());
}

TEST(WriteEntries, AFailedCheckWritesNothing) {
    Library lib = MotionSet();
    // Leaves one model for three keys, where two are needed.
    lib.Clips->at(1).Models.pop_back();
    zip::Writer w;
    auto r = lib.WriteEntries(w, {{1, kSize}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "ポーズ列のモデル数が一致しません");
    // The library is checked before the first entry is added, so a failure does not leave a
    // half-written archive with the caller. The same writer serves all three failures, so a stray
    // entry from an earlier one would show as well.
    EXPECT_EQ(w.Count(), 0u);
    lib = MotionSet();
    lib.Clips->at(0).Power = 0;
    EXPECT_FALSE(lib.WriteEntries(w, {{1, kSize}}));
    EXPECT_EQ(w.Count(), 0u);
    lib = MotionSet();
    EXPECT_FALSE(lib.WriteEntries(w, {{1, {4, 4, 7}}})) << "models of another size";
    EXPECT_EQ(w.Count(), 0u);
}

TEST(MotionSet, PackUnpackPackGivesIdenticalBytes) {
    const Library lib = MotionSet();
    auto bytes = Pack(lib, kSize);
    ASSERT_TRUE(bytes) << bytes.error().message();
    auto back = Unpack(*bytes, kSize);
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(*json::Encode(*back), *json::Encode(lib));
    // Identical bytes need a fixed entry order and no varying data such as the time of packing.
    // This also compares the pose files, which the manifest does not hold.
    EXPECT_EQ(*Pack(*back, kSize), *bytes);
}

TEST(ReadEntries, RefusesMalformedGroups) {
    // Left open after the comma: each case appends its members and the closing brace.
    const std::string head = R"({"schema":"kubra-motion/v1","rate":60,)";
    const std::string clips = R"("clips":[{"id":1,"name":"w","kind":"walk","role":1,"ticks":48,"power":100}])";
    const std::string model = *Model(2)->Encode();
    const std::string wrongSize = *voxel::New(4, 4, 5)->Encode();
    // Two keys of 10 ticks make up the 20 ticks of the clip and call for exactly one pose file,
    // poses/000003-01.json.
    const std::string poses =
        R"("clips":[{"id":3,"name":"p","kind":"poses","role":1,"ticks":20,"power":100,"keys":[{"ticks":10},{"ticks":10}]}])";
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> entries;
        // Null where the refusal counts but its wording is not checked.
        const char* message;
    };
    // The cases also fix the order of checks. A missing pose is caught by the entry count, while a
    // misnamed pose has the right count and fails at the lookup by name. The oversized manifest is
    // valid JSON followed by 1,048,576 spaces, so nothing but its size can refuse it.
    const Case cases[] = {
        {"no manifest", {{"other.json", "{}"}}, "zip has no entry \"animation.json\""},
        {"unknown member", {{"animation.json", head + clips + R"(,"extra":1})"}}, "json: unknown field \"extra\""},
        {"rate 30", {{"animation.json", R"({"schema":"kubra-motion/v1","rate":30})"}}, "未対応の演出形式です"},
        {"other schema", {{"animation.json", R"({"schema":"kubra-motion/v2","rate":60})"}}, "未対応の演出形式です"},
        {"no schema", {{"animation.json", R"({"rate":60})"}}, "未対応の演出形式です"},
        {"second value", {{"animation.json", head + clips + "} {}"}}, "未対応の演出形式です"},
        {"bad point",
         {{"animation.json", head + R"("profiles":{"1":{"sockets":{"a":[1,2]}}}})"}},
         "接続点には XYZ の数値が必要です"},
        {"manifest too large", {{"animation.json", head + clips + "}" + std::string(1 << 20, ' ')}}, "演出設定が大きすぎます"},
        {"invalid library", {{"animation.json", head + R"("clips":[{"id":1,"name":"w","kind":"walk","role":2,"ticks":48,"power":100}]})"}},
         "「w」の種類またはモデルが不正です"},
        {"stray entry", {{"animation.json", head + clips + "}"}, {"notes.txt", "x"}}, "演出ファイルの数が一致しません"},
        {"pose missing", {{"animation.json", head + poses + "}"}}, "演出ファイルの数が一致しません"},
        {"pose under another name", {{"animation.json", head + poses + "}"}, {"poses/000003-02.json", model}},
         "zip has no entry \"poses/000003-01.json\""},
        {"pose of another size", {{"animation.json", head + poses + "}"}, {"poses/000003-01.json", wrongSize}},
         "ポーズの寸法または総セル数が不正です"},
        {"pose not a model", {{"animation.json", head + poses + "}"}, {"poses/000003-01.json", "[]"}}, nullptr},
    };
    for (const auto& c : cases) {
        auto r = Read(Archive(c.entries), {{1, kSize}});
        ASSERT_FALSE(r) << c.name;
        if (c.message) {
            EXPECT_EQ(r.error().message(), c.message) << c.name;
        }
    }
    // Member names match without regard to case.
    auto ok = Read(Archive({{"animation.json", R"({"SCHEMA":"kubra-motion/v1","Rate":60,)" + poses + "}"},
                            {"poses/000003-01.json", model}}),
                   {{1, kSize}});
    ASSERT_TRUE(ok) << ok.error().message();
    EXPECT_EQ(ok->ClipList()[0].Models.size(), 1u);
}

TEST(MotionSet, RefusesSequencesRolesAndSize) {
    Library lib = MotionSet();
    lib.Sequences = {MakeSequence(5, "s", {})};
    auto packed = Pack(lib, kSize);
    ASSERT_FALSE(packed);
    EXPECT_EQ(packed.error().message(), "演出の保存にはシーン一式を選んでください");

    zip::Writer w;
    // WriteEntries accepts sequences although Pack does not. That gives an archive which gets as
    // far as Unpack's own refusal.
    ASSERT_TRUE(lib.WriteEntries(w, {{1, kSize}}));
    auto r = Unpack(*w.Finish(), kSize);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "動作集に演出は含められません");

    Library two = MotionSet();
    // Valid for writing, since the role map below lists role 2, but Unpack knows role 1 alone and
    // must reject the clip.
    two.Clips->at(0).Role = 2;
    zip::Writer w2;
    ASSERT_TRUE(two.WriteEntries(w2, {{1, kSize}, {2, kSize}}));
    r = Unpack(*w2.Finish(), kSize);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "「歩き」の種類またはモデルが不正です");

    // One byte over the limit and not a zip at all, so the size message shows that the length is
    // checked before the archive is opened.
    r = Unpack(std::string(kMaxMotionSetBytes + 1, 'x'), kSize);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "動作集が大きすぎます");
    EXPECT_FALSE(Unpack("PK junk", kSize));
}

TEST(Extract, TakesOneRoleAsRoleOneAndEffectsWhenAsked) {
    Library lib;
    Profile p;
    p.Sockets["gun"] = {1, 1, 1};
    lib.Profiles[3] = p;
    // Role-less effects and clips of role 3 alternate, so the expected lists show that Extract
    // keeps the clip order and the identifiers while it rewrites role 3 to 1.
    lib.Clips = {MakeClip(1, "a", "idle", 1), MakeClip(2, "b", "bolt", 0), MakeClip(3, "c", "walk", 3),
                 MakeClip(4, "d", "zoom", 0), MakeClip(5, "e", "run", 3)};
    lib.Sequences = {MakeSequence(9, "s", {})};
    auto ids = [](const Library& l) {
        std::vector<std::pair<int64_t, int64_t>> out;
        for (const auto& c : l.ClipList()) out.emplace_back(c.ID, c.Role);
        return out;
    };
    Library only = lib.Extract(3, false);
    EXPECT_EQ(ids(only), (std::vector<std::pair<int64_t, int64_t>>{{3, 1}, {5, 1}}));
    ASSERT_TRUE(only.ProfileOf(1));
    EXPECT_FALSE(only.ProfileOf(3));
    EXPECT_FALSE(only.Sequences);
    Library with = lib.Extract(3, true);
    EXPECT_EQ(ids(with), (std::vector<std::pair<int64_t, int64_t>>{{2, 0}, {3, 1}, {4, 0}, {5, 1}}));
    // Role 0 selects the effects by itself; asking for effects too must not list them twice, and
    // they stay at role 0.
    EXPECT_EQ(ids(lib.Extract(0, true)), (std::vector<std::pair<int64_t, int64_t>>{{2, 0}, {4, 0}}));
    // Role 1 has a clip but no profile, and the profile of role 3 must not come along in its
    // place.
    EXPECT_TRUE(lib.Extract(1, false).Profiles.empty());
}

TEST(Merge, AppendsWithFreshIdentifiersAndUniqueNames) {
    Library lib;
    Profile mine;
    mine.Sockets["a"] = {0, 0, 0};
    lib.Profiles[2] = mine;
    lib.Clips = {MakeClip(1, "歩き", "walk", 2), MakeClip(2, "光", "bolt", 0)};
    Library set;
    Profile theirs;
    theirs.Sockets["b"] = {0, 0, 0};
    set.Profiles[1] = theirs;
    set.Clips = {MakeClip(7, "歩き", "walk", 1), MakeClip(8, "歩き", "run", 1), MakeClip(9, "光", "bolt", 0)};
    // The result is the number of clips added. Identifiers 1 and 2 are taken, so the set's 7 and 8
    // become 3 and 4. The second 歩き finds both the plain name and "歩き 2" in use and becomes "歩き
    // 3".
    EXPECT_EQ(lib.Merge(set, 2), 3);
    ASSERT_EQ(lib.ClipList().size(), 5u);
    EXPECT_EQ(lib.ClipList()[2].Name, "歩き 2");
    EXPECT_EQ(lib.ClipList()[2].ID, 3);
    EXPECT_EQ(lib.ClipList()[2].Role, 2);
    EXPECT_EQ(lib.ClipList()[3].Name, "歩き 3");
    EXPECT_EQ(lib.ClipList()[3].ID, 4);
    EXPECT_EQ(lib.ClipList()[4].Name, "光 2");
    EXPECT_EQ(lib.ClipList()[4].Role, 0);
    EXPECT_TRUE(lib.ProfileOf(2)->Sockets.contains("a")) << "an existing profile is kept";
    // Role 5 has no profile yet, so here the set's profile is taken over.
    lib.Merge(set, 5);
    EXPECT_TRUE(lib.ProfileOf(5)->Sockets.contains("b"));
    EXPECT_EQ(lib.Merge(Library{}, 2), 0);
}

}  // namespace
}  // namespace kubra::animation
