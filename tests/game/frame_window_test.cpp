// Frame exports inside the window: the exports panel of the motion pages, the progress
// overlay, Escape and close requests, a window closed under a batch export, and the draft's
// way into place where the folder has no hard links.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/files.h"
#include "base/png.h"
#include "base/zip.h"
#include "editor/game/frame_export.h"
#include "editor/game/game_export.h"
#include "editor/game/exports.h"
#include "editor/scene/scene_studio.h"
#include "editor/shell/frame_loop.h"
#include "editor/shell/workbench.h"
#include "editor/stage/stage_studio.h"
#include "editor/ui/palette.h"
#include "frame_fixture.h"
#include "headless.h"
#include "set_fixture.h"
#include "support/file_bytes.h"
#include "support/input_script.h"
#include "support/scratch_dir.h"
#include "support/studio_script.h"

namespace kubra::editor {
namespace {

namespace fs = std::filesystem;
using kubra::testing::mouseButton;
using kubra::testing::moveMouse;
using kubra::testing::readFile;
using kubra::testing::scriptedGame;

std::vector<fs::path> filesIn(const fs::path& dir) {
    std::vector<fs::path> out;
    if (fs::exists(dir))
        for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path());
    return out;
}

bool draftIn(const fs::path& dir) {
    for (const auto& p : filesIn(dir))
        if (p.filename().string().starts_with(".kubra-frames-")) return true;
    return false;
}

std::vector<scriptedGame::step> click(int x, int y) {
    return {[=] { moveMouse(x, y); }, [=] { mouseButton(x, y, true); }, [=] { mouseButton(x, y, false); }};
}

// Plays the script, then goes on until no export runs (at most a few hundred ticks).
class untilExported : public engine::Game {
public:
    untilExported(studio& s, engine::Game& inner, std::vector<scriptedGame::step> steps)
        : s_(s), inner_(inner), steps_(std::move(steps)) {}
    base::Result<void> Update() override {
        TRY(inner_.Update());
        if (next_ < steps_.size()) steps_[next_++]();
        else if ((!s_.frames && ++idle_ > 2) || ++ticks_ > 600) return engine::Termination();
        return {};
    }
    void Draw(engine::Image& screen) override { inner_.Draw(screen); }
    std::pair<int, int> Layout(int w, int h) override { return inner_.Layout(w, h); }

private:
    studio& s_;
    engine::Game& inner_;
    std::vector<scriptedGame::step> steps_;
    size_t next_ = 0;
    int idle_ = 0, ticks_ = 0;
};

void playUntilExported(studio& s, std::vector<scriptedGame::step> steps) {
    engine::SetWindowClosingHandled(true);
    studioGame game(s);
    untilExported script(s, game, std::move(steps));
    auto r = engine::RunGame(script, {.Title = "test", .Width = 1440, .Height = 900, .Hidden = true});
    ASSERT_TRUE(r) << r.error().message();
}

class FrameWindow : public ::testing::Test {
protected:
    void SetUp() override {
        dir = kubra::testing::FreshDir("frame-window");
        if (const char* h = std::getenv("HOME")) oldHome = h;
        ::setenv("HOME", dir.c_str(), 1);
        frameLinkCall = nullptr;
    }
    void TearDown() override {
        ::setenv("HOME", oldHome.c_str(), 1);
        frameLinkCall = nullptr;
        if (!HasFailure()) fs::remove_all(dir);
    }
    // A studio showing the small scene on the motion pages with clip id selected; long
    // makes the first actor's idle 240 ticks, so that an export is still running when a
    // script interrupts it.
    std::unique_ptr<studio> sceneStudio(int64_t id, bool batch = false, bool longIdle = false) {
        auto s = testing::WindowStudio(batch);
        auto scene = testing::smallFrameScene();
        EXPECT_TRUE(scene) << scene.error().message();
        if (longIdle) scene->archive.manifest.Animation->Clips->at(0).Ticks = 240;
        first = scene->first;
        restoreScene(*s, std::move(scene->archive));
        EXPECT_TRUE(selectPlay(*s, id, 0));
        setMode(*s, 3);
        return s;
    }
    const fs::path exports() const { return dir / "Kubra Exports"; }
    fs::path dir;
    std::string oldHome;
    int64_t first = 0;
};

// The menu hangs from the header's export button, 117 pixels from the window's right edge.
constexpr int kRight = 1440 - 117, kLeft = kRight - 300, kTop = 53 + 13;
int rowY(int top) { return kTop + top + 16; }

TEST_F(FrameWindow, PanelRowsStartArchivesThatAppearOnlyWhenComplete) {
    struct Case {
        int64_t id;
        int row;
        const char* stem;
        size_t entries;
    };
    const Case cases[] = {
        {1, 78, "frames-", 4},    // timeline: the manifest and three frames
        {1, 262, "actions-", 8},  // every actor motion
        {1, 302, "game-", 0},     // game pack, checked by its entries' names
        {1, 342, "actor-8-", 0},  // the selected actor in eight directions
    };
    for (const auto& c : cases) {
        auto s = sceneStudio(c.id);
        popup(*s, "export");
        auto steps = click((kLeft + kRight) / 2, rowY(c.row));
        // The popup closes as the export starts; then one frame per window frame.
        steps.push_back([&] { EXPECT_EQ(s->bench.popup, "") << c.stem; });
        playUntilExported(*s, steps);
        EXPECT_FALSE(s->frames) << c.stem << ": still running";
        std::vector<fs::path> made;
        for (const auto& p : filesIn(exports()))
            if (p.filename().string().starts_with(c.stem)) made.push_back(p);
        ASSERT_EQ(made.size(), 1u) << c.stem << " / " << s->bench.status;
        EXPECT_EQ(s->bench.status, "書き出しました  ~/Kubra Exports/" + made[0].filename().string());
        auto zip = base::zip::Reader::Open(readFile(made[0]));
        ASSERT_TRUE(zip) << zip.error().message();
        if (c.entries) EXPECT_EQ(zip->Count(), c.entries) << c.stem;
        else EXPECT_EQ(zip->Names().back(), "game.json") << c.stem;
        EXPECT_FALSE(draftIn(exports())) << c.stem;
    }
}

TEST_F(FrameWindow, TheEightDirectionRowIsOnlyOnTheClipsPage) {
    // On the sequences page nothing stands where the clips page has the eight-direction row.
    auto s = sceneStudio(4);
    popup(*s, "export");
    kubra::testing::playStudio(*s, click((kLeft + kRight) / 2, rowY(342)));
    EXPECT_FALSE(s->frames);
    EXPECT_TRUE(filesIn(exports()).empty());
    // The panels of both pages, kept for a look when asked.
    if (const char* keep = std::getenv("KUBRA_KEEP_PICTURES"))
        for (int64_t id : {int64_t(4), int64_t(1)}) {
            auto shown = sceneStudio(id);
            popup(*shown, "export");
            studioGame game(*shown);
            game.Layout(1440, 900);
            engine::Image screen = engine::Image::New(1440, 900);
            game.Draw(screen);
            if (auto png = base::EncodePNG(screen.ReadPixels()))
                std::ofstream(std::string(keep) + "/panel-" + std::to_string(id) + ".png", std::ios::binary) << *png;
        }
}

TEST_F(FrameWindow, DirectionsTurnTheActorAndTheTurnIsAlwaysPutBack) {
    auto s = sceneStudio(1);
    ASSERT_TRUE(beginGamePackFor(*s, (dir / "d.zip").string(), {.role = first, .directions = 4}));
    engine::Image screen = engine::Image::New(1440, 900);
    std::vector<base::Image> firstTicks;
    while (s->frames) {
        const bool trackStart = s->frames->pack->tick == 0;
        ASSERT_TRUE(renderExportFrame(*s, screen));
        EXPECT_EQ(s->stageRender->renderer.turn, 0);
        if (trackStart) firstTicks.push_back(s->game->scene.ReadPixels());
    }
    ASSERT_EQ(firstTicks.size(), 4u);
    for (size_t i = 1; i < 4; ++i) EXPECT_NE(firstTicks[i].Pix, firstTicks[0].Pix) << "direction " << i;
    // The builder refusing a frame of a turned track ends the export, and the turn is back
    // at 0 as well: the last direction claims more ticks than the builder was given.
    ASSERT_TRUE(beginGamePackFor(*s, (dir / "e.zip").string(), {.role = first, .directions = 4}));
    s->frames->pack->tracks.back().Ticks = 5;
    base::Result<void> r;
    for (int i = 0; i < 20 && s->frames && r; ++i) r = renderExportFrame(*s, screen);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "ゲーム用コマが多すぎます");
    EXPECT_FALSE(s->frames);
    EXPECT_EQ(s->stageRender->renderer.turn, 0);
    EXPECT_EQ(s->bench.status, "書き出せませんでした  ゲーム用コマが多すぎます");
    EXPECT_FALSE(fs::exists(dir / "e.zip"));
    EXPECT_FALSE(draftIn(dir));
}

TEST_F(FrameWindow, EscapeOrACloseRequestAbortsAndLeavesNothing) {
    for (bool escape : {true, false}) {
        auto s = sceneStudio(1, false, true);
        popup(*s, "export");
        auto steps = click((kLeft + kRight) / 2, rowY(78));
        steps.push_back([] {});
        steps.push_back([&] { ASSERT_TRUE(s->frames) << "the export did not start"; });
        steps.push_back([=] {
            if (escape) kubra::testing::key(SDL_SCANCODE_ESCAPE, true);
            else kubra::testing::closeWindow();
        });
        steps.push_back([] { kubra::testing::key(SDL_SCANCODE_ESCAPE, false); });
        steps.push_back([] {});
        kubra::testing::playStudio(*s, steps);
        EXPECT_FALSE(s->frames);
        EXPECT_EQ(s->bench.status, "連番の書き出しを中止しました");
        EXPECT_FALSE(s->bench.quit) << "a close request during an export closes only the export";
        EXPECT_TRUE(filesIn(exports()).empty()) << "no target and no draft";
    }
}

TEST_F(FrameWindow, ASecondStartIsRefusedWhileOneRuns) {
    auto s = sceneStudio(1);
    ASSERT_TRUE(beginFrames(*s, (dir / "a.zip").string()));
    auto again = beginFrames(*s, (dir / "b.zip").string());
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message(), "すでに連番を書き出しています");
    auto actions = beginActionFrames(*s, (dir / "b.zip").string());
    ASSERT_FALSE(actions);
    EXPECT_EQ(actions.error().message(), "すでに連番を書き出しています");
    auto pack = beginGamePackFor(*s, (dir / "b.zip").string(), {});
    ASSERT_FALSE(pack);
    EXPECT_EQ(pack.error().message(), "すでに書き出し中です");
    auto r = endFrames(s->frames, s->stageRender.get(), s->bench.status, base::Error("中止しました"));
    ASSERT_FALSE(r);
    EXPECT_EQ(s->bench.status, "書き出せませんでした  中止しました");
    EXPECT_TRUE(filesIn(dir).empty()) << "no target and no draft";
}

TEST_F(FrameWindow, TheOverlayShowsProgressAndTheDraftIsCopiedWithoutHardLinks) {
    auto s = sceneStudio(1);
    frameLinkCall = [](const char*, const char*) {
        errno = EPERM;  // as on a file system without hard links
        return -1;
    };
    const std::string target = (dir / "t.zip").string();
    ASSERT_TRUE(beginFrames(*s, target));
    engine::Image screen = engine::Image::New(1440, 900);
    ASSERT_TRUE(renderExportFrame(*s, screen));
    ASSERT_TRUE(s->frames);
    // One frame of three: a third of the bar in the accent colour, the rest in the track's.
    const base::Image shot = screen.ReadPixels();
    const Rect pic = fitPlayer({118, 118}, {1440 - 118, 900 - 118});
    const int y = pic.Max.Y + 25, w = pic.Max.X - pic.Min.X;
    const auto at = [&](int x) { return shot.at(x, y); };
    EXPECT_EQ(at(pic.Min.X + 2), uiPrimary);
    EXPECT_EQ(at(pic.Min.X + w / 3 - 2), uiPrimary);
    EXPECT_EQ(at(pic.Min.X + w / 3 + 2), uiLine);
    EXPECT_EQ(at(pic.Max.X - 2), uiLine);
    EXPECT_EQ(shot.at(10, 10), uiCanvas);
    if (const char* keep = std::getenv("KUBRA_KEEP_PICTURES"))
        if (auto png = base::EncodePNG(shot)) std::ofstream(std::string(keep) + "/overlay.png", std::ios::binary) << *png;
    while (s->frames) ASSERT_TRUE(renderExportFrame(*s, screen));
    auto zip = base::zip::Reader::Open(readFile(target));
    ASSERT_TRUE(zip) << zip.error().message();
    EXPECT_EQ(zip->Count(), 4u);
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_nlink, 1u) << "copied, not linked";
    EXPECT_FALSE(draftIn(dir));
    EXPECT_EQ(s->bench.status, "書き出しました  ~/Kubra Exports/t.zip");
}

TEST_F(FrameWindow, DraftsAreHiddenPrivateAndNeverReplaceATarget) {
    const std::string target = (dir / "t.zip").string();
    auto d = openFrameDraft(target);
    ASSERT_TRUE(d) << d.error().message();
    const std::string name = fs::path(d->path).filename().string();
    EXPECT_TRUE(name.starts_with(".kubra-frames-") && name.ends_with(".tmp")) << name;
    EXPECT_EQ(fs::path(d->path).parent_path(), dir);
    struct stat st {};
    ASSERT_EQ(::fstat(d->file, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::write(d->file, "zip", 3), 3);
    // A target that appeared meanwhile is never replaced.
    std::ofstream(target) << "theirs";
    auto r = finishFrameDraft(*d, target);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().is(base::ErrorKind::Exists));
    EXPECT_TRUE(r.error().message().starts_with("link ")) << r.error().message();
    EXPECT_EQ(readFile(target), "theirs");
    fs::remove(target);
    ASSERT_TRUE(finishFrameDraft(*d, target));
    EXPECT_EQ(readFile(target), "zip");
    ::unlink(d->path.c_str());
    ::close(d->file);

    // Even a dangling symbolic link counts as an existing target.
    fs::create_symlink(dir / "nowhere", dir / "link.zip");
    auto refused = openFrameDraft((dir / "link.zip").string());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "create " + (dir / "link.zip").string() + ": file exists");
    EXPECT_FALSE(draftIn(dir));
}

TEST_F(FrameWindow, ANewDraftRemovesOnlyTheDraftsOfKilledExports) {
    // A killed export's draft (nobody holds it), a running export's draft, and files that
    // merely look alike.
    std::ofstream(dir / ".kubra-frames-123.tmp") << "dead";
    auto running = openFrameDraft((dir / "running.zip").string());
    ASSERT_TRUE(running) << running.error().message();
    const std::vector<std::string> others = {".kubra-frames-12x.tmp", ".kubra-frames-123.zip", "kubra-frames-1.tmp",
                                             ".kubra-new-5.tmp"};
    for (const auto& name : others) std::ofstream(dir / name) << "mine";

    auto d = openFrameDraft((dir / "t.zip").string());
    ASSERT_TRUE(d) << d.error().message();
    EXPECT_FALSE(fs::exists(dir / ".kubra-frames-123.tmp"));
    EXPECT_TRUE(fs::exists(running->path)) << "a running export's draft is never taken";
    for (const auto& name : others) EXPECT_EQ(readFile((dir / name).string()), "mine") << name;
    for (const auto* held : {&*running, &*d}) {
        ::unlink(held->path.c_str());
        ::close(held->file);
    }
}

TEST_F(FrameWindow, AKilledArchiveWriterLeavesNoArchiveAndTheNextRemovesItsDraft) {
    // The killed writers are forks of this process, writing into the same folder; they
    // draw nothing, so the graphics this process may have started are never touched.
    GTEST_FLAG_SET(death_test_style, "fast");
    const fs::path target = dir / "out" / "t.zip";
    fs::create_directory(dir / "out");
    std::string frame(200'000, '\0');
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = char(i * 31 / 7);
    // An archive written as every export writes one: the ZIP writer over the draft, then
    // the draft put in place.
    auto writeArchive = [&]() -> base::Result<void> {
        const frameDraft draft = TRY(openFrameDraft(target.string()));
        base::Result<void> r = [&]() -> base::Result<void> {
            base::zip::FileSink sink(draft.file, target.string());
            base::zip::StreamWriter zip(sink);
            for (const char* name : {"frames/0000.png", "frames/0001.png"}) {
                TRY(zip.Create(name, base::zip::Method::Store));
                TRY(zip.Write(frame));
            }
            TRY(zip.Close());
            TRY(sink.Flush());
            return finishFrameDraft(draft, target.string());
        }();
        ::unlink(draft.path.c_str());
        ::close(draft.file);
        return r;
    };
    constexpr int64_t kPlenty = int64_t(1) << 40;
    base::fileFaults.killAfter = kPlenty;
    ASSERT_TRUE(writeArchive());
    const int64_t total = kPlenty - base::fileFaults.killAfter.exchange(-1);
    const std::string whole = readFile(target.string());
    fs::remove(target);
    ASSERT_GT(total, 400'000);

    for (const int64_t at : {int64_t(0), total / 2, total - 1}) {
        EXPECT_EXIT(
            {
                base::fileFaults.killAfter = at;
                (void)writeArchive();
                std::_Exit(0);
            },
            ::testing::KilledBySignal(SIGKILL), "")
            << at;
        EXPECT_FALSE(fs::exists(target)) << at;
        EXPECT_TRUE(draftIn(dir / "out")) << "the killed writer's draft, at " << at;
        auto next = writeArchive();
        ASSERT_TRUE(next) << at << ": " << next.error().message();
        EXPECT_EQ(readFile(target.string()), whole) << at;
        EXPECT_EQ(filesIn(dir / "out"), std::vector<fs::path>{target}) << at;
        fs::remove(target);
    }
}

TEST_F(FrameWindow, ABatchWindowClosedMidExportFailsAndLeavesNoDraft) {
    auto s = sceneStudio(1, true, true);
    s->outputs.playZip = (dir / "t.zip").string();
    engine::SetWindowClosingHandled(false);
    studioGame game(*s);
    // The window closes once the export has written a few frames.
    bool closed = false;
    std::vector<scriptedGame::step> steps(200, [&] {
        if (!closed && s->frames && s->frames->index >= 2) {
            kubra::testing::closeWindow();
            closed = true;
        }
    });
    scriptedGame script(game, steps);
    auto run = engine::RunGame(script, {.Title = "test", .Width = 1440, .Height = 900, .Hidden = true});
    ASSERT_TRUE(run) << run.error().message();
    ASSERT_TRUE(s->frames) << "the export ended before the window closed";
    auto r = finishRun(*s, game.outputsWritten());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "the window closed before the outputs were written");
    EXPECT_FALSE(s->frames);
    EXPECT_FALSE(fs::exists(dir / "t.zip"));
    EXPECT_FALSE(draftIn(dir));
}

}  // namespace
}  // namespace kubra::editor
