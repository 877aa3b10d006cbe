#pragma once
// Runs the built editor as a script does: headless, with a private home folder (so the
// default workspace is the test's own) and standard error captured.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace kubra::testing {

namespace fs = std::filesystem;

struct EditorResult {
    int status = -1;
    bool stopped = false;  // killed when it outlived EditorOptions::stopAfter
    std::string err;
    std::string firstLine;  // of standard error, without the date-and-time prefix of log lines
    std::string lastLine;   // where a fatal message stands
    std::string out;        // standard output, when asked for
};

struct EditorOptions {
    bool display = true;      // false: no display variable at all, as on a build server
    bool captureOut = false;  // keep standard output in EditorResult::out
    std::vector<std::string> env;  // more variables, "NAME=value"
    // For a run that might wait forever (on a pipe it took for a file, say): it is killed
    // after this long, so that the test fails instead of hanging. Zero: no limit.
    std::chrono::milliseconds stopAfter{0};
};

inline std::string readAll(int fd) {
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
    return out;
}

inline EditorResult runEditor(const fs::path& dir, std::vector<std::string> args, const EditorOptions& opts = {}) {
    std::vector<std::string> env = {"HOME=" + dir.string(), "PATH=/usr/bin:/bin"};
    if (opts.display) env.push_back("SDL_VIDEODRIVER=offscreen");
    env.insert(env.end(), opts.env.begin(), opts.env.end());
    for (char** e = environ; *e; ++e)
        if (std::string_view(*e).starts_with("LIBGL") || std::string_view(*e).starts_with("GALLIUM") ||
            std::string_view(*e).starts_with("LP_NUM_THREADS="))
            env.push_back(*e);
    args.insert(args.begin(), KUBRA_EDITOR);
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    int pipefd[2];
    EXPECT_EQ(::pipe(pipefd), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    const fs::path outFile = dir / ".editor-stdout";
    if (opts.captureOut)
        posix_spawn_file_actions_addopen(&fa, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    else
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&fa, pipefd[0]);
    posix_spawn_file_actions_adddup2(&fa, pipefd[1], 2);
    pid_t pid = 0;
    const std::string cwd = fs::current_path();
    fs::current_path(dir);
    const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
    fs::current_path(cwd);
    posix_spawn_file_actions_destroy(&fa);
    ::close(pipefd[1]);
    EditorResult r;
    if (rc != 0) {
        ::close(pipefd[0]);
        return r;
    }
    if (opts.stopAfter.count() == 0) {
        r.err = readAll(pipefd[0]);
    } else {
        const auto end = std::chrono::steady_clock::now() + opts.stopAfter;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd p{pipefd[0], POLLIN, 0};
            const int ready = left.count() > 0 ? ::poll(&p, 1, int(left.count())) : 0;
            if (ready < 0 && errno == EINTR) continue;
            if (ready == 0) {
                ::kill(pid, SIGKILL);
                r.stopped = true;
                break;
            }
            char buf[4096];
            const ssize_t n = ::read(pipefd[0], buf, sizeof buf);
            if (n <= 0) break;
            r.err.append(buf, size_t(n));
        }
    }
    ::close(pipefd[0]);
    int ws = 0;
    ::waitpid(pid, &ws, 0);
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
    if (opts.captureOut) {
        if (const int fd = ::open(outFile.c_str(), O_RDONLY); fd >= 0) {
            r.out = readAll(fd);
            ::close(fd);
        }
        fs::remove(outFile);
    }
    auto unprefixed = [](std::string line) {
        // "2026/12/31 02:59:10 message"
        if (line.size() > 20 && line[4] == '/' && line[7] == '/' && line[13] == ':' && line[16] == ':')
            line = line.substr(20);
        return line;
    };
    r.firstLine = unprefixed(r.err.substr(0, r.err.find('\n')));
    std::string trimmed = r.err;
    while (!trimmed.empty() && trimmed.back() == '\n') trimmed.pop_back();
    r.lastLine = unprefixed(trimmed.substr(trimmed.rfind('\n') == std::string::npos ? 0 : trimmed.rfind('\n') + 1));
    return r;
}

}  // namespace kubra::testing
