/*
 * Runs whole batches of recipe items into output folders and reads back the scenes, records and
 * catalog they leave. The fixture's run helper makes the output folder, opens the folder of an
 * earlier run if one is named, and calls produceBatch; record then decodes one item's record.
 * Earlier runs matter because an unchanged item is taken over from them and a changed one is
 * compared with its old audit. Another group kills writes part way and checks what stays on disk,
 * steered by the shared switches in base::fileFaults. Two tests pass hand-made audits straight to
 * check and compareProduction.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <csignal>
#include <algorithm>

#include "base/digest.h"
#include "base/png.h"
#include "base/files.h"
#include "editor/produce/produce_batch.h"
#include "gamepack/export_file.h"
#include "scene/fixtures.h"
#include "support/file_bytes.h"
#include "support/scratch_dir.h"

namespace kubra::editor {
namespace {

namespace fs = std::filesystem;
using kubra::testing::readFile;
using kubra::testing::writeFile;

// Every file of a folder by name.
std::map<std::string, std::string> filesOf(const fs::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out[e.path().filename().string()] = readFile(e.path());
    return out;
}

// Batches over a folder of scene sources; the example stands in as the full fixture scene.
struct BatchTest : ::testing::Test {
    fs::path dir;
    std::shared_ptr<productionFolder> input;
    sourceMakers makers;

    void SetUp() override {
        dir = kubra::testing::FreshDir("produce-batch");
        fs::create_directories(dir / "in");
        writeFile(dir / "in" / "full.kubscene", *testing::FullScene().encode());
        writeFile(dir / "in" / "old.kubscene", *testing::MinimalScene().encode());
        input = *productionFolder::Open((dir / "in").string());
        makers.example = [] { return testing::FullScene().encode(); };
    }

    // out and previous are folder names under dir, and an empty previous means there is no earlier
    // run. The workers argument overrides the count in options. place holds plain pointers, so
    // input, earlier and makers must outlive the call, which they do as locals and fixture
    // members.
    Result<batchOutcome> run(const std::string& items, const std::string& out, const std::string& previous = "",
                             size_t workers = 1, batchOptions options = {}) {
        auto spec = decodeRecipe(R"({"schema":"kubra-recipe/v1","items":[)" + items + "]}");
        if (!spec) return spec.error();
        fs::create_directory(dir / out);
        std::shared_ptr<productionFolder> earlier;
        if (!previous.empty()) earlier = *productionFolder::Open((dir / previous).string());
        buildPlace place{input.get(), earlier.get(), (dir / out).string(), &makers};
        options.workers = workers;
        return produceBatch(*spec, place, options);
    }
    productionResult record(const std::string& out, const std::string& key) {
        productionResult r;
        // This is an EXPECT because ASSERT cannot be used in a function that returns a value. If
        // decoding fails the test is marked as failed but goes on with whatever r holds.
        EXPECT_TRUE(base::json::DecodeOne(readFile(dir / out / (key + ".record.json")), r));
        return r;
    }
};

const char* kTwo = R"({"key":"hero","source":"full.kubscene","look":"anime"},{"key":"old","source":"old.kubscene"})";

TEST_F(BatchTest, WritesEveryRecordTheScenesAndTheCatalogInRecipeOrder) {
    auto r = run(kTwo, "out");
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->failed, 0u);
    const auto files = filesOf(dir / "out");
    // Two scenes, two records and the catalog make five.
    EXPECT_EQ(files.size(), 5u);
    const productionResult hero = record("out", "hero");
    EXPECT_EQ(hero.Title, "duel");
    EXPECT_EQ(hero.Scene, "hero.kubscene");
    EXPECT_EQ(hero.Sha256, base::Sha256Hex(files.at("hero.kubscene")));
    // The checksum is computed again from the decoded record, so the fields it covers have to
    // survive the trip through JSON unchanged.
    EXPECT_EQ(hero.RecordSha256, hero.checksum());
    EXPECT_TRUE(hero.Report.has_value());
    EXPECT_FALSE(hero.Comparison.has_value());
    EXPECT_TRUE(hero.Status == "ready" || hero.Status == "review");
    EXPECT_EQ(record("out", "old").Title, "Main");
    // The catalog: the records in order, without their audits, each with its full checksum.
    std::vector<productionResult> rows;
    ASSERT_TRUE(base::json::DecodeOne(files.at("catalog.json"), rows));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].Key, "hero");
    EXPECT_FALSE(rows[0].Report.has_value());
    // The row has lost its audit but still carries the checksum of the full record. It therefore
    // can't be verified against the row alone; the record file is needed.
    EXPECT_EQ(rows[0].RecordSha256, hero.RecordSha256);
    EXPECT_EQ(files.at("catalog.json"), *printJSON(r->rows));
    EXPECT_TRUE(files.at("hero.record.json").ends_with("}\n"));
    EXPECT_NE(files.at("hero.record.json").find("\n  \"key\": \"hero\""), std::string::npos);
}

TEST_F(BatchTest, AnUnchangedItemIsTakenOverWithItsCover) {
    ASSERT_TRUE(run(kTwo, "first"));
    // The first run leaves no covers, so the test puts them there. The 480 by 270 one must be
    // carried over byte for byte, while the 512 by 512 one is dropped without keeping its item
    // from being reused.
    base::Image cover(480, 270);
    writeFile(dir / "first" / "hero.preview.png", *base::EncodePNG(cover));
    writeFile(dir / "first" / "old.preview.png", *base::EncodePNG(base::Image(512, 512)));
    auto again = run(kTwo, "second", "first", 2);
    ASSERT_TRUE(again) << again.error().message();
    for (const char* key : {"hero", "old"}) {
        const productionResult r = record("second", key);
        EXPECT_TRUE(r.Reused) << key;
        EXPECT_EQ(r.Added, 0) << key;
        ASSERT_TRUE(r.Comparison) << key;
        EXPECT_EQ(r.Comparison->CellsDelta, 0);
        EXPECT_EQ(r.Comparison->TicksDelta, 0);
        EXPECT_TRUE(r.Comparison->Resolved.empty() && r.Comparison->New.empty());
        EXPECT_EQ(readFile(dir / "second" / (std::string(key) + ".kubscene")),
                  readFile(dir / "first" / (std::string(key) + ".kubscene")));
    }
    EXPECT_EQ(readFile(dir / "second" / "hero.preview.png"), readFile(dir / "first" / "hero.preview.png"));
    EXPECT_FALSE(fs::exists(dir / "second" / "old.preview.png")) << "a cover of the wrong size was carried over";
}

// Changing the look alone gives a new fingerprint and so a rebuild, yet the models stay the same
// and the cell difference is 0. The other item is still reused, since this is decided item by
// item.
TEST_F(BatchTest, AChangedItemIsRebuiltAndCompared) {
    ASSERT_TRUE(run(kTwo, "first"));
    auto r = run(R"({"key":"hero","source":"full.kubscene","look":"gothic"},{"key":"old","source":"old.kubscene"})", "second",
                 "first");
    ASSERT_TRUE(r) << r.error().message();
    const productionResult hero = record("second", "hero");
    EXPECT_FALSE(hero.Reused);
    EXPECT_NE(hero.Fingerprint, record("first", "hero").Fingerprint);
    ASSERT_TRUE(hero.Comparison);
    EXPECT_EQ(hero.Comparison->CellsDelta, 0);
    EXPECT_TRUE(record("second", "old").Reused);
}

// Two kinds of edit are told apart. Flipping one bit of the scene breaks the match with the hash
// in its record; changing a field of the record, 15 characters from the key to its value, breaks
// the record's own checksum. Both fail their item, while the batch itself still succeeds.
TEST_F(BatchTest, HandEditsOfTheEarlierFolderStopTheItem) {
    ASSERT_TRUE(run(kTwo, "first"));
    std::string scene = readFile(dir / "first" / "hero.kubscene");
    scene.back() ^= 1;
    writeFile(dir / "first" / "hero.kubscene", scene);
    std::string rec = readFile(dir / "first" / "old.record.json");
    rec.replace(rec.find("\"reused\": false"), 15, "\"reused\": true");
    writeFile(dir / "first" / "old.record.json", rec);
    auto r = run(kTwo, "second", "first");
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->failed, 2u);
    const productionResult hero = record("second", "hero");
    EXPECT_EQ(hero.Error, "前回の出力に手編集があります。新しい入力として指定してください");
    EXPECT_EQ(record("second", "old").Error, "前回の検品記録が一致しません。再利用せず作り直してください");
    // A failed take-over keeps only its key and fingerprint.
    EXPECT_FALSE(hero.Fingerprint.empty());
    EXPECT_TRUE(hero.Scene.empty() && hero.Sha256.empty() && !hero.Report);
    EXPECT_FALSE(fs::exists(dir / "second" / "hero.kubscene"));
}

// A budget is checked after the audit, so the failed record can keep its report and title, though
// it names no scene. One failed item does not stop the batch or the catalog. The kept audit is
// what the later run compares with.
TEST_F(BatchTest, ABudgetFailureKeepsItsAuditAndWritesNoScene) {
    auto r = run(R"({"key":"hero","source":"full.kubscene","budget":{"max_cells":10}},{"key":"old","source":"old.kubscene"})", "out");
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->failed, 1u);
    const productionResult hero = record("out", "hero");
    EXPECT_EQ(hero.Status, "failed");
    ASSERT_TRUE(hero.Report);
    const int64_t cells = totalCells(*hero.Report);
    EXPECT_EQ(hero.Error, fmt::format("モデル合計 {} セルが予算 10 を超えました", cells));
    EXPECT_EQ(hero.Title, "duel");
    EXPECT_TRUE(hero.Scene.empty() && hero.Sha256.empty());
    EXPECT_FALSE(fs::exists(dir / "out" / "hero.kubscene"));
    EXPECT_TRUE(fs::exists(dir / "out" / "catalog.json"));

    // The failed item is rebuilt next time and compared with its earlier audit.
    auto again = run(R"({"key":"hero","source":"full.kubscene"},{"key":"old","source":"old.kubscene"})", "again", "out");
    ASSERT_TRUE(again) << again.error().message();
    const productionResult rebuilt = record("again", "hero");
    EXPECT_FALSE(rebuilt.Reused);
    EXPECT_NE(rebuilt.Status, "failed");
    ASSERT_TRUE(rebuilt.Comparison);
    EXPECT_EQ(rebuilt.Comparison->CellsDelta, 0);
}

// run creates the folder again, which does nothing when it exists, so the file placed here stays
// in the way. Unlike a failed item, a record that can't be written ends the batch with an error.
// With one worker, hero comes first and its record is already there.
TEST_F(BatchTest, ARecordThatCannotBeWrittenStopsTheBatchWithoutCatalog) {
    fs::create_directory(dir / "out");
    writeFile(dir / "out" / "old.record.json", "in the way");
    auto r = run(kTwo, "out");
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().is(base::ErrorKind::Exists)) << r.error().message();
    EXPECT_FALSE(fs::exists(dir / "out" / "catalog.json"));
    EXPECT_TRUE(fs::exists(dir / "out" / "hero.record.json"));
}

TEST_F(BatchTest, ProgressCountsWrittenAndFailedItemsAndEndsWithTheTotal) {
    std::vector<std::pair<size_t, size_t>> told;
    batchOptions options;
    options.interval = std::chrono::milliseconds(0);
    // The vector is filled without a lock, so the batch must not make two of these calls at once,
    // even with two workers. done includes failed items: three items with one missing source end
    // at {3, 1}. The interval of 0 removes the wait between reports.
    options.progress = [&](size_t done, size_t failed) { told.emplace_back(done, failed); };
    auto r = run(R"({"key":"a","source":"old.kubscene"},{"key":"b","source":"missing.kubscene"},{"key":"c","source":"old.kubscene"})",
                 "out", "", 2, options);
    ASSERT_TRUE(r) << r.error().message();
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back(), (std::pair<size_t, size_t>{3, 1}));
    for (size_t i = 1; i < told.size(); ++i) EXPECT_LE(told[i - 1].first, told[i].first);
}


// --- outputs that appear only whole

// Every file under a folder by relative path, and its mode.
std::map<std::string, std::pair<std::string, fs::perms>> treeOf(const fs::path& dir) {
    std::map<std::string, std::pair<std::string, fs::perms>> out;
    // Folders get an entry too, with empty content, so a missing or extra one shows up in a
    // comparison. Relative paths are the keys, and the mask leaves just the ordinary permission
    // bits.
    for (const auto& e : fs::recursive_directory_iterator(dir))
        out[fs::relative(e.path(), dir).string()] = {e.is_regular_file() ? readFile(e.path()) : "",
                                                      e.status().permissions() & fs::perms::all};
    return out;
}

TEST_F(BatchTest, TheOutputFolderAppearsOnlyWithItsCatalog) {
    auto spec = decodeRecipe(R"({"schema":"kubra-recipe/v1","items":[)" + std::string(kTwo) + "]}");
    ASSERT_TRUE(spec);
    // The output path in place stays empty because produceFolder is given the final name
    // separately.
    buildPlace place{input.get(), nullptr, "", &makers};
    const std::string out = (dir / "made").string();
    auto r = produceFolder(*spec, place, out, {.workers = 2});
    ASSERT_TRUE(r) << r.error().message();
    const auto tree = treeOf(out);
    EXPECT_EQ(tree.size(), 5u);
    EXPECT_TRUE(tree.contains("catalog.json"));
    EXPECT_EQ(fs::status(out).permissions() & fs::perms::all, fs::perms::owner_all);
    for (const auto& [name, file] : tree) EXPECT_EQ(file.second, fs::perms::owner_read | fs::perms::owner_write) << name;

    // An existing folder, or anything else under the name, is refused before any work.
    auto again = produceFolder(*spec, place, out, {});
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message(), "mkdir " + out + ": file exists");
    EXPECT_EQ(treeOf(out), tree);

    // A folder that cannot be made is named as asked for.
    auto lost = produceFolder(*spec, place, (dir / "nowhere" / "made").string(), {});
    ASSERT_FALSE(lost);
    // The error must name the folder the caller asked for, even if work would have started under a
    // temporary name. The listing below then shows that neither refused call left anything behind.
    EXPECT_EQ(lost.error().message(), "mkdir " + (dir / "nowhere" / "made").string() + ": no such file or directory");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"in", "made"}));
}

// Each kind of output, killed at any byte, unnamed and as named drafts: the target is
// absent after the kill, and the next run succeeds and leaves only what a whole run leaves.
struct KilledOutputs : BatchTest, ::testing::WithParamInterface<bool> {
    void SetUp() override {
        BatchTest::SetUp();
        base::fileFaults.refuseUnnamed = GetParam();
    }
    // fileFaults is shared by the whole process, so the switch has to be turned back or later
    // tests would also write through named drafts.
    void TearDown() override { base::fileFaults.refuseUnnamed = false; }
};

TEST_P(KilledOutputs, LeaveNoTargetAndNothingAfterTheNextRun) {
    // The killed runs are forks of this process, writing into the same folder.
    GTEST_FLAG_SET(death_test_style, "fast");
    auto spec = decodeRecipe(R"({"schema":"kubra-recipe/v1","items":[)" + std::string(kTwo) + "]}");
    ASSERT_TRUE(spec);
    const fs::path out = dir / "out";
    fs::create_directory(out);
    base::Image picture(64, 48, {200, 30, 90, 255});
    for (int x = 0; x < 64; ++x) picture.Pix[size_t(x) * 4 + 1] = uint8_t(x * 4);
    const std::string scene = *testing::FullScene().encode();
    const buildPlace place{input.get(), nullptr, out.string(), &makers};
    struct Case {
        const char* name;
        fs::path target;
        std::function<Result<void>()> write;
    };
    const Case cases[] = {
        {"review sheet", out / "sheet.png",
         [&] { return gamepack::writeNewExport((out / "sheet.png").string(), gamepack::savePNG(picture)); }},
        {"scene", out / "hero.kubscene", [&] { return writeProduced(place, "hero.kubscene", scene); }},
        {"record", out / "hero.record.json",
         [&] { return writeProduced(place, "hero.record.json", std::string(3000, 'r') + "\n"); }},
        {"output folder", out / "made",
         [&]() -> Result<void> {
             auto made = produceFolder(*spec, place, (out / "made").string(), {.workers = 2});
             if (!made) return made.error();
             return {};
         }},
    };
    for (const Case& c : cases) {
        // A whole run, counting its bytes.
        constexpr int64_t kPlenty = int64_t(1) << 40;
        // killAfter counts down as bytes are written. Starting from a number too large to reach,
        // the amount missing afterwards is the size of the run: a rest of kPlenty - 3001 means
        // 3001. Exchanging it for -1 switches the counter off again.
        base::fileFaults.killAfter = kPlenty;
        ASSERT_TRUE(c.write()) << c.name;
        const int64_t total = kPlenty - base::fileFaults.killAfter.exchange(-1);
        // The map stays empty for a plain file, and the comparison further down uses that to
        // choose between file bytes and a folder tree.
        const auto whole = fs::is_directory(c.target) ? treeOf(c.target) : decltype(treeOf(c.target)){};
        const std::string wholeFile = fs::is_directory(c.target) ? "" : readFile(c.target);
        fs::remove_all(c.target);
        // Above 2, the three kill points are distinct: a total of 3 gives 0, 1 and 2. The last one
        // is a single byte short of a finished run.
        ASSERT_GT(total, 2) << c.name;

        for (const int64_t at : {int64_t(0), total / 2, total - 1}) {
            // The block runs in a forked child, so setting killAfter there leaves it off in this
            // process and the next write below runs undisturbed. _Exit(0) is reached only if the
            // kill did not happen; a normal exit then fails the check for SIGKILL.
            EXPECT_EXIT(
                {
                    base::fileFaults.killAfter = at;
                    (void)c.write();
                    std::_Exit(0);
                },
                ::testing::KilledBySignal(SIGKILL), "")
                << c.name << " at " << at;
            EXPECT_FALSE(fs::exists(c.target)) << c.name << " at " << at;
            // What the killed run left: a hidden draft where it had a name, else nothing.
            size_t drafts = 0;
            for (const auto& e : fs::directory_iterator(out)) {
                EXPECT_TRUE(e.path().filename().string().starts_with(".kubra-")) << e.path();
                ++drafts;
            }
            // A folder can't be written as an unnamed file, so it leaves a named draft in both
            // modes. It is recognised here by its target having no extension, so a new file case
            // needs an extension and a new folder case must have none.
            const bool named = GetParam() || fs::path(c.target).extension().empty();
            EXPECT_EQ(drafts, named ? 1u : 0u) << c.name << " at " << at;
            // Nothing is cleaned up between the kill and this call: the write itself has to remove
            // the old draft. The listing must then hold the target alone, and its content must
            // equal that of the undisturbed run.
            auto next = c.write();
            ASSERT_TRUE(next) << c.name << " at " << at << ": " << next.error().message();
            if (whole.empty()) EXPECT_EQ(readFile(c.target), wholeFile) << c.name << " at " << at;
            else EXPECT_EQ(treeOf(c.target), whole) << c.name << " at " << at;
            std::vector<std::string> left;
            for (const auto& e : fs::directory_iterator(out)) left.push_back(e.path().filename().string());
            EXPECT_EQ(left, std::vector<std::string>{c.target.filename().string()}) << c.name << " at " << at;
            fs::remove_all(c.target);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(UnnamedAndNamed, KilledOutputs, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "NamedDrafts" : "Unnamed"; });

TEST(Budget, TheFirstFailingLimitSpeaks) {
    animation::Audit a;
    a.StageCells = 5;
    a.Models.push_back(animation::ModelCheck{.Role = 1, .Cells = 10});
    a.Ticks = 18001;
    a.Issues.push_back(animation::Issue{.Role = 1, .Clip = 7, .Tick = 12, .Code = "floor", .Detail = "浮いています"});
    struct Case {
        productionBudget budget;
        std::string message;
    };
    // The audit has 5 + 10 = 15 cells and 18001 ticks. A limit of 14 fails on cells before ticks
    // are looked at; 15 is met exactly and passes, so the tick limit of 100 speaks. An empty
    // budget sets neither, but the fixed limit of 18000 ticks still holds.
    const Case cases[] = {
        {{.MaxCells = 14}, "モデル合計 15 セルが予算 14 を超えました"},
        {{.MaxCells = 15, .MaxTicks = 100}, "合計 18001 コマが予算 100 を超えました"},
        {{}, "ゲーム用 ZIP は合計 18000 コマまでです"},
    };
    for (const auto& c : cases) {
        auto r = check(c.budget, a);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), c.message);
    }
    a.Ticks = 100;
    // The finding is still in the audit, yet it passes: findings fail an item only when the
    // budget's Block lists their code, as the next call does.
    EXPECT_TRUE(check({}, a));
    auto blocked = check({.Block = {"floor"}}, a);
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error().message(), "floor  /  動作 7  12 f  浮いています");
}

TEST(CompareProduction, FindingsCountByIdentityNotByTick) {
    animation::Audit before, now;
    // The floor finding is in both audits, at tick 5 and then 9, so it is neither resolved nor
    // new. The split finding is gone. The two empty findings differ in tick alone and give one new
    // entry.
    before.Issues = {{.Role = 1, .Clip = 2, .Tick = 5, .Code = "floor"}, {.Role = 1, .Clip = 3, .Code = "split"}};
    now.Issues = {{.Role = 1, .Clip = 2, .Tick = 9, .Code = "floor"}, {.Role = 2, .Code = "empty"},
                  {.Role = 2, .Tick = 3, .Code = "empty"}};
    before.Models = {animation::ModelCheck{.Role = 1, .Cells = 4, .HintCount = 3}};
    now.Models = {animation::ModelCheck{.Role = 1, .Cells = 9, .HintCount = 1}};
    now.StageCells = 2;
    now.Ticks = 30;
    before.Ticks = 40;
    // Without an earlier audit there is no comparison at all, rather than one full of zeros.
    EXPECT_FALSE(compareProduction(std::nullopt, now));
    const auto c = compareProduction(before, now);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->Resolved, std::vector<std::string>{"1/3/0/split"});
    EXPECT_EQ(c->New, std::vector<std::string>{"2/0/0/empty"});
    // Stage cells count as well: 9 + 2 now against 4 before gives 7. The surface difference is
    // kept by role, here 1 - 3 = -2 for role 1.
    EXPECT_EQ(c->CellsDelta, 7);
    EXPECT_EQ(c->TicksDelta, -10);
    EXPECT_EQ(c->SurfaceDelta.at(1), -2);
}

// About twenty items, made by one worker, by three and by every processor: the folders
// and the rows must not differ in a single byte.
TEST_F(BatchTest, TheOutputDoesNotDependOnTheNumberOfWorkers) {
    // Four kinds of item take turns by i % 4. The first kind falls on 0, 4, 8, 12 and 16, whose
    // remainders by 5 are 0, 4, 3, 2 and 1, so each look is used once. The last kind sets tick
    // budgets from 30 to 190.
    const char* looks[] = {"Neutral", "Anime", "Gothic", "Toon Sky", "Pixel Flat"};
    std::string items;
    for (int i = 0; i < 20; ++i) {
        std::string item;
        if (i % 4 == 0) item = fmt::format(R"({{"key":"item{:02}","source":"old.kubscene","look":"{}"}})", i, looks[i % 5]);
        else if (i % 4 == 1) item = fmt::format(R"({{"key":"item{:02}","source":"@rediz","style":{{"light":"dusk","yaw":0.{}}}}})", i, i);
        else if (i % 4 == 2) item = fmt::format(R"({{"key":"item{:02}","source":"full.kubscene","layers":[{{"role":2,"presets":["walk"]}}]}})", i);
        else item = fmt::format(R"({{"key":"item{:02}","source":"full.kubscene","budget":{{"max_ticks":{}}}}})", i, i * 10);
        items += (i ? "," : "") + item;
    }
    const size_t all = availableCPUs();
    std::map<std::string, std::string> reference;
    std::string referenceRows;
    for (size_t workers : {size_t(1), size_t(3), all}) {
        const std::string out = "w" + std::to_string(workers);
        auto r = run(items, out, "", workers);
        ASSERT_TRUE(r) << r.error().message();
        const auto files = filesOf(dir / out);
        const std::string rows = *printJSON(r->rows);
        if (reference.empty()) {
            reference = files;
            referenceRows = rows;
            // Each of the 20 items writes a record, those that did not fail add a scene, and the
            // catalog is one more. This first pass, with one worker, becomes the reference for the
            // others.
            EXPECT_EQ(files.size(), 20u + 20u - r->failed + 1u);
            continue;
        }
        EXPECT_EQ(rows, referenceRows) << workers << " workers";
        ASSERT_EQ(files.size(), reference.size()) << workers << " workers";
        for (const auto& [name, bytes] : reference) EXPECT_EQ(files.at(name), bytes) << name << ", " << workers << " workers";
    }
}

}  // namespace
}  // namespace kubra::editor
