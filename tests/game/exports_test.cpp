// Export paths and names, the outcome line, the set's image exports and scene copies.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

#include "../scene/fixtures.h"
#include "base/png.h"
#include "editor/game/exports.h"
#include "editor/scene/scene_studio.h"
#include "set_fixture.h"
#include "support/scratch_dir.h"

namespace kubra::editor {
namespace {

namespace fs = std::filesystem;

// Points HOME at a fresh folder, so that exports land there and not in the user's own. The old
// value is put back in TearDown, which also covers the test that changes HOME a second time.
class Exports : public ::testing::Test {
protected:
    void SetUp() override {
        dir = kubra::testing::FreshDir("exports");
        if (const char* h = std::getenv("HOME")) oldHome = h;
        ::setenv("HOME", dir.c_str(), 1);
    }
    void TearDown() override { ::setenv("HOME", oldHome.c_str(), 1); }
    fs::path dir;
    std::string oldHome;
};

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(Exports, NamesAreStampedAndTheFolderIsTheOwnersAlone) {
    // The stamp is eight digits, six digits and three more after a dot, between the given stem and
    // extension.
    EXPECT_TRUE(std::regex_match(exportName("stage", ".kubscene"),
                                 std::regex(R"(stage-\d{8}-\d{6}\.\d{3}\.kubscene)")));
    auto path = exportPath("timing", ".json");
    ASSERT_TRUE(path) << path.error().message();
    EXPECT_EQ(fs::path(*path).parent_path(), dir / "Kubra Exports");
    EXPECT_FALSE(fs::exists(*path)) << "the path is only named";
    // Asking for a path creates the folder but not the file, and the folder's mode must leave
    // group and others without access.
    struct stat st {};
    ASSERT_EQ(::stat((dir / "Kubra Exports").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // With a plain file as the home no folder can be made below it, and exportPath has to report
    // that rather than return a path.
    std::ofstream(dir / "blocked");
    ::setenv("HOME", (dir / "blocked").c_str(), 1);
    EXPECT_FALSE(exportPath("timing", ".json")) << "a home that is a file";
}

TEST_F(Exports, TheOutcomeLineNamesTheFileOrTheError) {
    auto s = std::move(*newStudio(""));
    // The line shows the last part of the path behind a fixed folder name. The folders in the
    // given path do not appear in it.
    exportResult(s->bench.status, "/elsewhere/deep/stage-20250314-093012.345.kubscene", {});
    EXPECT_EQ(s->bench.status, "書き出しました  ~/Kubra Exports/stage-20250314-093012.345.kubscene");
    exportResult(s->bench.status, "/x.png", base::Error("disk full"));
    EXPECT_EQ(s->bench.status, "書き出せませんでした  disk full");
}

TEST_F(Exports, APendingExportIsWrittenOnceEvenWhenItFails) {
    auto s = testing::SetStudio();
    const fs::path taken = dir / "taken.png";
    std::ofstream(taken) << "mine";
    // The pending export is carried out by composeSet. The target exists already, so the write
    // fails, and three things must hold: the request is cleared, the status tells of the failure
    // and the old file is intact.
    s->game->pending = {"scene", taken.string()};
    composeSet(*s);
    EXPECT_TRUE(s->game->pending.path.empty());
    EXPECT_TRUE(s->bench.status.starts_with("書き出せませんでした  ")) << s->bench.status;
    EXPECT_EQ(readFile(taken), "mine");
    // The status is emptied first, so a second attempt at the same export would leave a new
    // message here.
    s->bench.status.clear();
    composeSet(*s);
    EXPECT_EQ(s->bench.status, "") << "not tried again";

    // A kind without an export of its own is written as the set's picture.
    const fs::path odd = dir / "odd.png";
    s->game->pending = {"odd", odd.string()};
    composeSet(*s);
    auto png = base::DecodePNG(readFile(odd));
    ASSERT_TRUE(png) << s->bench.status;
    EXPECT_EQ(png->Width, 480);
    EXPECT_EQ(png->Height, 270);
    EXPECT_EQ(s->bench.status, "書き出しました  ~/Kubra Exports/odd.png");
}

TEST_F(Exports, TheSceneImageIsTransparentAroundAnOpaqueModel) {
    auto s = testing::SetStudio();
    const fs::path out = dir / "scene.png";
    ASSERT_TRUE(writeExport(*s, out.string(), false));
    auto png = base::DecodePNG(readFile(out));
    ASSERT_TRUE(png);
    ASSERT_EQ(png->Width, 480);
    // The four corners of the 480 × 270 picture lie outside the model and must be fully
    // transparent.
    for (auto [x, y] : {std::pair{0, 0}, {479, 0}, {0, 269}, {479, 269}}) EXPECT_EQ(png->at(x, y).A, 0);
    EXPECT_EQ(png->at(240, 135).A, 255) << "the sample fills the canvas centre";
    EXPECT_FALSE(writeExport(*s, out.string(), false)) << "never over an existing file";
}

TEST_F(Exports, TheSpriteSheetLeavesMainsCameraAsItWas) {
    auto s = testing::SetStudio();
    orbitViewport& v = *s->game->main;
    // Values unlike one another and unlikely as defaults, so that a camera which is reset instead
    // of restored is noticed.
    v.yaw = 0.3;
    v.zoom = 0.61;
    v.offset = {17, -9};
    v.upload(*s->model.doc);
    // The sheet has four columns and two rows of 480 × 270 cells, hence 1920 × 540. Cell 5 is
    // column 1 of row 1, with its centre at (720, 405).
    const base::Image sheet = spriteSheet(*s->game);
    EXPECT_EQ(sheet.Width, 1920);
    EXPECT_EQ(sheet.Height, 540);
    EXPECT_EQ(v.yaw, 0.3);
    EXPECT_EQ(v.zoom, 0.61);
    EXPECT_EQ(v.offset, (engine::Point{17, -9}));
    // The viewport has to be marked for another drawing afterwards, although it was uploaded just
    // before the sheet was made.
    EXPECT_TRUE(v.dirty);
    // Every cell holds a view of the model.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(sheet.at((i % 4) * 480 + 240, (i / 4) * 270 + 135).A, 255) << "cell " << i;
}

TEST_F(Exports, TimingIsOneCompactLine) {
    auto s = testing::SetStudio();
    s->flipbook.poses = {std::make_shared<voxel::Document>(*s->model.doc)};
    ASSERT_TRUE(useTiming(s->flipbook, {24, {{0 + 1, ""}, {5, "release"}}}));
    // The hold is set to 0 behind useTiming's back, and the export must still write 1 for it. The
    // empty cue of that frame is left out of the JSON instead of being written as an empty string.
    s->flipbook.timeline[0].Hold = 0;
    const fs::path out = dir / "t.json";
    ASSERT_TRUE(exportTiming(s->flipbook, out.string()));
    EXPECT_EQ(readFile(out), "{\"fps\":24,\"frames\":[{\"hold\":1},{\"hold\":5,\"cue\":\"release\"}]}\n");
}

TEST_F(Exports, ASceneCopyOfANamedSceneIsMainsSave) {
    auto s = testing::SetStudio();
    restoreScene(*s, testing::FullScene());
    // An edit makes the model differ from its saved state, which the check of dirty confirms
    // before the copy is written. Without it the later checks would pass even if the copy changed
    // nothing.
    s->model.doc->Cells.set({0, 0, 0}, 1);
    s->invalidateModel();
    ASSERT_TRUE(s->model.dirty());
    ASSERT_TRUE(writeSceneCopy(*s));
    EXPECT_FALSE(s->model.dirty());
    // The copy counts as a save: the base moves up to the document's present revision, and the
    // scene as a whole no longer reads as changed.
    EXPECT_EQ(s->model.base, s->model.doc->Revision());
    EXPECT_FALSE(sceneChanged(*s));
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir / "Kubra Exports")) files.push_back(e.path());
    ASSERT_EQ(files.size(), 1u);
    struct stat st {};
    ASSERT_EQ(::stat(files[0].c_str(), &st), 0);
    // The file can be read and written by its owner alone, like the folder around it.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::ifstream in(files[0], std::ios::binary);
    auto back = readScene(in);
    ASSERT_TRUE(back) << back.error().message();
    // The file must hold the edited state, so the layer read back has the revision of the document
    // in memory.
    EXPECT_EQ(back->layers[0].Revision(), s->model.doc->Revision());
}

}  // namespace
}  // namespace kubra::editor
