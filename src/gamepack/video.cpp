/*
 * Pipes raw RGBA frames into an external encoder process and returns the MP4 it writes to its
 * standard output. encodeVideoWith starts the child, and the caller's FrameWriter sends frames
 * through VideoInput to Encoder::write. Every wait for room also drains the child's output, since
 * both sides would otherwise block on full pipes. The first failure is kept in Encoder and ends
 * the child. After the last frame the input is closed, the output read to its end and the exit
 * status checked.
 */
#include "gamepack/video.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>

extern char** environ;

namespace kubra::gamepack {

namespace {

constexpr std::string_view kNeedFFmpeg = "動画には ffmpeg が必要です。video を省略すると PNG で確認できます。";
constexpr std::string_view kFailed = "MP4 の生成に失敗しました。video を省略すると PNG で確認できます。";
constexpr std::string_view kTooLarge = "動画が 4 MiB を超えました。区間を短くしてください";
constexpr size_t kStderrKeep = 4096;
constexpr auto kPollSlice = std::chrono::milliseconds(100);

// A child that stops reading makes our writes fail with EPIPE instead of ending us.
void ignoreBrokenPipes() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction old {};
        // The setting is process-wide, so it is changed only where the default action is in force;
        // a handler installed elsewhere stays.
        if (sigaction(SIGPIPE, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) {
            struct sigaction ign {};
            ign.sa_handler = SIG_IGN;
            sigemptyset(&ign.sa_mask);
            sigaction(SIGPIPE, &ign, nullptr);
        }
    });
}

void closeFd(int& fd) {
    if (fd >= 0) close(fd);
    // −1 marks a closed pipe: closing it again does nothing, and waitReady leaves it out.
    fd = -1;
}

Error failed(std::string_view why) { return Error(std::string(kFailed) + std::string(why)); }

}  // namespace

// One running encoder process and the pipes to it.
struct Encoder {
    const EncoderSettings& settings;
    // Held by value, so the deadline can be shortened without touching the caller's context.
    Context ctx;
    pid_t pid = -1;
    int in = -1, out = -1, err = -1;
    std::string output, errText;
    std::optional<Error> failure;  // set once; every later write reports it
    bool reaped = false;
    int status = 0;

    VideoInput input() { return VideoInput(*this); }

    ~Encoder() {
        closeFd(in);
        closeFd(out);
        closeFd(err);
        kill();
    }

    void kill() {
        // Once reaped, the pid may belong to another process and must not be signalled.
        if (pid > 0 && !reaped) {
            ::kill(pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
            reaped = true;
        }
    }

    std::string processError() const {
        std::string why;
        if (WIFEXITED(status)) why = fmt::format("exit status {}", WEXITSTATUS(status));
        else if (WIFSIGNALED(status)) why = fmt::format("signal: {}", strsignal(WTERMSIG(status)));
        else why = "ended abnormally";
        std::string tail = errText;
        while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r' || tail.back() == ' ')) tail.pop_back();
        // Only the last line is reported: "a\nbad size\n" with exit code 1 gives "exit status 1:
        // bad size". Trailing newlines must go first, or this would find an empty line.
        if (auto nl = tail.rfind('\n'); nl != std::string::npos) tail = tail.substr(nl + 1);
        if (!tail.empty()) why += ": " + tail;
        return why;
    }

    void fail(Error e) {
        // The first error stays, because ending the child makes later steps fail with less telling
        // ones.
        if (!failure) failure = std::move(e);
        closeFd(in);
        kill();
    }

    // Waits until a pipe is ready or the slice ends; checks the context on every wake.
    bool contextAlive() {
        if (ctx.Stop.stop_requested()) {
            fail(failed("canceled"));
            return false;
        }
        if (Context::Clock::now() >= ctx.Deadline) {
            fail(failed(fmt::format("killed after the time limit of {} ms", settings.TimeLimit.count())));
            return false;
        }
        return true;
    }

    bool waitReady(bool writing, bool& canWrite) {
        canWrite = false;
        if (!contextAlive()) return false;
        const auto now = Context::Clock::now();
        // A stop request does not wake poll, so no wait lasts longer than 100 ms before the
        // context is checked again.
        const auto slice = std::min<Context::Clock::duration>(ctx.Deadline - now, kPollSlice);
        pollfd fds[3];
        nfds_t n = 0;
        int wi = -1, oi = -1, ei = -1;
        if (writing && in >= 0) wi = int(n), fds[n++] = {in, POLLOUT, 0};
        if (out >= 0) oi = int(n), fds[n++] = {out, POLLIN, 0};
        if (err >= 0) ei = int(n), fds[n++] = {err, POLLIN, 0};
        // Rounded up, because a rest below one millisecond would become 0 and make the loop spin
        // until the deadline.
        const int ms = int(std::chrono::ceil<std::chrono::milliseconds>(slice).count());
        const int rc = poll(fds, n, ms);
        if (rc < 0) {
            // Reports no room to write, so the caller simply goes round again.
            if (errno == EINTR) return true;
            fail(failed(fmt::format("poll: {}", base::errnoText(errno))));
            return false;
        }
        // Any event counts, not just POLLIN: when the child closes its end, poll may report only
        // POLLHUP, and the read must still see the end of the stream.
        if (oi >= 0 && fds[oi].revents) {
            if (!drain(out, output, true)) return false;
        }
        if (ei >= 0 && fds[ei].revents) drain(err, errText, false);
        // This is also set on POLLERR, when the child has closed its input; the write then gets
        // EPIPE and leads to endedEarly.
        if (wi >= 0 && fds[wi].revents) canWrite = true;
        return true;
    }

    // Reads what is there; the MP4 is capped, the diagnostics keep their tail.
    bool drain(int& fd, std::string& into, bool capped) {
        char buf[1 << 16];
        for (;;) {
            const ssize_t got = read(fd, buf, sizeof buf);
            if (got > 0) {
                into.append(buf, size_t(got));
                if (capped && into.size() > settings.MaxBytes) {
                    // Past the cap the result is refused anyway: stop reading and end it.
                    fail(Error(std::string(kTooLarge)));
                    return false;
                }
                // Trims to the last 4096 bytes only once 8192 are exceeded, so not every read has
                // to move the text.
                if (!capped && into.size() > 2 * kStderrKeep) into.erase(0, into.size() - kStderrKeep);
                continue;
            }
            if (got == 0) {
                closeFd(fd);
                return true;
            }
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
            closeFd(fd);
            return true;
        }
    }

    // The encoder stopped taking frames: reap it and report why.
    void endedEarly() {
        closeFd(in);
        // Collect what it still says; it has ended or is about to.
        bool w;
        while ((out >= 0 || err >= 0) && !failure && waitReady(false, w)) {}
        if (failure) return;
        reapWithin();
        if (failure) return;
        // Even exit status 0 is a failure here, since frames were still being written.
        fail(failed(WIFEXITED(status) && WEXITSTATUS(status) == 0 ? std::string("stopped reading its input")
                                                                   : processError()));
    }

    void reapWithin() {
        while (!reaped) {
            // A blocking wait would ignore the deadline and could hang on a child that is itself
            // blocked writing to a full pipe.
            const pid_t r = waitpid(pid, &status, WNOHANG);
            if (r == pid) {
                reaped = true;
                return;
            }
            if (r < 0 && errno != EINTR) {
                // Set before fail, so that kill does not signal or wait for this pid again.
                reaped = true;
                status = 0;
                fail(failed(fmt::format("wait: {}", base::errnoText(errno))));
                return;
            }
            if (out >= 0 || err >= 0) {
                bool w;
                if (!waitReady(false, w)) return;
            } else {
                if (!contextAlive()) return;
                // With both pipes closed there is nothing to poll, so the exit is checked about
                // once a millisecond.
                usleep(1000);
            }
        }
    }

    Result<void> write(std::string_view bytes) {
        while (!bytes.empty()) {
            if (failure) return *failure;
            bool canWrite = false;
            // Every path on which waitReady returns false has called fail, so failure is set here.
            if (!waitReady(true, canWrite)) return *failure;
            if (!canWrite) continue;
            const ssize_t n = ::write(in, bytes.data(), bytes.size());
            if (n > 0) {
                // The non-blocking pipe may take just part of the data. A 480 × 270 frame has
                // 518,400 bytes and can need several rounds.
                bytes.remove_prefix(size_t(n));
            } else if (n < 0 && errno == EPIPE) {
                endedEarly();
                return *failure;
            } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                fail(failed(fmt::format("write: {}", base::errnoText(errno))));
                return *failure;
            }
        }
        return failure ? Result<void>(*failure) : Result<void>();
    }
};

Result<void> VideoInput::Write(std::string_view bytes) { return e_.write(bytes); }

std::vector<std::string> videoArguments(int width, int height) {
    // Options before -i describe the raw input, those after it the output. The movflags make a
    // fragmented MP4, because a pipe can't be rewound to fill in the index afterwards. With
    // yuv420p, libx264 needs an even width and height.
    return {"-v",       "error",   "-f",      "rawvideo", "-pix_fmt", "rgba",     "-s",
            fmt::format("{}x{}", width, height), "-r", "60", "-i", "pipe:0", "-an", "-c:v",
            "libx264",  "-threads", "2",      "-preset",  "veryfast", "-crf",     "16",
            "-pix_fmt", "yuv420p", "-movflags", "frag_keyframe+empty_moov", "-f", "mp4", "pipe:1"};
}

Result<std::string> encodeVideoWith(const EncoderSettings& settings, const Context& caller, int width, int height,
                                    const FrameWriter& writeFrames) {
    ignoreBrokenPipes();
    Encoder e{settings, caller};
    const auto limit = Context::Clock::now() + settings.TimeLimit;
    if (limit < e.ctx.Deadline) e.ctx.Deadline = limit;

    int inPipe[2], outPipe[2], errPipe[2];
    // O_CLOEXEC keeps these descriptors out of other children started meanwhile; a stray copy of a
    // write end would hide the end of the stream. The copies made by dup2 below lack the flag and
    // reach the encoder.
    if (pipe2(inPipe, O_CLOEXEC) < 0) return base::sysError("pipe", "ffmpeg", errno);
    if (pipe2(outPipe, O_CLOEXEC) < 0) {
        // Saved first, because close may overwrite errno.
        const int en = errno;
        close(inPipe[0]), close(inPipe[1]);
        return base::sysError("pipe", "ffmpeg", en);
    }
    if (pipe2(errPipe, O_CLOEXEC) < 0) {
        const int en = errno;
        close(inPipe[0]), close(inPipe[1]), close(outPipe[0]), close(outPipe[1]);
        return base::sysError("pipe", "ffmpeg", en);
    }
    // From here the Encoder owns our three ends, and its destructor closes them on every return.
    e.in = inPipe[1];
    e.out = outPipe[0];
    e.err = errPipe[0];

    std::vector<std::string> args = settings.Arguments.empty() ? videoArguments(width, height) : settings.Arguments;
    args.insert(args.begin(), settings.Program);
    std::vector<char*> argv;
    // The pointers refer to the strings in args, which must stay unchanged until the spawn.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, inPipe[0], 0);
    posix_spawn_file_actions_adddup2(&fa, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&fa, errPipe[1], 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    // Ignored signals stay ignored across exec, so the child would inherit our SIGPIPE setting
    // without this reset.
    sigaddset(&defaults, SIGPIPE);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    const int rc = posix_spawnp(&e.pid, settings.Program.c_str(), &fa, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    // Our copies of the child's ends must go, or reads would never reach the end of the stream and
    // writes would never get EPIPE.
    close(inPipe[0]), close(outPipe[1]), close(errPipe[1]);
    if (rc != 0) {
        // After a failed spawn the pid is unspecified; −1 keeps the destructor from signalling it.
        e.pid = -1;
        // The system error stays as the cause, so callers can tell a missing program apart.
        return base::prefix(base::sysError("start", settings.Program, rc), kNeedFFmpeg);
    }
    // Affects only our ends; the child's ends are separate open files and stay blocking.
    for (int fd : {e.in, e.out, e.err}) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    // Room for a few frames in the pipe, so the encoder rarely waits for us; a refusal of
    // the larger size only costs speed.
    fcntl(e.in, F_SETPIPE_SZ, 1 << 20);

    VideoInput input = e.input();
    if (auto r = writeFrames(e.ctx, input); !r) return r.error();  // the writer's own error wins
    // Catches a writer that returned success although one of its writes had failed.
    if (e.failure) return *e.failure;

    // All frames are in: let it finish, reading everything it writes.
    closeFd(e.in);
    bool w;
    while ((e.out >= 0 || e.err >= 0) && !e.failure && e.waitReady(false, w)) {}
    // Closed pipes don't prove that the child has exited, so its status is still awaited under the
    // deadline.
    if (!e.failure) e.reapWithin();
    if (e.failure) return *e.failure;
    if (!WIFEXITED(e.status) || WEXITSTATUS(e.status) != 0) return failed(e.processError());
    return std::move(e.output);
}

Result<std::string> EncodeVideo(const Context& ctx, int width, int height, const FrameWriter& writeFrames) {
    return encodeVideoWith(EncoderSettings{}, ctx, width, height, writeFrames);
}

}  // namespace kubra::gamepack
