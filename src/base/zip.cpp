#include "base/zip.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <limits>

#include "base/text.h"

namespace kubra::base::zip {

namespace {

std::string libzipMessage(zip_error_t* e) {
    std::string m = zip_error_strerror(e);
    for (auto& c : m)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return m;
}

std::string archiveMessage(zip_t* za) { return libzipMessage(zip_get_error(za)); }

// Every entry carries the start of the DOS calendar, 1980-01-01 00:00, as its time.
// (libzip keeps times as calendar seconds, so the all-zero DOS stamp cannot be written.)
constexpr zip_uint16_t kDosTime = 0;
constexpr zip_uint16_t kDosDate = (1 << 5) | 1;

// zlib's usual balance; libzip's own default (9) is several times slower on model files for
// a few percent of size.
constexpr zip_uint32_t kDeflateLevel = 6;

Error unsafeName(std::string_view name, std::string_view why) {
    return Error(fmt::format("unsafe zip entry name {}: {}", Quote(name), why), ErrorKind::Unsafe);
}

}  // namespace

Result<void> CheckEntryName(std::string_view name) {
    if (name.empty()) return unsafeName(name, "empty name");
    if (name.find('\\') != std::string_view::npos) return unsafeName(name, "backslash");
    if (name.find('\0') != std::string_view::npos) return unsafeName(name, "nul byte");
    if (name.front() == '/') return unsafeName(name, "absolute path");
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        if (name.substr(start, end - start) == "..") return unsafeName(name, "parent folder");
        start = end + 1;
    }
    return {};
}

// --- writing

Result<void> Writer::Add(std::string_view name, std::string data, Method method) {
    TRY(CheckEntryName(name));
    if (names_.contains(std::string(name)))
        return Error(fmt::format("duplicate zip entry {}", Quote(name)), ErrorKind::Unsafe);
    names_.emplace(std::string(name), entries_.size());
    bytes_ += data.size();
    entries_.push_back({std::string(name), std::move(data), method});
    return {};
}

Result<std::string> Writer::Finish() const {
    if (entries_.empty()) {
        // libzip removes an archive without entries; the empty archive is just its end record.
        std::string eocd(22, '\0');
        eocd[0] = 'P', eocd[1] = 'K', eocd[2] = 5, eocd[3] = 6;
        return eocd;
    }
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &err);
    if (!out) {
        auto e = Error("zip: " + libzipMessage(&err));
        zip_error_fini(&err);
        return e;
    }
    zip_source_keep(out);
    struct SourceGuard {
        zip_source_t* s;
        ~SourceGuard() { zip_source_free(s); }
    } guard{out};
    zip_t* za = zip_open_from_source(out, ZIP_TRUNCATE, &err);
    if (!za) {
        auto e = Error("zip: " + libzipMessage(&err));
        zip_error_fini(&err);
        return e;
    }
    zip_error_fini(&err);
    auto fail = [&](std::string_view what) {
        auto e = Error(fmt::format("zip: {}: {}", what, archiveMessage(za)));
        zip_discard(za);
        return e;
    };
    for (const auto& entry : entries_) {
        zip_source_t* src = zip_source_buffer(za, entry.data.data(), entry.data.size(), 0);
        if (!src) return fail(entry.name);
        const zip_int64_t idx = zip_file_add(za, entry.name.c_str(), src, ZIP_FL_ENC_UTF_8);
        if (idx < 0) {
            zip_source_free(src);
            return fail(entry.name);
        }
        const zip_int32_t method = entry.method == Method::Deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE;
        const zip_uint32_t level = level_ > 0 ? zip_uint32_t(level_) : kDeflateLevel;
        if (zip_set_file_compression(za, zip_uint64_t(idx), method, level) < 0) return fail(entry.name);
        if (zip_file_set_dostime(za, zip_uint64_t(idx), kDosTime, kDosDate, 0) < 0) return fail(entry.name);
    }
    if (zip_close(za) < 0) return fail("close");

    if (zip_source_open(out) < 0) return Error("zip: cannot read the written archive");
    std::string bytes;
    char buf[1 << 16];
    for (;;) {
        const zip_int64_t n = zip_source_read(out, buf, sizeof buf);
        if (n < 0) {
            zip_source_close(out);
            return Error("zip: cannot read the written archive");
        }
        if (n == 0) break;
        bytes.append(buf, size_t(n));
    }
    zip_source_close(out);
    return bytes;
}

// --- reading

struct Reader::Archive {
    std::string bytes;
    zip_t* za = nullptr;
    ~Archive() {
        if (za) zip_discard(za);
    }
};

Reader::Reader() = default;
Reader::Reader(Reader&&) noexcept = default;
Reader& Reader::operator=(Reader&&) noexcept = default;
Reader::~Reader() = default;

Result<Reader> Reader::Open(std::string bytes, Limits limits) {
    // An empty buffer would open as an empty archive; it is not a ZIP file.
    if (bytes.empty()) return Error("zip: not a zip archive");
    Reader r;
    r.limits_ = limits;
    r.a_ = std::make_unique<Archive>();
    r.a_->bytes = std::move(bytes);
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_buffer_create(r.a_->bytes.data(), r.a_->bytes.size(), 0, &err);
    if (!src) {
        auto e = Error("zip: " + libzipMessage(&err));
        zip_error_fini(&err);
        return e;
    }
    r.a_->za = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &err);
    if (!r.a_->za) {
        zip_source_free(src);
        if (zip_error_code_zip(&err) == ZIP_ER_EXISTS) {
            zip_error_fini(&err);
            return Error("zip archive has duplicate entry names", ErrorKind::Unsafe);
        }
        auto e = Error("zip: " + libzipMessage(&err));
        zip_error_fini(&err);
        return e;
    }
    zip_error_fini(&err);
    zip_t* za = r.a_->za;
    const zip_int64_t n = zip_get_num_entries(za, 0);
    if (n < 0) return Error("zip: " + archiveMessage(za));
    if (uint64_t(n) > limits.entries)
        return Error(fmt::format("zip: more than {} entries", limits.entries), ErrorKind::Unsafe);
    r.names_.reserve(size_t(n));
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za, zip_uint64_t(i), ZIP_FL_ENC_RAW, &st) < 0 || !(st.valid & ZIP_STAT_NAME))
            return Error("zip: " + archiveMessage(za));
        std::string name = st.name;
        TRY(CheckEntryName(name));
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
            return Error(fmt::format("zip entry {} is encrypted", Quote(name)), ErrorKind::Unsafe);
        if (!(st.valid & ZIP_STAT_COMP_METHOD) ||
            (st.comp_method != ZIP_CM_STORE && st.comp_method != ZIP_CM_DEFLATE))
            return Error(fmt::format("zip entry {} uses an unsupported compression", Quote(name)), ErrorKind::Unsafe);
        if (r.index_.contains(name))
            return Error(fmt::format("duplicate zip entry {}", Quote(name)), ErrorKind::Unsafe);
        r.index_.emplace(name, uint64_t(i));
        r.names_.push_back(std::move(name));
    }
    return r;
}

bool Reader::Has(std::string_view name) const { return index_.contains(std::string(name)); }

std::optional<uint64_t> Reader::DeclaredSize(std::string_view name) const {
    auto it = index_.find(std::string(name));
    if (it == index_.end()) return std::nullopt;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(a_->za, it->second, 0, &st) < 0 || !(st.valid & ZIP_STAT_SIZE)) return std::nullopt;
    return uint64_t(st.size);
}

Result<std::string> Reader::Read(std::string_view name, uint64_t cap) {
    auto it = index_.find(std::string(name));
    if (it == index_.end())
        return Error(fmt::format("zip has no entry {}", Quote(name)), ErrorKind::NotExist);
    auto entryError = [&](std::string_view why) { return Error(fmt::format("zip entry {}: {}", Quote(name), why)); };
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(a_->za, it->second, 0, &st) < 0) return entryError(archiveMessage(a_->za));
    constexpr zip_uint64_t kSizes = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC;
    const bool deflated = (st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method == ZIP_CM_DEFLATE;
    if (deflated && (st.valid & kSizes) != kSizes) return entryError("zip archive inconsistent");
    // A deflated entry is read as it is stored and inflated here in one pass; libzip would
    // feed the inflater a few kilobytes at a time.
    zip_file_t* f = zip_fopen_index(a_->za, it->second, deflated ? ZIP_FL_COMPRESSED : 0);
    if (!f) return entryError(archiveMessage(a_->za));
    struct FileGuard {
        zip_file_t* f;
        ~FileGuard() { zip_fclose(f); }
    } guard{f};

    // The entry goes straight into one buffer of its declared size. The header is trusted
    // only up to the caps: a larger claim reserves no more than the caps let through, and a
    // stream that runs past its claim grows the buffer as it comes and meets the same caps.
    // One byte more than the claim, so that the end is found without a second buffer.
    const uint64_t declared = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    const uint64_t room = limits_.total > inflated_ ? limits_.total - inflated_ : 0;
    const uint64_t most = cap < room ? cap + 1 : room + 1;
    // The bytes past what was filled are never looked at, so they are left unset: a claim
    // that the stream does not keep costs no pass over memory.
    std::string out;
    auto sizeTo = [&](uint64_t n) { out.resize_and_overwrite(size_t(n), [](char*, size_t k) { return k; }); };
    sizeTo(std::min({declared, cap, room}) + 1);
    size_t filled = 0;
    auto makeRoom = [&] {
        if (filled == out.size()) sizeTo(std::min<uint64_t>(std::max<uint64_t>(out.size() * 2, 1 << 16), most));
    };
    auto take = [&](uint64_t got) -> Result<void> {
        inflated_ += got;
        if (inflated_ > limits_.total)
            return Error(fmt::format("zip archive inflates to more than {} bytes", limits_.total), ErrorKind::Unsafe);
        if (filled + got > cap)
            return Error(fmt::format("zip entry {} is larger than {} bytes", Quote(name), cap), ErrorKind::TooLarge);
        filled += size_t(got);
        return {};
    };

    if (!deflated) {
        // Stored: libzip copies the bytes and checks their size and checksum at the end.
        for (;;) {
            makeRoom();
            const zip_int64_t got = zip_fread(f, out.data() + filled, out.size() - filled);
            if (got < 0) return entryError(libzipMessage(zip_file_get_error(f)));
            if (got == 0) break;
            TRY(take(uint64_t(got)));
        }
        out.resize(filled);
        return out;
    }

    // The stored stream lies inside the archive held in memory, so its size is bounded by it.
    if (st.comp_size > a_->bytes.size()) return entryError("zip archive inconsistent");
    std::string packed(size_t(st.comp_size), '\0');
    const zip_int64_t got = zip_fread(f, packed.data(), packed.size());
    if (got < 0) return entryError(libzipMessage(zip_file_get_error(f)));
    packed.resize(size_t(got));
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return entryError("zlib error: insufficient memory");
    struct InflateGuard {
        z_stream* z;
        ~InflateGuard() { inflateEnd(z); }
    } inflating{&z};
    z.next_in = reinterpret_cast<Bytef*>(packed.data());
    size_t unread = packed.size();
    for (;;) {
        makeRoom();
        constexpr size_t kStep = std::numeric_limits<uInt>::max();
        z.avail_in = uInt(std::min(unread, kStep));
        z.next_out = reinterpret_cast<Bytef*>(out.data() + filled);
        z.avail_out = uInt(std::min(out.size() - filled, kStep));
        const uInt in = z.avail_in, space = z.avail_out;
        const int r = inflate(&z, Z_NO_FLUSH);
        unread -= in - z.avail_in;
        TRY(take(space - z.avail_out));
        if (r == Z_STREAM_END) break;
        if (r == Z_OK || (r == Z_BUF_ERROR && z.avail_out == 0)) continue;
        // Out of input before the stream's end: a cut stream, which the size check refuses.
        if (r == Z_BUF_ERROR) break;
        std::string why = std::string("zlib error: ") + zError(r);
        for (auto& c : why)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        return entryError(why);
    }
    out.resize(filled);
    if (filled != st.size) return entryError("zip archive inconsistent");
    uLong crc = crc32(0, nullptr, 0);
    for (size_t at = 0; at < out.size();) {
        const size_t n = std::min<size_t>(out.size() - at, std::numeric_limits<uInt>::max());
        crc = crc32(crc, reinterpret_cast<const Bytef*>(out.data() + at), uInt(n));
        at += n;
    }
    if (uint32_t(crc) != st.crc) return entryError("crc error");
    return out;
}

}  // namespace kubra::base::zip
