/*
 * Runs update checks and installations for the panel without blocking the window's loop. tick
 * collects a check's result and starts the next one, startUpdate launches an installation, and
 * pollUpdate follows it to its end. The worker threads use captured copies and report through
 * channels and a shared download counter, so they touch no panel field. A non-null checking or
 * installing channel is the mark of running work and is reset once the result is taken. init comes
 * first, as it supplies the client and version that checks copy.
 */
#include "editor/updates/update_panel.h"

#include <fmt/format.h>

#include "base/log.h"
#include "editor/ui/control_face.h"
#include "editor/ui/palette.h"

namespace kubra::editor {

namespace {

constexpr std::string_view kNoService = "更新先が設定されていません";
constexpr std::string_view kChecking = "更新を確認中…";
constexpr std::string_view kCheckFailed = "更新を確認できません。後で再試行してください";
constexpr std::string_view kUpToDate = "最新のバージョンです";
constexpr std::string_view kUnsaved = "未保存の変更があります。保存してから更新してください";
constexpr std::string_view kInstallFailed = "更新できませんでした。接続とアプリの保存場所を確認してください";

// The download's stage text with how much has arrived: the share when the length was
// announced, else the megabytes.
std::string downloadStatus(const update::downloadCounter& c) {
    const uint64_t got = c.received.load();
    const int64_t total = c.total.load();
    // The cap keeps the share at 100 if more arrives than was announced; 50 of 200 bytes shows
    // 25%.
    if (total > 0) return fmt::format("{} {}%", update::kDownloading, std::min<uint64_t>(got * 100 / uint64_t(total), 100));
    if (got == 0) return std::string(update::kDownloading);
    return fmt::format("{} {:.1f} MB", update::kDownloading, double(got) / (1 << 20));
}

}  // namespace

void updatePanel::init(std::string_view runningVersion, std::string_view buildOrigin) {
    version = std::string(runningVersion);
    client = update::New(update::configuredOrigin(buildOrigin));
    how = update::runningInstallation();
    if (!client.CanCheck()) status = std::string(kNoService);
}

void updatePanel::tick(clock::time_point now) {
    if (checking) {
        if (auto r = checking->try_recv()) {
            // Reset before the due check below, which would otherwise refuse to start in this
            // tick.
            checking.reset();
            if (r->err) {
                base::Logf("update check: {}", r->err->message());
                // latest keeps its value after a failed check, so a release found earlier stays on
                // offer.
                status = std::string(kCheckFailed);
            } else {
                latest = r->version;
                status = latest.empty() ? std::string(kUpToDate) : "新版 " + latest + " を入手できます";
            }
        }
    }
    if (now >= next) check(now);
}

void updatePanel::check(clock::time_point now) {
    if (checking || !client.CanCheck()) return;
    // Set at the start, so a manual check also postpones the automatic one and a failure waits the
    // full interval.
    next = now + kCheckInterval;
    status = std::string(kChecking);
    checking = std::make_shared<base::Chan<releaseResult>>(1);
    // Assigning over a jthread joins the previous one; with checking empty, that thread has
    // already sent its result.
    checker = std::jthread([ch = checking, c = client, v = version] {
        auto r = c.Check(v);
        ch->send(r ? releaseResult{*r, std::nullopt} : releaseResult{{}, r.error()});
    });
}

void startUpdate(updatePanel& p, bool unsaved) {
    if (p.installing || p.checking || p.latest.empty()) return;
    if (unsaved) {
        p.status = std::string(kUnsaved);
        return;
    }
    p.status = std::string(update::kDownloading);
    // Starting at the download stage lets pollUpdate show byte counts before the first progress
    // text arrives.
    p.stage = p.status;
    p.installing = std::make_shared<base::Chan<std::optional<base::Error>>>(1);
    p.progress = std::make_shared<base::Chan<std::string>>(2);
    p.counter = std::make_shared<update::downloadCounter>();
    update::installation how = p.how;
    // A raw pointer: the shared_ptr captured by the thread keeps the counter alive while Install
    // uses it.
    how.counter = p.counter.get();
    p.installer = std::jthread([done = p.installing, progress = p.progress, counter = p.counter, c = p.client,
                                current = p.version, target = p.latest, how = std::move(how)] {
        auto r = update::Install(c, current, target, *progress, how);
        done->send(r ? std::nullopt : std::optional<base::Error>(r.error()));
    });
}

bool updatePanel::pollUpdate() {
    if (!installing) return false;
    // Waiting stage texts go first, one per call; the result is looked at only when none is ready.
    if (auto text = progress->try_recv()) {
        status = stage = *text;
        return false;
    }
    if (auto result = installing->try_recv()) {
        installing.reset();
        if (!*result) return true;
        base::Logf("update: {}", (*result)->message());
        status = std::string(kInstallFailed);
        stage.clear();
        return false;
    }
    if (stage == update::kDownloading && counter) status = downloadStatus(*counter);
    return false;
}

void openUpdatePanel(updatePanel& p, std::string& popup, bool updateNow, const update::startup& started) {
    popup = std::string(kUpdatePopup);
    // The empty check matters: without it, an ordinary start with no ready version would match an
    // unset version.
    if (!p.version.empty() && started.ready == p.version) {
        base::Logf("Kubra Editor {} started after an update", p.version);
        return;
    }
    // Started by an update for another version (the handshake's pipe is there, the version
    // is not ours): the updater will report that this start failed; installing again from
    // here would only log a failure of its own over that one.
    if (!started.ready.empty() && started.readyPipe) return;
    p.updateRequested = updateNow;
}

Rect updateMenuFrame(int w, int h) {
    // A 1024 × 768 window puts the corner at (250, 186).
    const int x = (w - 524) / 2, y = (h - 396) / 2;
    return MakeRect(x, y, x + 524, y + 396);
}

Rect updateMenuContent(int w, int h) {
    const Rect r = updateMenuFrame(w, h);
    return MakeRect(r.Min.X + 20, r.Min.Y + 18, r.Max.X - 20, r.Max.Y - 18);
}

void updateMenu(uiFrame& f, updatePanel& p, const Rect& c, std::function<void()> close, std::function<void()> start) {
    const int x = c.Min.X, y = c.Min.Y, w = c.Dx();
    text(f, x, y + 4, w - 96, 24, "ソフトウェアの更新", 17, uiText);
    button(f, MakeRect(c.Max.X - 84, y, c.Max.X, y + 32), "閉じる", controlQuiet, true, std::move(close));
    fill(f, MakeRect(x, y + 46, c.Max.X, y + 47), uiLine);
    text(f, x, y + 66, w, 24, "Kubra Editor   " + p.version, 16, uiText);
    text(f, x, y + 100, w, 22, p.status, 14, uiPrimary);
    const bool busy = p.checkRunning() || p.installRunning();
    // The action holds a reference, so the panel must outlive it.
    button(f, MakeRect(x, y + 150, x + 150, y + 184), "更新を確認", controlStandard, p.client.CanCheck() && !busy,
           [&p] { p.check(updatePanel::clock::now()); });
    if (!p.latest.empty())
        button(f, MakeRect(x + 162, y + 150, x + 362, y + 184), "更新して再起動", controlPrimary, !busy, std::move(start));
}

}  // namespace kubra::editor
