#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "base/image.h"
#include "base/result.h"

namespace kubra::gamepack {

// The open file an export writes into.
class exportFile {
public:
    explicit exportFile(int fd) : fd_(fd) {}
    base::Result<void> Write(std::string_view bytes);

private:
    int fd_;
};

using exportWrite = std::function<base::Result<void>(exportFile&)>;

// A relative output path is refused while the program runs inside its application
// bundle, where it would land among the program's own resources.
base::Result<void> checkExportPath(const std::string& path);

// Every export is written through here: the file is created exclusively (an existing file
// is never replaced) with owner-only permission, and removed again when writing or
// closing fails, so a failed export leaves nothing behind.
base::Result<void> writeNewExport(const std::string& path, const exportWrite& write);

// Encodes the image as PNG into the export.
exportWrite savePNG(const base::Image& img);

}  // namespace kubra::gamepack
