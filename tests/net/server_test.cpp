/*
 * Runs a real server on a port of its own choosing and talks to it over sockets, mostly with
 * hand-written HTTP text so that partial, slow and oversized requests can be sent exactly. A test
 * sets its Options, starts the server with a handler, takes the port from Start and then reads
 * answers or waits for the connection to close. The handler's call count shows whether a refused
 * or cut request got through to it. Handlers run on the server's threads, so whatever they share
 * with a test is atomic or a future, and is declared before the server so that it outlives it.
 */
#include "net/server.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <boost/asio/ssl/context.hpp>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "support/raw_http.h"
#include "support/test_tls.h"

namespace kubra::net {
namespace {

using namespace std::chrono_literals;
using kubra::testing::RawClient;

// Limits short enough that a test sees every deadline pass in a fraction of a second.
Options quick() {
    // The tests are written against these numbers: bodies of 4096 and 4097 bytes, a header of
    // exactly 1024, and trickles timed to overrun the 500 ms and 1000 ms deadlines. Changing a
    // limit means changing those cases as well.
    Options o;
    o.HeaderDeadline = 500ms;
    o.RequestDeadline = 1000ms;
    o.IdleTimeout = 200ms;
    o.RefusalLinger = 50ms;
    o.MaxHeaderBytes = 1024;
    o.MaxBodyBytes = 4096;
    o.Workers = 2;
    return o;
}

// Answers with the method, the path and the body it was given, and counts its calls.
struct echo {
    std::atomic<int> calls{0};
    Handler handler() {
        // The lambda keeps a pointer to this echo, so the echo must outlive the server. The tests
        // declare it first, which makes it the later of the two to be destroyed.
        return [this](const Request& r) {
            ++calls;
            Response res;
            res.Set("Content-Type", "text/plain");
            // A request without x-tag leaves two spaces in a row, as in "POST /echo  two". The
            // expected texts below depend on that.
            res.Body = r.Method + " " + r.Path + " " + std::string(r.Header("x-tag")) + " " + r.Body;
            return res;
        };
    }
};

// extra must consist of whole field lines, each ending in CRLF, because it is pasted in ahead of
// Content-Length. The query in the target shows that the handler's Path comes without it.
std::string post(std::string_view body, std::string_view extra = "") {
    return "POST /echo?q=1 HTTP/1.1\r\nHost: t\r\n" + std::string(extra) + "Content-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

std::string bodyOf(const std::string& response) {
    // The first blank line ends the header. A response without one, such as an empty string after
    // a timeout, gives an empty body.
    const size_t end = response.find("\r\n\r\n");
    return end == std::string::npos ? "" : response.substr(end + 4);
}

std::string chunked(size_t total, size_t piece) {
    std::string out;
    // Writes each chunk's size in hexadecimal: chunked(2500, 1000) gives chunks of 3e8, 3e8 and
    // 1f4 bytes, then the closing zero chunk. A total of 0 gives the closing chunk alone.
    while (total > 0) {
        const size_t n = std::min(total, piece);
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", n);
        out += size + std::string(n, 'b') + "\r\n";
        total -= n;
    }
    return out + "0\r\n\r\n";
}

TEST(Server, ServesKeptAliveAndPipelinedRequests) {
    echo e;
    Server s(quick(), e.handler());
    const auto port = s.Start();
    ASSERT_TRUE(port) << port.error().message();
    RawClient c(*port);
    ASSERT_TRUE(c.send(post("one", "X-Tag: a\r\n")));
    const std::string first = c.response();
    EXPECT_TRUE(first.starts_with("HTTP/1.1 200 OK\r\n")) << first;
    EXPECT_NE(first.find("Content-Type: text/plain\r\n"), std::string::npos) << first;
    EXPECT_EQ(bodyOf(first), "POST /echo a one");
    // Two requests in one write are answered in order on the same connection.
    ASSERT_TRUE(c.send(post("two") + post("three", "x-TAG: c\r\n")));
    EXPECT_EQ(bodyOf(c.response()), "POST /echo  two");
    // The field was sent as x-TAG and is looked up as x-tag, so names must match whatever their
    // case. The missing tag in the answer before it shows that nothing carries over between
    // requests.
    EXPECT_EQ(bodyOf(c.response()), "POST /echo c three");
    // A chunked body reaches the handler decoded.
    ASSERT_TRUE(c.send("POST /c HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n"));
    EXPECT_EQ(bodyOf(c.response()), "POST /c  abcde");
    // Connection: close is honoured.
    ASSERT_TRUE(c.send(post("last", "Connection: close\r\n")));
    const std::string last = c.response();
    EXPECT_NE(last.find("Connection: close\r\n"), std::string::npos) << last;
    EXPECT_TRUE(c.closedQuietly());
    // One single request, two pipelined, one chunked and one closing make five calls on a single
    // connection.
    EXPECT_EQ(e.calls, 5);
}

TEST(Server, SlowClientsAreCutByTheDeadlinesWhileOthersAreServed) {
    echo e;
    Server s(quick(), e.handler());
    const uint16_t port = *s.Start();

    // Sockets that trickle their header a byte at a time, more of them than there are
    // workers, and ones that send a whole header but trickle the body.
    std::vector<RawClient> headers, bodies;
    for (int i = 0; i < 12; ++i) headers.emplace_back(port);
    for (int i = 0; i < 4; ++i) {
        bodies.emplace_back(port);
        ASSERT_TRUE(bodies.back().send("POST /slow HTTP/1.1\r\nHost: t\r\nContent-Length: 100\r\n\r\n"));
    }
    // The request is 60 bytes long, 55 of them header. At 20 ms a byte the header would need about
    // 1.1 s, well past its 500 ms deadline, and a body fed at that pace cannot reach 100 bytes
    // before 1000 ms. No gap is long, so a timeout that restarts with every byte would not cut
    // these clients.
    const std::string trickle = post("never");
    std::atomic<bool> done{false};
    // The thread uses both vectors and is declared after them, so it is joined before they are
    // destroyed. done lets it stop early.
    std::jthread slow([&] {
        for (size_t i = 0; !done && i < trickle.size(); ++i) {
            for (auto& c : headers) c.send(trickle.substr(i, 1));
            for (auto& c : bodies) c.send("x");
            std::this_thread::sleep_for(20ms);
        }
    });
    // A normal client, a new connection per request, is answered all along.
    for (int i = 0; i < 20; ++i) {
        RawClient c(port);
        ASSERT_TRUE(c.send(post(std::to_string(i))));
        // The one-second limit is the point: sixteen slow sockets against two workers must not
        // hold up an ordinary request.
        EXPECT_EQ(bodyOf(c.response(1000ms)), "POST /echo  " + std::to_string(i));
    }
    for (auto& c : headers) EXPECT_TRUE(c.closedQuietly()) << "a trickled header outlived its deadline";
    for (auto& c : bodies) EXPECT_TRUE(c.closedQuietly()) << "a trickled body outlived the request deadline";
    done = true;
    EXPECT_EQ(e.calls, 20) << "a cut request reached the handler";
}

TEST(Server, KeptAliveConnectionsCloseWhenIdle) {
    echo e;
    Server s(quick(), e.handler());
    RawClient c(*s.Start());
    ASSERT_TRUE(c.send(post("a")));
    EXPECT_EQ(bodyOf(c.response()), "POST /echo  a");
    // Nothing more is sent after the first answer, so the 200 ms idle timeout has to end the
    // connection.
    EXPECT_TRUE(c.closedQuietly());
}

TEST(Server, BodiesOverTheLimitAreRefusedWhateverTheirCoding) {
    struct Case {
        const char* name;
        std::string request;
        int status;
    };
    const std::string head = "POST /b HTTP/1.1\r\nHost: t\r\n";
    // The limit is inclusive, with 4096 accepted and 4097 refused. For chunked bodies it counts
    // the decoded bytes, since the framing takes the accepted chunked case past 4096 on the wire.
    // An announced length is refused on the header alone.
    const Case cases[] = {
        {"length at the limit", post(std::string(4096, 'a')), 200},
        {"length past the limit", head + "Content-Length: 4097\r\n\r\n" + std::string(4097, 'a'), 413},
        {"announced length past the limit, no body yet", head + "Content-Length: 100000000\r\n\r\n", 413},
        {"chunked at the limit", head + "Transfer-Encoding: chunked\r\n\r\n" + chunked(4096, 1000), 200},
        {"chunked past the limit in small chunks", head + "Transfer-Encoding: chunked\r\n\r\n" + chunked(4097, 100), 413},
        {"one chunk past the limit", head + "Transfer-Encoding: chunked\r\n\r\n" + chunked(100'000, 100'000), 413},
    };
    for (const auto& c : cases) {
        echo e;
        Options o = quick();
        // The hook fills in a body and leaves Status unset. The reply must still go out with the
        // status that was passed in.
        o.Refuse = [](int status, const Request& h) {
            Response r;
            r.Body = std::to_string(status) + " for " + h.Path;
            return r;
        };
        Server s(o, e.handler());
        RawClient client(*s.Start());
        // The result is ignored because the server may refuse and close while the body is still
        // being written.
        client.send(c.request);
        const std::string res = client.response();
        EXPECT_TRUE(res.starts_with("HTTP/1.1 " + std::to_string(c.status) + " ")) << c.name << ": " << res;
        EXPECT_EQ(e.calls, c.status == 200 ? 1 : 0) << c.name;
        if (c.status == 413) {
            EXPECT_EQ(bodyOf(res), "413 for /b") << c.name;
            // The rest of a refused body is not taken as another request, so the connection has to
            // end after the answer.
            EXPECT_TRUE(client.closedQuietly()) << c.name;
        }
    }
}

TEST(Server, AChunkedFloodIsNotRead) {
    echo e;
    Options o = quick();
    // With no linger the close follows the refusal directly, so the sender soon notices it.
    o.RefusalLinger = 0ms;
    Server s(o, e.handler());
    RawClient client(*s.Start());
    ASSERT_TRUE(client.send("POST /b HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n"));
    // Twenty megabytes offered in 64 KiB chunks: the server answers and closes after the
    // first chunk past the limit, so the sending fails long before the end.
    const std::string piece = chunked(65536, 65536);
    // The closing chunk "0\r\n\r\n" is five bytes. Without it the piece can be repeated as one
    // endless chunked body.
    const std::string one = piece.substr(0, piece.size() - 5);  // without the last chunk
    size_t sent = 0;
    while (sent < 20u << 20 && client.send(one)) sent += 65536;
    // Twenty megabytes would be 320 chunks. The socket buffers may swallow some after the server
    // stops reading, so the test asks only that the sending fails before the end.
    EXPECT_LT(sent, 20u << 20) << "the server read the whole flood";
    EXPECT_EQ(e.calls, 0);
}

TEST(Server, HeadersOverTheLimitInSumAreRefused) {
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        int status;
    };
    const std::string line = "POST /h HTTP/1.1\r\nHost: t\r\nContent-Length: 0\r\n";
    std::string many;
    // The fields are 53 or 54 bytes each and together 1070, so they pass the 1024 limit although
    // every one of them is small.
    for (int i = 0; i < 20; ++i) many += "X-Field-" + std::to_string(i) + ": " + std::string(40, 'v') + "\r\n";
    std::string fits = line;
    // The 10 covers "X-Fill: " and the field's CRLF, the 2 the closing blank line. The lines so
    // far are 46 bytes, so the fill is 966 and the header comes to exactly 1024.
    fits += "X-Fill: " + std::string(1024 - fits.size() - 10 - 2, 'f') + "\r\n\r\n";
    std::vector<std::string> dribble = {line};
    // Whole fields in small writes: each is taken in by the parser at once, so only a count
    // of everything consumed sees the sum.
    for (int i = 0; i < 40; ++i) dribble.push_back("X-D" + std::to_string(i) + ": " + std::string(30, 'd') + "\r\nX");
    dribble.push_back("-End: 1\r\n\r\n");
    const Case cases[] = {
        {"exactly at the limit", {fits}, 200},
        {"many small fields", {line + many + "\r\n"}, 431},
        {"one long field", {line + "X-Long: " + std::string(2000, 'l') + "\r\n\r\n"}, 431},
        {"fields written in pieces", dribble, 431},
    };
    ASSERT_EQ(fits.size(), 1024u);
    for (const auto& c : cases) {
        echo e;
        Server s(quick(), e.handler());
        RawClient client(*s.Start());
        // Later pieces may fail to send once the server has refused the header, which is expected
        // here.
        for (const auto& p : c.pieces) client.send(p);
        const std::string res = client.response();
        EXPECT_TRUE(res.starts_with("HTTP/1.1 " + std::to_string(c.status) + " ")) << c.name << ": " << res;
        EXPECT_EQ(e.calls, c.status == 200 ? 1 : 0) << c.name;
    }
}

TEST(Server, AnswersContinueOnlyForABodyItWillTake) {
    echo e;
    Server s(quick(), e.handler());
    const uint16_t port = *s.Start();
    RawClient ok(port);
    ASSERT_TRUE(ok.send("POST /e HTTP/1.1\r\nHost: t\r\nExpect: 100-continue\r\nContent-Length: 4\r\n\r\n"));
    // The interim answer must arrive before the body is sent, and it must be complete by itself,
    // with no fields.
    EXPECT_EQ(ok.response(), "HTTP/1.1 100 Continue\r\n\r\n");
    ASSERT_TRUE(ok.send("body"));
    EXPECT_EQ(bodyOf(ok.response()), "POST /e  body");

    RawClient big(port);
    ASSERT_TRUE(big.send("POST /e HTTP/1.1\r\nHost: t\r\nExpect: 100-continue\r\nContent-Length: 5000\r\n\r\n"));
    // 5000 is over the 4096 limit, so the first thing sent back is the refusal and not an
    // invitation to continue.
    EXPECT_TRUE(big.response().starts_with("HTTP/1.1 413 "));
}

// The quick limits with a cap of `connections` and deadlines long enough that only the cap
// closes a waiting socket within a test.
Options capped(size_t connections) {
    Options o = quick();
    o.MaxConnections = connections;
    o.HeaderDeadline = 5s;
    o.RequestDeadline = 5s;
    return o;
}

TEST(Server, AFullServerMakesRoomByClosingItsOldestWaitingConnection) {
    echo e;
    Server s(capped(4), e.handler());
    const uint16_t port = *s.Start();
    std::vector<RawClient> idle;
    for (int i = 0; i < 4; ++i) {
        idle.emplace_back(port);
        // One at a time, so that their order is the order of opening.
        ASSERT_TRUE(idle.back().send("POST /idle HTTP/1.1\r\n"));
        // The request line alone leaves the header unfinished, so the socket holds one of the four
        // places while it waits. The pause keeps the server's order of arrival the same as the
        // client's.
        std::this_thread::sleep_for(5ms);
    }
    // A real client gets in while the server is full, and the oldest idle socket goes.
    RawClient client(port);
    ASSERT_TRUE(client.send(post("in")));
    EXPECT_EQ(bodyOf(client.response()), "POST /echo  in");
    EXPECT_TRUE(idle[0].closedQuietly(1000ms));
    // The fifth connection needed one place, and idle[0] gave it up. The 5 s deadlines are far
    // off, so a close seen here could come only from the cap.
    EXPECT_FALSE(idle[1].closedQuietly(100ms)) << "more than one was closed for one newcomer";
}

TEST(Server, AConnectionWhoseLastAnswerWentOutLeavesAtOnce) {
    // Closing connections answered one after another must not keep their places: if they
    // did, the server would soon count itself full and close the idle one to make room.
    echo e;
    Server s(capped(2), e.handler());
    const uint16_t port = *s.Start();
    RawClient idle(port);
    ASSERT_TRUE(idle.send("POST /idle HTTP/1.1\r\n"));
    for (int i = 0; i < 10; ++i) {
        RawClient c(port);
        ASSERT_TRUE(c.send(post(std::to_string(i), "Connection: close\r\n")));
        EXPECT_EQ(bodyOf(c.response()), "POST /echo  " + std::to_string(i));
        // Waiting for the end before the next client connects means that, with the idle socket,
        // two places are enough for all ten rounds.
        EXPECT_TRUE(c.closedQuietly(1000ms)) << "the answer was not followed by the end of the connection";
    }
    EXPECT_FALSE(idle.closedQuietly(100ms)) << "an answered connection still took a place";
}

TEST(Server, AServerFullOfRequestsUnderWayClosesNewcomers) {
    std::promise<void> release;
    // A shared future lets both handlers wait on the same promise, and a single set_value frees
    // them together.
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> entered{0};
    Options o = quick();
    o.MaxConnections = 2;
    // Both requests must be inside the handler at the same time. With one worker the second could
    // not enter and the loop below would never see entered reach 2.
    o.Workers = 2;
    Server s(o, [&](const Request&) {
        ++entered;
        released.wait_for(10s);
        return Response{.Body = "done"};
    });
    const uint16_t port = *s.Start();
    std::vector<RawClient> busy;
    for (int i = 0; i < 2; ++i) {
        busy.emplace_back(port);
        ASSERT_TRUE(busy.back().send(post("wait")));
    }
    while (entered < 2) std::this_thread::yield();
    // By now both connections are being answered, so none is merely waiting and could be closed to
    // make room. The newcomer is the one to go.
    RawClient over(port);
    over.send(post("over"));
    EXPECT_TRUE(over.closedQuietly(1000ms));
    // The promise is kept only after the newcomer was turned away, so both handlers were still
    // running when that happened.
    release.set_value();
    for (auto& c : busy) EXPECT_EQ(bodyOf(c.response()), "done") << "a request under way was cut for a newcomer";
}

TEST(Server, StopDoesNotWaitForSlowSocketsOrRunningHandlers) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> entered{false}, stopReturnedFirst{false};
    std::atomic<bool> stopped{false};
    {
        Options o = quick();
        // The deadlines are far longer than the test, so a slow socket found closed was closed by
        // Stop.
        o.HeaderDeadline = 30s;
        o.RequestDeadline = 30s;
        Server s(o, [&](const Request&) {
            entered = true;
            // Stop must return while this still waits; give up after a while so a faulty
            // Stop fails the test instead of hanging it.
            released.wait_for(10s);
            // stopped is set once Stop has returned. If Stop waited for this handler, the 10 s
            // would run out with stopped still false, and that is what gets recorded.
            stopReturnedFirst = stopped.load();
            return Response{};
        });
        const uint16_t port = *s.Start();
        std::vector<RawClient> slow;
        for (int i = 0; i < 8; ++i) {
            slow.emplace_back(port);
            slow.back().send("POST /x HTTP/1.1\r\nHo");
        }
        RawClient busy(port);
        busy.send(post("wait"));
        while (!entered) std::this_thread::yield();
        s.Stop();
        // This has to come before the release below, or the handler could wake and read false
        // although Stop had returned.
        stopped = true;
        for (auto& c : slow) EXPECT_TRUE(c.closedQuietly(1000ms));
        // The connection is closed even though its handler has not finished, so this client gets
        // no answer.
        EXPECT_TRUE(busy.closedQuietly(1000ms));
        release.set_value();
    }  // the server's end waits for the handler
    EXPECT_TRUE(stopReturnedFirst) << "Stop waited for the running handler";
}

TEST(Server, StopEndsWhileConnectionsOfOtherLoopsCloseOnTheirOwn) {
    // Each loop's end runs while the connections of the other loops may still be finishing
    // their last request; rounds of that race must all end. A Stop that hangs fails the
    // test instead of hanging it.
    for (int round = 0; round < 300; ++round) {
        echo e;
        auto s = std::make_unique<Server>(quick(), e.handler());
        const auto port = s->Start();
        ASSERT_TRUE(port) << port.error().message();
        std::vector<RawClient> clients;
        for (int i = 0; i < 24; ++i) {
            clients.emplace_back(*port);
            // With twenty-four closing requests and Stop called once at least twelve have reached
            // the handler, some connections may still be finishing on their own as the loops end.
            clients.back().send(post("bye", "Connection: close\r\n"));
        }
        while (e.calls < 12) std::this_thread::yield();
        clients.clear();
        // Stop runs on a thread of its own so that the wait for it can be bounded. The future is
        // declared after s and is therefore gone before the server is.
        auto stopping = std::async(std::launch::async, [&s] { s->Stop(); });
        if (stopping.wait_for(20s) != std::future_status::ready) {
            ADD_FAILURE() << "Stop hung in round " << round;
            // Leaving normally would run the destructor of the std::async future, which waits for
            // the task and would hang along with it.
            std::_Exit(1);
        }
    }
}

// libcurl calls this for each piece of the response body, with out as set by CURLOPT_WRITEDATA. It
// must return the number of bytes taken, because any other count makes curl abort the transfer.
size_t collect(char* data, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
}

TEST(Server, ServesHttpsWithTheGivenContext) {
    const auto tls = kubra::testing::MakeTestTls();
    auto ctx = std::make_shared<boost::asio::ssl::context>(boost::asio::ssl::context::tls_server);
    ctx->use_certificate_chain(boost::asio::buffer(tls.CertPem));
    ctx->use_private_key(boost::asio::buffer(tls.KeyPem), boost::asio::ssl::context::pem);
    echo e;
    Options o = quick();
    o.Tls = ctx;
    Server s(o, e.handler());
    const uint16_t port = *s.Start();

    const auto other = kubra::testing::MakeTestTls("Some Other Authority");
    // Makes one POST and returns curl's result with the HTTP status, which stays 0 if no response
    // came. The flag picks the authority the client trusts, so the same server can be seen
    // accepted and rejected.
    auto fetch = [&](bool trustTheAuthority, std::string& body) {
        CURL* curl = curl_easy_init();
        const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/secure";
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "hello");
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 5000L);
        // With CURL_BLOB_COPY curl keeps its own copy of the certificate, so the const_cast does
        // not lead to a write through the pointer.
        curl_blob ca{.data = const_cast<char*>(tls.CaPem.data()), .len = tls.CaPem.size(), .flags = CURL_BLOB_COPY};
        // A client that trusts only some other authority must refuse the server.
        curl_blob wrong{.data = const_cast<char*>(other.CaPem.data()), .len = other.CaPem.size(), .flags = CURL_BLOB_COPY};
        curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, trustTheAuthority ? &ca : &wrong);
        char why[CURL_ERROR_SIZE] = {};
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, why);
        const CURLcode rc = curl_easy_perform(curl);
        // The reason goes into the body so that the failing assertion prints it.
        if (rc != CURLE_OK) body += why;
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_cleanup(curl);
        return std::pair{rc, status};
    };
    std::string body;
    const auto [rc, status] = fetch(true, body);
    EXPECT_EQ(rc, CURLE_OK) << curl_easy_strerror(rc);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(body, "POST /secure  hello");

    std::string none;
    EXPECT_EQ(fetch(false, none).first, CURLE_PEER_FAILED_VERIFICATION) << none;
    // The client that did not trust the authority gave up during the handshake, so its request
    // never reached the handler.
    EXPECT_EQ(e.calls, 1);
}

TEST(Server, ReportsAnAddressItCannotListenOn) {
    echo e;
    Options o = quick();
    o.Address = "not an address";
    Server s(o, e.handler());
    auto r = s.Start();
    ASSERT_FALSE(r);
    // The default port 0 appears in the message. Only the prefix is compared, which leaves the
    // wording of the cause open.
    EXPECT_TRUE(r.error().message().starts_with("listen tcp not an address:0: ")) << r.error().message();
}

}  // namespace
}  // namespace kubra::net

namespace kubra::net {
namespace {

TEST(Server, TheAdmissionCheckAnswersBeforeAnyBodyIsRead) {
    echo e;
    Options o = quick();
    // An empty optional lets the request go on, while a Response is sent in place of the handler's
    // answer. The check sees the header alone.
    o.Admit = [](const Request& h) -> std::optional<Response> {
        if (h.Header("Authorization") == "yes") return std::nullopt;
        return Response{.Status = 401, .Headers = {{"Content-Type", "text/plain"}}, .Body = "no\n"};
    };
    // One server takes all four cases, so the call count at the end covers them together.
    Server s(o, e.handler());
    const uint16_t port = *s.Start();
    struct Case {
        const char* name;
        std::string request;
        std::string status;
    };
    // The first and third cases announce the same 100000 bytes but expect 401 and 413: admission
    // is decided before the body limit is applied. In the second, the refusal must come in place
    // of 100 Continue.
    const Case cases[] = {
        {"refused, body over the limit", "POST /a HTTP/1.1\r\nHost: t\r\nContent-Length: 100000\r\n\r\n", "401"},
        {"refused, asks to continue", "POST /a HTTP/1.1\r\nHost: t\r\nExpect: 100-continue\r\nContent-Length: 3\r\n\r\n", "401"},
        {"admitted, body over the limit", "POST /a HTTP/1.1\r\nHost: t\r\nContent-Length: 100000\r\nAuthorization: yes\r\n\r\n", "413"},
        {"admitted", "POST /a HTTP/1.1\r\nHost: t\r\nAuthorization: yes\r\nContent-Length: 2\r\n\r\nok", "200"},
    };
    for (const auto& c : cases) {
        RawClient client(port);
        client.send(c.request);
        const std::string res = client.response();
        EXPECT_TRUE(res.starts_with("HTTP/1.1 " + c.status + " ")) << c.name << ": " << res;
        if (c.status == "401") {
            EXPECT_EQ(bodyOf(res), "no\n") << c.name;
        }
    }
    EXPECT_EQ(e.calls, 1);
}

TEST(Server, ARequestWithMoreThanOneHostIsRefused) {
    echo e;
    Options o = quick();
    // The owner would take any request; the front refuses before asking it.
    o.Admit = [](const Request&) -> std::optional<Response> { return std::nullopt; };
    Server s(o, e.handler());
    const uint16_t port = *s.Start();
    // The cases differ in value, repeat the same value, or give an empty one after another field,
    // and vary the name's case. What counts is that there is a second Host field, not what it
    // says.
    const char* cases[] = {
        "Host: t\r\nHost: u\r\n",
        "Host: t\r\nhost: t\r\n",
        "Host: t\r\nX-Tag: a\r\nHOST: \r\n",
    };
    for (const char* hosts : cases) {
        RawClient client(port);
        client.send(std::string("GET /echo HTTP/1.1\r\n") + hosts + "\r\n");
        const std::string res = client.response();
        EXPECT_TRUE(res.starts_with("HTTP/1.1 400 ")) << hosts << res;
        EXPECT_TRUE(client.closedQuietly()) << hosts;
    }
    // Checked before the valid request below, which does reach the handler.
    EXPECT_EQ(e.calls, 0);
    RawClient one(port);
    // The same request with a single Host is answered, so the refusals above come from the
    // repeated field.
    one.send("GET /echo HTTP/1.1\r\nHost: t\r\n\r\n");
    EXPECT_TRUE(one.response().starts_with("HTTP/1.1 200 "));
}

}  // namespace
}  // namespace kubra::net
