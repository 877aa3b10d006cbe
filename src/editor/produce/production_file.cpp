#include "editor/produce/production_file.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "base/files.h"

namespace kubra::editor {

using base::Error;
using base::Result;

namespace {

constexpr int kOpenFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Opens name below the folder; resolution may not leave it, by ".." or by any link.
int openBeneath(int dir, const std::string& name) {
    open_how how{};
    how.flags = uint64_t(kOpenFlags);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    long fd;
    do fd = ::syscall(SYS_openat2, dir, name.c_str(), &how, sizeof how);
    while (fd < 0 && errno == EINTR);
    if (fd >= 0 || errno != ENOSYS) return int(fd);
    // A kernel without openat2: walk the path one element at a time and follow no link,
    // which refuses links that stay inside as well, but never one that leads out.
    int cur = ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
    if (cur < 0) return -1;
    size_t i = 0;
    while (true) {
        size_t j = name.find('/', i);
        const bool last = j == std::string::npos;
        const std::string part = name.substr(i, last ? std::string::npos : j - i);
        const int flags = last ? kOpenFlags | O_NOFOLLOW : O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        const int next = part.empty() ? ::fcntl(cur, F_DUPFD_CLOEXEC, 0) : ::openat(cur, part.c_str(), flags);
        const int err = errno;
        ::close(cur);
        if (next < 0) {
            errno = err;
            return -1;
        }
        cur = next;
        if (last) return cur;
        i = j + 1;
    }
}

}  // namespace

Result<std::shared_ptr<productionFolder>> productionFolder::Open(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return base::sysError("open", path, errno);
    return std::shared_ptr<productionFolder>(new productionFolder(fd, path));
}

productionFolder::~productionFolder() {
    if (fd_ >= 0) ::close(fd_);
}

bool localName(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.find('\0') != std::string_view::npos) return false;
    const std::string clean = base::CleanPath(name);
    return clean != ".." && !clean.starts_with("../");
}

Result<std::string> readProductionFile(const productionFolder& root, const std::string& name, size_t limit) {
    if (!localName(name)) return Error("レシピと同じディレクトリ配下の相対パスを使ってください", base::ErrorKind::Unsafe);
    const std::string clean = base::CleanPath(name);
    const int fd = openBeneath(root.fd(), clean);
    auto wrongKind = [&] { return base::errorf("{} の種類またはサイズが不正です", name); };
    if (fd < 0) {
        // A link that leads out of the folder is a path outside it, whatever the name says.
        if (errno == EXDEV) return Error("レシピと同じディレクトリ配下の相対パスを使ってください", base::ErrorKind::Unsafe);
        // A link loop and a socket are no regular files either, though the open finds it first.
        if (errno == ELOOP || errno == ENXIO) return wrongKind();
        return base::sysError("open", name, errno);
    }
    auto file = base::CheckRegularFile(fd, name);
    if (!file) return file.error().is(base::ErrorKind::Unsafe) ? wrongKind() : file.error();
    if (file->size() > limit) return wrongKind();
    std::string out = TRY(file->Read(limit + 1));
    if (out.size() > limit) return Error("素材のサイズが上限を超えました", base::ErrorKind::TooLarge);
    return out;
}

}  // namespace kubra::editor
