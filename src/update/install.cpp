/*
 * Replaces the running bundle with a downloaded release and starts it, undoing the swap when the
 * new program does not report back. NoteStartup records the process's own state, which
 * runningInstallation copies into the settings Install works from. Install checks the current
 * bundle, downloads and checks the new one beside it, exchanges the two and calls startUpdated,
 * which waits on a pipe. In the new process NoteStartup finds that pipe on descriptor 3 and
 * ConfirmStartup writes the byte that ends the wait.
 */
#include "update/install.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>

#include "base/files.h"
#include "base/log.h"

extern char** environ;

namespace kubra::update {

namespace {

startup& noted() {
    static startup s;
    return s;
}
// Set before the pipe is checked or written, so the handshake is tried at most once even when that
// attempt fails.
bool confirmed = false;
// The pipe found on descriptor 3 at start; the byte goes only to that same pipe.
dev_t readyDev = 0;
ino_t readyIno = 0;

const base::Error kNotWritable("install in a writable Applications folder");

struct fileIdentity {
    dev_t dev;
    ino_t ino;
};

// Device and inode together tell whether a path still names the same file, which a comparison of
// paths could not show.
base::Result<fileIdentity> identity(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return base::sysError("stat", path, errno);
    return fileIdentity{st.st_dev, st.st_ino};
}

// A bundle can be replaced only where its folder may be written: not on a read-only
// mount, and not when the bundle is itself a mount point (the exchange cannot move it).
bool replaceable(const std::string& bundle) {
    const std::string parent = base::DirOf(bundle);
    struct stat b {}, p {};
    if (::lstat(bundle.c_str(), &b) != 0 || !S_ISDIR(b.st_mode) || ::stat(parent.c_str(), &p) != 0) return false;
    if (b.st_dev != p.st_dev) return false;
    struct statvfs fs {};
    if (::statvfs(parent.c_str(), &fs) != 0 || (fs.f_flag & ST_RDONLY)) return false;
    return ::access(parent.c_str(), W_OK) == 0;
}

}  // namespace

void NoteStartup(int argc, char** argv) {
    startup& s = noted();
    char buf[PATH_MAX];
    // readlink adds no terminating zero, so the string is built from the returned length.
    if (const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1); n > 0) s.executable.assign(buf, size_t(n));
    if (::getcwd(buf, sizeof buf)) s.workdir = buf;
    // The min keeps the range valid when argc is 0 and there is no program name to skip.
    s.args.assign(argv + std::min(argc, 1), argv + argc);
    const std::string var(kReadyVariable);
    if (const char* v = std::getenv(var.c_str())) s.ready = v;
    ::unsetenv(var.c_str());
    struct stat st {};
    if (::fstat(3, &st) == 0 && S_ISFIFO(st.st_mode)) {
        s.readyPipe = true;
        readyDev = st.st_dev;
        readyIno = st.st_ino;
        ::fcntl(3, F_SETFD, FD_CLOEXEC);
    }
}

const startup& Startup() { return noted(); }

void ConfirmStartup(std::string_view version) {
    if (confirmed) return;
    const startup& s = noted();
    if (version.empty() || s.ready != version) return;
    confirmed = true;
    struct stat st {};
    // Descriptor 3 may have been closed and reused since the start, so its device and inode must
    // still match the noted ones before anything is written to it.
    if (!s.readyPipe || ::fstat(3, &st) != 0 || !S_ISFIFO(st.st_mode) || st.st_dev != readyDev || st.st_ino != readyIno)
        return;
    const char one = 1;
    while (::write(3, &one, 1) < 0 && errno == EINTR) {
    }
    ::close(3);
}

// RENAME_EXCHANGE needs both paths to exist on one filesystem. Calling it again with the same
// paths restores the first state, which is how Install rolls back.
base::Result<void> exchangePaths(const std::string& a, const std::string& b) {
    if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) != 0)
        return base::sysError("exchange", a, errno);
    return {};
}

installation runningInstallation() {
    installation how;
    how.executable = noted().executable;
    how.workdir = noted().workdir;
    how.args = noted().args;
    return how;
}

base::Result<void> startUpdated(const std::string& executable, std::string_view version, const installation& how) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return base::sysError("pipe", "", errno);
    // The write end must not already be descriptor 3, or dup2 would keep it close-on-exec.
    if (fds[1] == 3) {
        // Asking for a descriptor of at least 4 keeps the copy off 3.
        const int moved = ::fcntl(fds[1], F_DUPFD_CLOEXEC, 4);
        ::close(fds[1]);
        fds[1] = moved;
        if (moved < 0) {
            ::close(fds[0]);
            return base::sysError("pipe", "", errno);
        }
    }
    // The environment as it is, with the handshake variable replaced: a stale value this
    // program carries must not reach the new one first.
    const std::string var = std::string(kReadyVariable) + "=";
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (!std::string_view(*e).starts_with(var)) env.emplace_back(*e);
    env.push_back(var + std::string(version));
    std::vector<std::string> args = how.args;
    args.insert(args.begin(), executable);
    // These arrays point into the strings of args and env, so neither vector may change until
    // posix_spawn has returned.
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    // dup2 leaves its copy without close-on-exec, so the new program keeps descriptor 3 while both
    // original pipe ends close at exec.
    posix_spawn_file_actions_adddup2(&fa, fds[1], 3);
    if (!how.workdir.empty()) posix_spawn_file_actions_addchdir_np(&fa, how.workdir.c_str());
    pid_t pid = 0;
    // posix_spawn returns its error number instead of setting errno, hence rc goes into the error
    // below.
    const int rc = ::posix_spawn(&pid, executable.c_str(), &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return base::sysError("start", executable, rc);
    }

    bool ready = false;
    const auto deadline = std::chrono::steady_clock::now() + how.startWait;
    for (;;) {
        // The remaining time is computed anew on each pass, so a signal cannot extend the wait:
        // interrupted after 30 s of 90 s, the next poll gets 60 s.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{.fd = fds[0], .events = POLLIN, .revents = 0};
        const int n = ::poll(&p, 1, int(std::min<int64_t>(left.count(), INT_MAX)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        char byte = 0;
        ssize_t got;
        while ((got = ::read(fds[0], &byte, 1)) < 0 && errno == EINTR) {
        }
        // With this process's write end closed, a new program that exits without confirming makes
        // read return 0, and the wait ends early as a failure.
        ready = got == 1 && byte == 1;
        break;
    }
    ::close(fds[0]);
    if (ready) return {};
    ::kill(pid, SIGKILL);
    // Reaping the child here means it is gone before Install exchanges the bundles back.
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return base::Error("new app failed to start");
}

base::Result<void> Install(const Client& client, std::string_view current, std::string_view target,
                           base::Chan<std::string>& progress, const installation& how) {
    const std::string& exe = how.executable;
    if (exe.empty()) return base::Error("cannot find executable path");
    // Three steps up from the executable: "/opt/K.app/Contents/MacOS/name" gives "/opt/K.app". The
    // test below rebuilds the path from that bundle and requires an exact match.
    const std::string bundle = base::DirOf(base::DirOf(base::DirOf(exe)));
    if (!bundle.ends_with(".app") || exe != bundle + "/Contents/MacOS/" + std::string(kExecutableName) ||
        !replaceable(bundle))
        return kNotWritable;
    TRY(verifyBundle(bundle, current, how.trust));
    const fileIdentity before = TRY(identity(exe));

    // The folder is made next to the bundle because the exchange cannot cross filesystems. mkdtemp
    // writes the final name into temp itself.
    std::string temp = base::DirOf(bundle) + "/.Kubra-update-XXXXXX";
    if (!::mkdtemp(temp.data())) return base::sysError("mkdtemp", temp, errno);
    bool keepTemp = false;
    // Holds references, so setting keepTemp later still takes effect, and the folder is removed on
    // each early return as well.
    struct cleanup {
        const std::string& path;
        const bool& keep;
        ~cleanup() {
            std::error_code ec;
            if (!keep) std::filesystem::remove_all(path, ec);
        }
    } removeTemp{temp, keepTemp};

    // Only logged, not sent: the two later stages are the ones that use the progress channel.
    base::LogLine(kDownloading);
    TRY(client.downloadUpdate(temp, current, target, how.counter));

    progress.send(std::string(kVerifying));
    base::LogLine(kVerifying);
    const std::string fresh = temp + "/Kubra Editor.app";
    TRY(verifyBundle(fresh, target, how.trust));

    if (how.beforeSwap) how.beforeSwap();
    // The download can take minutes, so the executable is identified again right before the swap;
    // a file replaced or removed meanwhile stops the installation with nothing moved.
    auto after = identity(exe);
    if (!after || after->dev != before.dev || after->ino != before.ino) return base::Error("installation changed");

    progress.send(std::string(kStarting));
    base::LogLine(kStarting);
    // From here the bundle path holds the new release and fresh holds the old one, so exe now
    // names the new program.
    TRY(how.exchange(bundle, fresh));
    auto started = startUpdated(exe, target, how);
    // Returning runs the cleanup, which deletes the old bundle along with the temporary folder.
    if (started) return {};
    if (auto back = how.exchange(bundle, fresh); !back) {
        // The old bundle is still inside the temporary folder and is the only way back, so the
        // folder is kept and its path goes into the error.
        keepTemp = true;
        return base::wrap(std::move(back).error(), "backup " + fresh);
    }
    return started;
}

}  // namespace kubra::update
