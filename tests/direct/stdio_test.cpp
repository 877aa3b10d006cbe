// The protocol server over lines of a pipe: malformed input, cancellation and the ways
// serving ends.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "base/json.h"
#include "studio/mcp.h"
#include "studio/mcp_stdio.h"

namespace kubra::studio {
namespace {

using json::Value;

// Takes whatever the server wrote, line by line.
class lineReader {
public:
    // The descriptor is borrowed: the pipes object closes it, not the reader.
    explicit lineReader(int fd) : fd_(fd) {}
    // The next line, or nothing when the pipe ended or nothing came within the limit.
    std::optional<std::string> next(std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
        for (;;) {
            // Buffered text is searched before the pipe is polled, because one read can bring
            // several lines and a poll would not report those already taken out.
            if (auto nl = buf_.find('\n'); nl != std::string::npos) {
                std::string line = buf_.substr(0, nl);
                buf_.erase(0, nl + 1);
                return line;
            }
            pollfd p{fd_, POLLIN, 0};
            // The limit applies to each wait for data, not to the whole call, so a line that
            // arrives in pieces can take longer than the limit.
            if (::poll(&p, 1, int(limit.count())) <= 0) return std::nullopt;
            char chunk[65536];
            const ssize_t n = ::read(fd_, chunk, sizeof chunk);
            // Zero is the end of the pipe and a negative count an error. Both give nothing, and an
            // unfinished line stays in the buffer.
            if (n <= 0) return std::nullopt;
            buf_.append(chunk, size_t(n));
        }
    }

private:
    int fd_;
    // Bytes read past the last line handed out; they must survive between calls, or answers that
    // arrived together would be lost.
    std::string buf_;
};

// Two pipes, named from the server's side: the test writes in[1] and the server reads in[0]; the
// server writes out[1] and the test reads out[0].
struct pipes {
    int in[2], out[2];
    pipes() {
        EXPECT_EQ(::pipe(in), 0);
        EXPECT_EQ(::pipe(out), 0);
    }
    ~pipes() {
        // A test that closes an end itself sets it to -1, so that the descriptor is not closed a
        // second time here, when its number may already belong to something else.
        for (int fd : {in[0], in[1], out[0], out[1]})
            if (fd >= 0) ::close(fd);
    }
    void write(std::string_view text) const {
        // A pipe may accept only part of the text, so the rest is offered again until none is
        // left.
        while (!text.empty()) {
            const ssize_t n = ::write(in[1], text.data(), text.size());
            ASSERT_GT(n, 0);
            text.remove_prefix(size_t(n));
        }
    }
    void closeInput() {
        ::close(in[1]);
        // Closing the only write end is what lets the server see the end of its input.
        in[1] = -1;
    }
};

// Counts over the whole process and is never reset, so a test has to compare it with a value read
// beforehand instead of with a fixed number.
std::atomic<int> started = 0;

// A tool that answers at once, and one that waits until its call is stopped.
McpServer testServer(std::atomic<int>& stopped) {
    Tool echo{"echo", "says ok", Value::object({{"type", Value::string("object")}}),
              [](const Value&) {
                  ToolResult r;
                  r.Content.push_back(textContent("ok"));
                  return r;
              },
              std::nullopt, nullptr};
    // The counter is captured by reference and has to outlive the server. This tool fills the
    // handler slot that receives a stop token, while echo fills the one without.
    Tool wait{"wait", "waits", Value::object({{"type", Value::string("object")}}), nullptr, std::nullopt,
              [&stopped](const Value&, std::stop_token stop) {
                  ++started;
                  std::mutex mu;
                  std::condition_variable_any cv;
                  std::unique_lock lock(mu);
                  // The predicate is always false and nobody notifies, so only a stop request can
                  // end the wait. The count after it therefore shows that the call was really
                  // stopped.
                  cv.wait(lock, stop, [] { return false; });
                  ++stopped;
                  return toolError("stopped");
              }};
    return McpServer({echo, wait}, serverIdentity{"line-test", "9.9"});
}

Value parsed(const std::string& line) {
    auto v = json::Parse(line);
    EXPECT_TRUE(v) << line;
    // A line that does not parse is recorded as a failure, and the test goes on with a default
    // value.
    return v ? *v : Value();
}

// Gives 0 for an answer without an error, so a plain result never equals one of the negative codes
// expected here. An error object must hold a code, since it is read without a check.
int64_t errorCode(const Value& v) {
    const Value* e = v.find("error");
    if (!e) return 0;
    return e->find("code")->asInt().value_or(0);
}

// The test server over a fresh pair of pipes; serve() runs it on a thread of its own until
// the input ends or the stop is asked for.
class LineServer : public ::testing::Test {
protected:
    auto serve() {
        // The future of std::async blocks in its destructor until ServeLines returns, so a test
        // has to end the input, ask for a stop or otherwise make serving end before it leaves.
        return std::async(std::launch::async, [this] { return ServeLines(server, p.in[0], p.out[1], stop.get_token()); });
    }
    // Declared before the server, which keeps a reference to it: members are built in this order
    // and destroyed in reverse.
    std::atomic<int> stopped = 0;
    McpServer server = testServer(stopped);
    pipes p;
    std::stop_source stop;
};

TEST_F(LineServer, MalformedLinesGetErrorsAndServingGoesOn) {
    auto serving = serve();
    lineReader out(p.out[0]);

    struct Case {
        const char* name;
        std::string line;
        int64_t code;
        // True where the answer carries a null id. That includes the request without jsonrpc,
        // although its id 1 is readable; once the request itself is well formed, its own id comes
        // back.
        bool nullID;
    };
    const Case cases[] = {
        {"not JSON", "{oops", -32700, true},
        {"an array", "[1,2]", -32600, true},
        {"no jsonrpc", R"({"id":1,"method":"ping"})", -32600, true},
        {"a bad id", R"({"jsonrpc":"2.0","id":[1],"method":"ping"})", -32600, true},
        {"unknown method", R"({"jsonrpc":"2.0","id":7,"method":"nope"})", -32601, false},
        {"tools/call without a name", R"({"jsonrpc":"2.0","id":8,"method":"tools/call","params":{}})", -32602, false},
        {"tools/call with array params", R"({"jsonrpc":"2.0","id":9,"method":"tools/call","params":[1]})", -32602, false},
        {"arguments not an object",
         R"({"jsonrpc":"2.0","id":10,"method":"tools/call","params":{"name":"echo","arguments":3}})", -32602, false},
        {"unknown tool", R"({"jsonrpc":"2.0","id":11,"method":"tools/call","params":{"name":"zap"}})", -32602, false},
    };
    for (const auto& c : cases) {
        // One line is sent and its answer read before the next is written, so an answer can be
        // matched to its case even when its id is null.
        p.write(c.line + "\n");
        auto line = out.next();
        ASSERT_TRUE(line) << c.name;
        const Value v = parsed(*line);
        EXPECT_EQ(errorCode(v), c.code) << c.name << ": " << *line;
        ASSERT_TRUE(v.find("id")) << c.name;
        EXPECT_EQ(v.find("id")->isNull(), c.nullID) << c.name;
    }
    // Blank lines, "\r\n" endings and notifications get no answer; the next request does.
    p.write("\n   \r\n");
    p.write(R"({"jsonrpc":"2.0","method":"notifications/initialized"})" "\n");
    p.write(R"({"jsonrpc":"2.0","id":"p","method":"ping"})" "\r\n");
    // An answer to the blank lines or to the notification would be read here first, so receiving
    // the pong proves their silence. The id "p" also has to come back as a string.
    auto pong = out.next();
    ASSERT_TRUE(pong);
    EXPECT_EQ(*pong, R"({"jsonrpc":"2.0","id":"p","result":{}})");

    p.write(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})" "\n");
    const Value init = parsed(*out.next());
    const Value* info = init.find("result")->find("serverInfo");
    EXPECT_EQ(info->find("name")->text(), "line-test");
    EXPECT_EQ(info->find("version")->text(), "9.9");

    p.closeInput();
    auto r = serving.get();
    EXPECT_TRUE(r) << r.error().message();
}

TEST_F(LineServer, AnOverlongLineIsAnsweredAndSkippedAsItStreams) {
    auto serving = serve();
    lineReader out(p.out[0]);
    // Written in slices while the server reads, so it never has to hold the line whole.
    std::thread writer([&] {
        const std::string slice(1 << 20, 'x');
        // Written out in full this is valid JSON with id 1, so the parse error and the null id
        // below come from its length: five slices of 1,048,576 bytes, 5,242,880 in all.
        p.write(R"({"jsonrpc":"2.0","id":1,"method":"ping","pad":")");
        for (int i = 0; i < 5; ++i) p.write(slice);
        p.write("\"}\n");
        p.write(R"({"jsonrpc":"2.0","id":2,"method":"ping"})" "\n");
    });
    auto first = out.next();
    ASSERT_TRUE(first);
    const Value v = parsed(*first);
    EXPECT_EQ(errorCode(v), -32700);
    EXPECT_TRUE(v.find("id")->isNull());
    // The rest of the long line must be dropped up to its newline; otherwise its tail would be
    // answered as another malformed line before id 2.
    auto second = out.next();
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, R"({"jsonrpc":"2.0","id":2,"result":{}})");
    // The writer uses the input descriptor, so it has to be finished before closeInput() closes
    // it.
    writer.join();
    p.closeInput();
    EXPECT_TRUE(serving.get());
}

TEST_F(LineServer, CancelledCallGetsNoAnswerAndTheNextIsServed) {
    auto serving = serve();
    lineReader out(p.out[0]);
    // Cancelled while it runs: it stops, and gets no answer.
    const int before = started.load();
    p.write(R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"wait"}})" "\n");
    while (started.load() == before) std::this_thread::yield();
    p.write(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":5,"reason":"user"}})" "\n");
    // Without this request, silence for id 5 could only be shown by waiting. As the next line
    // belongs to id 6, no answer to 5 was written before it.
    p.write(R"({"jsonrpc":"2.0","id":6,"method":"tools/call","params":{"name":"echo"}})" "\n");
    auto line = out.next();
    ASSERT_TRUE(line);
    EXPECT_EQ(parsed(*line).find("id")->asInt(), 6) << "the cancelled call must not be answered: " << *line;
    EXPECT_EQ(stopped.load(), 1);
    // Cancelled before it started: it never runs.
    std::string burst = R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"wait"}})" "\n";
    burst += R"({"jsonrpc":"2.0","id":9,"method":"tools/call","params":{"name":"wait"}})" "\n";
    // 9 is cancelled ahead of 7, so that it is withdrawn while 7 can still be waiting before it.
    // In the other order, the end of 7 could let 9 start.
    burst += R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":9}})" "\n";
    burst += R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":7}})" "\n";
    burst += R"({"jsonrpc":"2.0","id":8,"method":"ping"})" "\n";
    p.write(burst);
    line = out.next();
    ASSERT_TRUE(line);
    EXPECT_EQ(parsed(*line).find("id")->asInt(), 8) << *line;
    p.closeInput();
    EXPECT_TRUE(serving.get());
}

TEST_F(LineServer, EndOfInputCancelsTheRunningCallAndEndsWithoutError) {
    auto serving = serve();
    p.write(R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"wait"}})" "\n");
    // The input ends right after the request. The count of 1 below shows that a call already read
    // is still started and then stopped, not dropped.
    p.closeInput();
    ASSERT_EQ(serving.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_TRUE(serving.get());
    EXPECT_EQ(stopped.load(), 1);
}

TEST_F(LineServer, AStopWakesTheReaderAndTheRunningCallAtOnce) {
    auto serving = serve();
    p.write(R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"wait"}})" "\n");
    lineReader out(p.out[0]);
    EXPECT_FALSE(out.next(std::chrono::milliseconds(50)));  // the call is waiting
    stop.request_stop();  // the input stays open: only the stop can end this
    ASSERT_EQ(serving.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_TRUE(serving.get());
    EXPECT_EQ(stopped.load(), 1);
}

TEST_F(LineServer, AClientThatStoppedReadingEndsServingQuietly) {
    ::close(p.out[0]);
    p.out[0] = -1;
    // Writing to a pipe without a reader raises SIGPIPE, which ends the process by default.
    // Ignored, it becomes a failed write that the server can handle. The setting stays for the
    // rest of the process.
    std::signal(SIGPIPE, SIG_IGN);
    auto serving = serve();
    p.write(R"({"jsonrpc":"2.0","id":1,"method":"ping"})" "\n");
    // The input is still open and no stop was asked for, so only the failed write can have ended
    // serving.
    ASSERT_EQ(serving.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_TRUE(serving.get());
}

TEST_F(LineServer, AReadErrorEndsServingWithIt) {
    // A directory polls readable, and reading it fails.
    const int dir = ::open("/", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dir, 0);
    // Runs on the test's own thread, since the first read fails and nothing has to be fed to the
    // server meanwhile.
    auto r = ServeLines(server, dir, p.out[1], stop.get_token());
    ::close(dir);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message().find("read"), std::string::npos) << r.error().message();
}

}  // namespace
}  // namespace kubra::studio
