#pragma once
// The publishing client: files one voxel model as a work page with the publishing service.

#include <chrono>
#include <string>
#include <string_view>

#include "base/https.h"
#include "base/json.h"
#include "posting/media.h"
#include "posting/submission.h"
#include "voxel/document.h"

namespace kubra::posting {

inline constexpr size_t kMaxManifestBytes = 131072;
inline constexpr size_t kMaxAnswerBytes = 8u << 20;
inline constexpr std::chrono::seconds kRequestTimeLimit{110};

struct Client {
    std::string origin;   // the publishing service
    std::string session;  // the account session: the bearer of the first step
    Submission post;
    base::https::Options http;  // 110 s per request, no redirect followed

    // Loads the model file and publishes it.
    base::Result<Result> Submit(const Context& ctx, const std::string& modelPath) const;
    // Publishes doc as the submission says: session, then a permit and an upload per
    // medium, then the post.
    base::Result<Result> SubmitDocument(const Context& ctx, const voxel::Document& doc) const;
};

// Reads and checks a manifest file; the service origin comes from KUBRA_POSTING_ORIGIN
// and the session from KUBRA_POSTING_SESSION.
base::Result<Client> Load(const std::string& path);
// The manifest checks on bytes already read, with the environment's values given.
base::Result<Client> loadManifest(std::string_view bytes, const char* origin, const char* session);

// What a request carries as its body: raw media bytes, or a JSON value.
struct Body {
    bool raw = false;
    std::string bytes;  // the media bytes, or the encoded JSON
    static Body media(std::string bytes) { return {true, std::move(bytes)}; }
    template <typename T>
    static base::Result<Body> json(const T& v) {
        auto text = base::json::Encode(v);
        if (!text) return text.error();
        return Body{false, std::move(*text)};
    }
};

// One POST to origin + "/v1/" + step; gives the answer's bytes, read through the 8 MiB cap.
base::Result<std::string> postStep(const Context& ctx, const base::https::Options& http, std::string_view origin,
                               std::string_view step, std::string_view bearer, std::string_view permit,
                               const Body& body);

// One request to an outside service under the context, its answer read through maxBody.
base::Result<base::https::Response> exchange(const Context& ctx, const base::https::Request& req,
                                             const base::https::Options& http, uint64_t maxBody);

// Decodes the first JSON value of an answer into result: unknown keys ignored, keys matched
// without regard to case, anything after the value ignored.
template <typename T>
base::Result<void> decodeAnswer(std::string_view bytes, std::string_view step, T& result) {
    base::json::Decoder d(bytes, base::json::DecodeOptions{.allowUnknownMembers = true});
    if (!d.readValue(result)) return base::errorf("posting {}: invalid response", step);
    return {};
}

// One request to the service, its answer decoded into result.
template <typename T>
base::Result<void> send(const Context& ctx, const base::https::Options& http, std::string_view origin,
                        std::string_view step, std::string_view bearer, std::string_view permit, const Body& body,
                        T& result) {
    auto bytes = postStep(ctx, http, origin, step, bearer, permit, body);
    if (!bytes) return bytes.error();
    return decodeAnswer(*bytes, step, result);
}

}  // namespace kubra::posting
