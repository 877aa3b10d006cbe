#pragma once
#include <atomic>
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

// --- Reading the files that users and clients name
//
// Every reader of such a file opens it here. The open never blocks, so a named pipe, a
// terminal or a device cannot stall the program; the open descriptor is checked, so anything
// but a regular file (a folder, a pipe, a socket, a device, a link loop) is refused at once
// as "PATH is not a regular file" (ErrorKind::Unsafe), before a byte is read; and what is
// read is the very file that was checked, never the path looked up again.

// A regular file open for reading, closed when it goes.
class RegularFile {
public:
    RegularFile(RegularFile&& o) noexcept : fd_(o.fd_), size_(o.size_), name_(std::move(o.name_)) { o.fd_ = -1; }
    RegularFile& operator=(RegularFile&&) = delete;
    ~RegularFile();
    int fd() const { return fd_; }
    // The size the file had when it was checked.
    uint64_t size() const { return size_; }
    // Reads on from the current offset, at most limit bytes. A caller that caps its input
    // asks for one byte more than its cap and refuses what comes back longer than the cap.
    Result<std::string> Read(size_t limit);

private:
    friend Result<RegularFile> CheckRegularFile(int fd, std::string name);
    RegularFile(int fd, uint64_t size, std::string name) : fd_(fd), size_(size), name_(std::move(name)) {}
    int fd_ = -1;
    uint64_t size_ = 0;
    std::string name_;
};

enum class Links { Follow, Refuse };
// Opens a file the user or a client names. With Links::Refuse a symbolic link at the end of
// the path is refused like any other non-regular file. A file that cannot be opened at all
// gives the system's reason ("open PATH: no such file or directory").
Result<RegularFile> OpenRegularFile(const std::string& path, Links links = Links::Follow);
// Takes over a descriptor the caller opened without blocking (below a folder, say) and
// checks it the same way; the descriptor is closed when it is refused. name is what the
// messages call the file.
Result<RegularFile> CheckRegularFile(int fd, std::string name);

// Reads at most limit bytes of a regular file, following links as the path leads.
Result<std::string> ReadFileLimited(const std::string& path, size_t limit);
// The same for a file that others may plant things in: a symbolic link is not followed.
Result<std::string> ReadRegularFileLimited(const std::string& path, size_t limit);

// --- end of reading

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

// Removes the temporary files of target named by the pattern as ReplaceFileVia names them
// (regular files only), which a writer killed in the instant of the rename left behind.
// Only for a caller that holds the lock every writer of target takes: then no live writer
// can own one.
void RemoveStaleTemps(const std::string& target, std::string_view tmpPattern);

// --- New files that appear only whole

// A new file being written. Its bytes go to an unnamed file in the target's folder (or,
// where the file system has no unnamed files, to a hidden draft there that a lock marks as
// live), and the target's name appears only in Commit, after the bytes are on disk, by a
// link that never replaces an existing name. A process killed at any moment leaves the
// target absent or whole; a NewFile dropped without Commit leaves nothing.
// Errors name the file as shownName (the target when empty); an existing target, found
// at the start or at the link, fails with "open NAME: file exists".
class NewFile {
public:
    static Result<NewFile> Create(const std::string& target, const std::string& shownName = "");
    NewFile(NewFile&& o) noexcept;
    NewFile& operator=(NewFile&&) = delete;
    ~NewFile();
    Result<void> Write(std::string_view bytes);
    Result<void> Commit();

private:
    NewFile() = default;
    int fd_ = -1;
    std::string target_, shown_;
    std::string draft_;  // the named draft, where the folder refused an unnamed file
    int64_t written_ = 0, flushing_ = 0;  // bytes written; bytes sent on their way to disk
};

// A hidden draft that lives as long as its descriptor: created exclusively (owner read
// and write) in dir as head + random decimal digits + tail, and held by an exclusive lock
// until it is closed, so that RemoveStaleDrafts can tell it from one whose writer died.
struct HeldDraft {
    int fd = -1;
    std::string path;
};
Result<HeldDraft> CreateHeldDraft(const std::string& dir, std::string_view head, std::string_view tail);
// The same for a draft folder (owner only); its descriptor holds the lock.
Result<HeldDraft> CreateHeldDraftFolder(const std::string& dir, std::string_view head, std::string_view tail);
// Removes the drafts in dir named head + decimal digits + tail whose lock can
// be taken: their writer is gone. Files and folders of other names, and drafts a live
// writer holds, are not touched.
void RemoveStaleDrafts(const std::string& dir, std::string_view head, std::string_view tail);

// Writes a whole new file at once through NewFile. An existing target gives existsError().
Result<void> CreateExclusive(const std::string& target, std::string_view bytes);

// Flushes a folder's entries to disk, after a name in it was added or moved.
void SyncFolder(const std::string& dir);

// Test seams. killAfter >= 0: the WriteAll that brings the process's total past that many
// bytes writes up to it and then kills the process, as a crash would. refuseUnnamed:
// NewFile takes the named draft, as on a file system without unnamed files.
struct fileFaultSeams {
    std::atomic<int64_t> killAfter{-1};
    std::atomic<bool> refuseUnnamed{false};
};
inline fileFaultSeams fileFaults;

// What lies at a path, not following a symbolic link at the end.
enum class FileType { Missing, Regular, Directory, Symlink, Other };
Result<FileType> StatNoFollow(const std::string& path);

}  // namespace kubra::base
