// A bundle's manifest is read before its signature is trusted for anything else: decoding
// must never crash, and what passes lists only safe, sorted paths.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "update/bundle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto m = kubra::update::decodeManifest(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!m) return 0;
    for (size_t i = 0; i < m->files.size(); ++i) {
        const auto& p = m->files[i].path;
        if (p.empty() || p.front() == '/' || p == ".." || p.starts_with("../") || p.ends_with("/..") ||
            p.find("/../") != std::string::npos)
            std::abort();
        if (i > 0 && !(m->files[i - 1].path < p)) std::abort();
    }
    return 0;
}
