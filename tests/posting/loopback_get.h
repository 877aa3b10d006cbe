#pragma once
// A plain GET to a loopback studio, for tests: the product's own client speaks HTTPS only.
#include <curl/curl.h>

#include <string>

namespace kubra::posting::testing {

struct Got {
    long status = -1;  // -1: no answer
    std::string body;
};

inline size_t gotBody(char* data, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
}

inline Got loopbackGet(const std::string& url) {
    Got g;
    CURL* c = curl_easy_init();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, gotBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &g.body);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, 20000L);
    if (curl_easy_perform(c) == CURLE_OK) curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &g.status);
    curl_easy_cleanup(c);
    return g;
}

}  // namespace kubra::posting::testing
