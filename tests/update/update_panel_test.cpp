// The window's update panel: its checks, its installation and its popup by scripted input.
#include <gtest/gtest.h>

#include <future>

#include "../engine/headless.h"
#include "base/png.h"
#include "editor/shell/frame_loop.h"
#include "editor/shell/workbench.h"
#include "fixtures.h"
#include "support/input_script.h"
#include "support/scratch_dir.h"

namespace kubra::editor {
namespace {

namespace fs = std::filesystem;
using kubra::testing::FakeService;
using clock = updatePanel::clock;

// Waits for the running check to end and takes its result.
void finishCheck(updatePanel& p, clock::time_point now) {
    // Joining first makes sure that the result is there when tick looks for it; the panel's status
    // changes in tick, not when the thread ends.
    p.checker.join();
    p.tick(now);
}

TEST(UpdatePanel, ChecksAtStartThenEverySixHours) {
    const fs::path dir = kubra::testing::FreshDir("panel-check");
    FakeService service(dir);
    service.serve([](const net::Request&) { return net::Response{.Body = R"({"version":"0.2.4"})"}; });
    updatePanel p;
    p.version = "0.2.3";
    p.client = update::New(service.origin, {}, service.caFile);
    // The later times are computed from this point and passed in, so six hours go by without any
    // waiting.
    const auto t0 = clock::now();
    p.tick(t0);
    EXPECT_TRUE(p.checkRunning()) << "the first tick checks at once";
    EXPECT_EQ(p.status, "更新を確認中…");
    finishCheck(p, t0 + std::chrono::seconds(1));
    EXPECT_EQ(p.latest, "0.2.4");
    EXPECT_EQ(p.status, "新版 0.2.4 を入手できます");
    // At 5:59:59 after the first check the next one is not yet due.
    p.tick(t0 + std::chrono::hours(6) - std::chrono::seconds(1));
    EXPECT_FALSE(p.checkRunning()) << "no check before six hours";

    // A failed check keeps what was found and says so; the next one comes six hours on.
    service.serve([](const net::Request&) { return net::Response{.Status = 503}; });
    p.tick(t0 + std::chrono::hours(6));
    ASSERT_TRUE(p.checkRunning());
    ::testing::internal::CaptureStderr();
    // The message is expected while the result is being taken, so the capture surrounds this call
    // and not the start of the check.
    finishCheck(p, t0 + std::chrono::hours(6));
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("update check: invalid service response\n"), std::string::npos) << log;
    EXPECT_EQ(p.status, "更新を確認できません。後で再試行してください");
    EXPECT_EQ(p.latest, "0.2.4");
    // Counted from the start of the failed check at six hours, so a failure is not retried sooner:
    // 6 + 6 = 12.
    EXPECT_EQ(p.next, t0 + std::chrono::hours(12));

    service.serve([](const net::Request&) { return net::Response{.Body = R"({"version":"0.2.3"})"}; });
    // Called directly at seven hours, long before the next check is due at twelve, so a check
    // asked for by hand does not wait for the schedule.
    p.check(t0 + std::chrono::hours(7));
    finishCheck(p, t0 + std::chrono::hours(7));
    EXPECT_EQ(p.status, "最新のバージョンです");
    // An answer naming the running version withdraws the 0.2.4 found earlier, unlike a failed
    // check, which keeps it.
    EXPECT_EQ(p.latest, "");
}

TEST(UpdatePanel, WithoutAServiceNothingIsChecked) {
    ::setenv("KUBRA_UPDATE_ORIGIN", "https://updates.example/path", 1);
    updatePanel p;
    // The variable holds an origin with a path while the argument is a plain one. The panel ends
    // up without a service, so a malformed override is not quietly replaced by the other value.
    p.init("0.2.3", "https://updates.example");
    ::unsetenv("KUBRA_UPDATE_ORIGIN");
    EXPECT_EQ(p.status, "更新先が設定されていません");
    p.tick(clock::now());
    EXPECT_FALSE(p.checkRunning());
}

TEST(UpdatePanel, StartsAnInstallationOnlyWhenItMay) {
    updatePanel p;
    p.version = "0.2.3";
    // No request reaches this address: the first two attempts are refused by the panel, and the
    // third fails on its empty executable path before asking the service.
    p.client = update::New("https://127.0.0.1:1");
    startUpdate(p, false);
    EXPECT_FALSE(p.installRunning()) << "no newer release known";
    p.latest = "0.2.4";
    // The second argument tells of unsaved work, which stops the update even though a newer
    // release is now known.
    startUpdate(p, true);
    EXPECT_FALSE(p.installRunning());
    EXPECT_EQ(p.status, "未保存の変更があります。保存してから更新してください");

    // An installation that fails is logged and shown; the editor runs on.
    p.how.executable.clear();
    startUpdate(p, false);
    ASSERT_TRUE(p.installRunning());
    EXPECT_EQ(p.status, "新版をダウンロードしています…");
    // The thread has to end first, so that the poll below finds its result instead of a running
    // installation.
    p.installer.join();
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(p.pollUpdate());
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("update: cannot find executable path\n"), std::string::npos) << log;
    EXPECT_FALSE(p.installRunning());
    EXPECT_EQ(p.status, "更新できませんでした。接続とアプリの保存場所を確認してください");
}

TEST(UpdatePanel, UpdateNowIsTakenUpOnlyByAProgramNoUpdateStarted) {
    struct Case {
        const char* name;
        update::startup started;
        bool requested;
    };
    // The request is dropped when the variable names the running version or when the handshake's
    // pipe is present; either is enough. Without this, a program relaunched with the same
    // --update-now would begin another update.
    const Case cases[] = {
        {"a plain start", {}, true},
        {"a stale variable without the handshake's pipe", {.ready = "stale"}, true},
        {"started for this version", {.ready = "0.2.3", .readyPipe = true}, false},
        {"this version, no pipe", {.ready = "0.2.3"}, false},
        // The updater waits for a confirmation that cannot come and reports that itself.
        {"started for another version", {.ready = "0.2.4", .readyPipe = true}, false},
    };
    for (const auto& c : cases) {
        updatePanel p;
        p.version = "0.2.3";
        std::string popup;
        ::testing::internal::CaptureStderr();
        openUpdatePanel(p, popup, true, c.started);
        (void)::testing::internal::GetCapturedStderr();
        // The popup opens in each case, even when the request is dropped.
        EXPECT_EQ(popup, kUpdatePopup) << c.name;
        EXPECT_EQ(p.updateRequested, c.requested) << c.name;
    }
}

TEST(UpdatePanel, ShowsHowFarTheDownloadHasCome) {
    updatePanel p;
    // An empty channel makes the panel believe that an installation is running and has not
    // reported yet, so no thread or service is needed.
    p.installing = std::make_shared<base::Chan<std::optional<base::Error>>>(1);
    p.progress = std::make_shared<base::Chan<std::string>>(2);
    p.counter = std::make_shared<update::downloadCounter>();
    p.stage = "新版をダウンロードしています…";
    struct Case { int64_t total; uint64_t received; const char* status; };
    // A known total gives a percentage: 90 of 200 bytes is 45%. A total of -1 means that the size
    // is unknown, so the amount is shown instead: 3 << 20 is 3145728 bytes, or 3.0 MB. With
    // nothing received there is only the stage text.
    const Case cases[] = {
        {200, 90, "新版をダウンロードしています… 45%"},
        {200, 200, "新版をダウンロードしています… 100%"},
        {-1, 0, "新版をダウンロードしています…"},
        {-1, 3 << 20, "新版をダウンロードしています… 3.0 MB"},
    };
    for (const auto& c : cases) {
        p.counter->total = c.total;
        p.counter->received = c.received;
        EXPECT_FALSE(p.pollUpdate());
        EXPECT_EQ(p.status, c.status);
    }
    // A stage text replaces the share.
    p.progress->send("新版の署名を確認しています…");
    // The counter still holds 3 MB from the last case. Polling twice shows that the new text stays
    // as it is and does not get an amount added on the next frame.
    p.pollUpdate();
    p.pollUpdate();
    EXPECT_EQ(p.status, "新版の署名を確認しています…");
}

// Runs the interactive studio over a script and keeps the last frame it drew.
class pictureGame : public engine::Game {
public:
    // Holds only a reference, so the wrapped game must outlive this object.
    explicit pictureGame(engine::Game& inner) : inner_(inner) {}
    base::Result<void> Update() override { return inner_.Update(); }
    void Draw(engine::Image& screen) override {
        inner_.Draw(screen);
        // Read back after the inner game has drawn and overwritten on each frame, so the final
        // picture is still at hand once the loop has ended.
        last = screen.ReadPixels();
    }
    std::pair<int, int> Layout(int w, int h) override { return inner_.Layout(w, h); }
    base::Image last;

private:
    engine::Game& inner_;
};

TEST(UpdatePopup, ItsButtonsByScriptedInput) {
    testing::requireGraphics();
    const fs::path dir = kubra::testing::FreshDir("panel-popup");
    auto s = std::move(*newStudio(""));
    ASSERT_TRUE(startWorkbench(*s, "", "1440x900"));
    s->updatePanel.version = "0.2.3";
    // The service answers only when the test lets it, so a check can be caught running.
    FakeService service(dir);
    std::promise<void> answer;
    // A shared future can be copied into the handler and waited on by more than one request; once
    // the promise is set, later requests are answered at once.
    std::shared_future<void> answered = answer.get_future().share();
    service.serve([answered](const net::Request&) {
        answered.wait();
        return net::Response{.Body = R"({"version":"0.2.5"})"};
    });
    s->updatePanel.client = update::New(service.origin, {}, service.caFile);
    s->updatePanel.next = clock::now() + std::chrono::hours(1);  // no check of its own
    s->bench.popup = "updates";
    // Flipping the lowest bit changes the colour whatever its value was, so the document is sure
    // to differ from the saved one.
    s->model.doc->Palette[0].R ^= 1;  // unsaved work
    s->invalidateModel();
    // The size must be the same as the one given to startWorkbench and RunGame, or the points
    // below miss their buttons. The offsets follow the popup's layout and have to change with it.
    const Rect c = updateMenuContent(1440, 900);
    const engine::Point checkButton{c.Min.X + 75, c.Min.Y + 167}, restart{c.Min.X + 262, c.Min.Y + 167},
        close{c.Max.X - 42, c.Min.Y + 16};
    // Move, press and release are separate steps. They capture the point by value because they run
    // after this function has returned.
    auto click = [](engine::Point p) {
        return std::vector<kubra::testing::scriptedGame::step>{
            [=] { kubra::testing::moveMouse(p.X, p.Y); }, [=] { kubra::testing::mouseButton(p.X, p.Y, true); },
            [=] { kubra::testing::mouseButton(p.X, p.Y, false); }};
    };
    int plays = 0;
    // Each call runs a new loop over the same studio, so the popup, the panel and the document
    // carry over from one click to the next.
    auto play = [&](std::vector<kubra::testing::scriptedGame::step> steps) {
        engine::SetWindowClosingHandled(true);
        studioGame game(*s);
        pictureGame picture(game);
        kubra::testing::scriptedGame script(picture, std::move(steps));
        auto r = engine::RunGame(script, {.Title = "test", .Width = 1440, .Height = 900, .Hidden = true});
        ASSERT_TRUE(r) << r.error().message();
        auto png = base::EncodePNG(picture.last);
        ASSERT_TRUE(png);
        // The pictures are numbered from popup-1.png in the scratch folder. Their content is not
        // compared; only drawing and encoding have to succeed.
        kubra::testing::writeFile(dir / ("popup-" + std::to_string(++plays) + ".png"), *png);
    };

    // Without a known release the restart button is not there to press.
    play(click(restart));
    // The same spot is pressed in the three restart attempts, so what differs between them is the
    // panel's state and not the click.
    EXPECT_FALSE(s->updatePanel.installRunning());
    EXPECT_EQ(s->bench.popup, "updates");

    // With one, unsaved work only changes the status line.
    s->updatePanel.latest = "0.2.4";
    play(click(restart));
    EXPECT_FALSE(s->updatePanel.installRunning());
    EXPECT_EQ(s->updatePanel.status, "未保存の変更があります。保存してから更新してください");

    // "更新を確認" starts a check; while it runs the restart button does nothing.
    s->model.doc = std::make_shared<voxel::Document>(*s->model.saved);
    // The document is now a copy of the saved one, so unsaved work can no longer be the reason why
    // the next restart is refused.
    s->invalidateModel();
    play(click(checkButton));
    // The check is still running after the loop has ended because the service holds back its
    // answer.
    ASSERT_TRUE(s->updatePanel.checkRunning());
    EXPECT_EQ(s->updatePanel.status, "更新を確認中…");
    play(click(restart));
    EXPECT_FALSE(s->updatePanel.installRunning());
    // Has to come before the join, which would otherwise wait for a service that is itself waiting
    // for this.
    answer.set_value();
    s->updatePanel.checker.join();
    // The thread has finished, but no frame has run since, so its result has not been taken and
    // the status is still the old one.
    EXPECT_EQ(s->updatePanel.status, "更新を確認中…");

    // This run closes the popup, and its frames also collect the finished check, which moves the
    // offer from 0.2.4 to 0.2.5.
    play(click(close));
    EXPECT_EQ(s->bench.popup, "");
    EXPECT_EQ(s->updatePanel.status, "新版 0.2.5 を入手できます") << "the loop took the check's result";
}

}  // namespace
}  // namespace kubra::editor
