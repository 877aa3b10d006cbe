/*
 * Writes a ZIP archive front to back through a sink, with no seeking. Create emits a local header,
 * Write stores or deflates the data while the open entry's CRC and sizes add up, and the next
 * Create or Close ends the entry with a descriptor. Close then builds the central directory from
 * the kept entries. All archive bytes pass through put, whose running offset supplies the
 * positions the directory records. The first failure given to fail is what later calls return. A
 * FileSink may still hold a partial block after Close, so its Flush has to follow.
 */
#include "base/zip_stream.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>

#include "base/files.h"
#include "base/text.h"

namespace kubra::base::zip {

namespace {

constexpr uint32_t kLocalSig = 0x04034b50, kDescriptorSig = 0x08074b50, kCentralSig = 0x02014b50,
                   kZip64EndSig = 0x06064b50, kZip64LocatorSig = 0x07064b50, kEndSig = 0x06054b50;
constexpr uint16_t kVersionClassic = 20, kVersionZip64 = 45;
constexpr uint16_t kFlagDescriptor = 1 << 3, kFlagUTF8 = 1 << 11;
constexpr uint64_t kMax32 = 0xffffffff;  // also the marker "see the ZIP64 record"
constexpr uint64_t kMax16 = 0xffff;

// Low byte first on any host, as ZIP requires: put32 of 0x04034b50 gives 50 4b 03 04. Higher bits
// are dropped silently, so callers must check or clamp values first.
void put16(std::string& out, uint64_t v) {
    out += char(v & 0xff);
    out += char((v >> 8) & 0xff);
}
void put32(std::string& out, uint64_t v) {
    put16(out, v & 0xffff);
    put16(out, (v >> 16) & 0xffff);
}
void put64(std::string& out, uint64_t v) {
    put32(out, v & kMax32);
    put32(out, v >> 32);
}

bool ascii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Both the local header and the central directory take their flags from here, so the two agree.
// The UTF-8 bit is set only when a name has a byte of 0x80 or more.
uint16_t flagsOf(std::string_view name) { return uint16_t(kFlagDescriptor | (ascii(name) ? 0 : kFlagUTF8)); }
uint16_t methodOf(Method m) { return m == Method::Deflate ? 8 : 0; }

}  // namespace

Result<void> FileSink::Write(std::string_view bytes) {
    if (buf_.size() + bytes.size() <= size_) {
        buf_.append(bytes);
        if (buf_.size() == size_) return Flush();
        return {};
    }
    // Fill the block, write it, then write whole blocks straight through.
    const size_t head = size_ - buf_.size();
    buf_.append(bytes.substr(0, head));
    bytes.remove_prefix(head);
    TRY(Flush());
    // With 4096-byte blocks, 1000 bytes buffered and 10000 arriving, 3096 fill the block, 4096 go
    // straight out and 2808 stay buffered.
    const size_t whole = bytes.size() - bytes.size() % size_;
    if (whole) TRY(WriteAll(fd_, bytes.substr(0, whole), name_));
    buf_.assign(bytes.substr(whole));
    return {};
}

Result<void> FileSink::Flush() {
    if (buf_.empty()) return {};
    auto r = WriteAll(fd_, buf_, name_);
    // Emptied after a failed write too, so a later Flush does not send the same block again.
    buf_.clear();
    return r;
}

// One zlib stream and one output buffer serve all entries in turn. The ready flag keeps deflateEnd
// away from a stream that was never initialised, as in an archive of stored entries.
struct StreamWriter::Deflater {
    z_stream zs{};
    bool ready = false;
    std::string out = std::string(64 << 10, '\0');
    ~Deflater() {
        if (ready) deflateEnd(&zs);
    }
};

StreamWriter::StreamWriter(Sink& sink, int level)
    : sink_(sink), level_(std::clamp(level, 1, 9)), z_(std::make_unique<Deflater>()) {}

// Defined here because deleting the unique_ptr needs the complete Deflater, which the header only
// declares.
StreamWriter::~StreamWriter() = default;

Result<void> StreamWriter::fail(Error e) {
    if (!broken_) broken_ = std::make_unique<Error>(e);
    return e;
}

// The offset moves only once the sink has accepted the bytes.
Result<void> StreamWriter::put(std::string_view bytes) {
    if (auto r = sink_.Write(bytes); !r) return fail(r.error());
    offset_ += bytes.size();
    return {};
}

Result<void> StreamWriter::Create(std::string_view name, Method method, bool large) {
    if (broken_) return *broken_;
    if (closed_) return Error("zip: archive already closed");
    // Must come before offset_ is recorded below, since the old entry's last data and descriptor
    // advance it. A name refused after this point still leaves the previous entry ended.
    TRY(endEntry());
    TRY(CheckEntryName(name));
    if (name.size() > kMax16) return Error("zip: entry name too long");
    if (names_.contains(std::string(name))) return Error(fmt::format("zip: duplicate entry {}", Quote(name)));
    names_.emplace(name);
    entries_.push_back({.name = std::string(name), .method = method, .large = large, .offset = offset_});

    std::string h;
    put32(h, kLocalSig);
    put16(h, large ? kVersionZip64 : kVersionClassic);
    put16(h, flagsOf(name));
    put16(h, methodOf(method));
    put16(h, 0);  // time
    put16(h, 0);  // date
    put32(h, 0);  // the CRC and sizes follow the data, in the descriptor
    put32(h, large ? kMax32 : 0);
    put32(h, large ? kMax32 : 0);
    put16(h, name.size());
    // 20 bytes of extra field: a 2-byte id, a 2-byte length and two 8-byte sizes. The sizes are
    // zero here because the descriptor carries them.
    put16(h, large ? 20 : 0);
    h.append(name);
    if (large) {
        put16(h, 1);
        put16(h, 16);
        put64(h, 0);
        put64(h, 0);
    }
    TRY(put(h));
    if (method == Method::Deflate) {
        auto& z = *z_;
        // Negative window bits ask zlib for raw deflate data without its own header and trailer,
        // which is what ZIP holds. Later entries reset the stream and keep its memory.
        const int rc = z.ready ? deflateReset(&z.zs) : deflateInit2(&z.zs, level_, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        if (rc != Z_OK) return fail(Error("zip: deflate could not start"));
        z.ready = true;
    }
    open_ = true;
    return {};
}

// Feeds input to zlib and passes on whatever comes out, which may be nothing until finish. next_in
// is set once, as zlib advances it across pieces: 2.5 GiB goes in as 1, 1 and 0.5 GiB.
Result<void> StreamWriter::deflateSome(std::string_view in, bool finish) {
    auto& z = *z_;
    Entry& e = entries_.back();
    z.zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    // zlib counts input in 32 bits; feed large writes in pieces.
    size_t left = in.size();
    for (;;) {
        const uInt piece = uInt(std::min<size_t>(left, 1u << 30));
        z.zs.avail_in = piece;
        left -= piece;
        const int flush = finish && left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int rc;
        do {
            z.zs.next_out = reinterpret_cast<Bytef*>(z.out.data());
            z.zs.avail_out = uInt(z.out.size());
            rc = deflate(&z.zs, flush);
            // Z_BUF_ERROR is let through: it only means no progress was possible, as when the
            // previous round filled the output exactly.
            if (rc == Z_STREAM_ERROR) return fail(Error("zip: deflate failed"));
            const size_t n = z.out.size() - z.zs.avail_out;
            if (n) {
                TRY(put(std::string_view(z.out.data(), n)));
                e.compressed += n;
            }
        } while (z.zs.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
        if (left == 0) return {};
    }
}

Result<void> StreamWriter::Write(std::string_view bytes) {
    if (broken_) return *broken_;
    if (!open_) return Error("zip: no entry to write into");
    Entry& e = entries_.back();
    // libdeflate's CRC uses the processor's carry-less multiply: a tenth of zlib's time on
    // the pictures most entries are.
    e.crc = libdeflate_crc32(e.crc, bytes.data(), bytes.size());
    e.size += bytes.size();
    // The limit itself is refused, because 0xffffffff in a classic field is the ZIP64 marker.
    if (!e.large && e.size >= kMax32)
        return fail(Error(fmt::format("zip: entry {} passes 4 GiB without being declared large", Quote(e.name))));
    if (e.method == Method::Store) {
        TRY(put(bytes));
        e.compressed += bytes.size();
        return {};
    }
    return deflateSome(bytes, false);
}

Result<void> StreamWriter::endEntry() {
    if (!open_) return {};
    open_ = false;
    Entry& e = entries_.back();
    // Needed even for an empty entry, whose deflate stream still takes two bytes.
    if (e.method == Method::Deflate) TRY(deflateSome({}, true));
    // Checked only now because finishing releases output zlib held back, and incompressible data
    // can grow past its input size.
    if (!e.large && e.compressed >= kMax32)
        return fail(Error(fmt::format("zip: entry {} passes 4 GiB without being declared large", Quote(e.name))));
    std::string d;
    put32(d, kDescriptorSig);
    put32(d, e.crc);
    // The width must match the local header: a reader expects 64-bit sizes only where the ZIP64
    // extra was present.
    if (e.large) {
        put64(d, e.compressed);
        put64(d, e.size);
    } else {
        put32(d, e.compressed);
        put32(d, e.size);
    }
    return put(d);
}

Result<void> StreamWriter::Add(std::string_view name, std::string data, Method method) {
    TRY(Create(name, method));
    return Write(data);
}

Result<void> StreamWriter::Close() {
    if (broken_) return *broken_;
    if (closed_) return Error("zip: archive already closed");
    TRY(endEntry());
    closed_ = true;
    const uint64_t start = offset_;
    std::string c;
    for (const Entry& e : entries_) {
        // The ZIP64 extra holds, in this order, exactly the fields whose classic slot is full.
        std::string extra;
        // A large entry keeps both sizes in the extra even when they are small. A 10-byte entry
        // not declared large but starting at 5 GiB has only its offset there, 8 bytes.
        const bool bigSize = e.large || e.size >= kMax32, bigCompressed = e.large || e.compressed >= kMax32;
        const bool bigOffset = e.offset >= kMax32;
        if (bigSize) put64(extra, e.size);
        if (bigCompressed) put64(extra, e.compressed);
        if (bigOffset) put64(extra, e.offset);
        std::string x;
        if (!extra.empty()) {
            put16(x, 1);
            put16(x, extra.size());
            x += extra;
        }
        const uint16_t version = x.empty() && !e.large ? kVersionClassic : kVersionZip64;
        put32(c, kCentralSig);
        put16(c, version);  // made by: MS-DOS attributes, this version
        put16(c, version);
        put16(c, flagsOf(e.name));
        put16(c, methodOf(e.method));
        put16(c, 0);
        put16(c, 0);
        put32(c, e.crc);
        put32(c, bigCompressed ? kMax32 : e.compressed);
        put32(c, bigSize ? kMax32 : e.size);
        put16(c, e.name.size());
        put16(c, x.size());
        put16(c, 0);  // comment
        put16(c, 0);  // disk
        put16(c, 0);  // internal attributes
        put32(c, 0);  // external attributes
        put32(c, bigOffset ? kMax32 : e.offset);
        c += e.name;
        c += x;
        // Sent in pieces so that a long directory is not held whole; its size is taken from
        // offset_ afterwards.
        if (c.size() >= (64 << 10)) {
            TRY(put(c));
            c.clear();
        }
    }
    TRY(put(c));
    const uint64_t size = offset_ - start, count = entries_.size();
    std::string end;
    if (count >= kMax16 || size >= kMax32 || start >= kMax32) {
        const uint64_t record = offset_;
        put32(end, kZip64EndSig);
        // The record's length after this field: 2+2+4+4 bytes, then four 8-byte values.
        put64(end, 44);
        put16(end, kVersionZip64);
        put16(end, kVersionZip64);
        put32(end, 0);
        put32(end, 0);
        put64(end, count);
        put64(end, count);
        put64(end, size);
        put64(end, start);
        put32(end, kZip64LocatorSig);
        put32(end, 0);
        // The record opens this last block, so its position is the offset taken before anything
        // was appended.
        put64(end, record);
        put32(end, 1);
    }
    put32(end, kEndSig);
    put16(end, 0);
    put16(end, 0);
    // With 70000 entries this holds 65535, which sends readers to the ZIP64 record for the real
    // count.
    put16(end, std::min(count, kMax16));
    put16(end, std::min(count, kMax16));
    put32(end, std::min(size, kMax32));
    put32(end, std::min(start, kMax32));
    put16(end, 0);
    return put(end);
}

}  // namespace kubra::base::zip
