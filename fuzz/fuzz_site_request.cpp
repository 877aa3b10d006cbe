// The site studio answers whatever a local page posts to it: the answer must never crash
// and always carry the studio's policy headers, whatever the step and the body.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "posting/studio.h"
#include "voxel/document.h"

namespace {

constexpr std::string_view kBase = "http://127.0.0.1:1";
constexpr std::string_view kPrefix = "/local/000000000000000000000000000000000000000000000000/";
constexpr std::string_view kSteps[] = {"challenge", "verify", "logout", "manage", "submit", "profile", "draft", "edits", "x"};

kubra::posting::Studio& shared() {
    // Not configured and without drafts: the bodies are decoded and checked, nothing leaves.
    static kubra::posting::Studio s(kubra::voxel::Sample(), "", "", {}, std::string(kBase), std::string(kPrefix));
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kubra;
    if (size == 0) return 0;
    net::Request req;
    req.Method = "POST";
    req.Path = std::string(kPrefix) + std::string(kSteps[data[0] % std::size(kSteps)]);
    req.Target = req.Path;
    req.Headers = {{"Host", std::string(kBase.substr(7))}, {"Origin", std::string(kBase)}, {"Content-Type", "application/json"}};
    req.Body.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
    const net::Response r = shared().ServeHTTP(req);
    bool policy = false;
    for (auto& [k, v] : r.Headers) policy = policy || k == "Content-Security-Policy";
    if (!policy) std::abort();
    return 0;
}
