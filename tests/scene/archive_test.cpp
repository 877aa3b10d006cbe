/*
 * Checks that scene archives are written and read back without loss, and that broken or oversized
 * ones are refused. Fixture scenes are encoded to ZIP bytes; the reader tests unpack these into
 * name and content pairs, change one thing, pack them again with ZipOf or RawZip and pass them to
 * readScene. Documents are compared through their revisions. The last tests go through
 * writeNewScene and look at the file and directory it leaves.
 */
#include "editor/scene/scene_archive.h"

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>

#include "base/files.h"
#include "fixtures.h"
#include "voxel/model_file.h"

namespace kubra::editor {
namespace {

using namespace testing;

// The order of the archive is kept, because several tests check the sequence of entries as well as
// their names.
std::vector<std::string> NamesOf(const Entries& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.first);
    return out;
}

// A list of revisions compares whole sets of documents, and in their order, without going through
// their fields.
std::vector<std::string> Revisions(const std::vector<voxel::Document>& docs) {
    std::vector<std::string> out;
    for (const auto& d : docs) out.push_back(d.Revision());
    return out;
}

// The reference points into the list, so assigning to it edits the archive being prepared. It is
// no longer valid once entries are added or removed.
std::string& Entry(Entries& entries, std::string_view name) {
    for (auto& e : entries)
        if (e.first == name) return e.second;
    ADD_FAILURE() << "no entry " << name;
    // A missing name still needs something to refer to after the failure is recorded. The string
    // is static so that it outlives the call, and edits to it do not touch the archive.
    static std::string none;
    return none;
}

void Replace(std::string& text, std::string_view from, std::string_view to) {
    // Changes the first match only. If there is none, ASSERT leaves this function but not the
    // calling test, which goes on with the text unchanged.
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

TEST(SceneArchive, MinimalSceneIsTheManifestAndOneModel) {
    const sceneArchive a = MinimalScene();
    const std::string bytes = *a.encode();
    const Entries entries = EntriesOf(bytes);
    ASSERT_EQ(NamesOf(entries), (std::vector<std::string>{"scene.json", "model-00.json"}));
    // The manifest is its JSON followed by one newline, while a model entry is exactly what Encode
    // gives.
    EXPECT_EQ(entries[0].second, *base::json::Encode(a.manifest) + "\n");
    EXPECT_EQ(entries[1].second, *a.layers[0].Encode()) << "models are stored as their own file text";

    auto back = readScene(bytes);
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(back->manifest.Schema, kSceneV1);
    EXPECT_FALSE(back->manifest.Animation);
    EXPECT_EQ(back->manifest.Layers, a.manifest.Layers);
    EXPECT_EQ(back->manifest.Motion, a.manifest.Motion);
    EXPECT_EQ(Revisions(back->layers), Revisions(a.layers));
    EXPECT_TRUE(back->poses.empty());
    // Writing the scene that was read must give the same bytes, so neither reading nor writing may
    // add anything of its own, such as the current time.
    EXPECT_EQ(*back->encode(), bytes);
}

TEST(SceneArchive, FullSceneRoundTripsByteForByte) {
    const sceneArchive a = FullScene();
    auto first = a.encode();
    ASSERT_TRUE(first) << first.error().message();
    // Poses are numbered on from the layers: three layers take 00 to 02 and two poses take 03 and
    // 04. The library follows, then the models of its clips, named by clip number and position, so
    // the second model of clip 1 is poses/000001-02.json.
    EXPECT_EQ(NamesOf(EntriesOf(*first)),
              (std::vector<std::string>{"scene.json", "model-00.json", "model-01.json", "model-02.json",
                                        "model-03.json", "model-04.json", "animation.json", "poses/000001-01.json",
                                        "poses/000001-02.json"}));

    auto back = readScene(*first);
    ASSERT_TRUE(back) << back.error().message();
    const sceneManifest& m = back->manifest;
    EXPECT_EQ(m.Resume, a.manifest.Resume);
    EXPECT_EQ(m.Glow, 2);
    EXPECT_EQ(m.Layers, a.manifest.Layers);
    EXPECT_EQ(m.Motion, a.manifest.Motion);
    EXPECT_EQ(m.Yaw, a.manifest.Yaw);
    EXPECT_EQ(m.Look, "Toon Ink");
    EXPECT_EQ(Revisions(back->layers), Revisions(a.layers));
    EXPECT_EQ(Revisions(back->poses), Revisions(a.poses));
    ASSERT_TRUE(m.Animation);
    const auto* wave = m.Animation->Clip(1);
    ASSERT_TRUE(wave);
    // The size must be settled first, because the next line reads the second model.
    ASSERT_EQ(wave->Models.size(), 2u);
    EXPECT_EQ(wave->Models[1]->Revision(), a.manifest.Animation->Clip(1)->Models[1]->Revision());
    EXPECT_EQ(back->layers[1].Materials[3], voxel::Material::Water);

    auto second = back->encode();
    ASSERT_TRUE(second) << second.error().message();
    EXPECT_EQ(*second, *first);
}

// The compression method of each entry, from the local headers in file order.
std::vector<int> Methods(const std::string& zip) {
    // ZIP stores numbers with the low byte first. The cast to uint8_t keeps bytes from 0x80 up
    // from turning negative where char is signed.
    auto u16 = [&](size_t at) { return int(uint8_t(zip[at])) | int(uint8_t(zip[at + 1])) << 8; };
    auto u32 = [&](size_t at) { return size_t(u16(at)) | size_t(u16(at + 2)) << 16; };
    std::vector<int> out;
    // The walk stops at the first record without a local header signature, which is where the
    // central directory begins.
    for (size_t at = 0; at + 30 <= zip.size() && u32(at) == 0x04034b50;)  {
        out.push_back(u16(at + 8));
        // A local header has 30 fixed bytes, then the name, the extra field and the compressed
        // data. With a name of 10 bytes, no extra field and 200 bytes of data, the next header is
        // 240 bytes on. This needs the compressed size to be present in the local header.
        at += 30 + size_t(u16(at + 26)) + size_t(u16(at + 28)) + u32(at + 18);
    }
    return out;
}

TEST(SceneArchive, EveryEntryIsDeflated) {
    const std::string bytes = *FullScene().encode();
    // Method 8 is deflate. Comparing against one 8 per entry also proves that the walk reached all
    // of them.
    EXPECT_EQ(Methods(bytes), std::vector<int>(EntriesOf(bytes).size(), 8));
}

TEST(SceneArchive, AnArchiveOfAnEarlierBuildStillReads) {
    const std::string stored = *base::ReadFileLimited(KUBRA_TEST_DATA "/scene/full.kubscene", kMaxSceneBytes + 1);
    auto a = readScene(stored);
    ASSERT_TRUE(a) << a.error().message();
    // Same entries, byte for byte once inflated, as the scene it was made from.
    const std::string now = *a->encode();
    // Entries are compared once unpacked, so the two files may differ in how they are compressed.
    // Names, order and contents must still agree.
    EXPECT_EQ(EntriesOf(now), EntriesOf(stored));
    EXPECT_EQ(EntriesOf(now), EntriesOf(*FullScene().encode()));
}

TEST(SceneArchive, FourLayersAndThirtyTwoFramesNumberModelsUpTo34) {
    sceneArchive a = MinimalScene();
    a.manifest.Layers = {Layer("a"), Layer("b"), Layer("c"), Layer("d")};
    // The main layer is the one at index 3, and poses have to match its size. That is why the
    // poses below are 5 by 5 by 5 and the other layers may differ.
    a.manifest.Main = 3;
    // The first frame needs no pose model of its own, so 32 frames go with 31 poses.
    a.manifest.Motion.Frames.assign(32, {1, ""});
    a.layers = {Model(2, 2, 2, {{0, 0, 0}}), Model(3, 3, 3, {}), Model(4, 4, 4, {}), Model(5, 5, 5, {{4, 4, 4}})};
    // The remainder keeps x between 0 and 4, inside the model. Poses therefore repeat after five,
    // which the format allows.
    for (int i = 0; i < 31; ++i) a.poses.push_back(Model(5, 5, 5, {{i % 5, 0, 0}}));
    const std::string bytes = *a.encode();
    const auto names = NamesOf(EntriesOf(bytes));
    // One manifest, 4 layers and 31 poses make 36 entries. Model n stands at index n + 1, so the
    // last one, 34, is at index 35.
    ASSERT_EQ(names.size(), 36u);
    EXPECT_EQ(names[1], "model-00.json");
    EXPECT_EQ(names[35], "model-34.json");
    auto back = readScene(bytes);
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(Revisions(back->poses), Revisions(a.poses));
    EXPECT_EQ(back->layers[3].Size, (std::array<int64_t, 3>{5, 5, 5}));
}

TEST(SceneArchive, WriteChecksTheSceneBeforeWritingAnything) {
    struct Case {
        const char* name;
        std::function<void(sceneArchive&)> change;
        std::string message;
    };
    const Case cases[] = {
        {"invalid manifest", [](auto& a) { a.manifest.Look = "Toon"; }, "unknown look"},
        {"a layer without model", [](auto& a) { a.layers.pop_back(); }, "scene model count mismatch"},
        {"a pose without frame", [](auto& a) { a.poses.push_back(a.poses[0]); }, "scene model count mismatch"},
        {"a pose one cell taller", [](auto& a) { a.poses[1] = Model(16, 16, 17, {}); }, "pose size mismatch"},
        {"v2 without library", [](auto& a) {
             // The resume point goes together with the library, so that the case is left with a v2
             // schema and no library, and not with a resume point that leads nowhere.
             a.manifest.Animation.reset();
             a.manifest.Resume.reset();
         },
         "scene version does not match animation"},
        {"v1 with library",
         [](auto& a) {
             a.manifest.Schema = std::string(kSceneV1);
             for (auto& l : a.manifest.Layers) l.Role = 0;
         },
         "scene version does not match animation"},
        {"a pose model of the wrong size",
         [](auto& a) {
             auto& wave = (*a.manifest.Animation->Clips)[0];
             // The clip holds a pointer to a const document, so the case puts another document in
             // its place instead of editing the one there.
             wave.Models[0] = std::make_shared<const voxel::Document>(Model(4, 4, 4, {}));
         },
         ""},  // the library's own message
        {"resume past the sequence", [](auto& a) { a.manifest.Resume->Tick = 32; }, "演出の再開位置が不正です"},
    };
    for (const auto& c : cases) {
        // A new scene for each case keeps one change from adding to the next.
        sceneArchive a = FullScene();
        c.change(a);
        std::ostringstream out;
        auto r = a.write(out);
        ASSERT_FALSE(r) << c.name;
        // An empty message stands for text that belongs to the library. It is compared after the
        // loop, where the library itself can be asked for it.
        if (!c.message.empty()) {
            EXPECT_EQ(r.error().message(), c.message) << c.name;
        }
        EXPECT_TRUE(out.str().empty()) << c.name << ": a failed write put bytes in the stream";
    }
    // The library's message passes through as it stands.
    sceneArchive a = FullScene();
    (*a.manifest.Animation->Clips)[0].Models[0] = std::make_shared<const voxel::Document>(Model(4, 4, 4, {}));
    // These are the sizes of the two actors in the full scene. CheckModels gives the expected text
    // directly, so the test does not break when the library changes its wording.
    animation::Roles roles{{1, {16, 16, 16}}, {2, {8, 8, 6}}};
    EXPECT_EQ(a.encode().error().message(), a.manifest.Animation->CheckModels(roles).error().message());
}

TEST(SceneArchive, WriteToAStreamGivesTheArchive) {
    const sceneArchive a = FullScene();
    std::ostringstream out;
    ASSERT_TRUE(a.write(out));
    EXPECT_EQ(out.str(), *a.encode());
    // The stream overload of readScene must accept the same bytes as the one that takes a string.
    std::istringstream in(out.str());
    auto back = readScene(in);
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(Revisions(back->poses), Revisions(a.poses));
}

// Mutations of a good archive, each breaking one rule of the format.
TEST(ReadScene, RefusesEveryBrokenRule) {
    struct Case {
        const char* name;
        // Chooses the full v2 scene or the minimal v1 one as the starting point. Several rules
        // have different messages in the two versions, such as the one for an entry too many.
        bool full;
        std::function<void(Entries&)> change;
        std::string message;
        bool raw = false;  // build the ZIP by hand (duplicate names)
    };
    // This is an empty JSON object padded with spaces to two bytes over the cap. It parses well,
    // so its size is the one thing to refuse.
    const std::string tooBig = "{" + std::string(kMaxSettingsBytes, ' ') + "}";
    const Case cases[] = {
        {"wrong schema", false,
         [](Entries& e) { Replace(Entry(e, "scene.json"), "kubra-scene/v1", "kubra-scene/v3"); },
         "invalid scene version or layers"},
        {"schema of another kind", false, [](Entries& e) { Replace(Entry(e, "scene.json"), "kubra-scene/v1", "kubra/v1"); },
         "invalid scene version or layers"},
        {"unknown member", false, [](Entries& e) { Replace(Entry(e, "scene.json"), R"("main":0)", R"("main":0,"mood":1)"); },
         R"(json: unknown field "mood")"},
        {"too many layers", false,
         [](Entries& e) {
             // Four copies go in front of the layer already there, which makes five where four are
             // allowed. Each copy is valid by itself, so the count is what fails.
             const std::string l = R"({"name":"x","offset":[0,0],"zoom":1,"ink":0})";
             Replace(Entry(e, "scene.json"), R"("layers":[)", R"("layers":[)" + l + "," + l + "," + l + "," + l + ",");
         },
         "invalid scene version or layers"},
        {"layer without zoom", false, [](Entries& e) { Replace(Entry(e, "scene.json"), R"(,"zoom":1)", ""); },
         "invalid layer transform"},
        {"frame without hold", false, [](Entries& e) { Replace(Entry(e, "scene.json"), R"({"hold":1})", "{}"); },
         "invalid hold or cue at frame 1"},
        {"two documents in the manifest", false, [](Entries& e) { Entry(e, "scene.json") += "{}\n"; },
         "expected a single settings document"},
        {"manifest over 64 KiB", false, [&](Entries& e) { Entry(e, "scene.json") = tooBig; }, "settings too large"},
        {"invalid manifest", true, [](Entries& e) { Replace(Entry(e, "scene.json"), R"("look":"Toon Ink")", R"("look":"Toon")"); },
         "unknown look"},
        {"layer model that fails to decode", false, [](Entries& e) { Entry(e, "model-00.json") = R"({"schema":"kubra/v9"})"; },
         R"(unsupported schema "kubra/v9")"},
        {"layer model that is not JSON", true, [](Entries& e) { Entry(e, "model-01.json") = "{"; },
         "unexpected end of JSON input"},
        {"pose one cell taller", true,
         [](Entries& e) { Entry(e, "model-04.json") = *Model(16, 16, 17, {}).Encode(); }, "pose size mismatch"},
        {"missing manifest", false, [](Entries& e) { e.erase(e.begin()); }, R"(zip has no entry "scene.json")"},
        {"manifest in other case", false, [](Entries& e) { e[0].first = "Scene.json"; }, R"(zip has no entry "scene.json")"},
        {"model under a folder prefix", false, [](Entries& e) { e[1].first = "./model-00.json"; },
         R"(zip has no entry "model-00.json")"},
        {"missing model, v1", false, [](Entries& e) { e.pop_back(); }, "unexpected scene contents"},
        {"missing model under another name", false, [](Entries& e) { e[1].first = "model-07.json"; },
         R"(zip has no entry "model-00.json")"},
        {"missing model, v2", true,
         [](Entries& e) { e.erase(e.begin() + 3); }, R"(zip has no entry "model-02.json")"},
        {"missing pose model, v2", true, [](Entries& e) { e.pop_back(); }, "演出ファイルの数が一致しません"},
        {"v1 entry not in the manifest", false, [](Entries& e) { e.emplace_back("notes.txt", "hello"); },
         "unexpected scene contents"},
        {"v1 library entry", false, [](Entries& e) { e.emplace_back("animation.json", "{}"); },
         "unexpected scene contents"},
        {"v2 entry not in the manifest", true, [](Entries& e) { e.emplace_back("model-05.json", "{}"); },
         "演出ファイルの数が一致しません"},
        {"manifest not first", false, [](Entries& e) { std::swap(e[0], e[1]); }, "scene.json is not the first entry"},
        {"duplicate model", false, [](Entries& e) { e.push_back(e[1]); }, "zip archive has duplicate entry names", true},
        {"duplicate manifest", false, [](Entries& e) { e.push_back(e[0]); }, "zip archive has duplicate entry names", true},
        {"invalid resume point", true,
         [](Entries& e) { Replace(Entry(e, "scene.json"), R"("clip_tick":5)", R"("clip_tick":12)"); },
         "演出の再開位置が不正です"},
        {"library for another role size", true,
         [](Entries& e) { Entry(e, "poses/000001-02.json") = *Model(16, 16, 15, {}).Encode(); },
         "ポーズの寸法または総セル数が不正です"},
    };
    for (const auto& c : cases) {
        Entries entries = EntriesOf(*(c.full ? FullScene() : MinimalScene()).encode());
        c.change(entries);
        // Duplicate names need the ZIP written by hand. The other cases use ZipOf, so their
        // archives are well formed and break a scene rule only.
        const std::string bytes = c.raw ? RawZip(RawEntries(entries)) : ZipOf(entries);
        auto r = readScene(bytes);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().message(), c.message) << c.name;
    }
}

TEST(ReadScene, RefusesUnsafeArchivesBeforeInflatingThem) {
    const Entries good = EntriesOf(*MinimalScene().encode());
    // A manifest that would fail if it were ever read, so that the refusal is seen to come first.
    Entries bad = good;
    bad[0].second = "not json";
    struct Case {
        const char* name;
        std::string badName;
    };
    const Case cases[] = {
        {"parent folder", "../model-01.json"},
        {"parent folder inside", "poses/../../x.json"},
        {"absolute path", "/tmp/model-01.json"},
        {"backslash", "poses\\000001-01.json"},
    };
    for (const auto& c : cases) {
        auto raw = RawEntries(bad);
        // The odd name comes last, after a manifest that cannot be parsed. An error about the name
        // therefore proves that names are checked for the whole archive before any content is
        // used.
        raw.push_back({c.badName, "{}"});
        auto r = readScene(RawZip(raw));
        ASSERT_FALSE(r) << c.name;
        EXPECT_TRUE(r.error().is(base::ErrorKind::Unsafe)) << c.name << ": " << r.error().message();
        EXPECT_NE(r.error().message().find("unsafe zip entry name"), std::string::npos) << r.error().message();
    }
    // Too many entries for any scene.
    auto raw = RawEntries(bad);
    // With the two entries already present, this makes two more than the limit. The added names
    // are plain, so the count alone must cause the refusal.
    for (size_t i = 0; i < kMaxSceneEntries; ++i) raw.push_back({"x" + std::to_string(i), ""});
    auto r = readScene(RawZip(raw));
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().is(base::ErrorKind::Unsafe)) << r.error().message();
}

TEST(ReadScene, CapsTheFileAndWhatItInflatesTo) {
    // A file over 96 MiB is refused before it is opened.
    std::string huge(kMaxSceneBytes + 1, '\0');
    auto r = readScene(huge);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "scene too large");
    {
        // The stream has to report the same error as the string. The buffer is moved because it is
        // over 96 MiB and is not needed again.
        std::istringstream in(std::move(huge));
        r = readScene(in);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), "scene too large");
    }

    const Entries good = EntriesOf(*MinimalScene().encode());
    // A model that inflates past the model cap, whatever its headers claim.
    const std::string bomb = good[1].second + std::string(voxel::kMaxModelBytes, ' ');
    // The first round leaves the declared size unset and the second claims 1000 bytes, far below
    // what really comes out.
    for (std::optional<uint32_t> declared : {std::optional<uint32_t>(), std::optional<uint32_t>(1000)}) {
        auto raw = RawEntries(good);
        raw[1] = {"model-00.json", bomb, true, declared};
        const std::string bytes = RawZip(raw);
        ASSERT_LT(bytes.size(), 100'000u) << "the bomb should be small";
        r = readScene(bytes);
        ASSERT_FALSE(r);
        // Either answer will do: the model cap may stop the entry, or the ZIP layer may notice
        // that its size does not agree with the header.
        EXPECT_TRUE(r.error().is(base::ErrorKind::TooLarge) || r.error().message().find("zip entry") == 0)
            << r.error().message();
    }
    // A manifest that inflates past 64 KiB while claiming a few bytes.
    auto raw = RawEntries(good);
    // The padding is 1 << 20 = 1,048,576 spaces, 16 times the 64 KiB allowed, while the header
    // claims 300 bytes. The claim must not be what the reader goes by.
    raw[0] = {"scene.json", good[0].second + std::string(1 << 20, ' '), true, 300};
    r = readScene(RawZip(raw));
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().message() == "settings too large" || r.error().message().find("zip entry") == 0)
        << r.error().message();

    // All entries together are capped as well.
    const std::string bytes = *FullScene().encode();
    // Only the unpacked contents count towards this cap, not names or headers. The exact total is
    // accepted and one byte less is refused, so the limit is inclusive.
    uint64_t total = 0;
    for (const auto& e : EntriesOf(bytes)) total += e.second.size();
    EXPECT_TRUE(readScene(bytes, {.inflated = total}));
    r = readScene(bytes, {.inflated = total - 1});
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().is(base::ErrorKind::Unsafe)) << r.error().message();
}

TEST(SceneArchive, WriterKeepsToTheCapsThatTheReaderEnforces) {
    const sceneArchive a = FullScene();
    const std::string bytes = *a.encode();
    uint64_t total = 0;
    for (const auto& e : EntriesOf(bytes)) total += e.second.size();

    // A file one byte over the archive cap is refused on writing, as it would be on reading.
    auto r = a.encode({.archive = bytes.size() - 1});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "scene too large");
    EXPECT_FALSE(readScene(bytes, {.archive = bytes.size() - 1}));
    // Writer and reader both accept a file of exactly the cap. If the writer were looser, it could
    // save a scene that could not be opened again.
    ASSERT_TRUE(a.encode({.archive = bytes.size()}));
    EXPECT_TRUE(readScene(bytes, {.archive = bytes.size()}));

    // So is one whose entries inflate past the cap.
    r = a.encode({.inflated = total - 1});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "scene too large");
    // The cap decides whether the scene is written, and must not alter the bytes that come out.
    EXPECT_EQ(*a.encode({.inflated = total}), bytes);
}

class NewSceneFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The process number and test name keep tests that run at the same time out of each
        // other's directory. It is emptied first, since an earlier run may have had the same
        // number and stopped before cleaning up.
        dir_ = std::filesystem::temp_directory_path() /
               ("kubra-scene-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    // GoogleTest calls this after a failed ASSERT as well, so the directory goes away in that case
    // too.
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // Directory order is unspecified. The tests expect no more than one name, so the list is not
    // sorted.
    std::vector<std::string> Listing() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir_)) out.push_back(e.path().filename());
        return out;
    }
    std::filesystem::path dir_;
};

TEST_F(NewSceneFile, IsCreatedOnceAndNeverReplaced) {
    const std::string path = dir_ / "stage.kubscene";
    const sceneArchive a = FullScene();
    ASSERT_TRUE(writeNewScene(path, a));
    const std::string bytes = *base::ReadFileLimited(path, kMaxSceneBytes + 1);
    EXPECT_EQ(bytes, *a.encode());
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permissions: the owner may read and write,
    // and nobody else has access.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The second scene is a different one, so that an overwrite would show when the bytes are
    // compared below.
    auto again = writeNewScene(path, MinimalScene());
    ASSERT_FALSE(again);
    EXPECT_TRUE(again.error().is(base::ErrorKind::Exists)) << again.error().message();
    EXPECT_EQ(*base::ReadFileLimited(path, kMaxSceneBytes + 1), bytes);
    // A temporary file left by either the successful or the refused write would appear in this
    // list.
    EXPECT_EQ(Listing(), std::vector<std::string>{"stage.kubscene"});
}

TEST_F(NewSceneFile, FailedWriteLeavesNothingBehind) {
    sceneArchive a = FullScene();
    // With one pose too few the scene fails its own checks, so the write stops for a reason that
    // has nothing to do with the disk.
    a.poses.pop_back();
    const std::string path = dir_ / "stage.kubscene";
    auto r = writeNewScene(path, a);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "scene model count mismatch");
    // Neither the target nor a partly written file may remain, otherwise a later attempt at the
    // same path could be refused as already existing.
    EXPECT_TRUE(Listing().empty());
}

}  // namespace
}  // namespace kubra::editor
