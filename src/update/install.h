#pragma once
// Installing a release over the running bundle and the relaunch handshake: the bundles are
// swapped in one atomic exchange, the new program is started with the same arguments and
// must confirm through the pipe it inherits as descriptor 3, else the swap is undone.
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/channel.h"
#include "base/result.h"
#include "update/bundle.h"
#include "update/client.h"

namespace kubra::update {

inline constexpr std::string_view kReadyVariable = "KUBRA_UPDATE_READY";
inline constexpr std::string_view kDownloading = "新版をダウンロードしています…";
inline constexpr std::string_view kVerifying = "新版の署名を確認しています…";
inline constexpr std::string_view kStarting = "新版を起動しています…";

// What the program noted about itself as it started, before any thread or library could
// change it.
struct startup {
    std::string executable;          // from /proc/self/exe; empty when unknown
    std::string workdir;             // the working folder
    std::vector<std::string> args;   // all but the program name
    std::string ready;               // KUBRA_UPDATE_READY as found (then removed)
    bool readyPipe = false;          // descriptor 3 was a pipe (now close-on-exec)
};

// Notes the above. Call first thing in main: descriptor 3 is looked at only here, before
// anything else can have opened it, and it is made close-on-exec so that no other child
// inherits it. The variable is taken out of the environment so that nothing passes it on.
void NoteStartup(int argc, char** argv);
const startup& Startup();

// Writes the ready byte to the noted pipe once, when the noted KUBRA_UPDATE_READY equals
// this program's (non-empty) version; every later call does nothing.
void ConfirmStartup(std::string_view version);

// The exchange of two paths in one step; failing, nothing has moved.
using exchangeFn = std::function<base::Result<void>(const std::string&, const std::string&)>;
base::Result<void> exchangePaths(const std::string& a, const std::string& b);

// How an installation runs; the defaults are those of the running program.
struct installation {
    std::string executable;            // the running program, as noted at start
    std::string workdir;
    std::vector<std::string> args;
    Trust trust = BuiltInTrust();
    std::chrono::milliseconds startWait{90'000};
    exchangeFn exchange = exchangePaths;
    downloadCounter* counter = nullptr;  // download progress for the window
    // Called between the download's check and the swap; tests change the installation here.
    std::function<void()> beforeSwap;
};
installation runningInstallation();

// Installs release target over the running bundle of version current, sending the stage
// texts on progress (at most two, so a channel of two never blocks the installer).
// Returns after the new program confirmed its start, or after everything was put back.
base::Result<void> Install(const Client& client, std::string_view current, std::string_view target,
                           base::Chan<std::string>& progress, const installation& how = runningInstallation());

// Starts executable with the arguments and waits for its ready byte; kills and reaps it
// when none comes in time ("new app failed to start").
base::Result<void> startUpdated(const std::string& executable, std::string_view version, const installation& how);

}  // namespace kubra::update
