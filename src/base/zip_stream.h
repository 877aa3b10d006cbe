#pragma once
// A ZIP writer that sends each entry to a byte sink as it comes: local header, data, data
// descriptor; the central directory is written last, by Close. Nothing but the entries'
// names and positions stays in memory, so archives of any length can be written while
// their frames are still being made.
//
// An entry carries only its name and method (no time stamp), so the same entries always
// give the same bytes. ZIP64 records are written exactly where a size, an offset or the
// entry count no longer fits the classic fields; every other record is the classic one.
//
// (libzip, used for reading and for archives built in memory, writes only when the archive
// is closed and reads every entry's data then, so it cannot stream.)

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/result.h"
#include "base/zip.h"

namespace kubra::base::zip {

// Where the archive's bytes go, in order.
class Sink {
public:
    virtual ~Sink() = default;
    virtual Result<void> Write(std::string_view bytes) = 0;
};

// A sink over an open file descriptor that writes in blocks of a fixed size. The descriptor
// stays the caller's.
class FileSink : public Sink {
public:
    // name: the file as write errors name it.
    explicit FileSink(int fd, std::string name = "", size_t buffer = 4096)
        : fd_(fd), name_(std::move(name)), size_(buffer) {
        buf_.reserve(buffer);
    }
    Result<void> Write(std::string_view bytes) override;
    // Writes out what is buffered.
    Result<void> Flush();

private:
    int fd_;
    std::string name_;
    size_t size_;
    std::string buf_;
};

class StreamWriter : public EntryWriter {
public:
    // level: the deflate level of Deflate entries, 1 (fastest) to 9 (smallest).
    explicit StreamWriter(Sink& sink, int level = 6);
    ~StreamWriter() override;
    StreamWriter(const StreamWriter&) = delete;
    StreamWriter& operator=(const StreamWriter&) = delete;

    // Starts an entry, ending the one before. A name that is unsafe or already used is
    // refused. Sizes are known only at the entry's end, so an entry that may pass 4 GiB
    // must say so here (large): its headers then carry 64-bit sizes. An entry not declared
    // large that passes 4 GiB fails rather than be written with cut sizes.
    Result<void> Create(std::string_view name, Method method, bool large = false);
    // Appends data to the entry being written.
    Result<void> Write(std::string_view bytes);
    // One whole entry: Create and Write.
    Result<void> Add(std::string_view name, std::string data, Method method = Method::Deflate) override;
    // Ends the last entry and writes the central directory. Every later call fails; after
    // any failure the archive is broken and every call fails with that first error.
    Result<void> Close();

    size_t Count() const { return entries_.size(); }
    // Bytes sent to the sink so far.
    uint64_t Offset() const { return offset_; }

private:
    struct Entry {
        std::string name;
        Method method;
        bool large;
        uint32_t crc = 0;
        uint64_t compressed = 0, size = 0, offset = 0;
    };
    Result<void> put(std::string_view bytes);
    Result<void> endEntry();
    Result<void> deflateSome(std::string_view in, bool finish);
    Result<void> fail(Error e);

    Sink& sink_;
    int level_;
    std::vector<Entry> entries_;
    std::unordered_set<std::string> names_;
    bool open_ = false;    // an entry is being written
    bool closed_ = false;
    std::unique_ptr<Error> broken_;
    uint64_t offset_ = 0;
    struct Deflater;
    std::unique_ptr<Deflater> z_;
};

}  // namespace kubra::base::zip
