/*
 * Decides whether a bundle folder may be accepted, stopping at the first failed check.
 * verifyBundle lets checkSignature prove the manifest's bytes with the Ed25519 key before they are
 * decoded, then match the list against the folder in both directions. Only after that are the
 * executable name, the version and the ELF header looked at. The path joins and mode comparison in
 * checkSignature rely on the shape rules decodeManifest enforces, so loosening one means changing
 * the other.
 */
#include "update/bundle.h"

#include <dirent.h>
#include <elf.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "base/digest.h"
#include "base/files.h"
#include "base/text.h"

namespace kubra::update {

namespace {

// Both paths are relative and have no leading slash, the same form as the keys walk builds and the
// paths in the manifest, so plain string equality matches them.
constexpr std::string_view kManifestPath = "Contents/bundle.json";
constexpr std::string_view kSignaturePath = "Contents/bundle.sig";
// Counts folders as well as files over the whole recursion: entry 65,536 still passes, the next is
// refused. This bounds the map before any file is hashed.
constexpr size_t kMaxWalkEntries = 65'536;

base::Error signatureError(std::string_view what) { return base::Error("signature: " + std::string(what)); }

// An empty string passes, so callers check the length too. Capitals are refused because digests
// are compared as text with HexLower's output.
bool lowerHex(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Trailing slashes are refused up front because the loop would miss them: for "a/" the remainder
// after the slash is empty and the loop ends. "a//b" does reach an empty part and fails there.
bool safeRelative(std::string_view path) {
    if (path.empty() || path.starts_with('/') || path.ends_with('/')) return false;
    // The explicit length 2 keeps the NUL in the set; a view made from the bare literal would end
    // before it and hold only the backslash.
    if (path.find_first_of(std::string_view("\\\0", 2)) != std::string_view::npos) return false;
    while (!path.empty()) {
        const size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        if (part.empty() || part == "." || part == "..") return false;
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    }
    return true;
}

// The mode is the full st_mode, file type bits included, so it must be masked before it is
// compared with a permission value.
struct walkEntry {
    mode_t mode;
    int64_t size;
};

// Every file below root, by lstat: folders are walked, regular files collected, anything
// else refused. Links are never followed.
base::Result<void> walk(const std::string& root, const std::string& rel, std::map<std::string, walkEntry>& out,
                        size_t& seen) {
    const std::string dirPath = rel.empty() ? root : root + "/" + rel;
    struct closeDir {
        void operator()(DIR* d) const { ::closedir(d); }
    };
    std::unique_ptr<DIR, closeDir> dir(::opendir(dirPath.c_str()));
    if (!dir) return signatureError("cannot read " + (rel.empty() ? std::string(".") : rel));
    while (dirent* e = ::readdir(dir.get())) {
        const std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        // The counter is passed by reference through every level, so the limit covers the whole
        // tree and not each folder.
        if (++seen > kMaxWalkEntries) return signatureError("too many files");
        const std::string child = rel.empty() ? std::string(name) : rel + "/" + std::string(name);
        // The name is looked up relative to the open directory, and a link is reported as a link,
        // which lands in the refusing branch below.
        struct stat st {};
        if (::fstatat(dirfd(dir.get()), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return signatureError("cannot read " + child);
        if (S_ISDIR(st.st_mode)) {
            TRY(walk(root, child, out, seen));
        } else if (S_ISREG(st.st_mode)) {
            out[child] = {st.st_mode, int64_t(st.st_size)};
        } else {
            return signatureError(child + " is not a regular file");
        }
    }
    return {};
}

// The lowercase SHA-256 of a regular file, read without following a link; the size read
// must be the expected one.
base::Result<std::string> fileDigest(const std::string& path, int64_t expectedSize) {
    // A file swapped for a pipe since the folder was listed must not stall the check.
    auto file = TRY(base::OpenRegularFile(path, base::Links::Refuse));
    const int fd = file.fd();
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestInit_ex(md.get(), EVP_sha256(), nullptr);
    // One 1 MiB buffer per thread serves every file; only the first n bytes are valid after each
    // read.
    static thread_local std::vector<char> buffer(1 << 20);
    int64_t total = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return base::sysError("read", path, errno);
        }
        if (n == 0) break;
        total += n;
        // Stops a file that keeps growing from holding the loop. With 10 bytes expected and 12
        // read, the loop ends before hashing them and the size test below fails.
        if (total > expectedSize) break;
        EVP_DigestUpdate(md.get(), buffer.data(), size_t(n));
    }
    if (total != expectedSize) return base::Error("size changed");
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(md.get(), digest, &len);
    return base::HexLower(std::string_view(reinterpret_cast<const char*>(digest), len));
}

// True only when OpenSSL returns 1; a bad signature (0) and an internal error (negative) both
// count as refusal.
bool signatureVerifies(std::string_view publicKey, std::string_view message, std::string_view signature) {
    if (publicKey.size() != 32 || signature.size() != 64) return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publicKey.data()),
                                    publicKey.size()),
        EVP_PKEY_free);
    if (!key) return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // Ed25519 does its own hashing, so OpenSSL requires a null digest here and the whole message
    // in a single EVP_DigestVerify call.
    if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                            reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

// The processor this program was built for, as ELF names it.
constexpr uint16_t kMachine =
#if defined(__x86_64__)
    EM_X86_64;
#elif defined(__aarch64__)
    EM_AARCH64;
#else
    // On any other processor checkArchitecture refuses every executable.
    EM_NONE;
#endif

// The manifest is filled in before the files are compared, so its content means nothing to the
// caller unless the result is a success.
base::Result<void> checkSignature(const std::string& bundle, const Trust& trust, bundleManifest& manifest) {
    struct stat st {};
    // lstat makes a link that points to a folder fail here too.
    if (::lstat(bundle.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return signatureError("not a bundle folder");
    auto bytes = base::ReadRegularFileLimited(bundle + "/" + std::string(kManifestPath), kMaxManifestBytes + 1);
    if (!bytes) return signatureError("bundle.json: " + bytes.error().message());
    if (bytes->size() > kMaxManifestBytes) return signatureError("bundle.json too large");
    // Room for 65 bytes, one more than a signature has, so a longer file cannot be taken for a
    // 64-byte one.
    auto sig = base::ReadRegularFileLimited(bundle + "/" + std::string(kSignaturePath), 65);
    if (!sig) return signatureError("bundle.sig: " + sig.error().message());
    if (!signatureVerifies(trust.publicKey, *bytes, *sig)) return signatureError("bundle.sig does not verify");
    // Decodes the very bytes that were verified; reading the file again here would let a changed
    // manifest slip in between.
    auto decoded = decodeManifest(*bytes);
    if (!decoded) return signatureError("bundle.json: " + decoded.error().message());
    manifest = std::move(*decoded);
    // A valid signature is not enough: a manifest signed with the same key for another identifier
    // is refused.
    if (manifest.identifier != trust.identifier)
        return signatureError("identifier " + base::Quote(manifest.identifier) + " is not " + base::Quote(trust.identifier));

    std::map<std::string, walkEntry> found;
    size_t seen = 0;
    TRY(walk(bundle, "", found, seen));
    // These two can never be listed, so left in the map they would be reported as unlisted files
    // at the end.
    found.erase(std::string(kManifestPath));
    found.erase(std::string(kSignaturePath));
    // Each matched file leaves the map, so what remains afterwards is exactly what the manifest
    // does not mention. The cheap mode and size comparisons come before the digest.
    for (const auto& f : manifest.files) {
        const auto it = found.find(f.path);
        if (it == found.end()) return signatureError(f.path + " is missing");
        const mode_t want = f.mode == "0755" ? 0755 : 0644;
        // The mask keeps the setuid, setgid and sticky bits, so a file at 04755 does not pass for
        // 0755.
        if ((it->second.mode & 07777) != want) return signatureError(f.path + " has another mode");
        if (it->second.size != f.size) return signatureError(f.path + " has another size");
        auto digest = fileDigest(bundle + "/" + f.path, f.size);
        if (!digest || *digest != f.sha256) return signatureError(f.path + " has another digest");
        found.erase(it);
    }
    if (!found.empty()) return signatureError(found.begin()->first + " is not listed");
    return {};
}

// Reads just the 64-byte ELF header. ET_DYN is accepted beside ET_EXEC because
// position-independent executables carry that type.
base::Result<void> checkArchitecture(const std::string& executable) {
    const base::Error wrong("executable architecture mismatch");
    auto head = base::ReadRegularFileLimited(executable, sizeof(Elf64_Ehdr));
    if (!head || head->size() < sizeof(Elf64_Ehdr)) return wrong;
    Elf64_Ehdr eh;
    // Copied out because the string's bytes need not be aligned for the struct.
    std::memcpy(&eh, head->data(), sizeof eh);
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
        eh.e_ident[EI_DATA] != ELFDATA2LSB)
        return wrong;
    // The header's fields are little-endian, as is every processor this program runs on.
    if (kMachine == EM_NONE || eh.e_machine != kMachine || (eh.e_type != ET_EXEC && eh.e_type != ET_DYN)) return wrong;
    return {};
}

}  // namespace

base::Result<bundleManifest> decodeManifest(std::string_view bytes) {
    if (bytes.size() > kMaxManifestBytes) return base::Error("manifest too large");
    bundleManifest m;
    TRY(base::json::DecodeOne(bytes, m));
    if (m.schema != kBundleSchema) return base::errorf("schema {} is not {}", base::Quote(m.schema), kBundleSchema);
    // Points into m.files, which must not grow or be reordered during the loop.
    const std::string* previous = nullptr;
    for (const auto& f : m.files) {
        if (!safeRelative(f.path)) return base::errorf("unsafe path {}", base::Quote(f.path));
        if (f.path == kManifestPath || f.path == kSignaturePath) return base::errorf("{} must not be listed", f.path);
        // Strictly ascending order also rules out duplicates: "a", "b", "b" fails at the third
        // entry.
        if (previous && !(*previous < f.path)) return base::Error("files are not sorted by path");
        if (f.mode != "0755" && f.mode != "0644") return base::errorf("mode {} of {}", base::Quote(f.mode), f.path);
        if (f.size < 0) return base::errorf("size of {}", f.path);
        if (f.sha256.size() != 64 || !lowerHex(f.sha256)) return base::errorf("digest of {}", f.path);
        previous = &f.path;
    }
    return m;
}

base::Result<void> verifyBundle(const std::string& bundle, std::string_view version, const Trust& trust) {
    bundleManifest manifest;
    TRY(checkSignature(bundle, trust, manifest));
    if (manifest.executable != kExecutableName || manifest.version != version)
        return base::Error("incorrect app metadata");
    // The path is built from the constant, not from the manifest. A file found here has passed the
    // digest check, since an unlisted one would have failed earlier.
    return checkArchitecture(bundle + "/Contents/MacOS/" + std::string(kExecutableName));
}

}  // namespace kubra::update
