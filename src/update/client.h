#pragma once
// The update service's client: the service's origin, the latest-release question, version
// comparison, the download page, and the download with its guarded unpacking.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/https.h"
#include "base/json.h"
#include "base/result.h"

namespace kubra::update {

// The text of every failure of the service other than transport and JSON errors.
inline constexpr std::string_view kInvalidResponse = "invalid service response";
inline constexpr std::string_view kChecksumMismatch = "update checksum mismatch";

// The size and time limits of talking to the service and of unpacking what it sends.
struct Limits {
    uint64_t answer = 8192;                 // bytes of a /v1/latest answer
    uint64_t download = 128ull << 20;       // bytes of a release archive
    std::chrono::milliseconds requestTime{10'000};
    std::chrono::milliseconds downloadTime{300'000};
    size_t entries = 4096;                  // entries of a release archive
    uint64_t unpacked = 512ull << 20;       // declared bytes of its regular files
};

// The latest-release answer; other members are ignored, names match in any letter case.
struct release {
    std::string version;
    std::string sha256;
    std::string platform;
    static constexpr auto jsonFields() {
        using base::json::field;
        return std::tuple{field("version", &release::version), field("sha256", &release::sha256),
                          field("platform", &release::platform)};
    }
};

// Decodes a latest-release answer: one JSON object, unknown members ignored.
base::Result<release> decodeRelease(std::string_view body);

// How far a download has come, for a window that shows it; written by the download only.
struct downloadCounter {
    std::atomic<uint64_t> received{0};
    std::atomic<int64_t> total{-1};  // the announced length, -1 when none was
};

struct Client {
    std::string origin;       // the accepted service origin; empty means updates are off
    Limits limits;
    std::string caFile;       // trusted roots; empty: SSL_CERT_FILE, else the system's

    bool CanCheck() const { return !origin.empty(); }
    // origin + "/releases/" + version for a version, else empty.
    std::string DownloadPage(std::string_view version) const;
    // GET origin + path, decoded as a latest-release answer.
    base::Result<release> request(std::string_view path) const;
    // The latest release when it is newer than current, else empty.
    base::Result<std::string> Check(std::string_view current) const;
    // Fetches release target, checks its digest and unpacks it into folder.
    base::Result<void> downloadUpdate(const std::string& folder, std::string_view current, std::string_view target,
                                      downloadCounter* counter = nullptr) const;
};

// True when origin is "https://" and a host, with or without a port, and nothing else.
bool acceptableOrigin(std::string_view origin);

// A client over origin, which is kept only when acceptable.
Client New(std::string_view origin, Limits limits = {}, std::string caFile = {});

// The origin a run uses: KUBRA_UPDATE_ORIGIN when set and not empty, else the build's.
std::string configuredOrigin(std::string_view buildOrigin);

// Extracts a release archive into folder: every entry inside "Kubra Editor.app/", only
// folders and new regular files made, each copy stopped at its declared size and checked
// against its CRC-32. Any fault of the archive gives "invalid service response".
base::Result<void> unpack(const std::string& archive, const std::string& folder, const Limits& limits = {});

}  // namespace kubra::update
