/*
 * Encodes bytes as lowercase hex, hashes them through OpenSSL and draws random bytes, returning an
 * error value when the draw fails.
 */
#include "base/digest.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace kubra::base {

std::string HexLower(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out(bytes.size() * 2, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        // A signed char could give a negative table index; byte 0xAF splits into 10 and 15, giving
        // "af".
        const auto b = static_cast<unsigned char>(bytes[i]);
        out[2 * i] = digits[b >> 4];
        out[2 * i + 1] = digits[b & 15];
    }
    return out;
}

std::string Sha256Hex(std::string_view bytes) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(bytes.data(), bytes.size(), md, &len, EVP_sha256(), nullptr);
    // The buffer fits the largest digest, so len selects the 32 bytes SHA-256 wrote.
    return HexLower(std::string_view(reinterpret_cast<const char*>(md), len));
}

Result<std::string> RandomBytes(size_t n) {
    std::string out(n, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), int(n)) != 1)
        return Error("secure random source failed");
    return out;
}

}  // namespace kubra::base
