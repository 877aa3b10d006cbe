#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace boost::asio::ssl {
class context;
}

namespace kubra::net {

using base::Error;
using base::Result;

// The limits every loopback server of the product keeps unless its owner says otherwise.
// The request line and headers must arrive within kHeaderDeadline of the connection's
// opening (or of the previous answer on a kept-alive connection), the whole request within
// kRequestDeadline; a request that misses either is closed without an answer.
inline constexpr std::chrono::milliseconds kHeaderDeadline{4'000};
inline constexpr std::chrono::milliseconds kRequestDeadline{15'000};
inline constexpr std::chrono::milliseconds kWriteDeadline{30'000};
// A kept-alive connection that starts no new request within this time is closed.
inline constexpr std::chrono::milliseconds kIdleTimeout{2'000};
// After a refusal the front stops reading and keeps the socket this long before it closes,
// so the client reads the answer rather than a reset.
inline constexpr std::chrono::milliseconds kRefusalLinger{500};
inline constexpr size_t kMaxHeaderBytes = 16'384;  // request line and fields together
inline constexpr size_t kMaxBodyBytes = 262'144;   // decoded bytes, whatever the transfer coding
// Past this many open connections the oldest one that has no request under way is closed to
// make room for a new one; when every one has, the new one is closed as soon as accepted.
inline constexpr size_t kMaxConnections = 256;
inline constexpr size_t kWorkers = 4;
// Event-loop threads that read and answer connections; each connection stays on one.
inline constexpr size_t kLoops = 4;

using Fields = std::vector<std::pair<std::string, std::string>>;

struct Request {
    std::string Method;
    std::string Target;  // as sent
    std::string Path;    // the target without its query
    Fields Headers;      // in the order sent
    std::string Body;    // decoded

    // The first field of that name (compared without letter case); empty when absent.
    std::string_view Header(std::string_view name) const;
    bool Has(std::string_view name) const;
};

struct Response {
    int Status = 200;
    Fields Headers;  // Content-Length and Connection are the front's own
    std::string Body;

    void Set(std::string name, std::string value) { Headers.emplace_back(std::move(name), std::move(value)); }
};

// Runs on the worker pool, never on the event loop; it may take long.
using Handler = std::function<Response(const Request&)>;
// Builds the answers the front gives by itself: 413 (body too large), 431 (headers too
// large) and 400 (a request it cannot parse, or one with more than one Host field). `head`
// holds what was read of the request (for a 413 its whole header, otherwise possibly
// nothing); a 413 comes only after the admission check let the header pass. Without one the
// answers have an empty body.
using Refusal = std::function<Response(int status, const Request& head)>;
// Looks at a request's header on the event loop before any of its body is read; an answer
// it returns is sent instead of calling the handler, and the connection is closed. It must
// be quick.
using Admission = std::function<std::optional<Response>(const Request& head)>;

struct Options {
    std::string Address = "127.0.0.1";
    uint16_t Port = 0;  // 0: chosen by the system
    std::chrono::milliseconds HeaderDeadline = kHeaderDeadline;
    std::chrono::milliseconds RequestDeadline = kRequestDeadline;
    std::chrono::milliseconds WriteDeadline = kWriteDeadline;
    std::chrono::milliseconds IdleTimeout = kIdleTimeout;
    std::chrono::milliseconds RefusalLinger = kRefusalLinger;
    size_t MaxHeaderBytes = kMaxHeaderBytes;
    size_t MaxBodyBytes = kMaxBodyBytes;
    size_t MaxConnections = kMaxConnections;
    size_t Workers = kWorkers;
    size_t Loops = kLoops;
    // Serves HTTPS with this server context when set; the handshake counts against the
    // header deadline.
    std::shared_ptr<boost::asio::ssl::context> Tls;
    Refusal Refuse;
    Admission Admit;
};

// An HTTP/1.1 server on a few event-loop threads: connections cost a socket and a buffer,
// never a thread, and handlers run on a small pool of their own.
class Server {
public:
    Server(Options options, Handler handler);
    ~Server();  // stops, then waits for handlers still running
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Listens and serves; returns the bound port. A server starts once.
    Result<uint16_t> Start();
    // Closes the listener and every open connection and ends the event loop. Handlers that
    // still run finish on their workers and their answers are dropped; it does not wait
    // for them.
    void Stop();
    // No handler runs or waits for a worker.
    bool Idle() const;

    struct state;  // the event loop, the pool and the open connections; opaque

private:
    std::unique_ptr<state> s_;
};

}  // namespace kubra::net
