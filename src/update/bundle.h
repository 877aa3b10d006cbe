#pragma once
// The application bundle: a folder "<name>.app" holding the program at
// "Contents/MacOS/kubra-editor", its manifest "Contents/bundle.json" and
// "Contents/bundle.sig", the 64-byte Ed25519 signature over the manifest's exact bytes.
// The manifest lists every other file of the bundle with its mode, size and digest.
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/json.h"
#include "base/result.h"

namespace kubra::update {

inline constexpr std::string_view kBundleSchema = "kubra-bundle/v1";
inline constexpr std::string_view kExecutableName = "kubra-editor";
inline constexpr uint64_t kMaxManifestBytes = 1 << 20;

struct bundleFile {
    std::string path;    // below the bundle, as "Contents/MacOS/kubra-editor"
    std::string mode;    // "0755" or "0644"
    int64_t size = 0;
    std::string sha256;
    static constexpr auto jsonFields() {
        using base::json::field;
        return std::tuple{field("path", &bundleFile::path), field("mode", &bundleFile::mode),
                          field("size", &bundleFile::size), field("sha256", &bundleFile::sha256)};
    }
};

struct bundleManifest {
    std::string schema;
    std::string identifier;
    std::string executable;
    std::string version;
    std::vector<bundleFile> files;  // sorted by path; the manifest and signature not listed
    static constexpr auto jsonFields() {
        using base::json::field;
        return std::tuple{field("schema", &bundleManifest::schema), field("identifier", &bundleManifest::identifier),
                          field("executable", &bundleManifest::executable),
                          field("version", &bundleManifest::version), field("files", &bundleManifest::files)};
    }
};

// Decodes a manifest strictly (unknown members refused) and checks its shape: the schema,
// sorted unique safe paths, the two modes, sizes and lowercase digests.
base::Result<bundleManifest> decodeManifest(std::string_view bytes);

// What a bundle must be signed with and by whom.
struct Trust {
    std::string publicKey;   // 32 raw bytes of an Ed25519 key
    std::string identifier;  // the bundle identifier the manifest must carry
};

// The trust built into this program: the release key and bundle identifier of the build.
Trust BuiltInTrust();

// Checks a bundle: (1) the signature, the identifier and every file against the manifest
// ("signature: " + what failed), (2) the executable's name and the version ("incorrect app
// metadata"), (3) the executable is a 64-bit little-endian ELF program for this processor
// ("executable architecture mismatch").
base::Result<void> verifyBundle(const std::string& bundle, std::string_view version, const Trust& trust = BuiltInTrust());

}  // namespace kubra::update
