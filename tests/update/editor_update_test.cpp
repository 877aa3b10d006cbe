// The built editor updating itself from a loopback HTTPS service: bundles made by
// tools/make-bundle, the release a second link of the same program at the next version.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "support/scratch_dir.h"
#include "update/version.h"

extern char** environ;

namespace kubra::update {
namespace {

namespace fs = std::filesystem;
using kubra::testing::FakeService;

// A program started with its standard error on a pipe that the test reads as it comes.
struct Running {
    pid_t pid = -1;
    int err = -1;
    std::string seen;

    // fd3, when not -1, becomes the program's descriptor 3.
    Running(const std::vector<std::string>& args, const std::vector<std::string>& env, const fs::path& cwd, int fd3 = -1) {
        std::vector<char*> argv, envp;
        std::vector<std::string> a = args, e = env;
        for (auto& s : a) argv.push_back(s.data());
        argv.push_back(nullptr);
        for (auto& s : e) envp.push_back(s.data());
        envp.push_back(nullptr);
        int fds[2];
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
        if (fd3 >= 0) posix_spawn_file_actions_adddup2(&fa, fd3, 3);
        posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
        EXPECT_EQ(::posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&fa);
        ::close(fds[1]);
        err = fds[0];
    }
    ~Running() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (err >= 0) ::close(err);
    }

    // Reads standard error until the text appears (true) or it ends or a minute passes.
    bool waitFor(std::string_view text) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        while (seen.find(text) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{.fd = err, .events = POLLIN, .revents = 0};
            if (::poll(&p, 1, int(left.count())) <= 0) return false;
            char buf[4096];
            const ssize_t n = ::read(err, buf, sizeof buf);
            if (n <= 0) return seen.find(text) != std::string::npos;
            seen.append(buf, size_t(n));
        }
        return true;
    }
    int exitStatus() {
        int ws = 0;
        ::waitpid(pid, &ws, 0);
        pid = -1;
        return WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
    }
};

std::vector<pid_t> runningFrom(const std::string& exe) {
    std::vector<pid_t> out;
    DIR* d = ::opendir("/proc");
    while (dirent* e = ::readdir(d)) {
        const pid_t pid = std::atoi(e->d_name);
        if (pid <= 0) continue;
        char buf[4096];
        const std::string link = "/proc/" + std::string(e->d_name) + "/exe";
        const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf);
        if (n > 0 && std::string_view(buf, size_t(n)) == exe) out.push_back(pid);
    }
    ::closedir(d);
    return out;
}

int makeBundle(const std::vector<std::string>& args) {
    std::string cmd = std::string("'") + MAKE_BUNDLE + "' --key '" + RELEASE_KEY + "'";
    for (const auto& a : args) cmd += " '" + a + "'";
    const int rc = std::system((cmd + " 2>/dev/null").c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

std::string manifestVersion(const fs::path& bundle) {
    const std::string m = kubra::testing::slurp(bundle / "Contents/bundle.json");
    const size_t at = m.find("\"version\": \"");
    return at == std::string::npos ? std::string() : m.substr(at + 12, m.find('"', at + 12) - at - 12);
}

TEST(EditorUpdate, AMadeBundleRefusesABadReleaseThenUpdatesAndRelaunchesItself) {
    if (!TEST_KEY_BUILT_IN) GTEST_SKIP() << "this build trusts a release key the tests cannot sign with";
    const fs::path dir = kubra::testing::FreshDir("editor-update");
    ASSERT_EQ(makeBundle({"--exe", KUBRA_EDITOR, "--version", KUBRA_RUNNING_VERSION, "--out", (dir / "Applications").string()}), 0);
    const fs::path zip = dir / "release.zip";
    ASSERT_EQ(makeBundle({"--exe", KUBRA_EDITOR_NEXT, "--version", KUBRA_NEXT_VERSION, "--out", (dir / "release").string(),
                          "--zip", zip.string()}),
              0);
    const fs::path installed = dir / "Applications/Kubra Editor.app";
    const std::string exe = (installed / "Contents/MacOS/kubra-editor").string();
    ASSERT_TRUE(verifyBundle(installed.string(), KUBRA_RUNNING_VERSION)) << "the built-in key trusts the test key";
    const auto before = kubra::testing::snapshot(installed);
    // Whatever happens, no editor started from the bundle outlives the test.
    struct reaper {
        std::string exe;
        ~reaper() {
            for (pid_t pid : runningFrom(exe)) ::kill(pid, SIGKILL);
        }
    } reap{exe};

    FakeService service(dir);
    const std::string archive = kubra::testing::slurp(zip);
    std::vector<std::string> env = {"HOME=" + dir.string(), "SDL_VIDEODRIVER=offscreen", "PATH=/usr/bin:/bin",
                                    "KUBRA_UPDATE_ORIGIN=" + service.origin, "SSL_CERT_FILE=" + service.caFile,
                                    "KUBRA_UPDATE_READY=stale"};

    // A release whose digest does not match is refused; the editor runs on untouched.
    service.release(KUBRA_NEXT_VERSION, archive, Platform(), std::string(64, '0'));
    {
        Running old({exe, "--update-now"}, env, dir);
        ASSERT_TRUE(old.waitFor("update: update checksum mismatch\n")) << old.seen;
        EXPECT_NE(old.seen.find("新版をダウンロードしています…\n"), std::string::npos) << old.seen;
        EXPECT_EQ(::kill(old.pid, 0), 0) << "the editor still runs";
    }
    EXPECT_EQ(kubra::testing::snapshot(installed), before) << "the bundle changed";

    // The good release: the old program ends with 0 and the new one runs from the same path.
    service.release(KUBRA_NEXT_VERSION, archive, Platform());
    Running old({exe, "--update-now"}, env, dir);
    ASSERT_TRUE(old.waitFor(std::string("Kubra Editor ") + KUBRA_NEXT_VERSION + " started after an update\n")) << old.seen;
    EXPECT_EQ(old.exitStatus(), 0) << old.seen;
    EXPECT_EQ(manifestVersion(installed), KUBRA_NEXT_VERSION);
    EXPECT_TRUE(verifyBundle(installed.string(), KUBRA_NEXT_VERSION));
    EXPECT_EQ(runningFrom(exe).size(), 1u) << "the new program runs from the installed path";
    // The relaunched program does not honour --update-now again, and nothing is left beside.
    EXPECT_EQ(old.seen.find("update: "), std::string::npos) << old.seen;
    for (const auto& e : fs::directory_iterator(dir / "Applications"))
        EXPECT_EQ(e.path().filename(), "Kubra Editor.app");
}

// The editor's side of the handshake: the first frame of a program started for its own
// version writes the ready byte once to the pipe on descriptor 3, and it says that it was
// started by an update instead of taking up --update-now.
TEST(EditorUpdate, ARelaunchedEditorConfirmsOnceAndSaysSo) {
    const fs::path dir = kubra::testing::FreshDir("editor-handshake");
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    std::vector<std::string> env = {"HOME=" + dir.string(), "SDL_VIDEODRIVER=offscreen", "PATH=/usr/bin:/bin",
                                    std::string("KUBRA_UPDATE_READY=") + KUBRA_RUNNING_VERSION};
    Running editor({KUBRA_EDITOR, "--update-now"}, env, dir, fds[1]);
    ::close(fds[1]);
    char byte = 0;
    ASSERT_EQ(::read(fds[0], &byte, 1), 1) << "the ready byte";
    EXPECT_EQ(byte, 1);
    // The editor closes its end after the byte, so the pipe ends: nothing more comes.
    EXPECT_EQ(::read(fds[0], &byte, 1), 0);
    ::close(fds[0]);
    ASSERT_TRUE(editor.waitFor(std::string("Kubra Editor ") + KUBRA_RUNNING_VERSION + " started after an update\n"))
        << editor.seen;
    EXPECT_EQ(::kill(editor.pid, 0), 0) << "the editor runs on";
}

TEST(EditorUpdate, ABatchRunIgnoresUpdateNow) {
    const fs::path dir = kubra::testing::FreshDir("editor-update-batch");
    std::vector<std::string> env = {"HOME=" + dir.string(), "SDL_VIDEODRIVER=offscreen", "PATH=/usr/bin:/bin",
                                    "KUBRA_UPDATE_ORIGIN=https://127.0.0.1:1"};
    Running run({KUBRA_EDITOR, "--update-now", "--smoke-png", "shot.png"}, env, dir);
    run.waitFor("\x01never");
    EXPECT_EQ(run.exitStatus(), 0) << run.seen;
    EXPECT_TRUE(fs::exists(dir / "shot.png"));
}

TEST(MakeBundle, SaysWhatIsWrongWithItsExitStatus) {
    const fs::path dir = kubra::testing::FreshDir("make-bundle");
    kubra::testing::writeFile(dir / "prog", "program");
    EXPECT_EQ(makeBundle({"--exe", (dir / "prog").string(), "--version", "1.0.0", "--out", (dir / "out").string()}), 0);
    EXPECT_EQ(makeBundle({"--exe", (dir / "prog").string(), "--version", "1.0.0", "--out", (dir / "out").string()}), 1)
        << "an existing bundle is never replaced";
    EXPECT_EQ(makeBundle({"--exe", (dir / "missing").string(), "--version", "1.0.0", "--out", (dir / "x").string()}), 1);
    EXPECT_EQ(makeBundle({"--version", "1.0.0"}), 2);
    const fs::path b = dir / "out/Kubra Editor.app";
    EXPECT_EQ(kubra::testing::slurp(b / "Contents/MacOS/kubra-editor"), "program");
    EXPECT_EQ(fs::status(b / "Contents/MacOS/kubra-editor").permissions(), fs::perms(0755));
    EXPECT_EQ(fs::file_size(b / "Contents/bundle.sig"), 64u);
}

}  // namespace
}  // namespace kubra::update
