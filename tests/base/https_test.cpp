// The HTTPS client against a loopback server with an authority made for the test.
#include "base/https.h"

#include <gtest/gtest.h>

#include <boost/asio/ssl/context.hpp>
#include <filesystem>
#include <fstream>
#include <future>

#include "net/server.h"
#include "support/scratch_dir.h"
#include "support/test_tls.h"

namespace kubra::base::https {
namespace {

namespace fs = std::filesystem;

// Owns the running server, so keep it in scope for as long as requests go to origin. The origin
// has no trailing slash; tests append the path themselves.
struct Served {
    std::unique_ptr<net::Server> server;
    std::string origin, caFile;
};

// Makes a new authority and certificate on each call, writes the authority to ca.pem in dir and
// starts a TLS server with the handler. Clients must pass the returned caFile in their options,
// because no system store knows this authority.
Served serve(const fs::path& dir, net::Handler h) {
    const auto tls = kubra::testing::MakeTestTls();
    Served s;
    s.caFile = (dir / "ca.pem").string();
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before any client reads it.
    std::ofstream(s.caFile) << tls.CaPem;
    auto ctx = std::make_shared<boost::asio::ssl::context>(boost::asio::ssl::context::tls_server);
    ctx->use_certificate_chain(boost::asio::buffer(tls.CertPem));
    // Loaded after the certificate, so OpenSSL checks here that the key belongs to it.
    ctx->use_private_key(boost::asio::buffer(tls.KeyPem), boost::asio::ssl::context::pem);
    net::Options o;
    o.Tls = ctx;
    s.server = std::make_unique<net::Server>(o, std::move(h));
    s.origin = "https://127.0.0.1:" + std::to_string(*s.server->Start());
    return s;
}

TEST(Https, PostsWithHeadersAndReadsTheAnswer) {
    const fs::path dir = kubra::testing::FreshDir("https-post");
    auto s = serve(dir, [](const net::Request& r) {
        // Echoes the method, path, token and body, so one string comparison in the test proves
        // that all four arrived.
        net::Response out{.Status = 201, .Body = r.Method + " " + r.Path + " " + std::string(r.Header("X-Token")) + " " + r.Body};
        out.Set("X-Answer", "yes");
        return out;
    });
    auto r = Send({.method = "POST", .url = s.origin + "/submit", .headers = {{"X-Token", "abc"}}, .body = "payload"},
                  {.caFile = s.caFile});
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->head.status, 201);
    EXPECT_EQ(r->body, "POST /submit abc payload");
    EXPECT_EQ(r->head.contentLength, r->body.size());
    bool answered = false;
    // Set as X-Answer but compared as x-answer: names in the answer's head are expected in lower
    // case.
    for (const auto& [name, value] : r->head.headers) answered |= name == "x-answer" && value == "yes";
    EXPECT_TRUE(answered);
}

TEST(Https, CapsTheBodyAndRefusesWhatIsNotHttps) {
    const fs::path dir = kubra::testing::FreshDir("https-cap");
    auto s = serve(dir, [](const net::Request&) { return net::Response{.Body = std::string(100, 'x')}; });
    // The cap is inclusive: a body of 100 bytes passes with maxBody 100 and fails as TooLarge with
    // 99.
    EXPECT_TRUE(Send({.url = s.origin + "/"}, {.maxBody = 100, .caFile = s.caFile}));
    auto over = Send({.url = s.origin + "/"}, {.maxBody = 99, .caFile = s.caFile});
    ASSERT_FALSE(over);
    EXPECT_TRUE(over.error().is(ErrorKind::TooLarge));
    // With default options even the loopback address is refused over plain HTTP, and with the same
    // message as a foreign scheme.
    for (const char* url : {"http://127.0.0.1:1/", "ftp://127.0.0.1/", "file:///etc/passwd"}) {
        auto r = Send({.url = url}, {});
        ASSERT_FALSE(r) << url;
        EXPECT_EQ(r.error().message(), "only https addresses are allowed");
    }
    // A header that would smuggle another line is refused.
    EXPECT_FALSE(Send({.url = s.origin + "/", .headers = {{"X-A", "1\r\nX-B: 2"}}}, {.caFile = s.caFile}));
}

TEST(Https, PlainHttpReachesOnlyTheLoopbackAddressAndOnlyWhenAsked) {
    // Default options carry no TLS context, so this server speaks plain HTTP.
    auto server = std::make_unique<net::Server>(net::Options{}, [](const net::Request& r) {
        return net::Response{.Body = "plain " + r.Path};
    });
    const std::string origin = "http://127.0.0.1:" + std::to_string(*server->Start());
    const Options loopback{.loopbackHttp = true};

    auto r = Send({.url = origin + "/v1/session"}, loopback);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->body, "plain /v1/session");
    // A proxy named by the environment is not used for this machine's address.
    ::setenv("http_proxy", "http://127.0.0.1:1", 1);
    // The variable points at port 1, not at this server, so a request sent through that proxy
    // would not get this answer. The environment belongs to the whole process, hence the unset
    // straight after.
    EXPECT_TRUE(Send({.url = origin + "/"}, loopback));
    ::unsetenv("http_proxy");

    // The same server answered a moment ago; only the missing loopbackHttp option makes the
    // difference.
    auto closed = Send({.url = origin + "/"}, {});
    ASSERT_FALSE(closed);
    EXPECT_EQ(closed.error().message(), "only https addresses are allowed");
    // Other hosts, and addresses whose authority only starts like the loopback address.
    for (const std::string url : {std::string("http://localhost:1/"), std::string("http://127.0.0.2/"),
                                  std::string("http://127.0.0.1.example/"), std::string("http://127.0.0.1@example/"),
                                  "http://127.0.0.1:" + origin.substr(origin.rfind(':') + 1) + "@example/",
                                  std::string("http://127.0.0.1:/"), std::string("ftp://127.0.0.1/")}) {
        auto refused = Send({.url = url}, loopback);
        ASSERT_FALSE(refused) << url;
        EXPECT_EQ(refused.error().message(), "only https addresses are allowed") << url;
    }
    server->Stop();
}

TEST(Https, GivesUpAtItsTimeLimit) {
    const fs::path dir = kubra::testing::FreshDir("https-slow");
    std::promise<void> release;
    // A shared future can be copied into the handler and waited on by more than one call.
    std::shared_future<void> released = release.get_future().share();
    auto s = serve(dir, [released](const net::Request&) {
        released.wait();
        return net::Response{};
    });
    auto r = Send({.url = s.origin + "/"}, {.timeout = std::chrono::milliseconds(300), .caFile = s.caFile});
    // Must come before the assertions: a failing ASSERT returns at once, and s would then be
    // destroyed while its handler still waits.
    release.set_value();
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message().find("timed out"), std::string::npos) << r.error().message();
}

}  // namespace
}  // namespace kubra::base::https
