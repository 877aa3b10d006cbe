#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace kubra::base {

// Lexical cleaning of a path: repeated separators, "." elements and ".." elements that
// follow a name are removed; a relative path stays relative, "" becomes ".".
std::string CleanPath(std::string_view path);
// The folder part of a cleaned path ("." when there is none) and its last element.
std::string DirOf(std::string_view path);
std::string BaseOf(std::string_view path);

// Reads at most limit bytes of a file. A caller that caps its input asks for one byte more
// than its cap and refuses what comes back longer than the cap.
Result<std::string> ReadFileLimited(const std::string& path, size_t limit);

// Reads at most limit bytes of a file that others may plant things in: a symbolic link
// is not followed and the open never blocks, so a named pipe cannot stall the reader, and
// anything but a regular file is refused ("... is not a regular file").
Result<std::string> ReadRegularFileLimited(const std::string& path, size_t limit);

// Writes all bytes to a file descriptor, retrying short writes.
Result<void> WriteAll(int fd, std::string_view bytes, std::string_view nameForErrors);

// A lock file: created exclusively (owner read and write), closed at once, removed when the
// holder goes away. It binds every writer that takes the same lock, and nothing else.
class LockFile {
public:
    static Result<LockFile> Acquire(const std::string& lockPath);
    LockFile(LockFile&& o) noexcept : path_(std::move(o.path_)) { o.path_.clear(); }
    LockFile& operator=(LockFile&&) = delete;
    ~LockFile();
    const std::string& path() const { return path_; }

private:
    explicit LockFile(std::string path) : path_(std::move(path)) {}
    std::string path_;
};

// Replaces target with bytes through a temporary file in the target's folder (named from
// the target's last element, then tmpInfix, then a random part; owner read and write
// only), flushed to disk before the rename and the folder flushed after it, so that
// readers see the old file or the new one and a power loss never leaves an empty file.
// The temporary file is written unnamed where the file system allows and gets its name only
// just before the rename, so a writer killed meanwhile leaves nothing behind.
// On failure the temporary file is removed and the target is left as it was.
Result<void> ReplaceFile(const std::string& target, std::string_view bytes, std::string_view tmpInfix);
// The same, with the temporary file named by a pattern in which "*" stands for the random
// part ("index-*.kubra-tmp-").
Result<void> ReplaceFileVia(const std::string& target, std::string_view bytes, std::string_view tmpPattern);

// Writes a new file and never replaces an existing one: the bytes go to a temporary file
// first and are moved into place only if nothing exists at the target, so no half-written
// file ever appears under the target's name. An existing target gives existsError().
Result<void> CreateExclusive(const std::string& target, std::string_view bytes, std::string_view tmpInfix);

// Removes the temporary files of target named by the pattern as ReplaceFileVia names them
// (regular files only), which a writer killed in the instant of the rename left behind.
// Only for a caller that holds the lock every writer of target takes: then no live writer
// can own one.
void RemoveStaleTemps(const std::string& target, std::string_view tmpPattern);

// What lies at a path, not following a symbolic link at the end.
enum class FileType { Missing, Regular, Directory, Symlink, Other };
Result<FileType> StatNoFollow(const std::string& path);

}  // namespace kubra::base
