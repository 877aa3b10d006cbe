// Project switching, the demo set and closing the window over a set: the messages of
// choosing a project and opening its last set, the demo's archive and its opening at start,
// and the real loop closing over a changed set (saving a copy, a failing copy, cancel).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "../engine/headless.h"
#include "editor/scene/scene_studio.h"
#include "editor/shell/close_flow.h"
#include "editor/shell/command_line.h"
#include "editor/shell/launch.h"
#include "editor/shell/studio.h"
#include "editor/shell/workbench.h"
#include "editor/workspace/open_asset.h"
#include "editor/workspace/workspace_ui.h"
#include "support/input_script.h"
#include "support/scratch_home.h"
#include "support/studio_script.h"

namespace kubra::editor {
namespace {

namespace fs = std::filesystem;
using kubra::testing::closeWindow;
using kubra::testing::key;
using kubra::testing::mouseButton;
using kubra::testing::moveMouse;
using step = kubra::testing::scriptedGame::step;

using kubra::testing::scratchHome;

// A studio on a fresh workspace in the scratch home, with the GPU viewport when asked;
// `starter` receives what start-up reports about the workspace.
std::unique_ptr<studio> freshStudio(const scratchHome& home, bool gpu, bool* starter = nullptr) {
    // Whatever the flags, workspace, start-up asset and workbench follow in that order:
    // startupAsset works on the workspace opened just before it.
    auto s = std::move(*newStudio(""));
    if (gpu) {
        kubra::testing::requireGraphics();
        auto orbit = newOrbit();
        EXPECT_TRUE(orbit) << orbit.error().message();
        // EXPECT_TRUE above records a failure but lets the function run on, so this guard keeps a
        // failed result from being moved out of. The studio then simply has no viewport.
        if (orbit) s->orbit = std::make_unique<orbitViewport>(std::move(*orbit));
    }
    // The folder is fixed at "ws" below the scratch home, so a test can open the same path
    // beforehand and change what start-up will find there.
    EXPECT_TRUE(openWorkspace(s->workspace, (home.dir() / "ws").string()));
    const bool fresh = startupAsset(*s);
    if (starter) *starter = fresh;
    // The popup button positions used for clicks further down hold for this window size; change
    // the two together.
    EXPECT_TRUE(startWorkbench(*s, "", "1440x900"));
    return s;
}

// The options of a run with these flags.
launchOptions options(std::vector<std::string> args) {
    // Usage text is thrown away here. If the flags are refused, the EXPECT records it and std::get
    // then throws bad_variant_access, which ends the test instead of going on with made-up
    // options.
    auto parsed = parseLaunch(args, [](std::string_view) {});
    EXPECT_TRUE(std::holds_alternative<launchOptions>(parsed));
    return std::get<launchOptions>(parsed);
}

// Matches by name alone and does not descend into subfolders. The iterator throws if the folder is
// missing and gives entries in no set order, so callers check the count before taking files[0].
std::vector<fs::path> stageFiles(const fs::path& folder) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().starts_with("stage-") && e.path().extension() == ".kubscene")
            out.push_back(e.path());
    return out;
}

// A file that cannot be read is recorded as a failure and comes back as an empty archive, so the
// callers' own checks on the layer count stop them before they index into it.
sceneArchive readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    auto a = readScene(in);
    EXPECT_TRUE(a) << a.error().message();
    return a ? std::move(*a) : sceneArchive{};
}

// The demo's layers: a stage, Main (which is not the stage) and one more actor.
void expectDemoLayers(const sceneArchive& a) {
    // ASSERT returns from this helper, not from the calling test. It has to come before Main and
    // the layers are used as indexes below.
    ASSERT_EQ(a.manifest.Layers.size(), 3u);
    int stages = 0;
    // Stages are counted rather than looked up at a fixed position, so the order of the layers is
    // left open. Together with the next check on Main, this rules out a set whose Main is its one
    // stage.
    for (const auto& l : a.manifest.Layers) stages += l.Stage ? 1 : 0;
    EXPECT_EQ(stages, 1);
    EXPECT_FALSE(a.manifest.Layers[size_t(a.manifest.Main)].Stage);
    EXPECT_EQ(a.poses.size(), 4u);
    // Poses stand in for Main, so their size is compared with Main's own layer, not with the stage
    // or the other actor.
    for (const auto& p : a.poses) EXPECT_EQ(p.Size, a.layers[size_t(a.manifest.Main)].Size);
    EXPECT_EQ(a.manifest.Motion.Fps, 8);
    // Must stay an ASSERT, because Frames[2], the middle one of the five, is read right after it.
    ASSERT_EQ(a.manifest.Motion.Frames.size(), 5u);
    EXPECT_EQ(a.manifest.Motion.Frames[2].Cue, "release");
}

// Toggles the cell at the origin, so the model is changed whether or not the cell was filled.
// Starting from an empty cell, one call sets it and a second erases it again, which brings the
// model back to where it was. The document is edited directly, so the studio has to be told
// through invalidateModel.
void touch(studio& s) {
    auto& cells = s.model.doc->Cells;
    if (cells.contains({0, 0, 0})) cells.erase({0, 0, 0});
    else cells.set({0, 0, 0}, 0);
    s.invalidateModel();
}

// Moving, pressing and releasing are three separate steps, so the press and the release never fall
// into the same one. The lambdas copy x and y because they run after this function has returned.
std::vector<step> clickAt(int x, int y) {
    return {[x, y] { moveMouse(x, y); }, [x, y] { mouseButton(x, y, true); }, [x, y] { mouseButton(x, y, false); }};
}

// Flattens the parts into one script in the order given. Steps are copied, since the elements of
// an initializer_list are const and cannot be moved from.
std::vector<step> join(std::initializer_list<std::vector<step>> parts) {
    std::vector<step> out;
    for (const auto& p : parts)
        for (const auto& s : p) out.push_back(s);
    return out;
}

// One studio goes through all the cases in turn, so each part starts from the asset and project
// that the part before it left active.
TEST(ChooseProject, RefusesUnknownProjectsAndUnsavedEditsAndOpensTheLastAsset) {
    scratchHome home("choose-project");
    auto s = freshStudio(home, false);
    auto& store = *s->workspace.store;
    const std::string cat = s->workspace.active.ID;
    ASSERT_TRUE(store.CreateProject("Forest"));
    ASSERT_TRUE(store.CreateProject("Empty"));
    auto fern = store.NewProjectAsset("Forest", "Fern");
    auto oak = store.NewProjectAsset("Forest", "Oak");
    ASSERT_TRUE(fern && oak);
    // Oak is created second and recorded as the last view, so ending up on it later cannot come
    // from taking the first asset.
    ASSERT_TRUE(store.RememberView(oak->ID, ""));

    chooseProject(*s, "Nowhere");
    EXPECT_EQ(s->workspace.message, "プロジェクトが見つかりません");
    touch(*s);
    // Opened on purpose before the refused switch: the empty popup checked below shows that
    // chooseProject closes the list even when it refuses.
    popup(*s, "projects");
    chooseProject(*s, "Forest");
    EXPECT_EQ(s->bench.popup, "");
    EXPECT_EQ(s->workspace.message, "未保存の編集があります。保存するか元に戻してから切り替えてください");
    EXPECT_EQ(s->workspace.active.ID, cat);
    // The second toggle undoes the first. Without it the model would still be dirty and the next
    // switch would be refused as well.
    touch(*s);
    ASSERT_FALSE(s->model.dirty());

    // The asset opened last in the project, not its first.
    s->workspace.message.clear();
    chooseProject(*s, "Forest");
    EXPECT_EQ(s->workspace.active.ID, oak->ID) << s->workspace.message;
    // Already there: only the panel's project.
    s->workspace.projectName.clear();
    // The name was just cleared, so finding "Forest" afterwards proves that this call filled it in
    // although the active asset did not change.
    chooseProject(*s, "Forest");
    EXPECT_EQ(s->workspace.active.ID, oak->ID);
    EXPECT_EQ(s->workspace.projectName, "Forest");
    // Without assets, the workspace window opens on the project.
    chooseProject(*s, "Empty");
    // An empty project has nothing to open, so Oak stays the active asset while the panel already
    // shows "Empty": the two can differ.
    EXPECT_EQ(s->workspace.active.ID, oak->ID);
    EXPECT_EQ(s->workspace.view, "workspace");
    EXPECT_EQ(s->workspace.tab, "project");
    EXPECT_EQ(s->workspace.projectName, "Empty");
    EXPECT_EQ(s->workspace.message, "最初の素材を作成するか、.kubra をドロップしてください");
}

// Covers an unknown project, a project with no recorded set and a recorded set that is a link. The
// studio needs no viewport because no set gets as far as opening.
TEST(OpenProjectSet, FailuresLeaveTheModelOpenWithAMessage) {
    scratchHome home("project-set-fail");
    auto s = freshStudio(home, false);
    auto& store = *s->workspace.store;
    ASSERT_TRUE(store.CreateProject("Forest"));
    const std::string name = "stage-20260101-101010.000.kubscene";
    // Harbor Lab's set is a link to a file outside the exports folder.
    std::ofstream(home.dir() / "elsewhere.kubscene") << std::string(demoArchive());
    // The link leads to a complete demo archive, so the refusal cannot be blamed on bad contents,
    // just on where the name leads.
    fs::create_symlink(home.dir() / "elsewhere.kubscene", home.exports() / name);
    ASSERT_TRUE(store.RememberSet("Harbor Lab", name));
    const struct {
        std::string project, status;
    } cases[] = {
        {"Nowhere", "プロジェクトの表示設定を確認できません"},
        {"Forest", "前回のセットが見つかりません。.kubscene をドロップして開けます"},  // none recorded
        {"Harbor Lab", "前回のセットが見つかりません。.kubscene をドロップして開けます"},
    };
    // The last two cases expect the same text, so the status is cleared and the popup reopened in
    // each round. Otherwise leftovers from one case could satisfy the next.
    for (const auto& c : cases) {
        popup(*s, "projects");
        s->bench.status.clear();
        openProjectSet(*s, c.project);
        EXPECT_EQ(s->bench.status, c.status) << c.project;
        EXPECT_EQ(s->bench.popup, "") << c.project;
        EXPECT_FALSE(s->game) << c.project;
    }
}

TEST(OpenProjectSet, OpensTheRecordedSetAsACopyOfTheProject) {
    scratchHome home("project-set-open");
    auto s = freshStudio(home, true);
    const std::string name = "stage-20260101-101010.000.kubscene";
    // The stream is a temporary and closes at the end of this statement, so the archive is fully
    // written before openProjectSet reads it.
    std::ofstream(home.exports() / name, std::ios::binary) << std::string(demoArchive());
    ASSERT_TRUE(s->workspace.store->RememberSet("Harbor Lab", name));
    openProjectSet(*s, "Harbor Lab");
    ASSERT_TRUE(s->game) << s->bench.status;
    EXPECT_EQ(s->game->layers.size(), 3u);
    EXPECT_EQ(s->desk.origin.title, "Harbor Lab / セット");
    EXPECT_EQ(s->desk.origin.project, "Harbor Lab");
    // The bytes are the demo's, yet the set does not count as the demo: the origin follows from
    // how it was opened, not from what it holds.
    EXPECT_FALSE(s->desk.origin.demo);
    EXPECT_EQ(s->workspace.projectName, "Harbor Lab");
    EXPECT_EQ(s->bench.mode, 0);
}

TEST(DemoScene, IsAStageAndTwoActorsWithPosesAndTiming) {
    auto a = readScene(std::string(demoArchive()));
    ASSERT_TRUE(a) << a.error().message();
    expectDemoLayers(*a);
}

TEST(DemoAtStart, OnlyAnUntouchedStarterWorkspaceWithNoOtherFlagOpensIt) {
    const struct {
        std::vector<std::string> args;
        bool extraAsset;
        bool demo;
    } cases[] = {
        {{"--workspace", "WS"}, false, true},
        {{}, false, true},
        {{"--workspace", "WS", "--smoke-size", "1440x900"}, false, false},
        {{"--workspace", "WS", "--look", "Anime"}, false, false},
        {{"--workspace", "WS"}, true, false},  // one more asset: no longer the starter workspace
    };
    // The scratch home and studio are built inside the loop, so an asset added for one case cannot
    // change what counts as a starter workspace in another.
    for (const auto& c : cases) {
        scratchHome home("demo-start");
        // The asset has to exist before freshStudio runs, since that is where startupAsset judges
        // the workspace. The inner scope ends the local handle before the same folder is opened
        // again.
        if (c.extraAsset) {
            auto ws = kubra::studio::Workspace::Open((home.dir() / "ws").string());
            ASSERT_TRUE(ws);
            ASSERT_TRUE((*ws)->NewProjectAsset("Harbor Lab", "Lantern"));
        }
        bool starter = false;
        auto s = freshStudio(home, true, &starter);
        const launchOptions o = options(c.args);
        openStartSet(*s, o, starter);
        // Follows openStartSet so that the set just opened becomes the state sceneChanged compares
        // with.
        rememberStartSet(*s, o);
        EXPECT_EQ(bool(s->game), c.demo) << c.args.size() << " " << c.extraAsset;
        // Also leaves when the EXPECT above has failed, because the checks below dereference
        // s->game.
        if (!c.demo || !s->game) continue;
        EXPECT_TRUE(s->desk.origin.demo);
        EXPECT_EQ(s->desk.origin.title, "暁の渡り場");
        EXPECT_EQ(s->game->layers.size(), 3u);
        // Counted from 0 in the list of looks in the usage text, Neutral is 0, Realistic 12 and
        // Cinematic 13.
        EXPECT_EQ(s->orbit->look, 13) << "the demo is presented in Cinematic";
        EXPECT_EQ(s->bench.mode, 0);
        EXPECT_FALSE(sceneChanged(*s)) << "remembered as saved";
    }
}

TEST(DemoAtStart, ClosesAtOnceAndSavesTheSetAsOneStageFile) {
    scratchHome home("demo-loop");
    bool starter = false;
    auto s = freshStudio(home, true, &starter);
    ASSERT_TRUE(starter);
    const launchOptions o = options({"--workspace", "WS"});
    openStartSet(*s, o, starter);
    rememberStartSet(*s, o);
    ASSERT_TRUE(s->game);
    // An immediate close asks nothing.
    kubra::testing::playStudio(*s, {[] { closeWindow(); }, [] {}});
    EXPECT_TRUE(s->bench.quit);
    EXPECT_EQ(s->bench.popup, "");

    // Ctrl+Shift+S writes the set; a close right after ends at once.
    s->bench.quit = false;
    // Both modifiers go down in earlier steps than S, so they are already held when S arrives.
    // They are released before the close request.
    kubra::testing::playStudio(*s, {
                                       [] { key(SDL_SCANCODE_LCTRL, true); },
                                       [] { key(SDL_SCANCODE_LSHIFT, true); },
                                       [] { key(SDL_SCANCODE_S, true); },
                                       [] {
                                           key(SDL_SCANCODE_S, false);
                                           key(SDL_SCANCODE_LSHIFT, false);
                                           key(SDL_SCANCODE_LCTRL, false);
                                       },
                                       [] { closeWindow(); },
                                       [] {},
                                   });
    EXPECT_TRUE(s->bench.quit) << s->bench.status;
    // Exactly one file means that the shortcut saved and that the close after it did not write a
    // second copy.
    const auto files = stageFiles(home.exports());
    ASSERT_EQ(files.size(), 1u) << s->bench.status;
    expectDemoLayers(readFile(files[0]));
}

// A set whose Main was edited, opened from the demo.
std::unique_ptr<studio> changedSet(const scratchHome& home) {
    bool starter = false;
    auto s = freshStudio(home, true, &starter);
    EXPECT_TRUE(starter);
    openDemo(*s);
    // Has to come before touch: the remembered state is what the edit is measured against, and
    // remembering afterwards would take the edit into it.
    rememberScene(*s);
    EXPECT_TRUE(s->game);
    touch(*s);
    EXPECT_TRUE(sceneChanged(*s));
    return s;
}

// The quit popup's buttons at 1440 × 900: cancel, quit without saving, save and quit.
constexpr Point kCancel{540, 498}, kDiscard{684, 498}, kSaveQuit{860, 498};

TEST(CloseOverScene, SaveAndQuitWritesANewCopyHoldingTheEditedMain) {
    scratchHome home("close-scene-save");
    auto s = changedSet(home);
    // Taken before the script runs, to be compared with the Main layer read back from the saved
    // file.
    const auto edited = s->model.doc->Revision();
    std::vector<std::string> popups;
    // Two close requests come in a row before any click. The third step notes the popup and
    // whether it asks about the set, while it is still open.
    kubra::testing::playStudio(*s, join({{[] { closeWindow(); }, [] { closeWindow(); },
                                          [&] { popups.push_back(s->bench.popup + (s->bench.quitScene ? "/scene" : "")); }},
                                         clickAt(kSaveQuit.X, kSaveQuit.Y),
                                         {[] {}}}));
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0], "quit/scene") << "a second request changes nothing";
    EXPECT_TRUE(s->bench.quit) << s->bench.status;
    const auto files = stageFiles(home.exports());
    ASSERT_EQ(files.size(), 1u);
    struct stat st{};
    ASSERT_EQ(::stat(files[0].c_str(), &st), 0);
    // The mask drops the file type bits. What remains must be 0600: read and write for the owner,
    // nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const sceneArchive a = readFile(files[0]);
    ASSERT_EQ(a.layers.size(), 3u);
    EXPECT_EQ(a.layers[size_t(a.manifest.Main)].Revision(), edited);
}

TEST(CloseOverScene, AFailingCopyKeepsTheWindowAndQuittingWithoutSavingStillEnds) {
    scratchHome home("close-scene-fail");
    // A plain file takes the place of the exports folder, so no copy can be created below that
    // path. Unlike removed permissions, this also fails when the tests run as root.
    fs::remove_all(home.exports());
    std::ofstream(home.exports()) << "not a folder";
    auto s = changedSet(home);
    std::string status;
    bool quitAfterSave = true;
    // One script holds both attempts: close and save, note the outcome, then close again and quit
    // without saving.
    kubra::testing::playStudio(*s, join({{[] { closeWindow(); }, [] {}}, clickAt(kSaveQuit.X, kSaveQuit.Y),
                                         {[&] {
                                             // Noted in the middle of the script, because by its
                                             // end quit is true through the second attempt.
                                             // quitAfterSave starts as true, so the test fails if
                                             // this step is never reached.
                                             status = s->bench.status;
                                             quitAfterSave = s->bench.quit;
                                         }},
                                         {[] { closeWindow(); }, [] {}}, clickAt(kDiscard.X, kDiscard.Y), {[] {}}}));
    EXPECT_FALSE(quitAfterSave);
    EXPECT_FALSE(status.empty());
    EXPECT_TRUE(s->bench.quit) << "保存せず終了 ends";
    EXPECT_TRUE(fs::is_regular_file(home.exports()));
    // The blocking file must keep its exact contents, which shows that the failed save neither
    // replaced nor truncated it.
    std::ifstream in(home.exports());
    std::string body((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(body, "not a folder");
}

TEST(CloseOverScene, CancelKeepsTheSetOpen) {
    scratchHome home("close-scene-cancel");
    auto s = changedSet(home);
    kubra::testing::playStudio(*s, join({{[] { closeWindow(); }, [] {}}, clickAt(kCancel.X, kCancel.Y), {[] {}}}));
    EXPECT_FALSE(s->bench.quit);
    EXPECT_EQ(s->bench.popup, "");
    // Cancelling must leave no copy behind, in addition to keeping the window and the set.
    EXPECT_TRUE(stageFiles(home.exports()).empty());
    EXPECT_TRUE(s->game);
}

}  // namespace
}  // namespace kubra::editor
