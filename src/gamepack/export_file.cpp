#include "gamepack/export_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "base/error.h"
#include "base/png.h"

namespace kubra::gamepack {

base::Result<void> exportFile::Write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return base::sysError("write", "", errno);
        }
        bytes.remove_prefix(size_t(n));
    }
    return {};
}

base::Result<void> checkExportPath(const std::string& path) {
    if (path.starts_with("/")) return {};
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd)) return base::sysError("getwd", "", errno);
    if (std::string_view(cwd).ends_with(".app/Contents/Resources"))
        return base::Error("アプリ外の出力先を絶対パスで指定してください");
    return {};
}

base::Result<void> writeNewExport(const std::string& path, const exportWrite& write) {
    TRY(checkExportPath(path));
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return base::sysError("open", path, errno);
    exportFile file(fd);
    base::Result<void> written = write(file);
    const bool closed = ::close(fd) == 0;
    const int closeErr = errno;
    if (!written || !closed) {
        ::unlink(path.c_str());
        if (!written) return written;
        return base::sysError("close", path, closeErr);
    }
    return {};
}

exportWrite savePNG(const base::Image& img) {
    return [&img](exportFile& f) -> base::Result<void> {
        const std::string bytes = TRY(base::EncodePNG(img));
        return f.Write(bytes);
    };
}

}  // namespace kubra::gamepack
