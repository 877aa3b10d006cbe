/*
 * Streams one HTTP answer from libcurl to the caller's callbacks, and can collect it whole on top
 * of that. Stream checks the address and method, then runs the transfer with a Transfer on its
 * stack that the libcurl callbacks share. Header lines gather there until the first body piece,
 * when the head goes to onHead, and the pieces then go to onData. An error from either callback is
 * kept in the Transfer and ends the request. Send is Stream with a callback that appends to a
 * string.
 */
#include "base/https.h"

#include <curl/curl.h>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace kubra::base::https {

namespace {

void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
    CURL* curl = nullptr;
    const Options* opts = nullptr;
    const std::function<Result<void>(const Head&)>* onHead = nullptr;
    const std::function<Result<void>(std::string_view)>* onData = nullptr;
    Head head;
    bool headSent = false;
    uint64_t received = 0;
    std::optional<Error> stop;  // why a callback ended the transfer

    // The head of the final answer, told once before any body.
    bool sendHead() {
        if (headSent) return true;
        // Set before the callback runs, so onHead is called at most once even when it fails.
        headSent = true;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &head.status);
        curl_off_t length = -1;
        if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0)
            head.contentLength = uint64_t(length);
        if (auto r = (*onHead)(head); !r) {
            stop = std::move(r).error();
            return false;
        }
        return true;
    }
};

size_t onHeader(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::string_view line(data, size * n);
    // A new status line starts the headers of another answer (after 100 Continue).
    if (line.starts_with("HTTP/")) t->head.headers.clear();
    // Splits at the first colon, so a value may contain more of them. "Content-Type: text/html" is
    // stored as "content-type" and "text/html"; a repeated header gets an entry of its own each
    // time.
    const size_t colon = line.find(':');
    if (colon != std::string_view::npos) {
        std::string name(line.substr(0, colon));
        for (auto& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
            value.remove_suffix(1);
        t->head.headers.emplace_back(std::move(name), std::string(value));
    }
    return size * n;
}

size_t onBody(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t len = size * n;
    if (!t->sendHead()) return 0;
    // A piece that would pass the cap is refused whole. With maxBody 10 and 8 bytes received, a
    // piece of 5 ends the transfer, though onData has already had the first 8.
    if (t->received + len > t->opts->maxBody) {
        t->stop = Error("response body too large", ErrorKind::TooLarge);
        return 0;
    }
    t->received += len;
    if (auto r = (*t->onData)(std::string_view(data, len)); !r) {
        t->stop = std::move(r).error();
        return 0;
    }
    return len;
}

// A plain-http address whose host is exactly 127.0.0.1, with any port and path.
bool loopbackHttpURL(std::string_view url) {
    constexpr std::string_view head = "http://127.0.0.1";
    if (!url.starts_with(head)) return false;
    std::string_view rest = url.substr(head.size());
    if (rest.starts_with(':')) {
        // A port of digits alone: "127.0.0.1:80@elsewhere" names another host.
        size_t digits = 1;
        while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
        if (digits == 1) return false;
        rest.remove_prefix(digits);
    }
    return rest.empty() || rest.front() == '/';
}

}  // namespace

// Blocks until the transfer ends. Any HTTP status counts as success, so the caller has to look at
// the returned head; callbacks run on the calling thread, and the references must stay valid until
// the return.
Result<Head> Stream(const Request& req, const Options& opts, const std::function<Result<void>(const Head&)>& onHead,
                    const std::function<Result<void>(std::string_view)>& onData) {
    const bool plain = opts.loopbackHttp && loopbackHttpURL(req.url);
    if (!plain && !req.url.starts_with("https://")) return Error("only https addresses are allowed");
    if (req.method != "GET" && req.method != "POST") return errorf("unsupported method {}", req.method);
    globalInit();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) return Error("cannot start an HTTP client");
    CURL* c = curl.get();
    Transfer t{.curl = c, .opts = &opts, .onHead = &onHead, .onData = &onData};

    curl_easy_setopt(c, CURLOPT_URL, req.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, plain ? "http" : "https");
    // A request to this machine never goes through a proxy named by the environment.
    if (plain) curl_easy_setopt(c, CURLOPT_PROXY, "");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // A null value asks for no compression and turns decoding off, so maxBody and the content
    // length count the bytes as sent.
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, nullptr);
    std::string ca = opts.caFile;
    if (ca.empty())
        if (const char* env = std::getenv("SSL_CERT_FILE"); env && *env) ca = env;
    if (!ca.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, ca.c_str());
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(opts.timeout.count()));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(opts.connectTimeout.count()));
    if (req.method == "POST") {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, req.body.data());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(req.body.size()));
    } else {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    }
    curl_slist* list = nullptr;
    for (const auto& [name, value] : req.headers) {
        if (name.find_first_of(":\r\n") != std::string::npos || value.find_first_of("\r\n") != std::string::npos)
            return errorf("invalid header {}", name);
        list = curl_slist_append(list, (name + ": " + value).c_str());
    }
    // A POST body goes out at once; waiting for 100 Continue only costs time.
    list = curl_slist_append(list, "Expect:");
    // libcurl only keeps a pointer to the list, so its owner has to live past curl_easy_perform.
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(list, curl_slist_free_all);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    char detail[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, detail);

    const CURLcode rc = curl_easy_perform(c);
    // Looked at before rc: a callback that stops the transfer makes libcurl report a general write
    // error, which would hide the real reason.
    if (t.stop) return *t.stop;
    if (rc != CURLE_OK)
        return errorf("{} {}: {}", req.method, req.url, detail[0] ? detail : curl_easy_strerror(rc));
    // An answer without a body, such as a 204, never reaches onBody, so its head is told here.
    // When the head has already gone out, this does nothing.
    if (!t.sendHead()) return *t.stop;
    return t.head;
}

// Holds the whole body in memory, bounded by opts.maxBody. On an error the part received so far is
// dropped.
Result<Response> Send(const Request& req, const Options& opts) {
    Response out;
    auto head = Stream(
        req, opts, [](const Head&) -> Result<void> { return {}; },
        [&out](std::string_view piece) -> Result<void> {
            out.body.append(piece);
            return {};
        });
    if (!head) return std::move(head).error();
    out.head = std::move(*head);
    return out;
}

}  // namespace kubra::base::https
