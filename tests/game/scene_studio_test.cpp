// Saving the open set as a scene archive and restoring one, the timing record, the change
// checks and the scene switch.
// The desk's studio view names kubra::studio, so it comes before the window's studio record.
#include "editor/game/set_motion.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "../scene/fixtures.h"
#include "base/files.h"
#include "editor/game/exports.h"
#include "editor/scene/scene_studio.h"
#include "set_fixture.h"
#include "studio/side_files.h"
#include "support/scratch_dir.h"

namespace kubra::editor {
namespace {

namespace fs = std::filesystem;

// HOME pointed at a scratch folder for the test's exports, and put back afterwards.
class scratchHome {
public:
    explicit scratchHome(const fs::path& dir) {
        // The value is copied because the text getenv points to may be overwritten by the setenv
        // that follows; a missing HOME gives null, which must not be put into a string.
        if (const char* h = std::getenv("HOME")) old_ = h;
        ::setenv("HOME", dir.c_str(), 1);
    }
    ~scratchHome() { ::setenv("HOME", old_.c_str(), 1); }

private:
    std::string old_;
};

// A failed encode is recorded and gives an empty string, so the calling test runs on to its
// comparison. ASSERT would not compile here, as it returns without a value.
std::string encoded(const sceneArchive& a) {
    auto bytes = a.encode();
    EXPECT_TRUE(bytes) << bytes.error().message();
    return bytes.value_or("");
}

TEST(RestoreScene, ThenArchiveKeepsEveryMember) {
    auto s = testing::SetStudio();
    const sceneArchive full = testing::FullScene();
    restoreScene(*s, full);
    EXPECT_EQ(s->model.sceneName, "勇者");
    EXPECT_TRUE(s->model.path.empty());
    EXPECT_FALSE(s->model.dirty());
    EXPECT_EQ(s->bench.mode, 3) << "a scene with a library opens on the motion page";
    EXPECT_EQ(s->bench.status, "シーンのコピーを開きました。配置やモーションは「書き出し」で保存できます");
    EXPECT_EQ(testing::EntriesOf(encoded(archiveScene(*s))), testing::EntriesOf(encoded(full)));
}

TEST(RestoreScene, AStoredSceneKeepsItsResumePointThroughTheMotionDesk) {
    const auto stored = base::ReadFileLimited(KUBRA_TEST_DATA "/scene/full.kubscene", kMaxSceneBytes + 1);
    ASSERT_TRUE(stored) << stored.error().message();
    auto read = readScene(*stored);
    ASSERT_TRUE(read) << read.error().message();
    ASSERT_TRUE(read->manifest.Resume);
    const std::string resume = *base::json::Encode(*read->manifest.Resume);

    auto s = testing::SetStudio();
    restoreScene(*s, *read);
    const motionDesk& desk = s->game->motion;
    ASSERT_TRUE(desk.book) << "the library goes to the set's motion desk";
    EXPECT_EQ(desk.resumePoint(), read->manifest.Resume) << "the desk opens where the scene was left";

    const sceneArchive again = archiveScene(*s);
    ASSERT_TRUE(again.manifest.Resume);
    EXPECT_EQ(*base::json::Encode(*again.manifest.Resume), resume);
    // The right side is the file's own bytes, not a re-encoding, so this also holds the encoder to
    // what was stored.
    EXPECT_EQ(testing::EntriesOf(encoded(again)), testing::EntriesOf(*stored));
}

TEST(RestoreScene, TheDeskFollowsTheSetsSelectionWhenSaved) {
    auto s = testing::SetStudio();
    restoreScene(*s, testing::FullScene());
    motionDesk& desk = s->game->motion;
    const auto opened = desk.resumePoint();
    desk.selection.tick = 1;
    const auto moved = desk.resumePoint();
    // If both points were equal, the check on the saved archive could not tell the desk's point
    // from the opened one.
    ASSERT_NE(moved, opened);
    const sceneArchive saved = archiveScene(*s);
    EXPECT_EQ(saved.manifest.Resume, moved) << "the point written is the desk's, not the one opened";

    auto again = testing::SetStudio();
    restoreScene(*again, saved);
    EXPECT_EQ(again->game->motion.resumePoint(), moved);
}

TEST(RestoreScene, ASceneWithoutALibraryLeavesTheDeskEmpty) {
    auto s = testing::SetStudio();
    restoreScene(*s, testing::FullScene());
    // Without an entry here the history could be empty anyway, and the check after the second
    // restore would prove nothing.
    s->game->motion.past.push_back(s->game->motion.state());
    restoreScene(*s, testing::MinimalScene());
    EXPECT_FALSE(s->game->motion.book) << "no library of the earlier scene stays";
    EXPECT_TRUE(s->game->motion.past.empty()) << "nor its undo history";
    EXPECT_FALSE(archiveScene(*s).manifest.Resume);
}

TEST(MotionView, TheCastAndBanksFollowTheLayers) {
    auto s = testing::SetStudio();
    restoreScene(*s, testing::FullScene());
    const gameView& g = *s->game;
    const motionStudio view = motionView(*s);
    ASSERT_EQ(view.banks.size(), g.layers.size());
    size_t actors = 0;
    for (size_t i = 0; i < g.layers.size(); ++i) {
        EXPECT_EQ(view.banks[i].role, g.layers[i].role);
        EXPECT_EQ(view.banks[i].stage, g.layers[i].view == g.stage);
        // The bank holds the address of the layer's own actionRev, not a copy, so a view must not
        // be used after its layer has moved or gone.
        EXPECT_EQ(view.banks[i].actionRev, &g.layers[i].actionRev);
        if (g.layers[i].view != g.stage) ++actors;
    }
    ASSERT_EQ(view.cast.actors.size(), actors) << "every layer but the stage is an actor";
    EXPECT_EQ(view.cast.actors.front().role, g.layers[g.mainIndex()].role) << "Main comes first";
    EXPECT_EQ(view.cast.actors.front().size, s->model.doc->Size);
    EXPECT_EQ(view.poses.frames.size(), s->flipbook.timeline.size());
    EXPECT_EQ(&view.desk, &g.motion);
}

TEST(MotionView, RemovingALayerDropsTheUndoHistory) {
    auto s = testing::SetStudio();
    restoreScene(*s, testing::FullScene());
    gameView& g = *s->game;
    g.motion.past.push_back(g.motion.state());
    g.motion.future.push_back(g.motion.state());
    std::optional<size_t> spare;
    // The loop runs to the end, so the last fitting layer is taken. Main and layers whose role is
    // in use are passed over, as this test needs a layer that can be removed.
    for (size_t i = 0; i < g.layers.size(); ++i)
        if (g.layers[i].view != g.main && !g.roleInUse(g.layers[i].role)) spare = i;
    ASSERT_TRUE(spare) << "the fixture has a layer that no motion uses";
    g.selected = *spare;
    g.removeSelected();
    EXPECT_TRUE(g.motion.past.empty());
    EXPECT_TRUE(g.motion.future.empty());
}

TEST(RestoreScene, VersionOneLayersAreNumberedInOrder) {
    auto s = testing::SetStudio();
    sceneArchive a = testing::MinimalScene();
    // Restoring hands out roles by position, 1, 2 and 3, so Main gets 2 here because it stands
    // second.
    a.manifest.Layers = {testing::Layer("back", 0, true), testing::Layer("Main"), testing::Layer("front")};
    a.manifest.Main = 1;
    a.manifest.Look = "toon ink";  // the file's spelling of a look is matched without regard to case
    a.manifest.Layers[1].Zoom = 1.7;
    a.layers = {testing::Box({16, 16, 2}, {0, 0, 0}, {15, 15, 1}), voxel::Sample(), testing::Box({4, 4, 4}, {0, 0, 0}, {3, 3, 3})};
    restoreScene(*s, a);
    const gameView& g = *s->game;
    ASSERT_EQ(g.layers.size(), 3u);
    EXPECT_EQ(g.layers[0].role, 1);
    EXPECT_EQ(g.layers[1].role, 2);
    EXPECT_EQ(g.layers[2].role, 3);
    EXPECT_EQ(g.layers[0].view, g.stage);
    EXPECT_EQ(g.layers[1].view, g.main);
    // "toon ink" resolves to look 9, and the archive further down writes look 9 back as "Toon
    // Ink", so the file's own spelling is not kept.
    EXPECT_EQ(g.main->look, 9);
    EXPECT_EQ(g.main->zoom, 1.7) << "Main's zoom comes from the file";
    EXPECT_EQ(g.layers[2].view->yaw, kSetYaw);
    EXPECT_EQ(g.layers[2].view->pitch, kSetPitch);
    EXPECT_EQ(s->bench.mode, 2) << "no library and no poses: the game page";

    const sceneArchive again = archiveScene(*s);
    EXPECT_EQ(again.manifest.Schema, kSceneV1);
    EXPECT_EQ(again.manifest.Look, "Toon Ink");
    for (const auto& l : again.manifest.Layers) EXPECT_EQ(l.Role, 0) << "no roles written while v1";
    EXPECT_EQ(again.manifest.Layers[1].Name, "Main");
}

TEST(PoseTiming, FramesMustMatchThePoseList) {
    auto s = testing::SetStudio();
    // Two entries in poses call for three frames, one more than the list holds; the refusal below
    // names the same number.
    s->flipbook.poses = {std::make_shared<voxel::Document>(*s->model.doc), std::make_shared<voxel::Document>(*s->model.doc)};
    ASSERT_TRUE(useTiming(s->flipbook, {12, {{2, ""}, {3, "impact"}, {1, ""}}}));
    EXPECT_EQ(s->flipbook.poseFPS, 12);
    const clipTiming before = clipTimingOf(s->flipbook);

    // 20 fps is within range, so the four frames are what is refused. The count must be checked
    // before anything is assigned, or poseFPS would already be 20 when the error comes back.
    auto r = useTiming(s->flipbook, {20, {{1, ""}, {1, ""}, {1, ""}, {1, ""}}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "expected 1..60 fps and 3 frames (1..32)");
    EXPECT_EQ(clipTimingOf(s->flipbook), before) << "a refused timing changes nothing";
    EXPECT_EQ(s->flipbook.poseFPS, 12);

    auto decoded = readTiming(s->flipbook, R"({"fps":6,"frames":[{"hold":1},{"hold":1}]})");
    ASSERT_FALSE(decoded);
    auto unknown = readTiming(s->flipbook, R"({"fps":6,"frames":[{"hold":1},{"hold":1},{"hold":1}],"speed":2})");
    EXPECT_FALSE(unknown) << "unknown members are refused";
    EXPECT_EQ(clipTimingOf(s->flipbook), before);

    s->flipbook.timeline[1].Hold = 0;
    EXPECT_EQ(clipTimingOf(s->flipbook).Frames[1].Hold, 1) << "a hold of 0 counts as 1";
}

TEST(SceneChecks, SelectionPoseAndResumeAreNoChangeTheLookIs) {
    auto s = testing::SetStudio();
    restoreScene(*s, testing::FullScene());
    EXPECT_FALSE(sceneSettingsChanged(*s));
    s->game->selected = 2;
    s->flipbook.poseIndex = 0;
    s->game->motion.selection.tick = 90;  // moves the resume point
    EXPECT_FALSE(sceneSettingsChanged(*s));
    EXPECT_FALSE(sceneChanged(*s));

    // Look 3 counts as a change and going back to 9 takes it away again, so the look is compared
    // by value with the remembered scene and setLook leaves no lasting mark.
    s->game->main->setLook(3);
    EXPECT_TRUE(sceneSettingsChanged(*s));
    s->game->main->setLook(9);
    EXPECT_FALSE(sceneSettingsChanged(*s));

    s->model.doc->Cells.set({0, 0, 0}, 1);
    s->invalidateModel();
    // An edit of Main's cells is outside the settings check; sceneChanged covers it as well, so
    // the two functions answer differently here.
    EXPECT_FALSE(sceneSettingsChanged(*s));
    EXPECT_TRUE(sceneChanged(*s)) << "Main's own edits count for the scene";

    // Unlike the look, contentDirty is a flag: it counts by itself, with no setting differing from
    // the remembered ones.
    s->game->contentDirty = true;
    EXPECT_TRUE(sceneSettingsChanged(*s));
}

TEST(SceneChecks, WithoutAReferenceAnOpenSetCounts) {
    auto s = testing::SetStudio();
    EXPECT_FALSE(sceneSettingsChanged(*s)) << "Main alone is no set";
    ASSERT_TRUE(s->game->add("ground", testing::Box({8, 8, 1}, {0, 0, 0}, {7, 7, 0})));
    // Cleared so that the flag cannot be the reason for the answer: the second layer alone must
    // make the set count as changed.
    s->game->contentDirty = false;
    EXPECT_TRUE(sceneSettingsChanged(*s));
    rememberScene(*s);
    EXPECT_FALSE(sceneSettingsChanged(*s));
}

class SceneSwitch : public ::testing::Test {
protected:
    void SetUp() override {
        dir = kubra::testing::FreshDir("scene-switch");
        home = std::make_unique<scratchHome>(dir);
        s = testing::SetStudio(false);
        restoreScene(*s, testing::FullScene());
        sceneArchive other = testing::MinimalScene();
        other.manifest.Layers[0].Name = "次の場面";
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a test reads it. The upper-case extension checks that case is ignored.
        std::ofstream(dir / "Next.KUBSCENE", std::ios::binary) << encoded(other);
        std::ofstream(dir / "notes.txt") << "x";
    }
    fs::path dir;
    // Members are destroyed in reverse order: the studio goes first, while HOME still points at
    // the scratch folder, and HOME is put back after it.
    std::unique_ptr<scratchHome> home;
    std::unique_ptr<studio> s;
};

TEST_F(SceneSwitch, DropsThatAreNotOneSceneFileAreLeftAlone) {
    const std::vector<std::vector<std::string>> drops = {
        {},
        {(dir / "Next.KUBSCENE").string(), (dir / "notes.txt").string()},
        {(dir / "notes.txt").string()},
        {dir.string()},
    };
    // False means the drop was not taken as a scene. True does not promise an opened scene: an
    // unreadable .kubscene and a switch refused for unsaved changes also return true.
    for (const auto& d : drops) EXPECT_FALSE(dropScene(*s, d)) << d.size() << " entries";
    EXPECT_EQ(s->model.sceneName, "勇者");
}

TEST_F(SceneSwitch, AnUnchangedSetSwitchesAtOnce) {
    ASSERT_TRUE(dropScene(*s, {(dir / "Next.KUBSCENE").string()}));
    EXPECT_EQ(s->bench.popup, "");
    EXPECT_EQ(s->model.sceneName, "次の場面");
    EXPECT_EQ(s->game->layers.size(), 1u);
}

TEST_F(SceneSwitch, AChangedSetAsksAndBothAnswersSwitch) {
    for (const bool saveFirst : {false, true}) {
        restoreScene(*s, testing::FullScene());
        s->game->dragLayer({5, 5});  // a layer moved
        ASSERT_TRUE(dropScene(*s, {(dir / "Next.KUBSCENE").string()}));
        EXPECT_EQ(s->bench.popup, "scene");
        EXPECT_EQ(s->model.sceneName, "勇者") << "nothing replaced before the answer";
        // The dropped file has already been read when the question appears; the answer works on
        // this archive, and confirmSwitch empties it.
        ASSERT_TRUE(s->pending.archive);
        EXPECT_EQ(s->pending.title, "Next");
        confirmSwitch(*s, saveFirst);
        EXPECT_EQ(s->bench.popup, "");
        EXPECT_EQ(s->model.sceneName, "次の場面");
        EXPECT_FALSE(s->pending.archive);
    }
    // The copy saved first, and its message outlives the switch.
    size_t copies = 0;
    for (const auto& e : fs::directory_iterator(dir / "Kubra Exports")) {
        EXPECT_TRUE(kubra::studio::ValidSetName(e.path().filename().string())) << e.path();
        ++copies;
    }
    EXPECT_EQ(copies, 1u);
    EXPECT_TRUE(s->bench.status.starts_with("書き出しました  ~/Kubra Exports/stage-")) << s->bench.status;
}

TEST_F(SceneSwitch, AFailedSaveKeepsTheSet) {
    // A plain file of that name keeps the export folder from being created, which makes the save
    // fail.
    std::ofstream(dir / "Kubra Exports") << "a file where the folder belongs";
    s->game->contentDirty = true;
    ASSERT_TRUE(dropScene(*s, {(dir / "Next.KUBSCENE").string()}));
    // Saving was asked for and fails, so the switch has to stop there; going on would lose the
    // changes.
    confirmSwitch(*s, true);
    EXPECT_EQ(s->model.sceneName, "勇者");
    EXPECT_EQ(s->game->layers.size(), 3u);
    EXPECT_TRUE(s->bench.status.starts_with("書き出せませんでした  ")) << s->bench.status;
}

TEST_F(SceneSwitch, UnsavedMainIsNeverReplaced) {
    s->model.doc->Cells.set({0, 0, 0}, 1);
    s->invalidateModel();
    // Unsaved cells in Main are refused before the question about the set is asked, so no popup
    // opens even though the drop is taken.
    ASSERT_TRUE(dropScene(*s, {(dir / "Next.KUBSCENE").string()}));
    EXPECT_EQ(s->bench.status, "未保存の変更を保存してからシーンを開いてください");
    EXPECT_EQ(s->bench.popup, "");
    EXPECT_EQ(s->model.sceneName, "勇者");

    std::ofstream(dir / "bad.kubscene") << "not a zip";
    // Back to the saved model, so that the drop gets past the unsaved check and fails on the
    // file's content instead. Working on a copy keeps later edits out of saved.
    s->model.doc = std::make_shared<voxel::Document>(*s->model.saved);
    s->invalidateModel();
    ASSERT_TRUE(dropScene(*s, {(dir / "bad.kubscene").string()}));
    EXPECT_TRUE(s->bench.status.starts_with("シーンを開けませんでした  ")) << s->bench.status;
    EXPECT_EQ(s->model.sceneName, "勇者");
}

TEST_F(SceneSwitch, AModelWithAFileAsksFirst) {
    // With no set open, the model's file path is what makes the switch ask; the path need not
    // exist on disk.
    detachSet(*s);
    EXPECT_FALSE(s->game);
    s->model.path = "/somewhere/main.kubra";
    s->model.sceneName.clear();
    ASSERT_TRUE(dropScene(*s, {(dir / "Next.KUBSCENE").string()}));
    EXPECT_EQ(s->bench.popup, "scene");
}

}  // namespace
}  // namespace kubra::editor
