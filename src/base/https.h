#pragma once
// The one HTTPS client of the program, over libcurl: every request is HTTPS with the
// peer's certificate and host name verified (roots from SSL_CERT_FILE when set, else the
// system's bundle, or a file the caller names), redirects are handed back instead of
// followed, the body is capped while it arrives and every request has its time limits.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace kubra::base::https {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Request {
    std::string method = "GET";  // GET or POST
    std::string url;             // must be https:// (see Options::loopbackHttp)
    Headers headers;
    std::string body;            // sent with POST
};

struct Options {
    // The whole request, connection to last byte; zero means no limit.
    std::chrono::milliseconds timeout{10'000};
    std::chrono::milliseconds connectTimeout{10'000};
    // Bytes of body accepted; more fail with ErrorKind::TooLarge.
    uint64_t maxBody = 8192;
    // Trusted roots in PEM; empty means SSL_CERT_FILE when set, else the system's bundle.
    std::string caFile;
    // Also takes plain http:// to the host 127.0.0.1 exactly: a service on this machine,
    // reached without a proxy. Every other address must still be https.
    bool loopbackHttp = false;
};

// What came back before the body: the status and the announced length, when there is one.
struct Head {
    long status = 0;
    std::optional<uint64_t> contentLength;
    Headers headers;  // names in lower case
};

struct Response {
    Head head;
    std::string body;
};

// Sends the request and reads the whole answer into memory (at most maxBody bytes).
Result<Response> Send(const Request& req, const Options& opts);

// Sends the request and hands the body over in pieces as it arrives. onHead sees the head
// before the first piece (also for an empty body); an error from either callback stops the
// transfer and is returned as it is. maxBody caps the pieces' total.
Result<Head> Stream(const Request& req, const Options& opts, const std::function<Result<void>(const Head&)>& onHead,
                    const std::function<Result<void>(std::string_view)>& onData);

}  // namespace kubra::base::https
