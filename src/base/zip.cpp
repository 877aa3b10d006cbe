#include "base/zip.h"

#include <zip.h>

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
    zip_file_t* f = zip_fopen_index(a_->za, it->second, 0);
    if (!f) return Error(fmt::format("zip entry {}: {}", Quote(name), archiveMessage(a_->za)));
    struct FileGuard {
        zip_file_t* f;
        ~FileGuard() { zip_fclose(f); }
    } guard{f};
    std::string out;
    char buf[1 << 16];
    for (;;) {
        const zip_int64_t got = zip_fread(f, buf, sizeof buf);
        if (got < 0)
            return Error(fmt::format("zip entry {}: {}", Quote(name), libzipMessage(zip_file_get_error(f))));
        if (got == 0) break;
        inflated_ += uint64_t(got);
        if (inflated_ > limits_.total)
            return Error(fmt::format("zip archive inflates to more than {} bytes", limits_.total), ErrorKind::Unsafe);
        if (out.size() + uint64_t(got) > cap)
            return Error(fmt::format("zip entry {} is larger than {} bytes", Quote(name), cap), ErrorKind::TooLarge);
        out.append(buf, size_t(got));
    }
    return out;
}

}  // namespace kubra::base::zip
