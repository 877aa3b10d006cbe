// The workspace and game view headers name kubra::studio, so they come before the studio record.
#include "editor/game/game_view.h"
#include "editor/workspace/workspace_ui.h"
#include "editor/direct/direct_command.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "base/flags.h"
#include "base/log.h"
#include "editor/direct/direct_game.h"
#include "editor/direct/motion_director.h"
#include "editor/motion/plan_source.h"
#include "editor/scene/scene_studio.h"
#include "editor/shell/launch.h"
#include "editor/shell/studio.h"
#include "editor/shell/workbench.h"
#include "editor/viewport/orbit_viewport.h"
#include "engine/input.h"
#include "studio/mcp_stdio.h"

namespace kubra::editor {

namespace {

// Set by SIGINT and SIGTERM: the run ends as when the window is closed.
std::atomic<bool> gInterrupted{false};

extern "C" void onInterrupt(int) { gInterrupted.store(true); }

// The temporary workspace, removed with everything in it on every way out of the command.
class scratchFolder {
public:
    static base::Result<scratchFolder> make() {
        std::error_code ec;
        std::filesystem::path base = std::filesystem::temp_directory_path(ec);
        if (ec) base = "/tmp";
        std::string pattern = (base / "kubra-direct-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) return base::sysError("mkdtemp", pattern, errno);
        scratchFolder f;
        f.path_ = pattern;
        return f;
    }
    scratchFolder() = default;
    scratchFolder(scratchFolder&& o) noexcept : path_(std::exchange(o.path_, {})) {}
    scratchFolder& operator=(scratchFolder&&) = delete;
    ~scratchFolder() {
        if (path_.empty()) return;
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
        if (ec) base::Logf("remove {}: {}", path_, ec.message());
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Standard output carries protocol messages only: the server writes to a private copy of
// it, and descriptor 1 points at standard error while the command runs, so whatever else
// prints lands in the log.
class protocolOutput {
public:
    static base::Result<protocolOutput> take() {
        const int fd = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
        if (fd < 0) return base::sysError("dup", "standard output", errno);
        std::fflush(stdout);
        if (::dup2(2, 1) < 0) {
            const int en = errno;
            ::close(fd);
            return base::sysError("dup2", "standard error", en);
        }
        protocolOutput p;
        p.fd_ = fd;
        return p;
    }
    protocolOutput() = default;
    protocolOutput(protocolOutput&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    protocolOutput& operator=(protocolOutput&&) = delete;
    ~protocolOutput() {
        if (fd_ < 0) return;
        std::fflush(stdout);
        ::dup2(fd_, 1);
        ::close(fd_);
    }
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

// The window's game, ended early by an interrupt.
class directWindow : public directGame {
public:
    using directGame::directGame;
    base::Result<void> Update() override {
        if (gInterrupted.load()) return engine::Termination();
        return directGame::Update();
    }
};

}  // namespace

bool sceneExtension(std::string_view path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return false;
    return path.substr(dot) == ".kubscene";
}

base::Result<void> directCommand(const std::vector<std::string>& args) {
    base::FlagSet fs("direct");
    std::string* scenePath = fs.String("scene", "", "入力 .kubscene");
    std::string* outPath = fs.String("out", "", "採用案の新規 .kubscene (省略時は検品のみ)");
    TRY(fs.Parse(args));
    if (!fs.Args().empty() || !sceneExtension(*scenePath) || (!outPath->empty() && !sceneExtension(*outPath)))
        return base::Error(std::string(kDirectUsage));
    // From here on nothing but the protocol reaches standard output.
    auto output = protocolOutput::take();
    if (!output) return output.error();
    auto scene = planSource(*scenePath);
    if (!scene) return scene.error();
    if (!scene->manifest.Animation) return base::Error("動作がありません");

    std::signal(SIGPIPE, SIG_IGN);
    struct sigaction sa {};
    sa.sa_handler = onInterrupt;
    sigemptyset(&sa.sa_mask);
    struct sigaction oldInt {}, oldTerm {};
    ::sigaction(SIGINT, &sa, &oldInt);
    ::sigaction(SIGTERM, &sa, &oldTerm);
    struct restoreSignals {
        struct sigaction i, t;
        ~restoreSignals() {
            ::sigaction(SIGINT, &i, nullptr);
            ::sigaction(SIGTERM, &t, nullptr);
        }
    } restore{oldInt, oldTerm};

    // The folder goes last, after the studio that works in it.
    auto folder = scratchFolder::make();
    if (!folder) return folder.error();
    auto built = newStudio("");
    if (!built) return built.error();
    studio& s = **built;
    TRY(openWorkspace(s.workspace, folder->path()));
    // The studio's own draw never runs here; it only has to behave as in a batch run.
    s.outputs.batch = true;
    s.flipbook.poseFPS = 10;
    if (!haveDisplay()) {
        base::Logf("no display: the director window runs off-screen");
        ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    }
    auto orbit = newOrbit();
    if (!orbit) return orbit.error();
    s.orbit = std::make_unique<orbitViewport>(std::move(*orbit));
    TRY(startWorkbench(s, "", "1440x900"));
    restoreScene(s, *scene);

    directWindow game(s);
    motionDirector director(std::move(*scene), *outPath,
                            [&game](std::stop_token stop, std::shared_ptr<const animation::Library> book, int64_t id,
                                    int64_t tick) { return game.render(stop, std::move(book), id, tick); });
    auto server = director.server();
    std::stop_source serving;
    std::thread serverThread([&] {
        auto r = kubra::studio::ServeLines(*server, 0, output->fd(), serving.get_token());
        game.done.send(r ? std::nullopt : std::optional<base::Error>(r.error()));
    });
    // Whatever ends the loop ends the server, and any render waiting for a frame, at once.
    struct endServing {
        std::stop_source& stop;
        std::thread& thread;
        ~endServing() {
            stop.request_stop();
            if (thread.joinable()) thread.join();
        }
    } end{serving, serverThread};

    if (gInterrupted.load()) return {};
    engine::SetWindowClosingHandled(false);
    return engine::RunGame(game, {.Title = "Kubra · Motion Director", .Width = 480, .Height = 270,
                                  .TicksPerSecond = kDirectTicksPerSecond, .KeepScreen = true});
}

}  // namespace kubra::editor
