// The "production" popup through the window: a dropped output folder, the arrow keys, Enter
// opening the verified copy, and the alerts.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "../game/set_fixture.h"
#include "catalog_fixture.h"
#include "editor/produce/catalog_panel.h"
#include "editor/produce/production_catalog.h"
#include "editor/scene/scene_studio.h"
#include "support/editor_process.h"
#include "support/input_script.h"
#include "support/scratch_dir.h"
#include "support/studio_script.h"

namespace kubra::editor {
namespace {

namespace fs = std::filesystem;
using kubra::testing::dropFile;
using kubra::testing::key;

// Gives one full key stroke as three steps: down, up, then an empty step that lets the window run
// once more before the test looks at the result. The steps run after press has returned, so they
// copy the key code instead of holding a reference to it.
std::vector<kubra::testing::scriptedGame::step> press(SDL_Scancode code) {
    return {[=] { key(code, true); }, [=] { key(code, false); }, [] {}};
}

// Each test gets its own studio and a fresh folder with a two-row result in "out". The leading ::
// on the base class is needed, because inside kubra::editor the plain name testing means the
// fixture's namespace, not GoogleTest.
class ProductionPopup : public ::testing::Test {
protected:
    // The outputFolder object is a local: its constructor has written the files, and the popup
    // tests read only those, so its copies in memory may end here.
    void SetUp() override {
        dir = kubra::testing::FreshDir("production-popup");
        fs::create_directories(dir / "out");
        testing::outputFolder out(dir / "out");
        s = testing::SetStudio(false);
        rememberScene(*s);
    }
    // The studio is destroyed before the folder is removed, so that it is gone by the time the
    // files its catalog reads are deleted.
    void TearDown() override {
        s.reset();
        fs::remove_all(dir);
    }
    // Plays idle frames until the scene and cover loads are collected (bounded).
    void settle() {
        // At most 50 rounds of two empty steps, ending early once neither a scene load nor a cover
        // load is left. Running out of rounds is no failure here; the expectation after the call
        // then reports the stale state.
        for (int i = 0; i < 50 && (s->catalog->pending || s->catalog->picture); ++i)
            kubra::testing::playStudio(*s, {[] {}, [] {}});
    }
    fs::path dir;
    std::unique_ptr<studio> s;
};

TEST_F(ProductionPopup, ADroppedFolderOpensItsResultsAndTheKeysStepWithoutWrapping) {
    // Another popup is open first, so finding "production" afterwards shows that the drop itself
    // switched it.
    popup(*s, "projects");
    kubra::testing::playStudio(*s, {[&] { dropFile((dir / "out").string()); }, [] {}});
    EXPECT_EQ(s->bench.popup, "production");
    ASSERT_EQ(s->catalog->rows.size(), 2u);
    EXPECT_EQ(s->catalog->selected, 0u);
    EXPECT_EQ(s->catalog->alert, "");
    kubra::testing::playStudio(*s, press(SDL_SCANCODE_DOWN));
    // With two rows, 1 is the last index: the next Down must leave it at 1, where wrapping would
    // give 0.
    EXPECT_EQ(s->catalog->selected, 1u);
    EXPECT_EQ(s->catalog->alert, "入力が見つかりません") << "a failed row shows its error";
    kubra::testing::playStudio(*s, press(SDL_SCANCODE_DOWN));
    EXPECT_EQ(s->catalog->selected, 1u);
    // Two strokes from row 1: the first reaches row 0 and the second must stay there, where
    // wrapping would give 1.
    kubra::testing::playStudio(*s, press(SDL_SCANCODE_UP));
    kubra::testing::playStudio(*s, press(SDL_SCANCODE_UP));
    EXPECT_EQ(s->catalog->selected, 0u);
    // A dropped file is no folder of results: the catalog stays.
    kubra::testing::playStudio(*s, {[&] { dropFile((dir / "out" / "catalog.json").string()); }, [] {}});
    // The comparison is with the folder of the first drop, so a refused drop must leave the loaded
    // catalog in place.
    EXPECT_EQ(s->catalog->dir, (dir / "out").string());
    // A folder without a catalog says why in the status line.
    fs::create_directories(dir / "empty");
    kubra::testing::playStudio(*s, {[&] { dropFile((dir / "empty").string()); }, [] {}});
    // Just the start of the status is compared, since the reason follows it; the full text is
    // printed if the check fails.
    EXPECT_TRUE(s->bench.status.starts_with("制作結果を開けません    ")) << s->bench.status;
    EXPECT_EQ(s->catalog->dir, (dir / "out").string());
}

TEST_F(ProductionPopup, EnterOpensTheVerifiedCopyWithTheProductionMark) {
    ASSERT_TRUE(dropCatalog(*s, {(dir / "out").string()}));
    ASSERT_EQ(s->bench.popup, "production");
    // Enter starts the opening, and the result arrives in a later frame, so settle has to come
    // before the status and the layers are read.
    kubra::testing::playStudio(*s, press(SDL_SCANCODE_RETURN));
    settle();
    EXPECT_EQ(s->bench.status, "制作結果のコピーを開きました    ·    元のセットは保持されます");
    EXPECT_EQ(s->game->layers.size(), testing::MinimalScene().layers.size());
}

TEST_F(ProductionPopup, AnEditedSceneIsRefusedAndTheEditorKeepsItsSet) {
    // Still a scene, so its cover draws; only its bytes differ from what the record audited.
    sceneArchive edited = testing::MinimalScene();
    // The change is made in the manifest and encoded again, so the file stays readable while its
    // digest no longer equals the one in the record.
    edited.manifest.Layers[0].Ink = 1;
    testing::writeBytes(dir / "out" / "hero.kubscene", *edited.encode());
    ASSERT_TRUE(dropCatalog(*s, {(dir / "out").string()}));
    settle();  // the cover is in before Enter, whichever thread is quicker
    // No alert yet: selecting the row checks the record, and the changed scene bytes come to light
    // when the scene is opened.
    EXPECT_EQ(s->catalog->alert, "");
    // Counted before Enter, so the comparison below is with the set that was open, whatever its
    // size.
    const size_t layers = s->game->layers.size();
    kubra::testing::playStudio(*s, press(SDL_SCANCODE_RETURN));
    settle();
    EXPECT_EQ(s->catalog->alert, "出力と記録が異なります。手編集したシーンは単独で開けます");
    EXPECT_EQ(s->game->layers.size(), layers);
    EXPECT_EQ(s->bench.popup, "production");
}

TEST_F(ProductionPopup, UnsavedEditsKeepTheCopyClosed) {
    ASSERT_TRUE(dropCatalog(*s, {(dir / "out").string()}));
    // The edit is made on a clone that then replaces the studio's document, so the old document
    // keeps its cells. Removing the first sorted position needs a model with at least one cell.
    auto edited = std::make_shared<voxel::Document>(s->model.doc->Clone());
    edited->Cells.erase(edited->SortedPositions().front());
    s->model.doc = edited;
    s->invalidateModel();
    // Called directly rather than through Enter, so the refusal can be read at once: the status is
    // set and no load has been started.
    openProducedScene(*s->catalog, s->model, s->orbit.get(), s->bench.status);
    EXPECT_EQ(s->bench.status, "立体を保存し、3D 表示で開いてください");
    EXPECT_FALSE(s->catalog->pending);
}

TEST_F(ProductionPopup, TheOutputOfTheProduceCommandOpensFromADrop) {
    // The stream is a temporary and closes at the end of this statement, so the recipe is complete
    // on disk before the command reads it.
    std::ofstream(dir / "recipe.json") << R"({"schema":"kubra-recipe/v1","items":[
        {"key":"day","source":"@rediz"},
        {"key":"night","source":"@rediz","look":"Dark Fantasy","style":{"light":"night"}}]})";
    // The command runs in dir, which is why the recipe and the output folder are given as bare
    // names.
    const auto made = kubra::testing::runEditor(dir, {"produce", "--spec", "recipe.json", "--out", "made"},
                                                {.display = false, .captureOut = true});
    ASSERT_EQ(made.status, 0) << made.err;
    popup(*s, "projects");
    kubra::testing::playStudio(*s, {[&] { dropFile((dir / "made").string()); }, [] {}});
    ASSERT_EQ(s->bench.popup, "production");
    ASSERT_EQ(s->catalog->rows.size(), 2u);
    // Rows follow the order of the recipe's items: "day" is row 0 and "night" is row 1, one Down
    // away.
    EXPECT_EQ(s->catalog->rows[1].Key, "night");
    kubra::testing::playStudio(*s, press(SDL_SCANCODE_DOWN));
    ASSERT_EQ(s->catalog->selected, 1u);
    settle();
    EXPECT_EQ(s->catalog->alert, "") << "the record written by the command verifies";
    ASSERT_TRUE(s->catalog->preview) << "without a cover the Main model is drawn";
    // The width tells the two sources of a picture apart: a drawn model is 512 wide, a cover file
    // 480.
    EXPECT_EQ(s->catalog->preview->Width, 512);
    kubra::testing::playStudio(*s, press(SDL_SCANCODE_RETURN));
    settle();
    EXPECT_EQ(s->bench.status, "制作結果のコピーを開きました    ·    元のセットは保持されます");
    // The expected layer count comes from the produced file, read here independently of the popup.
    auto produced = readScene([&] {
        std::ifstream in(dir / "made" / "night.kubscene", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }());
    ASSERT_TRUE(produced);
    EXPECT_EQ(s->game->layers.size(), produced->layers.size());
}

TEST_F(ProductionPopup, ClosingThePopupReleasesAPendingLoad) {
    ASSERT_TRUE(dropCatalog(*s, {(dir / "out").string()}));
    // No frame is played between this call and the popup's closing, so the load has not been
    // collected and is still pending when the popup goes away.
    openProducedScene(*s->catalog, s->model, s->orbit.get(), s->bench.status);
    ASSERT_TRUE(s->catalog->pending);
    popup(*s, "");
    EXPECT_FALSE(s->catalog->pending);
}

}  // namespace
}  // namespace kubra::editor
