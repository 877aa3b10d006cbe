#include "base/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

namespace {

// Reads at most limit bytes from an open descriptor and closes it on every path.
Result<std::string> readAndClose(int fd, const std::string& path, size_t limit) {
    std::string out;
    char buf[1 << 16];
    while (out.size() < limit) {
        const ssize_t n = ::read(fd, buf, std::min(sizeof buf, limit - out.size()));
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            return sysError("read", path, err);
        }
        if (n == 0) break;
        out.append(buf, size_t(n));
    }
    ::close(fd);
    return out;
}

}  // namespace

Result<std::string> ReadFileLimited(const std::string& path, size_t limit) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return sysError("open", path, errno);
    return readAndClose(fd, path, limit);
}

Result<std::string> ReadRegularFileLimited(const std::string& path, size_t limit) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP) return Error(path + " is not a regular file", ErrorKind::Unsafe);
        return sysError("open", path, errno);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Error(path + " is not a regular file", ErrorKind::Unsafe);
    }
    return readAndClose(fd, path, limit);
}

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

// A temporary file beside the target; removed on destruction unless it was moved away.
struct TempFile {
    std::string path;
    TempFile() = default;
    TempFile(TempFile&& o) noexcept : path(std::move(o.path)) { o.path.clear(); }
    TempFile& operator=(TempFile&&) = delete;
    ~TempFile() {
        if (!path.empty()) ::unlink(path.c_str());
    }
};

// Writes the bytes to a new temporary file in the target's folder, named by the pattern
// ("*" is replaced by a random part), and flushes it to disk.
Result<TempFile> writeTemp(const std::string& target, std::string_view bytes, std::string_view pattern) {
    const std::string dir = DirOf(target);
    const size_t star = pattern.find('*');
    const std::string_view head = pattern.substr(0, star);
    const std::string_view tail = star == std::string_view::npos ? "" : pattern.substr(star + 1);
    const std::string stem = std::string(head) + std::string(tail);
    int fd = -1;
    TempFile tmp;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        auto random = TRY(RandomBytes(6));
        std::string name = (dir == "." ? "" : dir + "/") + std::string(head) + HexLower(random) + std::string(tail);
        fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) return sysError("open", name, errno);
        if (fd >= 0) tmp.path = std::move(name);
    }
    if (fd < 0) return sysError("open", dir + "/" + stem, EEXIST);
    auto written = WriteAll(fd, bytes, tmp.path);
    if (written && ::fsync(fd) != 0) written = sysError("sync", tmp.path, errno);
    const int closed = ::close(fd);
    if (!written) return written.error();
    if (closed != 0) return sysError("close", tmp.path, errno);
    return tmp;
}

}  // namespace

Result<void> ReplaceFile(const std::string& target, std::string_view bytes, std::string_view tmpInfix) {
    return ReplaceFileVia(target, bytes, BaseOf(target) + std::string(tmpInfix) + "*");
}

Result<void> ReplaceFileVia(const std::string& target, std::string_view bytes, std::string_view tmpPattern) {
    TempFile tmp = TRY(writeTemp(target, bytes, tmpPattern));
    if (::rename(tmp.path.c_str(), target.c_str()) != 0)
        return sysError("rename " + tmp.path, target, errno);
    tmp.path.clear();
    syncDir(DirOf(target));
    return {};
}

Result<void> CreateExclusive(const std::string& target, std::string_view bytes, std::string_view tmpInfix) {
    if (::access(target.c_str(), F_OK) == 0) return existsError();
    TempFile tmp = TRY(writeTemp(target, bytes, BaseOf(target) + std::string(tmpInfix) + "*"));
    // A hard link fails when the target exists, which makes the final step atomic.
    if (::link(tmp.path.c_str(), target.c_str()) != 0) {
        if (errno == EEXIST) return existsError();
        return sysError("link " + tmp.path, target, errno);
    }
    syncDir(DirOf(target));
    return {};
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
