/*
 * Makes everything the updater needs on the spot: signed bundles, their archives and a service
 * that offers them. A BundleSpec passes through makeBundle, which writes the files, a manifest
 * holding their digests and a signature over the manifest's exact bytes. zipBundle turns that
 * folder into archive bytes, and FakeService::release offers them with a digest that matches
 * unless the caller gives another. The key that signs a bundle must also supply the Trust handed
 * to the updater, or the signature will not verify. Requests are answered off the test's own
 * thread, so the service keeps its handler and its list of paths under one mutex.
 */
#pragma once
// Release keys, bundles, archives and a loopback HTTPS update service, all made by the test.
#include <elf.h>
#include <sys/types.h>
#include <cstring>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <boost/asio/ssl/context.hpp>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/digest.h"
#include "net/server.h"
#include "support/raw_zip.h"
#include "support/test_tls.h"
#include "update/bundle.h"

namespace kubra::testing {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, the same as an empty file, so a caller
// that must tell them apart has to check that the file exists.
inline std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline void writeFile(const fs::path& p, std::string_view bytes, fs::perms mode = fs::perms(0644)) {
    fs::create_directories(p.parent_path());
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before its mode is set and before a caller reads or runs it.
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
    // Setting the mode outright makes it independent of the process's umask and gives programs the
    // execute bits that a stream never sets.
    fs::permissions(p, mode);
}

// An Ed25519 key pair made for the test.
class ReleaseKey {
public:
    ReleaseKey() {
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY_keygen_init(ctx);
        // key_ starts as null, which makes the call allocate the key; the destructor frees it.
        EVP_PKEY_keygen(ctx, &key_);
        EVP_PKEY_CTX_free(ctx);
    }
    ~ReleaseKey() { EVP_PKEY_free(key_); }
    // The object owns a raw key pointer, so a copy would free the same key twice.
    ReleaseKey(const ReleaseKey&) = delete;

    std::string publicKey() const {
        std::string out(32, '\0');
        size_t len = out.size();
        EVP_PKEY_get_raw_public_key(key_, reinterpret_cast<unsigned char*>(out.data()), &len);
        return out;
    }
    std::string sign(std::string_view message) const {
        std::string sig(64, '\0');
        size_t len = sig.size();
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        // Ed25519 hashes the message itself, so no digest is named, and the message must be signed
        // in the single call below.
        EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key_);
        EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &len,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size());
        EVP_MD_CTX_free(ctx);
        return sig;
    }
    // The default id equals BundleSpec's, so a bundle and a Trust both made with defaults agree.
    update::Trust trust(std::string id = "app.test.kubra") const { return {publicKey(), std::move(id)}; }

private:
    EVP_PKEY* key_ = nullptr;
};

// The header of a 64-bit little-endian ELF program for the given processor, as a stand-in
// for a program that is only ever inspected.
inline constexpr uint16_t kHostMachine =
#if defined(__x86_64__)
    EM_X86_64;
#else
    EM_AARCH64;
#endif
// Gives 264 bytes: the 64-byte header and 200 bytes of filler. elfClass changes only the
// identification byte; the layout stays that of a 64-bit header even when another class is
// claimed.
inline std::string elfProgram(uint16_t machine = kHostMachine, unsigned char elfClass = ELFCLASS64) {
    Elf64_Ehdr h{};
    std::memcpy(h.e_ident, ELFMAG, SELFMAG);
    h.e_ident[EI_CLASS] = elfClass;
    h.e_ident[EI_DATA] = ELFDATA2LSB;
    h.e_ident[EI_VERSION] = EV_CURRENT;
    h.e_type = ET_DYN;
    h.e_machine = machine;
    h.e_version = EV_CURRENT;
    return std::string(reinterpret_cast<const char*>(&h), sizeof h) + std::string(200, 'x');
}

struct BundleSpec {
    std::string executable;               // the program's bytes
    std::string version = "0.2.4";
    std::string id = "app.test.kubra";
    // Goes into the manifest only. The program is written as Contents/MacOS/kubra-editor whatever
    // this says, so another name yields a manifest that disagrees with the files.
    std::string executableName = "kubra-editor";
    std::map<std::string, std::string> extra;  // more files (0644), by path below the bundle
};

// Nothing is escaped, so paths must not contain quotes or backslashes.
inline std::string fileJson(const std::string& path, const std::string& mode, const std::string& bytes) {
    return "{\"path\":\"" + path + "\",\"mode\":\"" + mode + "\",\"size\":" + std::to_string(bytes.size()) +
           ",\"sha256\":\"" + base::Sha256Hex(bytes) + "\"}";
}

inline std::string manifestJson(const BundleSpec& b) {
    // The map keeps the list sorted by path, so the same spec gives the same manifest bytes.
    std::map<std::string, std::pair<std::string, std::string>> files = {
        {"Contents/MacOS/kubra-editor", {"0755", b.executable}}};
    for (const auto& [path, bytes] : b.extra) files[path] = {"0644", bytes};
    std::string list;
    for (const auto& [path, f] : files) list += (list.empty() ? "" : ",") + fileJson(path, f.first, f.second);
    return "{\"schema\":\"kubra-bundle/v1\",\"identifier\":\"" + b.id + "\",\"executable\":\"" + b.executableName +
           "\",\"version\":\"" + b.version + "\",\"files\":[" + list + "]}\n";
}

// Writes "<dir>/<name>" as a signed bundle; returns its path.
inline fs::path makeBundle(const fs::path& dir, const BundleSpec& b, const ReleaseKey& key,
                           const std::string& name = "Kubra Editor.app") {
    const fs::path bundle = dir / name;
    writeFile(bundle / "Contents/MacOS/kubra-editor", b.executable, fs::perms(0755));
    for (const auto& [path, bytes] : b.extra) writeFile(bundle / path, bytes);
    const std::string manifest = manifestJson(b);
    writeFile(bundle / "Contents/bundle.json", manifest);
    // The very string written to bundle.json is signed, final newline included; building or
    // formatting it a second time could break the match.
    writeFile(bundle / "Contents/bundle.sig", key.sign(manifest));
    for (const auto& d : {bundle, bundle / "Contents", bundle / "Contents/MacOS"}) fs::permissions(d, fs::perms(0755));
    return bundle;
}

// The release archive of a bundle folder, entries named from "Kubra Editor.app/".
inline std::string zipBundle(const fs::path& bundle) {
    std::vector<RawEntry> entries;
    std::vector<fs::path> paths;
    for (const auto& e : fs::recursive_directory_iterator(bundle)) paths.push_back(e.path());
    // A folder's path sorts before the paths below it, so each folder's entry precedes its
    // contents.
    std::sort(paths.begin(), paths.end());
    for (const auto& p : paths) {
        const std::string name = "Kubra Editor.app/" + fs::relative(p, bundle).string();
        struct stat st {};
        ::lstat(p.c_str(), &st);
        if (S_ISDIR(st.st_mode)) entries.push_back({.name = name + "/", .unixMode = uint32_t(S_IFDIR | 0755)});
        else entries.push_back({.name = name, .data = slurp(p), .deflate = true, .unixMode = uint32_t(st.st_mode)});
    }
    return RawZip(entries);
}

// Everything below a folder: kind, mode, size and content, for "nothing changed" checks.
inline std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> out;
    // A missing folder gives an empty map instead of an exception.
    if (!fs::exists(root)) return out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        struct stat st {};
        ::lstat(e.path().c_str(), &st);
        std::string v = std::to_string(st.st_mode) + ":" + std::to_string(st.st_size);
        if (S_ISREG(st.st_mode)) v += ":" + base::Sha256Hex(slurp(e.path()));
        // Keys are relative to the root, so a bundle that was moved elsewhere still compares equal
        // to its earlier snapshot.
        out[fs::relative(e.path(), root).string()] = v;
    }
    return out;
}

// A loopback HTTPS update service with an authority made for the test; answers come from
// a handler the test sets and may change.
class FakeService {
public:
    explicit FakeService(const fs::path& dir) {
        const auto tls = MakeTestTls();
        caFile = (dir / "ca.pem").string();
        writeFile(caFile, tls.CaPem);
        auto ctx = std::make_shared<boost::asio::ssl::context>(boost::asio::ssl::context::tls_server);
        ctx->use_certificate_chain(boost::asio::buffer(tls.CertPem));
        ctx->use_private_key(boost::asio::buffer(tls.KeyPem), boost::asio::ssl::context::pem);
        net::Options o;
        o.Tls = ctx;
        server_ = std::make_unique<net::Server>(o, [this](const net::Request& r) {
            // The handler is copied under the lock but called outside it, so one that blocks does
            // not hold up serve() or paths(). The path is noted before the answer is made.
            std::function<net::Response(const net::Request&)> h;
            {
                std::lock_guard lock(mu_);
                h = handler_;
                paths_.push_back(r.Path);
            }
            return h ? h(r) : net::Response{.Status = 404};
        });
        port = *server_->Start();
        origin = "https://127.0.0.1:" + std::to_string(port);
    }
    // Affects requests that arrive from now on; one already being answered keeps the handler it
    // copied.
    void serve(std::function<net::Response(const net::Request&)> h) {
        std::lock_guard lock(mu_);
        handler_ = std::move(h);
    }
    std::vector<std::string> paths() {
        std::lock_guard lock(mu_);
        return paths_;
    }
    // Serves a release: the latest answer and its archive.
    void release(const std::string& version, const std::string& archive, std::string platform, std::string sha = {}) {
        if (sha.empty()) sha = base::Sha256Hex(archive);
        const std::string latest = "{\"version\":\"" + version + "\",\"sha256\":\"" + sha + "\",\"platform\":\"" +
                                   platform + "\"}";
        // Captures by value, because the handler outlives this call and its arguments. For version
        // 0.2.4 the archive is served at /releases/0.2.4/download.
        serve([=](const net::Request& r) {
            if (r.Path == "/v1/latest") return net::Response{.Status = 200, .Body = latest};
            if (r.Path == "/releases/" + version + "/download") return net::Response{.Status = 200, .Body = archive};
            return net::Response{.Status = 404};
        });
    }

    std::string caFile, origin;
    uint16_t port = 0;

private:
    std::mutex mu_;
    std::function<net::Response(const net::Request&)> handler_;
    std::vector<std::string> paths_;
    // Declared last so that it is destroyed first, while the mutex, handler and path list used by
    // its callback still exist.
    std::unique_ptr<net::Server> server_;
};

}  // namespace kubra::testing
