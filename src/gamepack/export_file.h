#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "base/files.h"
#include "base/image.h"
#include "base/result.h"

namespace kubra::gamepack {

// The new file an export writes into.
class exportFile {
public:
    explicit exportFile(base::NewFile& file) : file_(file) {}
    base::Result<void> Write(std::string_view bytes) { return file_.Write(bytes); }

private:
    base::NewFile& file_;
};

using exportWrite = std::function<base::Result<void>(exportFile&)>;

// A relative output path is refused while the program runs inside its application
// bundle, where it would land among the program's own resources.
base::Result<void> checkExportPath(const std::string& path);

// Every export is written through here, as a base::NewFile with owner-only permission: an
// existing file is never replaced, and the file appears under its name only whole, so a
// failed or killed export leaves nothing behind. Errors name the file as shownName (the
// path when empty).
base::Result<void> writeNewExport(const std::string& path, const exportWrite& write, const std::string& shownName = "");

// Encodes the image as PNG into the export.
exportWrite savePNG(const base::Image& img);

}  // namespace kubra::gamepack
