/*
 * Records the requests it receives and answers by path, keeping just enough state to check one
 * step of a submission against the one before. handle() stores the request, gives a fault set for
 * the path precedence over the normal answer, and otherwise picks the reply. A permit keeps the
 * announced digest and size under a new token, the upload must match them, and the submission
 * answers with the first medium's src. Tests set the public strings before the client runs and
 * read the recorded requests after it. A mutex guards the records, faults and permits.
 */
#pragma once
// The outside services of publishing, faked in the test process: the publishing service
// ("/v1/...") and the account service ("/api/...") on one loopback HTTPS server with a
// certificate authority made for the test. Every step can be switched to a fault.

#include <gtest/gtest.h>

#include <boost/asio/ssl/context.hpp>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/digest.h"
#include "base/json.h"
#include "net/server.h"
#include "support/test_tls.h"

namespace kubra::posting::testing {

class FakeService {
public:
    // A canned answer that replaces a path's behaviour.
    struct Fault {
        // Initialised in the order status, body, headers, whereas net::Response below takes the
        // headers second.
        int Status = 200;
        std::string Body;
        net::Fields Headers;
    };

    std::string Revision = "0123456789abcdef0123456789abcdef";
    std::string SecondRevision;  // when set, every permit after the first carries it
    std::string ReceiptStatus = "hold";
    // 43 characters that the client accepts; it refuses a token of three characters, or one of
    // this length with a dot.
    std::string Token = std::string(43, 't');

    // On https with a CA made for the test, or on plain http (`plain`) as a service on this
    // machine may be.
    explicit FakeService(bool plain = false) {
        net::Options o;
        o.MaxBodyBytes = 64u << 20;
        if (plain) {
            start(o, "http");
            return;
        }
        const auto tls = kubra::testing::MakeTestTls();
        auto ctx = std::make_shared<boost::asio::ssl::context>(boost::asio::ssl::context::tls_server);
        ctx->use_certificate_chain(boost::asio::buffer(tls.CertPem));
        ctx->use_private_key(boost::asio::buffer(tls.KeyPem), boost::asio::ssl::context::pem);
        // Several fakes can live in one process and several test processes can share the
        // directory; the counter and the process id keep their files apart, as in
        // kubra-fake-ca-4242-1.pem.
        static int serial = 0;
        CAFile = (std::filesystem::path(::testing::TempDir()) /
                  ("kubra-fake-ca-" + std::to_string(::getpid()) + "-" + std::to_string(++serial) + ".pem"))
                     .string();
        std::ofstream(CAFile) << tls.CaPem;
        o.Tls = ctx;
        start(o, "https");
    }
    ~FakeService() {
        server_->Stop();
        if (!CAFile.empty()) std::filesystem::remove(CAFile);
    }

    void fail(const std::string& path, Fault f) {
        std::lock_guard l(mu_);
        // Holds for every later request to the path, whatever its method, and replaces an earlier
        // fault.
        faults_[path] = std::move(f);
    }
    std::vector<net::Request> requests() {
        // Gives a copy, so a test can walk through it while the server records more.
        std::lock_guard l(mu_);
        return requests_;
    }
    std::vector<std::string> paths() {
        // Goes through requests() for the lock; holding it here as well would deadlock, as
        // std::mutex is not recursive.
        std::vector<std::string> out;
        for (auto& r : requests()) out.push_back(r.Path);
        return out;
    }

    std::string Origin;
    std::string CAFile;
    // The generation lab's answer for a request body, and how long it takes (ms).
    std::function<std::string(const std::string&)> Draft;
    std::atomic<int> DraftDelay{0};
    // The GET answers of other paths (cover images).
    std::map<std::string, Fault> Files;

private:
    static net::Response json(std::string body) {
        net::Response r;
        r.Set("Content-Type", "application/json");
        r.Body = std::move(body);
        return r;
    }
    static std::string member(const std::string& body, const char* name) {
        auto v = base::json::Parse(body);
        if (!v) return {};
        const auto* m = v->find(name);
        return m ? m->text() : std::string();
    }

    net::Response handle(const net::Request& req) {
        // Sleeps before the lock is taken, so a slow draft does not keep the lock from other
        // requests or from the test's own reads.
        if (req.Path == "/v1/draft" && DraftDelay.load() > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(DraftDelay.load()));
        std::lock_guard l(mu_);
        // Recorded before an answer is chosen, so refused and faulted requests count too.
        requests_.push_back(req);
        if (auto f = faults_.find(req.Path); f != faults_.end()) {
            net::Response r;
            r.Status = f->second.Status;
            r.Headers = f->second.Headers;
            r.Body = f->second.Body;
            return r;
        }
        if (req.Method == "GET") {
            auto f = Files.find(req.Path);
            if (f == Files.end()) return net::Response{404, {}, "absent"};
            return net::Response{f->second.Status, f->second.Headers, f->second.Body};
        }
        if (req.Path == "/v1/session") return json(R"({"token":")" + Token + R"("})");
        if (req.Path == "/v1/permit") {
            const int n = ++permits_;
            // With the default revision the first image gets token permit-1 and src
            // /assets/ugc/0123456789abcdef0123456789abcdef-m1.png. A SecondRevision changes the
            // prefix from n = 2 on.
            const std::string rev = n > 1 && !SecondRevision.empty() ? SecondRevision : Revision;
            const std::string ext = member(req.Body, "type") == "video/mp4" ? ".mp4" : ".png";
            const std::string token = "permit-" + std::to_string(n);
            Permit p{"/assets/ugc/" + rev + "-m" + std::to_string(n) + ext, member(req.Body, "digest"),
                     member(req.Body, "size")};
            permitted_[token] = p;
            return json(R"({"token":")" + token + R"(","revision":")" + rev + R"(","src":")" + p.src + R"("})");
        }
        if (req.Path == "/v1/upload") {
            auto p = permitted_.find(std::string(req.Header("X-Upload-Permit")));
            if (p == permitted_.end()) return net::Response{403, {}, "no permit"};
            // The service holds the client to what its permit said.
            if (base::Sha256Hex(req.Body) != p->second.digest || std::to_string(req.Body.size()) != p->second.size)
                return net::Response{400, {}, "digest or size differ from the permit"};
            return json(R"({"src":")" + p->second.src + R"("})");
        }
        if (req.Path == "/v1/submit") {
            auto v = base::json::Parse(req.Body);
            std::string first;
            if (v)
                if (auto* post = v->find("post"))
                    if (auto* media = post->find("media"); media && !media->items().empty())
                        first = media->items()[0].find("src")->text();
            // The key Revision has a capital and extra is a member the receipt does not need, so a
            // submission succeeds only if the client puts up with both.
            return json(R"({"Revision":")" + member(req.Body, "revision") + R"(","src":")" + first +
                        R"(","status":")" + ReceiptStatus + R"(","extra":1})");
        }
        if (req.Path == "/v1/manage") return json(Manage);
        if (req.Path == "/v1/profile") return json(R"({"state":"draft","revision":"p1"})");
        // Draft runs while mu_ is held, so it must not call requests(), paths() or fail().
        if (req.Path == "/v1/draft")
            return json(Draft ? Draft(req.Body) : R"({"site":{"html":"<p>x</p>","css":"","color":"#000000"}})");
        if (req.Path == "/api/challenge") return json(R"({"challenge":"ch-1"})");
        if (req.Path == "/api/verify") return json(R"({"session":"sess-1"})");
        if (req.Path == "/api/logout") return json("{}");
        return net::Response{404, {}, "unknown"};
    }

public:
    std::string Manage = R"({"profile":null,"works":[]})";

private:
    void start(const net::Options& o, const std::string& scheme) {
        server_ = std::make_unique<net::Server>(o, [this](const net::Request& r) { return handle(r); });
        // The port comes from Start(), so Origin is known only after the server runs.
        auto port = server_->Start();
        if (!port) throw std::runtime_error(port.error().message());
        Origin = scheme + "://127.0.0.1:" + std::to_string(*port);
    }

    struct Permit {
        // The size stays text, ready to compare with the decimal length of the upload.
        std::string src, digest, size;
    };
    std::mutex mu_;
    std::map<std::string, Fault> faults_;
    std::vector<net::Request> requests_;
    std::map<std::string, Permit> permitted_;
    int permits_ = 0;
    // Declared last and so destroyed first, while the members its handler uses still exist.
    std::unique_ptr<net::Server> server_;
};

}  // namespace kubra::posting::testing
