// The production catalog of an output folder: the rows' rules, the verification of the
// selected row's record, the shipped catalog and the scene opened from a record.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "catalog_fixture.h"
#include "base/digest.h"
#include "base/json.h"
#include "base/png.h"
#include "editor/produce/production_catalog.h"
#include "support/scratch_dir.h"

namespace kubra::editor {
namespace {

namespace fs = std::filesystem;

// Shortens the fixture's helper; like it, this replaces a file that already exists, which the
// tests use to change the output folder.
void write(const fs::path& p, const std::string& bytes) { testing::writeBytes(p, bytes); }

// Starts each test from a valid output folder and keeps the scene bytes and the rows in memory, so
// a test can alter one thing and write it back.
class Catalog : public ::testing::Test {
protected:
    void SetUp() override {
        dir = kubra::testing::FreshDir("catalog");
        testing::outputFolder out(dir);
        scene = out.scene;
        rows = out.rows;
    }
    void TearDown() override { fs::remove_all(dir); }
    // Writes the rows exactly as they stand. Digests are not computed again, so a test that
    // changes a record has to set RecordSha256 itself.
    void writeCatalog() { write(dir / "catalog.json", *base::json::Encode(rows)); }
    fs::path dir;
    std::string scene;
    // These are the catalog's rows, without the audit; the audit is in the record file alone.
    std::vector<productionResult> rows;
};

TEST_F(Catalog, ReadsTheRowsAndVerifiesTheSelectedRecord) {
    auto c = readCatalog(dir.string());
    ASSERT_TRUE(c) << c.error().message();
    ASSERT_EQ(c->rows.size(), 2u);
    // The record is read and checked before selectRow returns, so alert and record can be read
    // straight away, unlike the cover, which loads in the background.
    c->selectRow(0);
    EXPECT_EQ(c->alert, "");
    ASSERT_TRUE(c->record);
    EXPECT_EQ(c->record->Key, "hero");
    // A failed row needs neither scene nor digest and shows its error.
    c->selectRow(1);
    EXPECT_EQ(c->alert, "入力が見つかりません");
    // With two rows the valid indexes are 0 and 1, so 7 must leave the earlier selection of 1
    // untouched.
    c->selectRow(7);
    EXPECT_EQ(c->selected, 1u) << "an index past the rows is ignored";
}

TEST_F(Catalog, RowsThatBreakTheRulesRefuseTheWholeCatalog) {
    const std::string badRows = "制作結果のキーまたは保存情報が不正です";
    const std::string badCount = "制作結果は 1〜128 件の catalog.json を指定してください";
    // Each case breaks one rule in a copy of the valid rows and names the message expected. The
    // record digest is cleared on the failed row, which shows that such a row needs it too, though
    // it has no scene.
    const struct {
        const char* name;
        std::function<void(std::vector<productionResult>&)> change;
        std::string want;
    } cases[] = {
        {"repeated key", [](auto& r) { r[1].Key = "hero"; }, badRows},
        {"key pattern", [](auto& r) { r[0].Key = "Hero!"; }, badRows},
        {"scene name", [](auto& r) { r[0].Scene = "other.kubscene"; }, badRows},
        {"digest", [](auto& r) { r[0].Sha256 = "abc"; }, badRows},
        {"record digest", [](auto& r) { r[1].RecordSha256.clear(); }, badRows},
        {"status", [](auto& r) { r[0].Status = "done"; }, badRows},
        {"no rows", [](auto& r) { r.clear(); }, badCount},
        {"too many rows", [](auto& r) {
             // The two rows plus 127 copies make 129, one over the limit of 128. The copies get
             // the distinct keys g0 to g126, so the repeated-key rule is not what refuses them.
             for (int i = 0; i < 127; ++i) {
                 auto extra = r[1];
                 extra.Key = "g" + std::to_string(i);
                 r.push_back(extra);
             }
         }, badCount},
    };
    for (const auto& c : cases) {
        // A fresh copy per case keeps one case's damage out of the next.
        auto changed = rows;
        c.change(changed);
        write(dir / "catalog.json", *base::json::Encode(changed));
        auto read = readCatalog(dir.string());
        ASSERT_FALSE(read) << c.name;
        EXPECT_EQ(read.error().message(), c.want) << c.name;
    }
    // A JSON object instead of a list of rows is answered with the same message as a wrong number
    // of rows.
    write(dir / "catalog.json", "{}");
    EXPECT_EQ(readCatalog(dir.string()).error().message(), badCount);
}

TEST_F(Catalog, AHandEditedRecordShowsTheMismatchWhileOtherRowsStillWork) {
    auto edited = base::json::Encode(rows[0]);
    std::string text = *edited;
    // The quotes and the capital H make the search find the title and pass over the key "hero".
    // The 6 is the length of the word with its quotes, so the replacement leaves the JSON well
    // formed.
    text.replace(text.find("\"Hero\""), 6, "\"Hera\"");
    write(dir / "hero.record.json", text);
    auto c = readCatalog(dir.string());
    ASSERT_TRUE(c);
    c->selectRow(0);
    EXPECT_EQ(c->alert, "検品記録と一覧が一致しません。制作結果を再作成してください");
    // A record that fails its check is not kept, so code that opens scenes has nothing to work
    // from.
    EXPECT_FALSE(c->record);
    c->selectRow(1);
    EXPECT_EQ(c->alert, "入力が見つかりません");
}

TEST_F(Catalog, ARecordThatIsAPipeIsRefusedAtOnce) {
    // The regular file has to go first, because mkfifo fails on a path that exists.
    fs::remove(dir / "hero.record.json");
    ASSERT_EQ(::mkfifo((dir / "hero.record.json").c_str(), 0600), 0);
    auto c = readCatalog(dir.string());
    ASSERT_TRUE(c);
    c->selectRow(0);  // would wait forever for a writer if the pipe were opened for reading
    EXPECT_EQ(c->alert, "検品記録と一覧が一致しません。制作結果を再作成してください");
}

TEST_F(Catalog, ARecordWithoutItsAuditSaysSo) {
    productionResult bare = rows[0];
    bare.Report.reset();
    // The checksum is taken after the audit is dropped, and the same value goes into the catalog
    // row below. Record and catalog therefore agree, and the missing audit is the one thing left
    // to complain about.
    bare.RecordSha256 = bare.checksum();
    write(dir / "hero.record.json", *base::json::Encode(bare));
    rows[0].RecordSha256 = bare.RecordSha256;
    writeCatalog();
    auto c = readCatalog(dir.string());
    ASSERT_TRUE(c);
    c->selectRow(0);
    EXPECT_EQ(c->alert, "検品記録がありません");
}

TEST_F(Catalog, OnlyTheSceneTheRecordAuditedOpens) {
    auto c = readCatalog(dir.string());
    ASSERT_TRUE(c);
    c->selectRow(0);
    ASSERT_TRUE(c->record);
    // The opener takes the record already verified by selectRow and compares the scene file with
    // it, so the order is select, check the record, then open.
    auto opened = readProducedScene(c->dir, *c->record);
    ASSERT_TRUE(opened) << opened.error().message();
    EXPECT_EQ(opened->layers.size(), testing::MinimalScene().layers.size());
    // One added space is enough: the digest covers the file's bytes, not the scene they decode to.
    write(dir / "hero.kubscene", scene + " ");
    auto edited = readProducedScene(c->dir, *c->record);
    ASSERT_FALSE(edited);
    EXPECT_EQ(edited.error().message(), "出力と記録が異なります。手編集したシーンは単独で開けます");
    EXPECT_EQ(readProducedScene((dir / "gone").string(), *c->record).error().message(), "制作結果フォルダが見つかりません");
}

// A picture in one colour; its red value, 200, is what the tests look for in the first byte of the
// pixels.
std::string png(int w, int h) { return *base::EncodePNG(base::Image(w, h, base::RGBA{200, 40, 10, 255})); }

// Waits (bounded) for the selected row's cover load to deliver.
std::optional<base::Image> cover(productionCatalog& c) {
    EXPECT_TRUE(c.picture) << "selecting a row with an audit starts its cover load";
    // ASSERT macros cannot be used in a function that returns a value, so the missing load is
    // reported above and the function leaves here before it would use an empty picture.
    if (!c.picture) return std::nullopt;
    // Two layers of optional: an empty outer one means nothing arrived within 20 seconds, an empty
    // inner one means the load finished without a picture. The first is a test failure, the second
    // a valid answer.
    auto got = c.picture->recvUntil(std::chrono::steady_clock::now() + std::chrono::seconds(20));
    EXPECT_TRUE(got) << "the cover load delivers a value";
    return got ? std::move(*got) : std::nullopt;
}

TEST_F(Catalog, OnlyACoverOfExactly480By270IsTaken) {
    const std::string good = png(480, 270);
    std::string corrupt = good;
    // A PNG ends in a 12-byte IEND chunk, so cutting 20 bytes also damages the chunk before it,
    // while the header still announces 480x270.
    corrupt.resize(good.size() - 20);
    std::string huge = good;
    // A valid cover padded with zeros to one byte over the limit, so its size is the reason for
    // the refusal and not its picture.
    huge.resize(kMaxCoverBytes + 1, '\0');
    // The 270x480 case has as many pixels as a valid cover, so width and height must be checked
    // separately.
    const struct {
        const char* what;
        std::string bytes;
        bool taken;
    } cases[] = {
        {"a 480x270 PNG", good, true},
        {"a 512x512 PNG", png(512, 512), false},
        {"a 270x480 PNG", png(270, 480), false},
        {"not a PNG", "hello", false},
        {"a cut-off PNG", corrupt, false},
        {"over 2 MiB", huge, false},
    };
    for (const auto& k : cases) {
        write(dir / "hero.preview.png", k.bytes);
        auto root = productionFolder::Open(dir.string());
        ASSERT_TRUE(root);
        auto got = readProductionCover(**root, "hero");
        EXPECT_EQ(got.has_value(), k.taken) << k.what;
        if (got) {
            // The reader hands back the file's bytes unchanged next to the decoded image.
            EXPECT_EQ(got->bytes, k.bytes) << k.what;
            EXPECT_EQ(got->image.Width, 480);
            EXPECT_EQ(got->image.Height, 270);
            EXPECT_EQ(got->image.Pix[0], 200);
        }
    }
    fs::remove(dir / "hero.preview.png");
    auto root = productionFolder::Open(dir.string());
    EXPECT_FALSE(readProductionCover(**root, "hero")) << "an absent cover";
}

TEST_F(Catalog, TheCoverLoadsInTheBackgroundAndFallsBackToTheMainModel) {
    auto c = readCatalog(dir.string());
    ASSERT_TRUE(c);
    // Without a cover file the scene's Main model is drawn.
    c->selectRow(0);
    auto drawn = cover(*c);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->Width, 512);
    EXPECT_EQ(drawn->Height, 512);
    // A valid cover is taken unchanged.
    write(dir / "hero.preview.png", png(480, 270));
    // Selecting the row that is already selected starts a new load, which is how the cover written
    // just now gets noticed.
    c->selectRow(0);
    auto shot = cover(*c);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->Width, 480);
    EXPECT_EQ(shot->Pix[0], 200);
    // An invalid cover and a scene that is no archive give no picture.
    write(dir / "hero.preview.png", png(512, 512));
    write(dir / "hero.kubscene", "not a scene");
    c->selectRow(0);
    // The helper still insists that the load delivers; what has to be empty is the value it
    // delivers.
    EXPECT_FALSE(cover(*c));
    // A failed row loads nothing.
    c->selectRow(1);
    EXPECT_FALSE(c->picture);
}

TEST_F(Catalog, ReleaseForgetsTheCoverAndItsLoad) {
    auto c = readCatalog(dir.string());
    ASSERT_TRUE(c);
    c->selectRow(0);
    ASSERT_TRUE(c->picture);
    // Set by hand, because nothing here collects the load's result; without it release would have
    // no preview to clear.
    c->preview = base::Image(480, 270);
    c->release();
    EXPECT_FALSE(c->picture);
    EXPECT_FALSE(c->preview);
    EXPECT_FALSE(c->previewTexture);
}

TEST_F(Catalog, TheShippedCatalogIsFoundOnlyFromABundle) {
    const fs::path bundle = dir / "Kubra.app" / "Contents";
    fs::create_directories(bundle / "MacOS");
    fs::create_directories(bundle / "Resources");
    // The link leads back to the test folder, so the bundle's Production folder holds the two
    // fixture rows. Removing the folder later is no problem, since remove_all deletes a link
    // without following it.
    fs::create_symlink(dir, bundle / "Resources" / "Production");
    // No kubra-editor file is created, so the catalog is found from the path alone: from
    // Contents/MacOS to Contents/Resources/Production.
    EXPECT_EQ(bundledCatalog((bundle / "MacOS" / "kubra-editor").string()).rows.size(), 2u);
    EXPECT_TRUE(bundledCatalog((dir / "bin" / "kubra-editor").string()).rows.empty());
    fs::remove(dir / "catalog.json");
    EXPECT_TRUE(bundledCatalog((bundle / "MacOS" / "kubra-editor").string()).rows.empty()) << "silently empty";
}

}  // namespace
}  // namespace kubra::editor
