/*
 * Asks the release service for its latest release and downloads that archive, hashing it while it
 * is written and unpacking it only when the digest matches the service's answer. A Client made
 * from an unacceptable origin holds an empty one, and its methods then fail, or return an empty
 * page address, before any network use. Check and downloadUpdate each fetch the release afresh; no
 * answer is kept between them.
 */
#include "update/client.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <memory>

#include "base/digest.h"
#include "base/files.h"
#include "update/version.h"

namespace kubra::update {

namespace {

base::Error invalid() { return base::Error(std::string(kInvalidResponse)); }
base::Error mismatch() { return base::Error(std::string(kChecksumMismatch)); }

// The cast matters: isalnum is undefined for negative char values. Refusing "/", "@" and "?" keeps
// paths, user names and queries out of an origin.
bool hostChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
}

}  // namespace

bool acceptableOrigin(std::string_view origin) {
    constexpr std::string_view scheme = "https://";
    if (!origin.starts_with(scheme)) return false;
    std::string_view rest = origin.substr(scheme.size());
    std::string_view host = rest, port;
    if (rest.starts_with('[')) {
        const size_t close = rest.find(']');
        if (close == std::string_view::npos || close == 1) return false;
        // Checks only which characters occur, not whether they form a valid IPv6 address.
        for (char c : rest.substr(1, close - 1))
            if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
        host = rest.substr(0, close + 1);
        rest.remove_prefix(close + 1);
        if (!rest.empty()) {
            if (rest[0] != ':') return false;
            port = rest.substr(1);
            if (port.empty()) return false;
        }
    } else {
        const size_t colon = rest.find(':');
        if (colon != std::string_view::npos) {
            host = rest.substr(0, colon);
            port = rest.substr(colon + 1);
            if (port.empty()) return false;
        }
        if (host.empty()) return false;
        for (char c : host)
            if (!hostChar(c)) return false;
    }
    // Five digits at most keep the value within 99999, so the sum below cannot overflow.
    if (port.size() > 5) return false;
    unsigned value = 0;
    for (char c : port) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + unsigned(c - '0');
    }
    // An empty port means there was no colon, since a bare colon was refused above. "0" and
    // "65536" fail; "00443" passes as 443.
    return port.empty() || (value > 0 && value <= 65535);
}

// Reports no error for a bad origin; the client is returned with its origin left unset.
Client New(std::string_view origin, Limits limits, std::string caFile) {
    Client c;
    if (acceptableOrigin(origin)) c.origin = std::string(origin);
    c.limits = limits;
    c.caFile = std::move(caFile);
    return c;
}

// A variable that is set but empty counts as unset. The value is not checked here; that happens in
// New.
std::string configuredOrigin(std::string_view buildOrigin) {
    if (const char* env = std::getenv("KUBRA_UPDATE_ORIGIN"); env && *env) return env;
    return std::string(buildOrigin);
}

// The version is checked before it becomes part of the address, and downloadUpdate builds its
// download address from this result.
std::string Client::DownloadPage(std::string_view version) const {
    if (origin.empty() || !isVersion(version)) return {};
    return origin + "/releases/" + std::string(version);
}

// Unlike the bundle manifest, unknown members are tolerated, so an answer with added fields still
// decodes.
base::Result<release> decodeRelease(std::string_view body) {
    release out;
    TRY(base::json::DecodeOne(body, out, {.allowUnknownMembers = true}));
    return out;
}

base::Result<release> Client::request(std::string_view path) const {
    if (origin.empty()) return invalid();
    base::https::Options opts{.timeout = limits.requestTime, .connectTimeout = limits.requestTime,
                              .maxBody = limits.answer, .caFile = caFile};
    auto r = base::https::Send({.url = origin + std::string(path)}, opts);
    if (!r) {
        // An oversized answer counts as an invalid one, while other transport errors pass through
        // unchanged so callers can tell them apart.
        if (r.error().is(base::ErrorKind::TooLarge)) return invalid();
        return std::move(r).error();
    }
    if (r->head.status != 200) return invalid();
    return decodeRelease(r->body);
}

// An empty string on success means there is nothing newer than the current version.
base::Result<std::string> Client::Check(std::string_view current) const {
    if (origin.empty() || !isVersion(current)) return invalid();
    const release latest = TRY(request("/v1/latest"));
    if (!isVersion(latest.version)) return invalid();
    return newer(current, latest.version) ? latest.version : std::string();
}

// The folder must exist and hold no "update.zip". The archive stays there on success and on
// failure after it is created, so a second run needs a fresh folder.
base::Result<void> Client::downloadUpdate(const std::string& folder, std::string_view current, std::string_view target,
                                          downloadCounter* counter) const {
    if (origin.empty() || !newer(current, target)) return invalid();
    const release latest = TRY(request("/v1/latest"));
    // The target must still be the latest release, which may have changed since Check. Only the
    // digest's length is tested here; its text is compared after the download.
    if (latest.version != target || latest.platform != Platform() || latest.sha256.size() != 64) return invalid();

    const std::string zipPath = folder + "/update.zip";
    const int fd = ::open(zipPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return base::sysError("open", zipPath, errno);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestInit_ex(md.get(), EVP_sha256(), nullptr);

    // The whole download has its own, longer limit; redirects are still not followed.
    base::https::Options opts{.timeout = limits.downloadTime, .connectTimeout = limits.requestTime,
                              .maxBody = limits.download, .caFile = caFile};
    // Record where the transfer stopped, because the error alone does not tell a refused head from
    // a failed write.
    bool headSeen = false, refused = false, unwritten = false;
    auto head = base::https::Stream(
        {.url = DownloadPage(target) + "/download"}, opts,
        [&](const base::https::Head& h) -> base::Result<void> {
            headSeen = true;
            // The declared length is optional; without it, maxBody is what bounds the transfer.
            if (h.status != 200 || (h.contentLength && *h.contentLength > limits.download)) {
                refused = true;
                return invalid();
            }
            if (counter && h.contentLength) counter->total.store(int64_t(*h.contentLength));
            return {};
        },
        [&](std::string_view piece) -> base::Result<void> {
            // Written first, then hashed and counted, so the progress counter never includes bytes
            // that failed to reach the file.
            if (auto w = base::WriteAll(fd, piece, zipPath); !w) {
                unwritten = true;
                return w;
            }
            EVP_DigestUpdate(md.get(), piece.data(), piece.size());
            if (counter) counter->received.fetch_add(piece.size());
            return {};
        });
    // Closed before any result is examined, so every path below releases the descriptor. A write
    // error may surface only at close, hence the check further down.
    const bool closed = ::close(fd) == 0;
    if (!head) {
        // Failing to reach the service, or the transfer breaking off (its time limit, a
        // dropped connection), is its own error; an archive that came whole but too large,
        // or could not be written down, cannot be trusted.
        if (refused || !headSeen) return std::move(head).error();
        if (unwritten || head.error().is(base::ErrorKind::TooLarge)) return mismatch();
        return std::move(head).error();
    }
    if (!closed) return mismatch();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(md.get(), digest, &len);
    if (base::HexLower(std::string_view(reinterpret_cast<const char*>(digest), len)) != latest.sha256)
        return mismatch();
    // Unpacks beside the archive; unpack requires every entry to lie under the bundle folder's
    // name, so none can collide with "update.zip".
    return unpack(zipPath, folder, limits);
}

}  // namespace kubra::update
