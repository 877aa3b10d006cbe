#include "base/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "base/digest.h"

namespace kubra::base {

std::string CleanPath(std::string_view path) {
    if (path.empty()) return ".";
    const bool rooted = path.front() == '/';
    std::vector<std::string_view> parts;
    size_t i = 0;
    while (i < path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string_view::npos) j = path.size();
        const std::string_view part = path.substr(i, j - i);
        i = j + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty() && parts.back() != "..") parts.pop_back();
            else if (!rooted) parts.push_back(part);
            continue;
        }
        parts.push_back(part);
    }
    std::string out = rooted ? "/" : "";
    for (size_t k = 0; k < parts.size(); ++k) {
        if (k) out += '/';
        out.append(parts[k]);
    }
    return out.empty() ? "." : out;
}

std::string DirOf(std::string_view path) {
    const std::string clean = CleanPath(path);
    const size_t slash = clean.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return clean.substr(0, slash);
}

std::string BaseOf(std::string_view path) {
    const std::string clean = CleanPath(path);
    const size_t slash = clean.rfind('/');
    return slash == std::string::npos ? clean : clean.substr(slash + 1);
}

// --- Reading the files that users and clients name

namespace {

Error notRegular(const std::string& name) { return Error(name + " is not a regular file", ErrorKind::Unsafe); }

}  // namespace

RegularFile::~RegularFile() {
    if (fd_ >= 0) ::close(fd_);
}

Result<RegularFile> CheckRegularFile(int fd, std::string name) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return sysError("stat", name, err);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return notRegular(name);
    }
    // Back to blocking reads: the flag only kept the open itself from waiting, and a regular
    // file never makes a read wait for a writer.
    if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0 && (flags & O_NONBLOCK))
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return RegularFile(fd, uint64_t(st.st_size), std::move(name));
}

Result<RegularFile> OpenRegularFile(const std::string& path, Links links) {
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    if (links == Links::Refuse) flags |= O_NOFOLLOW;
    int fd;
    do fd = ::open(path.c_str(), flags);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // A link loop (or, refusing links, a link) and a socket cannot be opened as files.
        if (errno == ELOOP || errno == ENXIO) return notRegular(path);
        return sysError("open", path, errno);
    }
    return CheckRegularFile(fd, path);
}

Result<std::string> RegularFile::Read(size_t limit) {
    std::string out;
    out.reserve(size_t(std::min<uint64_t>(size_, limit)));
    char buf[1 << 16];
    while (out.size() < limit) {
        const ssize_t n = ::read(fd_, buf, std::min(sizeof buf, limit - out.size()));
        if (n < 0) {
            if (errno == EINTR) continue;
            return sysError("read", name_, errno);
        }
        if (n == 0) break;
        out.append(buf, size_t(n));
    }
    return out;
}

Result<std::string> ReadFileLimited(const std::string& path, size_t limit) {
    auto file = TRY(OpenRegularFile(path, Links::Follow));
    return file.Read(limit);
}

Result<std::string> ReadRegularFileLimited(const std::string& path, size_t limit) {
    auto file = TRY(OpenRegularFile(path, Links::Refuse));
    return file.Read(limit);
}

// --- end of reading

Result<void> WriteAll(int fd, std::string_view bytes, std::string_view name) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return sysError("write", name, errno);
        }
        bytes.remove_prefix(size_t(n));
    }
    return {};
}

Result<LockFile> LockFile::Acquire(const std::string& lockPath) {
    const int fd = ::open(lockPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return sysError("open", lockPath, errno);
    ::close(fd);
    return LockFile(lockPath);
}

LockFile::~LockFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
}

namespace {

void syncDir(const std::string& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Linking an unnamed file goes through its /proc/self/fd entry (a link from the descriptor
// itself needs a privilege users lack); without /proc the named procedure is used.
bool procLinks() {
    static const bool ok = ::access("/proc/self/fd", X_OK) == 0;
    return ok;
}

// A temporary file beside the target. Where the file system allows, it has no name while it
// is written, so a process killed meanwhile leaves nothing behind; it gets one only for the
// instant before it is moved onto the target. Removed on destruction unless it was moved.
struct TempFile {
    int fd = -1;       // an unnamed file, until it is named
    std::string path;  // the name, once it has one
    TempFile() = default;
    TempFile(TempFile&& o) noexcept : fd(o.fd), path(std::move(o.path)) {
        o.fd = -1;
        o.path.clear();
    }
    TempFile& operator=(TempFile&&) = delete;
    ~TempFile() {
        if (fd >= 0) ::close(fd);
        if (!path.empty()) ::unlink(path.c_str());
    }
};

struct tempPattern {
    std::string dir, head, tail;
    tempPattern(const std::string& target, std::string_view pattern) : dir(DirOf(target)) {
        const size_t star = pattern.find('*');
        head = std::string(pattern.substr(0, star));
        tail = star == std::string_view::npos ? "" : std::string(pattern.substr(star + 1));
    }
    std::string prefix() const { return dir == "." ? "" : dir + "/"; }
    Result<std::string> fresh() const { return prefix() + head + HexLower(TRY(RandomBytes(6))) + tail; }
    std::string stem() const { return prefix() + head + tail; }
};

constexpr size_t kRandomHex = 12;  // the random part of a temporary name

// Writes all bytes, flushes them to disk and, for a named file, closes it.
Result<void> fill(int fd, std::string_view bytes, const std::string& name, bool close) {
    auto written = WriteAll(fd, bytes, name);
    if (written && ::fsync(fd) != 0) written = sysError("sync", name, errno);
    if (!close) return written;
    const int closed = ::close(fd);
    if (!written) return written.error();
    if (closed != 0) return sysError("close", name, errno);
    return {};
}

// Writes the bytes to a new temporary file in the target's folder and flushes it to disk:
// unnamed where the file system supports that, else named by the pattern ("*" is replaced
// by a random part).
Result<TempFile> writeTemp(const std::string& target, std::string_view bytes, std::string_view pattern) {
    const tempPattern names(target, pattern);
    TempFile tmp;
    if (procLinks()) {
        const std::string dir = names.dir;
        tmp.fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        // Any refusal (a file system without unnamed files, a missing folder) takes the named
        // path, which reports what the folder's trouble is.
        if (tmp.fd >= 0) {
            TRY(fill(tmp.fd, bytes, names.stem(), false));
            return tmp;
        }
    }
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        std::string name = TRY(names.fresh());
        fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) return sysError("open", name, errno);
        if (fd >= 0) tmp.path = std::move(name);
    }
    if (fd < 0) return sysError("open", names.stem(), EEXIST);
    TRY(fill(fd, bytes, tmp.path, true));
    return tmp;
}

// Gives an unnamed temporary file the name `name`; false (and nothing named) when the name
// is taken. The descriptor stays open until the caller is done, so that nothing runs
// between the naming and the rename.
Result<bool> linkTemp(TempFile& tmp, const std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(tmp.fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        if (errno == EEXIST) return false;
        return sysError("link", name, errno);
    }
    tmp.path = name;
    return true;
}

// Closes the descriptor of a temporary file that was moved into place. Its bytes were
// synced before, so the close can lose nothing, and the move is not undone for it.
void closeTemp(TempFile& tmp) {
    if (tmp.fd >= 0) ::close(tmp.fd);
    tmp.fd = -1;
}

}  // namespace

Result<void> ReplaceFile(const std::string& target, std::string_view bytes, std::string_view tmpInfix) {
    return ReplaceFileVia(target, bytes, BaseOf(target) + std::string(tmpInfix) + "*");
}

Result<void> ReplaceFileVia(const std::string& target, std::string_view bytes, std::string_view tmpPattern) {
    TempFile tmp = TRY(writeTemp(target, bytes, tmpPattern));
    if (tmp.fd >= 0) {
        // The name exists only from here to the rename.
        const tempPattern names(target, tmpPattern);
        bool named = false;
        for (int attempt = 0; attempt < 16 && !named; ++attempt) named = TRY(linkTemp(tmp, TRY(names.fresh())));
        if (!named) return sysError("link", names.stem(), EEXIST);
    }
    if (::rename(tmp.path.c_str(), target.c_str()) != 0)
        return sysError("rename " + tmp.path, target, errno);
    tmp.path.clear();
    closeTemp(tmp);
    syncDir(DirOf(target));
    return {};
}

Result<void> CreateExclusive(const std::string& target, std::string_view bytes, std::string_view tmpInfix) {
    if (::access(target.c_str(), F_OK) == 0) return existsError();
    TempFile tmp = TRY(writeTemp(target, bytes, BaseOf(target) + std::string(tmpInfix) + "*"));
    if (tmp.fd >= 0) {
        // A link never replaces, so the unnamed file goes straight to the target.
        if (!TRY(linkTemp(tmp, target))) return existsError();
        tmp.path.clear();
        closeTemp(tmp);
        syncDir(DirOf(target));
        return {};
    }
    // A hard link fails when the target exists, which makes the final step atomic.
    if (::link(tmp.path.c_str(), target.c_str()) != 0) {
        if (errno == EEXIST) return existsError();
        return sysError("link " + tmp.path, target, errno);
    }
    syncDir(DirOf(target));
    return {};
}

void RemoveStaleTemps(const std::string& target, std::string_view tmpPattern) {
    const tempPattern names(target, tmpPattern);
    DIR* d = ::opendir(names.dir.c_str());
    if (!d) return;
    std::vector<std::string> stale;
    while (const dirent* e = ::readdir(d)) {
        const std::string_view name = e->d_name;
        if (name.size() != names.head.size() + kRandomHex + names.tail.size() || !name.starts_with(names.head) ||
            !name.ends_with(names.tail))
            continue;
        const std::string_view random = name.substr(names.head.size(), kRandomHex);
        if (!std::all_of(random.begin(), random.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
            continue;
        stale.push_back(names.prefix() + std::string(name));
    }
    ::closedir(d);
    for (const std::string& path : stale) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
    }
}

Result<FileType> StatNoFollow(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return FileType::Missing;
        return sysError("lstat", path, errno);
    }
    if (S_ISREG(st.st_mode)) return FileType::Regular;
    if (S_ISDIR(st.st_mode)) return FileType::Directory;
    if (S_ISLNK(st.st_mode)) return FileType::Symlink;
    return FileType::Other;
}

}  // namespace kubra::base
