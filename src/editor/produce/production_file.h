#pragma once
// Reading the files of a batch run below a folder opened once: the recipe's folder, an
// earlier output folder or a catalog folder. Names come from a recipe, so they are checked
// for staying inside the folder, and the open itself cannot leave it, not even through a
// symbolic link.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"

namespace kubra::editor {

inline constexpr size_t kMaxRecipeBytes = 2'097'152;
inline constexpr size_t kMaxInputBytes = 100'663'296;
inline constexpr size_t kMaxRecordBytes = 2'097'152;
inline constexpr size_t kMaxEarlierSceneBytes = 100'663'296;
inline constexpr size_t kMaxCoverBytes = 2'097'152;
inline constexpr size_t kMaxCatalogBytes = 8'388'608;

// An opened folder; files are read relative to it for as long as it lives.
class productionFolder {
public:
    static base::Result<std::shared_ptr<productionFolder>> Open(const std::string& path);
    productionFolder(const productionFolder&) = delete;
    productionFolder& operator=(const productionFolder&) = delete;
    ~productionFolder();
    int fd() const { return fd_; }
    const std::string& path() const { return path_; }

private:
    productionFolder(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    int fd_;
    std::string path_;
};

// True for a name that stays inside its folder: not empty, not absolute, and no element
// that climbs above the folder.
bool localName(std::string_view name);

// Reads one regular file of at most limit bytes below the folder. The file is opened
// without blocking (a named pipe or a device never stalls the run) and its kind and size
// are checked on the open descriptor, so nothing can be swapped in between.
base::Result<std::string> readProductionFile(const productionFolder& root, const std::string& name, size_t limit);

}  // namespace kubra::editor
