#include "studio/mcp_stdio.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "base/error.h"

namespace kubra::studio {

using json::Value;

namespace {

constexpr std::string_view kTooLong =
    R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"parse error: line longer than 4 MiB"}})";

// What the reader hands to the serving thread.
struct line {
    std::string text;
    bool tooLong = false;
    std::optional<Value> id;  // of a request
};

// The state both threads share, under one lock.
struct session {
    std::mutex mu;
    std::condition_variable cv;
    std::deque<line> queue;
    bool ended = false;                  // no more lines will come
    std::optional<base::Error> failure;  // the read error that ended the input
    // The request being answered: its id and the stop source of its tool call.
    std::optional<Value> runningID;
    std::stop_source* running = nullptr;
    bool runningCancelled = false;  // cancelled by the client: no answer is sent
    std::stop_source inputEnded;    // every call from the end of the input on starts stopped
};

// The request a "notifications/cancelled" message names.
std::optional<Value> cancelledRequest(const Value& msg) {
    if (msg.kind() != Value::Kind::Object) return std::nullopt;
    const Value* method = msg.find("method");
    if (!method || method->kind() != Value::Kind::String || method->text() != "notifications/cancelled") return std::nullopt;
    if (msg.find("id")) return std::nullopt;
    const Value* params = msg.find("params");
    if (!params || params->kind() != Value::Kind::Object) return std::nullopt;
    const Value* id = params->find("requestId");
    if (!id) return std::nullopt;
    return *id;
}

// The id of a request, when the message is one.
std::optional<Value> requestID(const Value& msg) {
    if (msg.kind() != Value::Kind::Object) return std::nullopt;
    const Value* id = msg.find("id");
    if (!id || !msg.find("method")) return std::nullopt;
    return *id;
}

class reader {
public:
    reader(session& s, int input, int wake) : s_(s), input_(input), wake_(wake) {}

    void run() {
        char buf[65536];
        for (;;) {
            pollfd fds[2] = {{input_, POLLIN, 0}, {wake_, POLLIN, 0}};
            const int rc = ::poll(fds, 2, -1);
            if (rc < 0) {
                if (errno == EINTR) continue;
                return end(base::sysError("poll", "standard input", errno));
            }
            if (fds[1].revents) return end(std::nullopt);
            if (!fds[0].revents) continue;
            const ssize_t n = ::read(input_, buf, sizeof buf);
            if (n < 0) {
                if (errno == EINTR || errno == EAGAIN) continue;
                return end(base::sysError("read", "standard input", errno));
            }
            if (n == 0) {
                // A last line without its newline still counts.
                if (!skipping_ && !partial_.empty()) take(std::move(partial_));
                return end(std::nullopt);
            }
            split(std::string_view(buf, size_t(n)));
        }
    }

private:
    void split(std::string_view chunk) {
        while (!chunk.empty()) {
            const size_t nl = chunk.find('\n');
            const std::string_view bit = chunk.substr(0, nl);
            if (!skipping_) {
                if (partial_.size() + bit.size() > kMaxStdioLine) {
                    // Too long: answered once, and the rest of it is dropped as it comes.
                    partial_.clear();
                    partial_.shrink_to_fit();
                    skipping_ = true;
                    push({{}, true, std::nullopt});
                } else {
                    partial_.append(bit);
                }
            }
            if (nl == std::string_view::npos) return;
            if (!skipping_) take(std::move(partial_));
            partial_.clear();
            skipping_ = false;
            chunk.remove_prefix(nl + 1);
        }
    }

    void take(std::string text) {
        if (!text.empty() && text.back() == '\r') text.pop_back();
        if (text.find_first_not_of(" \t\r") == std::string::npos) return;
        std::optional<Value> id;
        if (auto msg = json::Parse(text)) {
            if (auto cancelled = cancelledRequest(*msg)) {
                // The call stops where it is, or never starts; either way it gets no answer.
                std::lock_guard lock(s_.mu);
                if (s_.running && s_.runningID == cancelled) {
                    s_.runningCancelled = true;
                    s_.running->request_stop();
                }
                std::erase_if(s_.queue, [&](const line& l) { return l.id == cancelled; });
                return;
            }
            id = requestID(*msg);
        }
        push({std::move(text), false, std::move(id)});
    }

    void push(line l) {
        std::lock_guard lock(s_.mu);
        s_.queue.push_back(std::move(l));
        s_.cv.notify_all();
    }

    void end(std::optional<base::Error> failure) {
        std::lock_guard lock(s_.mu);
        s_.ended = true;
        s_.failure = std::move(failure);
        // The client went away: what it asked for last is of no use any more.
        s_.inputEnded.request_stop();
        if (s_.running) s_.running->request_stop();
        s_.cv.notify_all();
    }

    session& s_;
    int input_, wake_;
    std::string partial_;
    bool skipping_ = false;
};

// False when the client no longer reads.
bool writeLine(int fd, std::string_view body) {
    std::string out(body);
    out += '\n';
    std::string_view rest = out;
    while (!rest.empty()) {
        const ssize_t n = ::write(fd, rest.data(), rest.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        rest.remove_prefix(size_t(n));
    }
    return true;
}

}  // namespace

base::Result<void> ServeLines(const McpServer& server, int input, int output, std::stop_token stop) {
    const int wake = ::eventfd(0, EFD_CLOEXEC);
    if (wake < 0) return base::sysError("eventfd", "stdio server", errno);
    session s;
    reader r(s, input, wake);
    std::thread readerThread([&r] { r.run(); });
    auto signal = [wake] {
        const uint64_t one = 1;
        (void)!::write(wake, &one, sizeof one);
    };
    std::stop_callback onStop(stop, [&] {
        signal();
        std::lock_guard lock(s.mu);
        if (s.running) s.running->request_stop();
        s.cv.notify_all();
    });

    base::Result<void> result;
    for (;;) {
        line next;
        std::stop_source call;
        {
            std::unique_lock lock(s.mu);
            s.cv.wait(lock, [&] { return !s.queue.empty() || s.ended || stop.stop_requested(); });
            if (stop.stop_requested()) break;
            if (s.queue.empty()) {
                if (s.failure) result = *s.failure;
                break;
            }
            next = std::move(s.queue.front());
            s.queue.pop_front();
            // Taken from the queue and marked running at once, so a cancellation read in
            // between still finds the call.
            if (!next.tooLong) {
                if (s.inputEnded.stop_requested() || stop.stop_requested()) call.request_stop();
                s.runningID = next.id;
                s.running = &call;
                s.runningCancelled = false;
            }
        }
        if (next.tooLong) {
            if (!writeLine(output, kTooLong)) break;
            continue;
        }
        const McpServer::Reply reply = server.Handle(next.text, call.get_token());
        bool cancelled = false;
        {
            std::lock_guard lock(s.mu);
            cancelled = s.runningCancelled;
            s.running = nullptr;
            s.runningID.reset();
        }
        // A call the client cancelled gets no answer; one that the end of serving cut short
        // still tells the client why.
        if (!cancelled && !reply.Body.empty() && !writeLine(output, reply.Body)) break;
        if (stop.stop_requested()) break;
    }
    signal();
    readerThread.join();
    ::close(wake);
    return result;
}

}  // namespace kubra::studio
