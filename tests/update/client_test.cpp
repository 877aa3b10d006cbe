/*
 * Runs the update client against HTTPS services on the loopback address and pins its answers and
 * error messages. Check asks /v1/latest and gives the newer version, or an empty string when there
 * is none; downloadUpdate asks the same question, compares the answer with what the caller wants,
 * then fetches the archive, checks its digest and unpacks it. FakeService answers through a
 * handler that the tests replace as they go, while StallingService falls silent in the middle of a
 * download. Both use certificates from MakeTestTls, and the client is given the authority's file.
 */
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>
#include <thread>

#include "fixtures.h"
#include "support/scratch_dir.h"
#include "update/client.h"
#include "update/version.h"

namespace kubra::update {
namespace {

namespace fs = std::filesystem;
using kubra::testing::FakeService;

TEST(Check, ReadsTheLatestReleaseOverVerifiedHttps) {
    const fs::path dir = kubra::testing::FreshDir("check");
    FakeService service(dir);
    // Empty limits leave the defaults in force, so the size rows below test the built-in bound on
    // the answer.
    const Client client = New(service.origin, {}, service.caFile);
    // An empty error means success is expected; newer is then the version to report, or empty when
    // the running one is up to date.
    struct Case { const char* name; net::Response answer; std::string newer; std::string error; };
    // The JSON text {"version":"0.2.4"} is 19 bytes long, so 8173 spaces fill it to 8192 and 8174
    // to 8193. Spaces after the value are valid JSON, so the length alone decides between the two
    // rows. The 500 row has a perfectly good body and must be refused for its status.
    const Case cases[] = {
        {"newer", {.Body = R"({"version":"0.2.4"})"}, "0.2.4", ""},
        {"same", {.Body = R"({"version":"0.2.3"})"}, "", ""},
        {"older", {.Body = R"({"version":"0.1.9"})"}, "", ""},
        {"any letter case, other members ignored", {.Body = R"({"VerSion":"1.0.0","notes":"x"})"}, "1.0.0", ""},
        {"not a version", {.Body = R"({"version":"01.0.0"})"}, "", "invalid service response"},
        {"no version", {.Body = R"({})"}, "", "invalid service response"},
        {"exactly 8192 bytes", {.Body = R"({"version":"0.2.4"})" + std::string(8192 - 19, ' ')}, "0.2.4", ""},
        {"8193 bytes", {.Body = R"({"version":"0.2.4"})" + std::string(8193 - 19, ' ')}, "", "invalid service response"},
        {"a redirect is not followed", {.Status = 302, .Headers = {{"Location", "/v1/latest"}}}, "", "invalid service response"},
        {"moved", {.Status = 301, .Headers = {{"Location", "https://elsewhere/"}}}, "", "invalid service response"},
        {"server error", {.Status = 500, .Body = R"({"version":"0.2.4"})"}, "", "invalid service response"},
    };
    for (const auto& c : cases) {
        // The handler refers to this round's c; the next round puts a new handler in place before
        // it asks again.
        service.serve([&](const net::Request& r) {
            return r.Path == "/v1/latest" ? c.answer : net::Response{.Status = 404};
        });
        // 0.2.3 is the running version that the "newer", "same" and "older" rows are measured
        // against.
        auto r = client.Check("0.2.3");
        if (c.error.empty()) {
            ASSERT_TRUE(r) << c.name << ": " << r.error().message();
            EXPECT_EQ(*r, c.newer) << c.name;
        } else {
            ASSERT_FALSE(r) << c.name;
            EXPECT_EQ(r.error().message(), c.error) << c.name;
        }
    }
    // The object breaks off after the colon. Only the failure is checked here, not the wording.
    service.serve([](const net::Request&) { return net::Response{.Body = "{\"version\": "}; });
    EXPECT_FALSE(client.Check("0.2.3")) << "a JSON error is returned";
    EXPECT_FALSE(client.Check("0.2")) << "the running version must be a version";
}

TEST(Check, RefusesAServiceItCannotVerify) {
    const fs::path dir = kubra::testing::FreshDir("check-untrusted");
    FakeService service(dir);
    // 9.9.9 would count as newer, so Check would succeed if the connection were accepted.
    service.serve([](const net::Request&) { return net::Response{.Body = R"({"version":"9.9.9"})"}; });
    // Trusting the system's roots only, the test authority is unknown.
    const std::string other = (dir / "other.pem").string();
    // A well-formed certificate of an authority with another key, so the file loads but the
    // service's certificate does not chain to it.
    kubra::testing::writeFile(other, kubra::testing::MakeTestTls("Another Authority").CaPem);
    for (const std::string& ca : {other, std::string("/etc/ssl/certs/ca-certificates.crt")}) {
        auto r = New(service.origin, {}, ca).Check("0.2.3");
        ASSERT_FALSE(r) << ca;
        // Looks for one word that ties the failure to the TLS layer, and leaves the rest of the
        // wording open.
        EXPECT_NE(r.error().message().find("SSL"), std::string::npos) << r.error().message();
    }
}

TEST(Check, TakesItsRootsFromSslCertFile) {
    const fs::path dir = kubra::testing::FreshDir("check-env-roots");
    FakeService service(dir);
    service.serve([](const net::Request&) { return net::Response{.Body = R"({"version":"0.3.0"})"}; });
    ::setenv("SSL_CERT_FILE", service.caFile.c_str(), 1);
    // No CA file is passed, so the roots have to come from the environment. The variable is
    // removed before the first ASSERT, so a failure here does not leave it set for later tests.
    auto r = New(service.origin).Check("0.2.3");
    ::unsetenv("SSL_CERT_FILE");
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(*r, "0.3.0");
}

TEST(Download, ChecksTheAnswerTheDigestAndTheSize) {
    const fs::path dir = kubra::testing::FreshDir("download");
    FakeService service(dir);
    const std::string archive = kubra::testing::RawZip({{.name = "Kubra Editor.app/Contents/a.txt", .data = "a"}});
    const std::string sha = base::Sha256Hex(archive);
    auto upper = sha;
    // The cast matters because toupper is undefined for negative char values.
    for (auto& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    // The version, platform and digest are what the service announces, and body is what it sends
    // as the archive. They are set apart so that each can be made to disagree with the others.
    struct Case {
        const char* name;
        std::string version, platform, announced;
        std::string body;
        std::string error;
        Limits limits = {};
        // False for rows where the announcement itself is refused, so that the archive must not be
        // requested at all.
        bool downloads = true;  // the archive was asked for
    };
    const std::string platform = Platform();
    // A digest of 63 characters is malformed and stops the update before the download. The
    // uppercase one has the right form, so the archive is fetched and the exact comparison then
    // fails. A cap equal to the archive's size passes and one byte less does not. The "junk" body
    // matches its digest, so it gets as far as unpacking and is refused there.
    const Case cases[] = {
        {"good", "0.2.4", platform, sha, archive, ""},
        {"uppercase digest", "0.2.4", platform, upper, archive, "update checksum mismatch"},
        {"another digest", "0.2.4", platform, std::string(64, 'a'), archive, "update checksum mismatch"},
        {"short digest", "0.2.4", platform, sha.substr(1), archive, "invalid service response", {}, false},
        {"another platform", "0.2.4", "darwin-arm64", sha, archive, "invalid service response", {}, false},
        {"another version", "0.2.5", platform, sha, archive, "invalid service response", {}, false},
        {"exactly the cap", "0.2.4", platform, sha, archive, "", {.download = archive.size()}},
        {"one byte over the cap", "0.2.4", platform, sha, archive, "invalid service response",
         {.download = archive.size() - 1}},
        {"not an archive", "0.2.4", platform, base::Sha256Hex("junk"), "junk", "invalid service response"},
    };
    for (const auto& c : cases) {
        // Each row unpacks into a folder of its own, so a file from an earlier row cannot make a
        // later one pass.
        const fs::path into = dir / c.name;
        fs::create_directories(into);
        // The digest member is spelled SHA256 here and sha256 in the stalling test below; the
        // client has to read both.
        const std::string latest =
            R"({"version":")" + c.version + R"(","platform":")" + c.platform + R"(","SHA256":")" + c.announced + "\"}";
        bool asked = false;
        service.serve([&](const net::Request& r) {
            if (r.Path == "/v1/latest") return net::Response{.Body = latest};
            // The path carries the target version, 0.2.4, so asked turns true only for the archive
            // that the caller wanted.
            asked = r.Path == "/releases/0.2.4/download";
            return asked ? net::Response{.Body = c.body} : net::Response{.Status = 404};
        });
        downloadCounter counter;
        auto r = New(service.origin, c.limits, service.caFile).downloadUpdate(into.string(), "0.2.3", "0.2.4", &counter);
        // Checked for failing rows too: it tells a refusal before the download from one after it.
        EXPECT_EQ(asked, c.downloads) << c.name;
        if (c.error.empty()) {
            ASSERT_TRUE(r) << c.name << ": " << r.error().message();
            EXPECT_EQ(kubra::testing::slurp(into / "Kubra Editor.app/Contents/a.txt"), "a");
            // After a good download both counters stand at the archive's full size.
            EXPECT_EQ(counter.received.load(), archive.size());
            EXPECT_EQ(counter.total.load(), int64_t(archive.size()));
        } else {
            ASSERT_FALSE(r) << c.name;
            EXPECT_EQ(r.error().message(), c.error) << c.name;
        }
    }
}

// A loopback HTTPS service that answers the latest-release question, then sends the head
// and the first bytes of the archive and nothing more, until the client gives up.
class StallingService {
public:
    // The certificate is loaded and the port is listening before the thread starts, so a client
    // can connect as soon as the constructor returns; its connection waits until accept takes it.
    StallingService(const fs::path& dir, std::string latest) {
        const auto tls = kubra::testing::MakeTestTls();
        caFile = (dir / "ca.pem").string();
        kubra::testing::writeFile(caFile, tls.CaPem);
        ctx_.use_certificate_chain(boost::asio::buffer(tls.CertPem));
        ctx_.use_private_key(boost::asio::buffer(tls.KeyPem), boost::asio::ssl::context::pem);
        acceptor_.open(tcp::v4());
        // Port 0 lets the system pick a free port, which is read back for origin below.
        acceptor_.bind({boost::asio::ip::address_v4::loopback(), 0});
        acceptor_.listen();
        origin = "https://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port());
        serving_ = std::jthread([this, latest = std::move(latest)] {
            // Two connections are served: the question about the latest release, closed after its
            // answer, and then the archive.
            for (int i = 0; i < 2; ++i) {
                boost::asio::ssl::stream<tcp::socket> s(io_, ctx_);
                boost::system::error_code ec;
                acceptor_.accept(s.lowest_layer(), ec);
                if (!ec) s.handshake(boost::asio::ssl::stream_base::server, ec);
                std::string request;
                if (!ec) boost::asio::read_until(s, boost::asio::dynamic_buffer(request), "\r\n\r\n", ec);
                // A failed accept, handshake or read ends the thread. The destructor relies on
                // this when accept is still waiting.
                if (ec) return;
                const bool asksLatest = request.starts_with("GET /v1/latest ");
                // The archive's head promises 1000 bytes but only the two of "PK" follow, so the
                // client is left waiting for 998.
                const std::string answer =
                    asksLatest ? "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(latest.size()) +
                                     "\r\nConnection: close\r\n\r\n" + latest
                               : std::string("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nPK");
                boost::asio::write(s, boost::asio::buffer(answer), ec);
                if (asksLatest) {
                    s.shutdown(ec);
                    continue;
                }
                char byte;
                // Waiting here keeps the connection open. Returning at once would close it, and
                // the client would see a broken transfer instead of a stalled one.
                s.read_some(boost::asio::buffer(&byte, 1), ec);  // returns once the client hangs up
            }
        });
    }
    // Runs before the members are destroyed. Shutting down the listening socket makes a waiting
    // accept return with an error, without which joining the thread would hang.
    ~StallingService() {
        ::shutdown(acceptor_.native_handle(), SHUT_RDWR);  // a test that failed early never connected
    }
    std::string origin, caFile;

private:
    using tcp = boost::asio::ip::tcp;
    boost::asio::io_context io_;
    boost::asio::ssl::context ctx_{boost::asio::ssl::context::tls_server};
    tcp::acceptor acceptor_{io_};
    // Declared last, so it is destroyed and joined first, while the acceptor, the TLS context and
    // the io_context it uses still exist.
    std::jthread serving_;
};

TEST(Download, ADownloadCutOffByItsTimeLimitSaysSo) {
    const fs::path dir = kubra::testing::FreshDir("download-stalled");
    // The digest has a valid form, 64 lowercase hex digits, so the announcement is accepted and
    // the download starts.
    StallingService service(dir, R"({"version":"0.2.4","platform":")" + Platform() + R"(","sha256":")" +
                                     std::string(64, 'a') + "\"}");
    // Short enough to keep the test quick; the service itself would wait for as long as the client
    // stays connected.
    const Limits limits{.downloadTime = std::chrono::milliseconds(300)};
    auto r = New(service.origin, limits, service.caFile).downloadUpdate(dir.string(), "0.2.3", "0.2.4");
    ASSERT_FALSE(r);
    // The bytes that did arrive cannot match the digest, so a client that hashed them first would
    // blame the checksum and hide the timeout.
    EXPECT_NE(r.error().message(), "update checksum mismatch");
    EXPECT_NE(r.error().message().find("timed out"), std::string::npos) << r.error().message();
}

// The target equals the running version 0.2.3, so there is nothing newer to fetch. The empty list
// of paths shows that the refusal comes before any request is sent.
TEST(Download, NeedsANewerTarget) {
    const fs::path dir = kubra::testing::FreshDir("download-older");
    FakeService service(dir);
    auto r = New(service.origin, {}, service.caFile).downloadUpdate(dir.string(), "0.2.3", "0.2.3");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "invalid service response");
    EXPECT_TRUE(service.paths().empty());
}

}  // namespace
}  // namespace kubra::update
