/*
 * Get and Post both go through perform, which sets up a fresh curl handle, blocks until the
 * transfer ends and frees the handle. During the transfer libcurl passes header lines to onHeader
 * and body bytes to onBody, and both fill the one Reply local to perform. A Client keeps just its
 * base address and timeout between calls.
 */
#pragma once
// A small HTTP client for tests, on libcurl (the product's client library): one request per
// connection, the answer's status, fields and body.
#include <curl/curl.h>

#include <cctype>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kubra::testing::http {

// Orders field names without regard to case, so a lookup of "content-type" finds "Content-Type".
// When one name is a prefix of the other, the shorter sorts first.
struct lessLetters {
    bool operator()(const std::string& a, const std::string& b) const {
        for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
            // tolower is undefined for negative values, hence the casts from char.
            const int x = std::tolower(static_cast<unsigned char>(a[i])), y = std::tolower(static_cast<unsigned char>(b[i]));
            if (x != y) return x < y;
        }
        return a.size() < b.size();
    }
};
using Headers = std::multimap<std::string, std::string, lessLetters>;

struct Reply {
    long status = 0;
    Headers headers;
    std::string body;

    std::string get_header_value(const std::string& name) const {
        // A missing field and one with an empty value both give "". If a field is repeated, find
        // may return any of its entries.
        auto it = headers.find(name);
        return it == headers.end() ? "" : it->second;
    }
};
// Empty when no answer came (the connection failed or was closed first).
using Result = std::optional<Reply>;

class Client {
public:
    Client(std::string host, int port) : base_("http://" + host + ":" + std::to_string(port)) {}
    // The limit covers the whole request, connecting included, not a single read; 2 seconds
    // becomes 2000 ms. The second argument is ignored.
    void set_read_timeout(long seconds, long) { timeoutMs_ = seconds * 1000; }

    Result Post(const std::string& path, const Headers& headers, std::string_view body, const std::string& type) {
        return perform("POST", path, headers, body, type);
    }
    Result Get(const std::string& path, const Headers& headers) { return perform("GET", path, headers, {}, ""); }

private:
    static size_t onBody(char* data, size_t size, size_t n, void* out) {
        static_cast<Reply*>(out)->body.append(data, size * n);
        // Returning any other count would make libcurl abort the transfer.
        return size * n;
    }
    static size_t onHeader(char* data, size_t size, size_t n, void* out) {
        auto* reply = static_cast<Reply*>(out);
        std::string_view line(data, size * n);
        if (line.starts_with("HTTP/")) reply->headers.clear();  // a new answer, after 100 Continue
        const size_t colon = line.find(':');
        // Lines without a colon, such as the blank one ending the headers, are skipped.
        // "Content-Type: text/html\r\n" is stored as "Content-Type" and "text/html".
        if (colon != std::string_view::npos) {
            std::string_view value = line.substr(colon + 1);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
            while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.remove_suffix(1);
            reply->headers.emplace(std::string(line.substr(0, colon)), std::string(value));
        }
        return size * n;
    }

    Result perform(const char* method, const std::string& path, const Headers& headers, std::string_view body,
                   const std::string& type) {
        CURL* curl = curl_easy_init();
        const std::string url = base_ + path;
        Reply reply;
        curl_slist* fields = nullptr;
        for (const auto& [name, value] : headers) fields = curl_slist_append(fields, (name + ": " + value).c_str());
        if (!type.empty()) fields = curl_slist_append(fields, ("Content-Type: " + type).c_str());
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method);
        if (std::string_view(method) == "POST") {
            // libcurl does not copy the body, so its bytes must stay alive until the transfer
            // ends. The explicit size lets it contain zero bytes.
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
        }
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, fields);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs_);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        const CURLcode rc = curl_easy_perform(curl);
        // Stays 0 when no status line arrived, which the check below relies on.
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
        curl_slist_free_all(fields);
        curl_easy_cleanup(curl);
        // An answer that came before the client finished sending still counts.
        if (rc != CURLE_OK && reply.status == 0) return std::nullopt;
        // A timeout after the status line also ends here, possibly with a partial body.
        return reply;
    }

    std::string base_;
    long timeoutMs_ = 30'000;
};

}  // namespace kubra::testing::http
