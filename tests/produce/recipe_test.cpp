/*
 * Checks the path from recipe text to the material for a production: decoding and its refusals,
 * collecting and fingerprinting the files an item names, and which source names yield a scene.
 * JSON built with recipeOf goes through decodeRecipe; the InputsTest cases then hand the decoded
 * item, a folder opened on a fresh directory and the source makers to inputs. That call gives a
 * fingerprint and a map from file name to bytes. Refusals are mostly compared by their whole
 * message, so a change of wording fails here too.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "editor/produce/recipe.h"
#include "scene/fixtures.h"
#include "support/scratch_dir.h"

namespace kubra::editor {
namespace {

namespace fs = std::filesystem;

// The text goes between the brackets unescaped, so one argument can hold no item, one item or
// several separated by commas. An empty string gives "items":[].
std::string recipeOf(const std::string& items) { return R"({"schema":"kubra-recipe/v1","items":[)" + items + "]}"; }

TEST(DecodeRecipe, RefusesWhatTheBatchCannotMake) {
    const std::string shape = "kubra-recipe/v1 には 1〜128 件の素材を指定してください";
    std::string many;
    // Keys run from k0 to k128, which is 129 items, one over the limit of 128. They are all
    // different, so the repeated-key rule cannot be what refuses them. The doubled braces are fmt
    // escapes for single ones.
    for (int i = 0; i < 129; ++i) many += (i ? "," : "") + fmt::format(R"({{"key":"k{}","source":"a.kubscene"}})", i);
    // An empty message means the error text is not compared whole, but only searched for the name
    // of the unknown member.
    struct Case {
        std::string name, text, message;
    };
    const Case cases[] = {
        {"unknown member", recipeOf(R"({"key":"a","source":"a.kubscene","colour":1})"), ""},
        {"second value", recipeOf(R"({"key":"a","source":"a.kubscene"})") + " {}", shape},
        {"trailing garbage", recipeOf(R"({"key":"a","source":"a.kubscene"})") + " x", shape},
        {"wrong schema", R"({"schema":"kubra-recipe/v2","items":[{"key":"a","source":"s"}]})", shape},
        {"no items", recipeOf(""), shape},
        {"129 items", recipeOf(many), shape},
        {"capital key", recipeOf(R"({"key":"Hero","source":"a.kubscene"})"), "素材キー \"Hero\" または入力・予算が不正です"},
        {"key starting with a hyphen", recipeOf(R"({"key":"-a","source":"s"})"), "素材キー \"-a\" または入力・予算が不正です"},
        {"key of 49 characters", recipeOf(R"({"key":")" + std::string(49, 'a') + R"(","source":"s"})"),
         "素材キー \"" + std::string(49, 'a') + "\" または入力・予算が不正です"},
        {"repeated key", recipeOf(R"({"key":"a","source":"s"},{"key":"a","source":"t"})"),
         "素材キー \"a\" または入力・予算が不正です"},
        {"empty source", recipeOf(R"({"key":"a","source":""})"), "素材キー \"a\" または入力・予算が不正です"},
        {"five layers", recipeOf(R"({"key":"a","source":"s","layers":[{"role":1},{"role":2},{"role":3},{"role":4},{"role":5}]})"),
         "素材キー \"a\" または入力・予算が不正です"},
        {"negative budget", recipeOf(R"({"key":"a","source":"s","budget":{"max_ticks":-1}})"),
         "素材キー \"a\" または入力・予算が不正です"},
        {"unknown block code", recipeOf(R"({"key":"a","source":"s","budget":{"block":["floor","impact"]}})"),
         "素材 a の停止条件 \"impact\" は不明です"},
    };
    for (const auto& c : cases) {
        auto r = decodeRecipe(c.text);
        ASSERT_FALSE(r) << c.name;
        if (c.message.empty())
            EXPECT_NE(r.error().message().find("colour"), std::string::npos) << c.name << ": " << r.error().message();
        else
            EXPECT_EQ(r.error().message(), c.message) << c.name;
    }
}

TEST(DecodeRecipe, ReadsEveryPartOfAnItem) {
    // Zeros, false and empty strings are given on purpose: ticks, power, start and toon_mix are 0,
    // ortho is false and the clip name is empty. These are the values a writer could mistake for
    // absent ones.
    auto r = decodeRecipe(recipeOf(R"({"key":"hero_1","source":"a.kubscene","plan":"p.json","look":"anime",
        "style":{"light":"dusk","toon_mix":0,"ortho":false},
        "layers":[{"role":2,"offset":[3,-4],"colors":{"10":"#ff0000","2":"00ff00"},"pose_models":{"7":["x.json"]}}],
        "clips":[{"id":40,"kind":"walk","role":1,"ticks":0,"power":0,"name":"","keys":[{"ticks":4},{"ticks":5}],"models":["m.json"]}],
        "sequences":[{"id":9,"name":"s","events":[{"clip":40,"start":0}]}],
        "budget":{"max_cells":10,"block":["floor","contact_missing"]}})"));
    ASSERT_TRUE(r) << r.error().message();
    const productionItem& item = r->Items.at(0);
    EXPECT_EQ(item.Style->Light, "dusk");
    EXPECT_EQ(item.Style->ToonMix, 0);  // given as 0, not absent
    EXPECT_FALSE(item.Style->ToonShadow.has_value());
    // JSON member names are strings, so "10" has to be turned into the number 10 to be found here.
    // The colour itself stays as it was written, with its leading #.
    EXPECT_EQ(item.Layers[0].Colors.at(10), "#ff0000");
    EXPECT_EQ(item.Clips[0].Files, std::vector<std::string>{"m.json"});
    EXPECT_EQ(item.Clips[0].Keys.size(), 2u);
    EXPECT_EQ(item.Budget->Block.size(), 2u);
    // The fingerprint hashes the item as written again: writing must keep every part.
    const std::string written = *base::json::Encode(*r);
    // Reading the written text and writing it once more must reach the same string. This shows
    // that the reader accepts what the writer produces and that nothing in it is lost or reordered
    // on the way.
    auto again = decodeRecipe(written);
    ASSERT_TRUE(again) << again.error().message();
    EXPECT_EQ(*base::json::Encode(*again), written);
}

// Gives each test a directory with one real scene and two small files posing as models. Their text
// is not model JSON, which is enough for tests that read and hash bytes.
struct InputsTest : ::testing::Test {
    fs::path dir;
    std::shared_ptr<productionFolder> root;
    sourceMakers makers;

    void SetUp() override {
        dir = kubra::testing::FreshDir("produce-inputs");
        write("scene.kubscene", *testing::FullScene().encode());
        write("a.json", "model a");
        write("b.json", "model b");
        root = *productionFolder::Open(dir.string());
        // Fixed bytes take the place of the built-in example, so a test can recognise them in the
        // file map.
        makers.example = [] { return Result<std::string>(std::string("example bytes")); };
    }
    void write(const std::string& name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }
    productionItem item(const std::string& json) {
        // A bad recipe is reported with EXPECT because ASSERT cannot be used in a function that
        // returns a value. The empty item returned then lets the calling test run on.
        auto r = decodeRecipe(recipeOf(json));
        EXPECT_TRUE(r) << r.error().message();
        return r ? r->Items[0] : productionItem{};
    }
};

TEST_F(InputsTest, FingerprintIsStableAndFollowsEveryFieldAndFile) {
    const productionItem base = item(R"({"key":"a","source":"scene.kubscene","layers":[{"role":1,"model":"a.json"},{"role":2,"model":"b.json"}]})");
    auto first = inputs(base, *root, makers);
    ASSERT_TRUE(first) << first.error().message();
    EXPECT_EQ(first->fingerprint.size(), 64u);
    // The scene, a.json and b.json make three files.
    EXPECT_EQ(first->files.size(), 3u);
    EXPECT_EQ(inputs(base, *root, makers)->fingerprint, first->fingerprint);

    productionItem swapped = base;
    // Both items name the same three files with the same contents, so only the order of the layers
    // can change the fingerprint.
    std::swap(swapped.Layers[0], swapped.Layers[1]);
    EXPECT_NE(inputs(swapped, *root, makers)->fingerprint, first->fingerprint) << "layer order";
    productionItem looked = base;
    looked.Look = "Anime";
    EXPECT_NE(inputs(looked, *root, makers)->fingerprint, first->fingerprint) << "a field";
    // The new text has the same length as the old, so a fingerprint built on names and sizes alone
    // would not notice. The item is unchanged; inputs has to read the folder again.
    write("b.json", "model B");
    EXPECT_NE(inputs(base, *root, makers)->fingerprint, first->fingerprint) << "a file's content";
}

TEST_F(InputsTest, AFileNamedTwiceIsReadAndHashedOnce) {
    const productionItem twice = item(R"({"key":"a","source":"scene.kubscene","layers":[{"role":1,"model":"a.json"},{"role":2,"model":"a.json"}]})");
    auto r = inputs(twice, *root, makers);
    ASSERT_TRUE(r) << r.error().message();
    // Two layers share a.json, so the map holds that file and the scene: two entries, not three.
    EXPECT_EQ(r->files.size(), 2u);
}

TEST_F(InputsTest, TheExampleNeedsNoFileAndIsOnlyTheExampleAsSource) {
    auto r = inputs(item(R"({"key":"a","source":"@rediz"})"), *root, makers);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->files.at("@rediz"), "example bytes");
    // As a source the name is answered by makers.example. As a layer model it is looked up in the
    // folder like an ordinary file name, and there is no such file.
    auto asModel = inputs(item(R"({"key":"a","source":"scene.kubscene","layers":[{"role":1,"model":"@rediz"}]})"), *root, makers);
    ASSERT_FALSE(asModel);
    EXPECT_EQ(asModel.error().message(), "open @rediz: no such file or directory");
}

TEST_F(InputsTest, PoseFileCountsAreChecked) {
    // Repeats one file name n times. The limits count list entries and not distinct files, so a
    // single file on disk is enough to go past them.
    auto poses = [](int n) {
        std::string list;
        for (int i = 0; i < n; ++i) list += std::string(i ? "," : "") + "\"a.json\"";
        return list;
    };
    auto keys = [](int n) {
        std::string list;
        for (int i = 0; i < n; ++i) list += std::string(i ? "," : "") + R"({"ticks":2})";
        return list;
    };
    struct Case {
        std::string json, message;
    };
    // A motion may replace up to 31 poses: 32 are refused at once, while 31 + 31 + 3 = 65 passes
    // the check per motion and fails the total of 64. Motion 0 takes no replacement at all. In the
    // mixed case 26 keys rightly come with 25 models, so it is the sum 40 + 25 = 65 that is
    // refused.
    const Case cases[] = {
        {R"({"key":"a","source":"scene.kubscene","layers":[{"role":1,"pose_models":{"0":["a.json"]}}]})",
         "動作 0 の差し替えポーズ数が不正です"},
        {R"({"key":"a","source":"scene.kubscene","layers":[{"role":1,"pose_models":{"3":[]}}]})",
         "動作 3 の差し替えポーズ数が不正です"},
        {R"({"key":"a","source":"scene.kubscene","layers":[{"role":1,"pose_models":{"3":[)" + poses(32) + "]}}]}",
         "動作 3 の差し替えポーズ数が不正です"},
        {R"({"key":"a","source":"scene.kubscene","layers":[{"role":1,"pose_models":{"3":[)" + poses(31) + R"(],"4":[)" +
             poses(31) + R"(],"5":[)" + poses(3) + "]}}]}",
         "差し替えポーズは合計 64 個までです"},
        // 40 replacements and 25 added files: each group is under 64, together they are not.
        {R"({"key":"a","source":"scene.kubscene","layers":[{"role":1,"pose_models":{"3":[)" + poses(20) + R"(],"4":[)" +
             poses(20) + R"(]}}],"clips":[{"id":8,"kind":"poses","keys":[)" + keys(26) + R"(],"models":[)" + poses(25) + "]}]}",
         "追加ポーズは合計 64 個までです"},
        {R"({"key":"a","source":"scene.kubscene","clips":[{"id":8,"kind":"poses","keys":[)" + keys(3) + R"(],"models":["a.json"]}]})",
         "動作 8 の追加モデル数が不正です"},
        {R"({"key":"a","source":"scene.kubscene","clips":[{"id":8,"kind":"walk","models":["a.json"]}]})",
         "動作 8 の追加モデル数が不正です"},
        {R"({"key":"a","source":"../scene.kubscene"})", "レシピと同じディレクトリ配下の相対パスを使ってください"},
    };
    for (const auto& c : cases) {
        auto r = inputs(item(c.json), *root, makers);
        ASSERT_FALSE(r) << c.json;
        EXPECT_EQ(r.error().message(), c.message) << c.json;
    }
    // Three keys take exactly two files.
    auto ok = inputs(item(R"({"key":"a","source":"scene.kubscene","clips":[{"id":8,"kind":"poses","keys":[)" + keys(3) +
                          R"(],"models":["a.json","b.json"]}]})"),
                     *root, makers);
    EXPECT_TRUE(ok) << ok.error().message();
}

TEST(ProductionScene, TheSourceKindFollowsTheExtension) {
    sourceMakers makers;
    const std::string scene = *testing::FullScene().encode();
    // The extension is matched without regard to case, but @rediz must be spelled exactly so. The
    // scene bytes are passed in, so default makers are enough.
    EXPECT_TRUE(productionScene("dir/Hero.KUBSCENE", scene, makers));
    EXPECT_TRUE(productionScene("@rediz", scene, makers));
    for (const char* name : {"@REDIZ", "hero.zip", "hero"}) {
        auto r = productionScene(name, scene, makers);
        ASSERT_FALSE(r) << name;
        EXPECT_EQ(r.error().message(), "元素材は .kubscene、.json、.kubra、@rediz のいずれかです") << name;
    }
}

}  // namespace
}  // namespace kubra::editor
