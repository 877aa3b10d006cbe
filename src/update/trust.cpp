// The trust built into this program. The build names the release key (KUBRA_RELEASE_PUBKEY,
// 64 hexadecimal digits) and the bundle identifier (KUBRA_BUNDLE_ID).
#include "update/bundle.h"

namespace kubra::update {

namespace {

std::string fromHex(std::string_view hex) {
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    if (hex.size() % 2) return {};
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int hi = digit(hex[i]), lo = digit(hex[i + 1]);
        if (hi < 0 || lo < 0) return {};
        out += char(hi * 16 + lo);
    }
    return out;
}

}  // namespace

Trust BuiltInTrust() { return {.publicKey = fromHex(KUBRA_RELEASE_PUBKEY), .identifier = KUBRA_BUNDLE_ID}; }

}  // namespace kubra::update
