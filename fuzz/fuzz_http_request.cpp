// Requests come from any local process: whatever bytes arrive, the front must never crash or
// hang, must hand a handler no body past its limit, and must answer only in HTTP.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "net/server.h"

namespace {

using namespace std::chrono_literals;
constexpr size_t kBody = 4096;

uint16_t port() {
    static std::unique_ptr<kubra::net::Server> server = [] {
        kubra::net::Options o;
        o.HeaderDeadline = 500ms;
        o.RequestDeadline = 1000ms;
        o.IdleTimeout = 200ms;
        o.RefusalLinger = 0ms;
        o.MaxHeaderBytes = 1024;
        o.MaxBodyBytes = kBody;
        o.Workers = 2;
        o.Admit = [](const kubra::net::Request& r) -> std::optional<kubra::net::Response> {
            if (r.Path == "/refuse") return kubra::net::Response{.Status = 401, .Body = "no\n"};
            return std::nullopt;
        };
        return std::make_unique<kubra::net::Server>(o, [](const kubra::net::Request& r) {
            if (r.Body.size() > kBody) std::abort();
            return kubra::net::Response{.Status = 200, .Body = std::to_string(r.Body.size())};
        });
    }();
    static const uint16_t p = *server->Start();
    return p;
}

}  // namespace

// The fuzzer's own timer interrupts system calls now and then; those are simply retried.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port());
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Closed connections linger a while in the kernel; a burst of them can use up the ports.
    while (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        if (errno == EISCONN) break;
        if (errno != EADDRNOTAVAIL && errno != EAGAIN && errno != EINTR && errno != EALREADY && errno != EINPROGRESS) {
            std::perror("connect");
            std::abort();
        }
        ::usleep(1000);
    }
    for (size_t at = 0; at < size;) {
        const ssize_t n = ::send(fd, data + at, size - at, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the server closed: it refused what it read
        at += size_t(n);
    }
    ::shutdown(fd, SHUT_WR);
    // The end of the input ends the connection: the server must close it soon, not at a deadline.
    std::string answer;
    char buf[65536];
    const auto until = std::chrono::steady_clock::now() + 5s;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd p{.fd = fd, .events = POLLIN, .revents = 0};
        const int ready = left.count() > 0 ? ::poll(&p, 1, int(left.count())) : 0;
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            std::fprintf(stderr, "the server kept a finished connection open; it answered %zu bytes:\n%s\n", answer.size(),
                         answer.c_str());
            std::abort();
        }
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        answer.append(buf, size_t(n));
    }
    ::close(fd);
    if (!answer.empty() && answer.rfind("HTTP/1.1 ", 0) != 0) {
        std::fprintf(stderr, "not an HTTP answer\n");
        std::abort();
    }
    return 0;
}
