/*
 * Writes an export into a new file through a caller's callback; the file is committed only after
 * the callback succeeds.
 */
#include "gamepack/export_file.h"

#include <unistd.h>

#include <cerrno>
#include <climits>

#include "base/error.h"
#include "base/png.h"

namespace kubra::gamepack {

base::Result<void> checkExportPath(const std::string& path) {
    if (path.starts_with("/")) return {};
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd)) return base::sysError("getwd", "", errno);
    // The suffix test is enough because getcwd returns an absolute path without a trailing slash.
    if (std::string_view(cwd).ends_with(".app/Contents/Resources"))
        return base::Error("アプリ外の出力先を絶対パスで指定してください");
    return {};
}

base::Result<void> writeNewExport(const std::string& path, const exportWrite& write, const std::string& shownName) {
    TRY(checkExportPath(path));
    base::NewFile file = TRY(base::NewFile::Create(path, shownName));
    exportFile out(file);
    TRY(write(out));
    return file.Commit();
}

// The callback keeps a reference to img, so the image must outlive every call of it.
exportWrite savePNG(const base::Image& img) {
    return [&img](exportFile& f) -> base::Result<void> {
        const std::string bytes = TRY(base::EncodePNG(img));
        return f.Write(bytes);
    };
}

}  // namespace kubra::gamepack
