#pragma once
// A loopback TCP client that sends exactly the bytes a test gives it, for driving an HTTP
// server the way slow or hostile clients do. Reads give up after a few seconds, so a test
// that expects a close never hangs.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>

namespace kubra::testing {

class RawClient {
public:
    explicit RawClient(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        const int one = 1;
        if (connected_) ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~RawClient() {
        if (fd_ >= 0) ::close(fd_);
    }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;
    RawClient(RawClient&& o) noexcept : fd_(o.fd_), connected_(o.connected_), pending_(std::move(o.pending_)) { o.fd_ = -1; }

    bool connected() const { return connected_; }

    // False once the server closed or reset the connection.
    bool send(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            bytes.remove_prefix(size_t(n));
        }
        return true;
    }

    // One whole answer with a Content-Length body: its head and body, or "" when the
    // connection ended (or nothing came within the wait) before a whole answer arrived.
    std::string response(std::chrono::milliseconds wait = std::chrono::milliseconds(5000)) {
        const auto until = std::chrono::steady_clock::now() + wait;
        for (;;) {
            const size_t end = pending_.find("\r\n\r\n");
            if (end != std::string::npos) {
                const std::string head = pending_.substr(0, end + 4);
                size_t length = 0;
                for (std::string_view name : {"Content-Length: ", "content-length: "}) {
                    const size_t at = head.find(name);
                    if (at != std::string::npos) length = std::strtoull(head.c_str() + at + name.size(), nullptr, 10);
                }
                if (head.starts_with("HTTP/1.1 100 ")) length = 0;
                if (pending_.size() >= end + 4 + length) {
                    std::string out = pending_.substr(0, end + 4 + length);
                    pending_.erase(0, out.size());
                    return out;
                }
            }
            if (!fill(until)) return "";
        }
    }

    // True when the server ends the connection (an orderly close or a reset) within the
    // wait without sending anything more.
    bool closedQuietly(std::chrono::milliseconds wait = std::chrono::milliseconds(5000)) {
        const auto until = std::chrono::steady_clock::now() + wait;
        const size_t before = pending_.size();
        while (fill(until)) {
        }
        return ended_ && pending_.size() == before;
    }

    bool ended() const { return ended_; }

private:
    // Reads what is there; false at the end of the connection or of the wait.
    bool fill(std::chrono::steady_clock::time_point until) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{.fd = fd_, .events = POLLIN, .revents = 0};
        if (::poll(&p, 1, int(left.count())) <= 0) return false;
        char buf[65536];
        const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n <= 0) {
            ended_ = true;
            return false;
        }
        pending_.append(buf, size_t(n));
        return true;
    }

    int fd_ = -1;
    bool connected_ = false;
    bool ended_ = false;
    std::string pending_;
};

}  // namespace kubra::testing
