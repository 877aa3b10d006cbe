#include "base/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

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
    bool killed = false;
    if (fileFaults.killAfter.load() >= 0) {
        const int64_t left = fileFaults.killAfter.fetch_sub(int64_t(bytes.size()));
        if (left < int64_t(bytes.size())) {
            bytes = bytes.substr(0, size_t(std::max<int64_t>(left, 0)));
            killed = true;
        }
    }
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return sysError("write", name, errno);
        }
        bytes.remove_prefix(size_t(n));
    }
    if (killed) ::raise(SIGKILL);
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

// --- New files that appear only whole

namespace {

constexpr std::string_view kNewDraftHead = ".kubra-new-", kNewDraftTail = ".tmp";

std::string inDir(const std::string& dir, std::string_view name) {
    return dir == "." ? std::string(name) : dir + "/" + std::string(name);
}

// True when the descriptor is still the file the path names: a draft whose name a
// sweeper removed before its lock was taken is no draft any more.
bool stillNamed(int fd, const std::string& path) {
    struct stat a {}, b {};
    return ::fstat(fd, &a) == 0 && ::lstat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Creates a draft by make (which returns a descriptor or -1 with errno set) under a fresh
// name and locks it before anyone could take it for stale.
template <typename Make>
Result<HeldDraft> createHeld(const std::string& dir, std::string_view head, std::string_view tail, Make make) {
    for (int attempt = 0;; ++attempt) {
        const std::string random = TRY(RandomBytes(8));
        uint64_t n = 0;
        for (char c : random) n = n << 8 | uint8_t(c);
        const std::string path = inDir(dir, std::string(head) + std::to_string(n % 10'000'000'000'000ull) + std::string(tail));
        const int fd = make(path);
        if (fd < 0) {
            if (errno == EEXIST && attempt < 16) continue;
            return sysError("open", path, errno);
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && stillNamed(fd, path)) return HeldDraft{fd, path};
        // A sweeper took the fresh draft for a dead one in the instant before the lock.
        ::close(fd);
        if (attempt == 16) return sysError("lock", path, EWOULDBLOCK);
    }
}

bool draftDigits(std::string_view s) {
    return !s.empty() && s.size() <= 20 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

void SyncFolder(const std::string& dir) { syncDir(dir); }

Result<HeldDraft> CreateHeldDraft(const std::string& dir, std::string_view head, std::string_view tail) {
    return createHeld(dir, head, tail, [](const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) ::fchmod(fd, 0600);  // whatever the umask
        return fd;
    });
}

Result<HeldDraft> CreateHeldDraftFolder(const std::string& dir, std::string_view head, std::string_view tail) {
    return createHeld(dir, head, tail, [](const std::string& path) {
        if (::mkdir(path.c_str(), 0700) != 0) return -1;
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            const int err = errno;
            ::rmdir(path.c_str());
            errno = err;
            return -1;
        }
        ::fchmod(fd, 0700);
        return fd;
    });
}

void RemoveStaleDrafts(const std::string& dir, std::string_view head, std::string_view tail) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d)) {
        const std::string_view name = e->d_name;
        if (name.size() > head.size() + tail.size() && name.starts_with(head) && name.ends_with(tail) &&
            draftDigits(name.substr(head.size(), name.size() - head.size() - tail.size())))
            names.emplace_back(name);
    }
    ::closedir(d);
    for (const std::string& name : names) {
        const std::string path = inDir(dir, name);
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        // Held while the draft goes, so that no writer can take it up meanwhile.
        if (::fstat(fd, &st) == 0 && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) && st.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && stillNamed(fd, path)) {
            std::error_code ec;
            if (S_ISDIR(st.st_mode)) std::filesystem::remove_all(path, ec);
            else ::unlink(path.c_str());
        }
        ::close(fd);
    }
}

Result<NewFile> NewFile::Create(const std::string& target, const std::string& shownName) {
    NewFile f;
    f.target_ = target;
    f.shown_ = shownName.empty() ? target : shownName;
    // An existing name (even a dangling link) is refused before any byte is written.
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0) return sysError("open", f.shown_, EEXIST);
    if (errno != ENOENT) return sysError("open", f.shown_, errno);
    const std::string dir = DirOf(target);
    if (procLinks() && !fileFaults.refuseUnnamed.load()) {
        f.fd_ = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (f.fd_ >= 0) return f;
        // These mean the file system has no unnamed files; anything else is the folder's
        // own trouble and is reported under the target's name.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return sysError("open", f.shown_, errno);
    }
    RemoveStaleDrafts(dir, kNewDraftHead, kNewDraftTail);
    auto draft = CreateHeldDraft(dir, kNewDraftHead, kNewDraftTail);
    if (!draft) return draft.error().sysErrno() ? sysError("open", f.shown_, draft.error().sysErrno()) : draft.error();
    f.fd_ = draft->fd;
    f.draft_ = draft->path;
    return f;
}

NewFile::NewFile(NewFile&& o) noexcept
    : fd_(o.fd_),
      target_(std::move(o.target_)),
      shown_(std::move(o.shown_)),
      draft_(std::move(o.draft_)),
      written_(o.written_),
      flushing_(o.flushing_) {
    o.fd_ = -1;
    o.draft_.clear();
}

NewFile::~NewFile() {
    // The draft goes while its lock is held, so no sweeper and no writer can race for it.
    if (!draft_.empty()) ::unlink(draft_.c_str());
    if (fd_ >= 0) ::close(fd_);
}

Result<void> NewFile::Write(std::string_view bytes) {
    // A large file starts on its way to disk while the rest is written, so that the sync
    // in Commit waits for the tail only.
    constexpr int64_t kFlushStep = 8 << 20;
    while (!bytes.empty()) {
        const size_t piece = size_t(std::min<int64_t>(int64_t(bytes.size()), flushing_ + kFlushStep - written_));
        TRY(WriteAll(fd_, bytes.substr(0, piece), shown_));
        bytes.remove_prefix(piece);
        written_ += int64_t(piece);
        if (written_ - flushing_ >= kFlushStep) {
            ::sync_file_range(fd_, flushing_, written_ - flushing_, SYNC_FILE_RANGE_WRITE);
            flushing_ = written_;
        }
    }
    return {};
}

Result<void> NewFile::Commit() {
    if (::fsync(fd_) != 0) return sysError("sync", shown_, errno);
    int rc;
    if (draft_.empty()) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd_);
        rc = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW);
    } else {
        rc = ::link(draft_.c_str(), target_.c_str());
        // Without hard links the draft itself moves, still never over an existing name.
        if (rc != 0 && (errno == EPERM || errno == EOPNOTSUPP || errno == EMLINK)) {
            rc = ::renameat2(AT_FDCWD, draft_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE);
            if (rc == 0) draft_.clear();
        }
    }
    if (rc != 0) {
        if (errno == EEXIST) return sysError("open", shown_, EEXIST);
        return sysError("link", shown_, errno);
    }
    if (!draft_.empty()) ::unlink(draft_.c_str());
    draft_.clear();
    ::close(fd_);
    fd_ = -1;
    syncDir(DirOf(target_));
    return {};
}

Result<void> CreateExclusive(const std::string& target, std::string_view bytes) {
    auto written = [&]() -> Result<void> {
        NewFile f = TRY(NewFile::Create(target));
        TRY(f.Write(bytes));
        return f.Commit();
    }();
    if (!written && written.error().sysErrno() == EEXIST) return existsError();
    return written;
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
