/*
 * Performs one blocking HTTP request with libcurl and gathers the answer in memory. HttpDo sets up
 * a handle whose two callbacks share a Transfer on its stack: one collects the body up to the cap,
 * the other polls the stop token and the deadline. Either can end the transfer early, but only the
 * cap still counts as an answer.
 */
#include "base/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace kubra::base {

namespace {

struct Transfer {
    const HttpOptions* opts;
    HttpResponse* resp;
};

size_t onBody(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t len = size * n;
    // The min keeps the unsigned subtraction from wrapping. With a cap of 10 and 8 bytes held, a
    // piece of 5 finds room for 2: those are kept and the answer is marked truncated. A body of
    // exactly 10 bytes is not.
    const size_t room = t->opts->MaxBody - std::min(t->opts->MaxBody, t->resp->Body.size());
    if (len > room) {
        t->resp->Body.append(data, room);
        t->resp->Truncated = true;
        return 0;  // ends the transfer: the rest is not wanted
    }
    t->resp->Body.append(data, len);
    return len;
}

// A nonzero return makes libcurl abort, which HttpDo reports as an error. libcurl calls this only
// because CURLOPT_NOPROGRESS is set to 0 below.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    if (t->opts->Stop.stop_requested()) return 1;
    if (std::chrono::steady_clock::now() >= t->opts->Deadline) return 1;
    return 0;
}

}  // namespace

Result<HttpResponse> HttpDo(const HttpRequest& req, const HttpOptions& opts) {
    static std::once_flag init;
    std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    CURL* c = curl_easy_init();
    if (!c) return Error("http: cannot start a request");
    HttpResponse resp;
    Transfer t{&opts, &resp};
    curl_slist* headers = nullptr;
    for (auto& [k, v] : req.Headers) headers = curl_slist_append(headers, (k + ": " + v).c_str());
    // A body of its own size; no 100-continue round trip.
    headers = curl_slist_append(headers, "Expect:");

    curl_easy_setopt(c, CURLOPT_URL, req.URL.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    const char* envCA = std::getenv("SSL_CERT_FILE");
    if (!opts.CAFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, opts.CAFile.c_str());
    else if (envCA && *envCA) curl_easy_setopt(c, CURLOPT_CAINFO, envCA);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(opts.Timeout.count()));
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, req.Method.c_str());
    if (req.Method == "GET") {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    } else {
        // libcurl keeps this pointer without copying, so req.Body must stay unchanged until the
        // transfer ends. The explicit size lets the body contain null bytes.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, req.Body.data());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(req.Body.size()));
    }
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);

    const CURLcode rc = curl_easy_perform(c);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    char* type = nullptr;
    // The string belongs to the handle, so it is copied before the cleanup below.
    curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &type);
    if (type) resp.ContentType = type;
    curl_slist_free_all(headers);
    curl_easy_cleanup(c);

    // A transfer ended by the cap still gave its answer.
    const bool capped = rc == CURLE_WRITE_ERROR && resp.Truncated;
    if (rc != CURLE_OK && !capped) return errorf("http: {}", curl_easy_strerror(rc));
    resp.Status = int(status);
    return resp;
}

}  // namespace kubra::base
