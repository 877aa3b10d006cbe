// Unpacking a release archive. Nothing here trusts the archive: names are checked before
// anything is made, every folder is opened without following links, every file is created
// new with its mode set exactly, and each copy stops at the size the entry declared and is
// checked against its CRC-32, so a lying entry can neither fill the disk nor pass.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/files.h"
#include "update/client.h"

namespace kubra::update {

namespace {

constexpr std::string_view kBundleFolder = "Kubra Editor.app/";
constexpr std::string_view kExecutableEntry = "Kubra Editor.app/Contents/MacOS/kubra-editor";

base::Error invalid() { return base::Error(std::string(kInvalidResponse)); }

// The elements of a name that stays inside the bundle folder; empty on any doubt.
std::vector<std::string_view> safeElements(std::string_view name) {
    if (name.size() <= 16 || !name.starts_with(kBundleFolder) || name.starts_with('/')) return {};
    if (name.find("../") != std::string_view::npos || name.find_first_of("\\:") != std::string_view::npos) return {};
    if (name.find('\0') != std::string_view::npos) return {};
    std::string_view rest = name;
    if (rest.ends_with('/')) rest.remove_suffix(1);
    std::vector<std::string_view> out;
    while (!rest.empty()) {
        const size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        if (part.empty() || part == "." || part == "..") return {};
        out.push_back(part);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    }
    return out;
}

struct fdCloser {
    int fd = -1;
    ~fdCloser() {
        if (fd >= 0) ::close(fd);
    }
};

// Opens (making it when missing, at exactly 0755) each folder of the path below root,
// never following a link; returns the descriptor of the last one.
base::Result<int> openFolders(int root, std::span<const std::string_view> folders) {
    int dir = ::dup(root);
    if (dir < 0) return invalid();
    for (auto part : folders) {
        const std::string name(part);
        if (::mkdirat(dir, name.c_str(), 0700) == 0) {
            const int made = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (made < 0 || ::fchmod(made, 0755) != 0) {
                if (made >= 0) ::close(made);
                ::close(dir);
                return invalid();
            }
            ::close(dir);
            dir = made;
            continue;
        }
        if (errno != EEXIST) {
            ::close(dir);
            return invalid();
        }
        const int next = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(dir);
        if (next < 0) return invalid();
        dir = next;
    }
    return dir;
}

// Copies one entry into a new file in dir: at most its declared size, then checked
// against the size and CRC-32 it declared.
base::Result<void> extract(zip_t* za, zip_uint64_t index, const zip_stat_t& st, int dir, std::string_view leaf,
                           mode_t mode) {
    std::unique_ptr<zip_file_t, decltype(&zip_fclose)> in(zip_fopen_index(za, index, 0), zip_fclose);
    if (!in) return invalid();
    const std::string name(leaf);
    fdCloser out{::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
    if (out.fd < 0) return invalid();
    if (::fchmod(out.fd, mode) != 0) return invalid();
    static thread_local std::vector<char> buffer(1 << 17);
    uint64_t copied = 0;
    uLong crc = crc32(0, nullptr, 0);
    for (;;) {
        // One byte past the declared size is enough to see a lie.
        const uint64_t want = std::min<uint64_t>(buffer.size(), st.size - copied + 1);
        const zip_int64_t n = zip_fread(in.get(), buffer.data(), want);
        if (n < 0) return invalid();
        if (n == 0) break;
        copied += uint64_t(n);
        if (copied > st.size) return invalid();
        crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.data()), uInt(n));
        if (!base::WriteAll(out.fd, std::string_view(buffer.data(), size_t(n)), name)) return invalid();
    }
    if (copied != st.size || uint32_t(crc) != st.crc) return invalid();
    const int fd = out.fd;
    out.fd = -1;
    if (::close(fd) != 0) return invalid();
    return {};
}

}  // namespace

base::Result<void> unpack(const std::string& archive, const std::string& folder, const Limits& limits) {
    int err = 0;
    std::unique_ptr<zip_t, decltype(&zip_discard)> za(zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err),
                                                      zip_discard);
    if (!za) return invalid();
    const zip_int64_t count = zip_get_num_entries(za.get(), 0);
    if (count < 0 || uint64_t(count) > limits.entries) return invalid();
    fdCloser root{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    if (root.fd < 0) return base::sysError("open", folder, errno);
    uint64_t budget = limits.unpacked;
    for (zip_uint64_t i = 0; i < zip_uint64_t(count); ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za.get(), i, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) || !(st.valid & ZIP_STAT_SIZE) ||
            !(st.valid & ZIP_STAT_CRC))
            return invalid();
        const std::string_view name = st.name;
        const auto parts = safeElements(name);
        if (parts.empty()) return invalid();
        // The kind comes from the Unix mode when the archive carries one, else from the name.
        bool folderEntry = name.ends_with('/');
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(za.get(), i, 0, &system, &attributes) != 0) return invalid();
        if (system == ZIP_OPSYS_UNIX) {
            const mode_t kind = mode_t(attributes >> 16) & S_IFMT;
            if (kind == S_IFDIR) {
                if (!folderEntry) return invalid();
            } else if (kind == S_IFREG) {
                if (folderEntry) return invalid();
            } else if (kind != 0) {
                return invalid();  // links, devices, pipes, sockets
            }
        }
        if (folderEntry) {
            auto dir = openFolders(root.fd, parts);
            if (!dir) return std::move(dir).error();
            ::close(*dir);
            continue;
        }
        if (st.size > budget) return invalid();
        auto dir = openFolders(root.fd, std::span(parts).first(parts.size() - 1));
        if (!dir) return std::move(dir).error();
        fdCloser parent{*dir};
        TRY(extract(za.get(), i, st, parent.fd, parts.back(), name == kExecutableEntry ? 0755 : 0644));
        budget -= st.size;
    }
    return {};
}

}  // namespace kubra::update
