#pragma once
// The window's update panel: checks the update service at start and every six hours,
// shows what it found, and installs the newer release on request. The check and the
// installation run on threads of their own; the loop only polls their channels.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "base/channel.h"
#include "base/error.h"
#include "editor/ui/frame.h"
#include "update/client.h"
#include "update/install.h"

namespace kubra::editor {

inline constexpr std::string_view kUpdatePopup = "updates";
inline constexpr auto kCheckInterval = std::chrono::hours(6);

struct releaseResult {
    std::string version;             // a newer release, or empty
    std::optional<base::Error> err;
};

struct updatePanel {
    using clock = std::chrono::steady_clock;

    bool updateRequested = false;    // install once the first check finds a newer release
    update::Client client;
    std::string version;             // the running program's
    update::installation how;        // how an installation runs
    std::shared_ptr<base::Chan<std::optional<base::Error>>> installing;  // while one runs
    std::shared_ptr<base::Chan<std::string>> progress;
    std::shared_ptr<update::downloadCounter> counter;
    std::string latest;              // the newer release found by the last check
    std::string status;
    std::string stage;               // the installer's stage text
    clock::time_point next{};        // the next check; the zero time checks at once
    std::shared_ptr<base::Chan<releaseResult>> checking;  // while one runs
    std::jthread checker, installer;

    // Makes the client for the running version from the build's origin, which
    // KUBRA_UPDATE_ORIGIN replaces when set; a refused origin turns updates off.
    void init(std::string_view runningVersion, std::string_view buildOrigin);
    // Takes a finished check's result and starts the next check when it is due.
    void tick(clock::time_point now);
    // Starts a check unless one runs or there is no service.
    void check(clock::time_point now);
    // Takes one progress text or the installation's result; true once the new program
    // has started and this one must end.
    bool pollUpdate();

    bool checkRunning() const { return checking != nullptr; }
    bool installRunning() const { return installing != nullptr; }
};

// Starts the installation of the newer release; refused (in the status line) while the
// work is unsaved.
void startUpdate(updatePanel& p, bool unsaved);

// The update-now request of the command line: opens the popup and records the request,
// except in a program that an update has just started.
void openUpdatePanel(updatePanel& p, std::string& popup, bool updateNow,
                     const update::startup& started = update::Startup());

// Draws (or hit-tests) the popup's content inside its frame's content area.
void updateMenu(uiFrame& f, updatePanel& p, const Rect& content, std::function<void()> close,
                std::function<void()> start);

// The popup's frame and content area, centred in a window of w × h.
Rect updateMenuFrame(int w, int h);
Rect updateMenuContent(int w, int h);

}  // namespace kubra::editor
