#pragma once
// An HTTP(S) client for the outside services. TLS is always verified: against the system's
// roots, or the file named by SSL_CERT_FILE when set, or the CA file of the options. No
// redirect is followed: a redirect answer is the final answer.

#include <chrono>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"

namespace kubra::base {

struct HttpRequest {
    std::string Method = "GET";
    std::string URL;
    std::vector<std::pair<std::string, std::string>> Headers;
    std::string Body;
};

struct HttpResponse {
    int Status = 0;
    std::string ContentType;  // as sent, empty when absent
    std::string Body;         // at most the options' cap
    bool Truncated = false;   // the answer went on past the cap
};

struct HttpOptions {
    std::chrono::milliseconds Timeout{110000};  // the whole request
    size_t MaxBody = 8u << 20;
    std::string CAFile;  // trusted in place of the system roots when set
    std::stop_token Stop;
    std::chrono::steady_clock::time_point Deadline = std::chrono::steady_clock::time_point::max();
};

// Sends the request. Any status is an answer; errors are transport failures (no
// connection, TLS, the time limit, a stop request), in libcurl's words.
Result<HttpResponse> HttpDo(const HttpRequest& req, const HttpOptions& opts);

}  // namespace kubra::base
