#pragma once
// ZIP archives in memory: a writer that lays out entries in the order they were added, and a
// reader for archives that come from outside.
//
// The writer stamps every entry with the same (zero) DOS time, so the same entries always
// give the same bytes. The reader refuses archives whose entry names could escape a folder
// or shadow one another ("..", absolute paths, backslashes, duplicates), looks entries up by
// their exact names only, and caps what it inflates per entry and for the whole archive as
// the data is inflated, whatever sizes the headers claim. It never writes to disk.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/result.h"

namespace kubra::base::zip {

enum class Method { Store, Deflate };

// Checks that a name is safe to use as an entry: not empty, no backslash, no NUL, not
// absolute, and no ".." segment.
Result<void> CheckEntryName(std::string_view name);

// Anything that takes whole entries one after another: the in-memory writer, or the
// streaming writer of zip_stream.h.
class EntryWriter {
public:
    virtual ~EntryWriter() = default;
    virtual Result<void> Add(std::string_view name, std::string data, Method method = Method::Deflate) = 0;
};

class Writer : public EntryWriter {
public:
    // level: the deflate level, 1 (fastest) to 9 (smallest); 0 is the usual level (6).
    explicit Writer(int level = 0) : level_(level) {}

    // Appends an entry; a name that is unsafe or already used is refused.
    Result<void> Add(std::string_view name, std::string data, Method method = Method::Deflate) override;
    size_t Count() const { return entries_.size(); }
    // The bytes of all entries before compression: what a reader inflates.
    uint64_t Bytes() const { return bytes_; }
    // The archive's bytes, entries in the order added.
    Result<std::string> Finish() const;

private:
    struct Entry {
        std::string name;
        std::string data;
        Method method;
    };
    std::vector<Entry> entries_;
    std::unordered_map<std::string, size_t> names_;
    int level_ = 0;
    uint64_t bytes_ = 0;
};

struct Limits {
    uint64_t total = 256ull << 20;   // inflated bytes over all reads of one reader
    size_t entries = 65'536;         // entries in the central directory
};

class Reader {
public:
    // Opens the archive held in bytes and checks every entry name and method.
    static Result<Reader> Open(std::string bytes, Limits limits = {});

    Reader(Reader&&) noexcept;
    Reader& operator=(Reader&&) noexcept;
    ~Reader();

    size_t Count() const { return names_.size(); }
    const std::vector<std::string>& Names() const { return names_; }
    bool Has(std::string_view name) const;
    // The uncompressed size the entry's header claims (none for a missing entry); only a
    // bound to refuse early, never a promise about what Read returns.
    std::optional<uint64_t> DeclaredSize(std::string_view name) const;

    // The inflated bytes of the entry with exactly this name. More than cap bytes fail with
    // ErrorKind::TooLarge; passing the reader's total cap fails with ErrorKind::Unsafe. A
    // missing entry fails with ErrorKind::NotExist; one whose size or checksum is not the one
    // its headers declare fails too.
    Result<std::string> Read(std::string_view name, uint64_t cap);

private:
    struct Archive;
    Reader();
    std::unique_ptr<Archive> a_;
    std::vector<std::string> names_;
    std::unordered_map<std::string, uint64_t> index_;
    Limits limits_;
    uint64_t inflated_ = 0;
};

}  // namespace kubra::base::zip
