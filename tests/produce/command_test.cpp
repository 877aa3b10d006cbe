/*
 * Runs the editor's produce command as a process and checks what its caller sees: the exit status,
 * the printed text and the files left behind. The batch tests share a fixture that writes a recipe
 * and a model into "in", then make output folders from it. The check tests pass --audit with a
 * game zip, a model or a scene and read the printed report. A batch with failed items exits with 1
 * but still prints its catalog, so the rows have to be read to learn which items failed. The last
 * test stays in the test process and compares two ways of turning a model into a scene.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "base/digest.h"
#include "base/png.h"
#include "editor/motion/plan_source.h"
#include "editor/produce/production_result.h"
#include "editor/produce/production_sources.h"
#include "editor/produce/scene_audit.h"
#include "gamepack/fixtures.h"
#include "support/editor_process.h"
#include "support/file_bytes.h"
#include "support/scratch_dir.h"
#include "voxel/model_file.h"

namespace kubra::editor {
namespace {

namespace fs = std::filesystem;
using kubra::testing::EditorResult;
using kubra::testing::readFile;
using kubra::testing::writeFile;

// Takes args by value, so putting the command name in front leaves the caller's list alone. The
// process runs in dir, and relative paths in the flags are resolved from there.
EditorResult produce(const fs::path& dir, std::vector<std::string> args) {
    args.insert(args.begin(), "produce");
    return kubra::testing::runEditor(dir, args, {.display = false, .captureOut = true});
}

// None of the files named in the cases exist, so the answers come from the combination of flags
// and not from opening anything.
TEST(ProduceCommand, FlagsOutsideTheirFormsAreRefused) {
    const fs::path dir = kubra::testing::FreshDir("produce-flags");
    const std::string image = "画像には --audit game.zip --track ID --png 出力先 [--tick コマ] を指定してください";
    const std::string surface = "表面の検品には --audit モデルかシーン --surface-role ID [--page 1] [--png 出力先] を指定してください";
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // A stray flag gets the usage line of the form it belongs to: --png or --tick alone gives the
    // image line. Once a surface flag is present, the surface line wins, even with --tick. The
    // cases also mix in a single dash, an equals sign and an upper-case ZIP ending.
    const Case cases[] = {
        {{"--png", "x.png"}, image},
        {{"-audit", "a.kubscene", "--tick", "0"}, image},
        {{"--audit=g.ZIP", "--track", "1", "--png", "p.png", "--tick", "-2"}, image},
        {{"--audit", "g.zip", "--png", "p.png"}, image},
        {{"--page", "2"}, surface},
        {{"--surface-role", "2"}, surface},
        {{"--audit", "g.zip", "--surface-role", "1"}, surface},
        {{"--audit", "a.kubscene", "--surface-role", "1", "--tick", "3"}, surface},
        {{"--audit", "a.kubscene", "--spec", "r.json"}, "--audit は単独で指定してください"},
        {{"--spec", "r.json"}, "--spec と未使用の --out ディレクトリを指定してください"},
        {{}, "--spec と未使用の --out ディレクトリを指定してください"},
        {{"--spec", "r.json", "--out", "o", "extra"}, "produce --help を確認してください"},
    };
    for (const auto& c : cases) {
        const EditorResult r = produce(dir, c.args);
        EXPECT_EQ(r.status, 1) << c.message;
        // The line is compared from its end, since other text may stand before the message.
        // Standard output must stay empty on a refusal, because callers read JSON from it.
        EXPECT_TRUE(r.lastLine.ends_with(c.message)) << r.lastLine;
        EXPECT_TRUE(r.out.empty()) << c.message;
    }
    const EditorResult help = produce(dir, {"--help"});
    EXPECT_EQ(help.status, 0);
    // Help goes to the error stream with status 0, which keeps standard output free for results.
    EXPECT_NE(help.err.find("reuse verified results from an earlier output directory"), std::string::npos) << help.err;
    // "soon" is no number, so this fails in the flag parser, before the combinations tested above
    // are looked at.
    const EditorResult bad = produce(dir, {"--tick", "soon"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("-surface-role"), std::string::npos) << "the usage list follows the parser's message";
}

// The recipe has four items: two from the built-in source, one from a model file with two added
// presets, and "tight", whose budget of 100 cells is too small and makes it fail. Each batch thus
// shows successes next to a failure.
struct ProduceBatch : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        dir = kubra::testing::FreshDir("produce-batch-run");
        fs::create_directories(dir / "in");
        voxel::Document hero = voxel::Sample();
        // The recipe names this file as plain hero.kubra although the command runs one folder
        // higher, so sources are resolved from the recipe's folder.
        writeFile(dir / "in" / "hero.kubra", *hero.Encode());
        writeFile(dir / "in" / "recipe.json", R"({"schema":"kubra-recipe/v1","items":[
            {"key":"rediz","source":"@rediz"},
            {"key":"rediz-night","source":"@rediz","look":"Dark Fantasy","style":{"light":"night","finish":"cel"}},
            {"key":"hero","source":"hero.kubra","layers":[{"role":1,"presets":["walk","idle"]}]},
            {"key":"tight","source":"@rediz","budget":{"max_cells":100}}]})");
    }
};

TEST_F(ProduceBatch, MakesTheFolderPrintsTheCatalogAndReusesItNextTime) {
    const EditorResult first = produce(dir, {"--spec", "in/recipe.json", "--out", "first"});
    // One failed item out of four is enough for status 1; the other three are still written and
    // listed.
    EXPECT_EQ(first.status, 1) << first.err;
    EXPECT_TRUE(first.lastLine.ends_with("1 件が未完了です。成功した素材は --previous で再利用できます")) << first.lastLine;
    // What is printed is the catalog file byte for byte, so a caller may use either.
    EXPECT_EQ(first.out, readFile(dir / "first" / "catalog.json"));
    struct stat st {};
    ASSERT_EQ(::stat((dir / "first").c_str(), &st), 0);
    // The mask drops the file-type bits and leaves the permissions: full access for the owner,
    // none for others.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir / "first")) names.insert(e.path().filename().string());
    // An exact set, so a leftover temporary file would fail the test as well. "tight" has a record
    // but no scene, because a failed item still leaves its error on disk.
    EXPECT_EQ(names, (std::set<std::string>{"catalog.json", "hero.kubscene", "hero.record.json", "rediz.kubscene",
                                            "rediz.record.json", "rediz-night.kubscene", "rediz-night.record.json",
                                            "tight.record.json"}));
    std::vector<productionResult> rows;
    ASSERT_TRUE(base::json::DecodeOne(first.out, rows));
    ASSERT_EQ(rows.size(), 4u);
    // Row 2 is "hero", whose layer entry asks for two presets, walk and idle.
    EXPECT_EQ(rows[2].Added, 2);
    EXPECT_EQ(rows[3].Status, "failed");
    EXPECT_TRUE(rows[3].Error.starts_with("モデル合計 ")) << rows[3].Error;
    // The digest in the catalog is that of the scene file as it lies on disk.
    EXPECT_EQ(rows[0].Sha256, base::Sha256Hex(readFile(dir / "first" / "rediz.kubscene")));

    // The same recipe into a new folder, with the first one offered for reuse. The status is 1
    // again because "tight" fails again.
    const EditorResult again = produce(dir, {"--spec", "in/recipe.json", "--out", "second", "--previous", "first"});
    EXPECT_EQ(again.status, 1);
    std::vector<productionResult> reused;
    ASSERT_TRUE(base::json::DecodeOne(again.out, reused));
    // Covers the three items that succeeded; reuse must give scene files equal to the first run's,
    // byte for byte. The failed fourth item is checked after the loop and has nothing to reuse.
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(reused[i].Reused) << reused[i].Key;
        EXPECT_EQ(readFile(dir / "second" / (reused[i].Key + ".kubscene")),
                  readFile(dir / "first" / (reused[i].Key + ".kubscene")));
    }
    EXPECT_FALSE(reused[3].Reused);

    // The produced scene checks as a scene.
    const EditorResult checked = produce(dir, {"--audit", "first/rediz.kubscene"});
    EXPECT_EQ(checked.status, 0) << checked.err;
    auto scene = readScene(readFile(dir / "first" / "rediz.kubscene"));
    ASSERT_TRUE(scene);
    // The expected text is built in the test process from the same scene file: the audit as JSON
    // with a two-space indent, plus a final newline.
    EXPECT_EQ(checked.out, *base::json::EncodeIndent(*audit(*scene), "  ") + "\n");
    EXPECT_NE(checked.out.find("\"stage_cells\""), std::string::npos);
}

TEST_F(ProduceBatch, AnExistingOutputFolderOrARefusedRecipeMakesNothing) {
    fs::create_directories(dir / "taken");
    writeFile(dir / "taken" / "keep.txt", "mine");
    const EditorResult taken = produce(dir, {"--spec", "in/recipe.json", "--out", "taken"});
    EXPECT_EQ(taken.status, 1);
    EXPECT_TRUE(taken.lastLine.ends_with("file exists")) << taken.lastLine;
    EXPECT_EQ(readFile(dir / "taken" / "keep.txt"), "mine");
    // Counts the folder's entries: 1 means that keep.txt is still alone there.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "taken"), {}), 1);

    writeFile(dir / "in" / "twice.json",
              R"({"schema":"kubra-recipe/v1","items":[{"key":"a","source":"@rediz"},{"key":"a","source":"@rediz"}]})");
    // A repeated key refuses the recipe as a whole, before the output folder is made. That differs
    // from a single failing item, which still leaves a folder and a catalog.
    const EditorResult twice = produce(dir, {"--spec", "in/twice.json", "--out", "never"});
    EXPECT_EQ(twice.status, 1);
    EXPECT_TRUE(twice.lastLine.ends_with("素材キー \"a\" または入力・予算が不正です")) << twice.lastLine;
    EXPECT_FALSE(fs::exists(dir / "never"));
    EXPECT_TRUE(twice.out.empty());
}

TEST_F(ProduceBatch, InputsStayInTheRecipesFolder) {
    // A valid model, so its place outside the recipe's folder is what refuses it, both by the path
    // with ".." and through the link.
    writeFile(dir / "outside.kubra", *voxel::Sample().Encode());
    fs::create_symlink(dir / "outside.kubra", dir / "in" / "link.kubra");
    // A pipe without a writer: opening it for a plain blocking read would hang the command.
    ASSERT_EQ(::mkfifo((dir / "in" / "pipe.kubra").c_str(), 0600), 0);
    writeFile(dir / "in" / "hero.glb", "glTF");
    writeFile(dir / "in" / "paths.json", R"({"schema":"kubra-recipe/v1","items":[
        {"key":"up","source":"../outside.kubra"},
        {"key":"link","source":"link.kubra"},
        {"key":"pipe","source":"pipe.kubra"},
        {"key":"kind","source":"hero.glb"}]})");
    const EditorResult r = produce(dir, {"--spec", "in/paths.json", "--out", "o"});
    EXPECT_EQ(r.status, 1);
    std::vector<productionResult> rows;
    // A bad source fails its own row and not the batch, so four errors come back in the recipe's
    // order.
    ASSERT_TRUE(base::json::DecodeOne(r.out, rows)) << r.err;
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].Error, "レシピと同じディレクトリ配下の相対パスを使ってください");
    EXPECT_EQ(rows[1].Error, "レシピと同じディレクトリ配下の相対パスを使ってください");
    EXPECT_EQ(rows[2].Error, "pipe.kubra の種類またはサイズが不正です");
    EXPECT_EQ(rows[3].Error, "元素材は .kubscene、.json、.kubra、@rediz のいずれかです");
    EXPECT_TRUE(r.lastLine.ends_with("4 件が未完了です。成功した素材は --previous で再利用できます"));
}

TEST(ProduceCheck, AGameZipPrintsItsReportAndWritesOneExactFrame) {
    const fs::path dir = kubra::testing::FreshDir("produce-check-zip");
    namespace gt = gamepack::testing;
    auto built = gt::build(gt::hero(), {gt::actorTrack(1, 6)}, gt::walking);
    ASSERT_TRUE(built) << built.error().message();
    // The upper-case ending is deliberate: a zip must be recognised whatever the case of its
    // ending.
    writeFile(dir / "game.ZIP", built->zip);
    const EditorResult plain = produce(dir, {"--audit", "game.ZIP"});
    EXPECT_EQ(plain.status, 0) << plain.err;
    // The samples appear in the report when a frame is asked for, as in the next run, and are left
    // out here.
    EXPECT_EQ(plain.out.find("\"samples\""), std::string::npos);
    EXPECT_TRUE(plain.out.ends_with("}\n"));

    // An absolute path, while the last run below uses a relative one that lands in the command's
    // folder.
    const std::string png = (dir / "frame.png").string();
    const EditorResult frame = produce(dir, {"--audit", "game.ZIP", "--track", "1", "--png", png, "--tick", "0"});
    EXPECT_EQ(frame.status, 0) << frame.err;
    EXPECT_NE(frame.out.find("\"samples\""), std::string::npos);
    auto img = base::DecodePNG(readFile(png));
    ASSERT_TRUE(img);
    EXPECT_EQ(img->Width, 480);
    const std::string before = readFile(png);
    // The same picture path as before, now taken. --tick is left out, which the usage line allows,
    // so the existing file is the reason for the failure.
    const EditorResult again = produce(dir, {"--audit", "game.ZIP", "--track", "1", "--png", png});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(readFile(png), before) << "an existing picture was replaced";
    // A new file name, so the unknown track is what fails, and the failure must not leave an empty
    // picture behind.
    const EditorResult badTrack = produce(dir, {"--audit", "game.ZIP", "--track", "9", "--png", "other.png"});
    EXPECT_EQ(badTrack.status, 1);
    EXPECT_FALSE(fs::exists(dir / "other.png"));
}

TEST(ProduceCheck, TheSurfaceRoleFindsALayerByRoleOrPosition) {
    const fs::path dir = kubra::testing::FreshDir("produce-check-surface");
    writeFile(dir / "hero.kubra", *voxel::Sample().Encode());
    // --page is optional and left out here; the report goes to standard output and the sheet into
    // the named file.
    const EditorResult page = produce(dir, {"--audit", "hero.kubra", "--surface-role", "1", "--png", "sheet.png"});
    EXPECT_EQ(page.status, 0) << page.err;
    EXPECT_NE(page.out.find("\"surface_count\""), std::string::npos);
    EXPECT_TRUE(fs::exists(dir / "sheet.png"));
    // The model has one layer to find, and 2 matches neither its role nor its position; the
    // message repeats the number asked for.
    const EditorResult none = produce(dir, {"--audit", "hero.kubra", "--surface-role", "2"});
    EXPECT_EQ(none.status, 1);
    EXPECT_TRUE(none.lastLine.ends_with("検品するモデル 2 がありません")) << none.lastLine;
    const EditorResult model = produce(dir, {"--audit", "hero.kubra"});
    EXPECT_EQ(model.status, 0);
    EXPECT_EQ(model.out.find("\"stage_cells\""), std::string::npos) << "no stage, no stage cells";
}

// Builds the scene twice, once as the editor does from a file and once as the produce command does
// from a loaded document, and asks for identical archives. A change to one path has to be made in
// the other too.
TEST(ProductionSources, AModelBecomesTheSceneTheEditorArchivesFromIt) {
    const fs::path dir = kubra::testing::FreshDir("produce-model-source");
    fs::create_directories(dir / "models");
    voxel::Document hero = voxel::Sample();
    // Set before the file is written, so the file read by planSource and the document passed to
    // modelSourceScene hold the same cells.
    hero.Cells.set({0, 0, 0}, 3);
    writeFile(dir / "models" / "Hero.kubra", *hero.Encode());
    auto editor = planSource((dir / "models" / "Hero.kubra").string());
    ASSERT_TRUE(editor) << editor.error().message();
    // The path is relative here and absolute above. The archives still match, so the folder part
    // must not get into the scene; the layer's name comes from the file name without its ending.
    auto produced = modelSourceScene("models/Hero.kubra", hero);
    ASSERT_TRUE(produced) << produced.error().message();
    EXPECT_EQ(*produced->encode(), *editor->encode());
    EXPECT_EQ(produced->manifest.Layers.at(0).Name, "Hero");
}

}  // namespace
}  // namespace kubra::editor
