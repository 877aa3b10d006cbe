#include "base/png_fast.h"

#include "base/png.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace kubra::base {

namespace {

// Rows per independently compressed band. Fixed, so the output never depends on the
// machine; large enough that the lost back references across bands cost little.
constexpr int kBandRows = 64;
constexpr int kMaxWorkers = 8;

void put32(std::string& out, uint32_t v) {
    out += char(v >> 24);
    out += char(v >> 16);
    out += char(v >> 8);
    out += char(v);
}

void chunk(std::string& out, const char type[4], std::string_view data) {
    put32(out, uint32_t(data.size()));
    const size_t start = out.size();
    out.append(type, 4);
    out.append(data);
    const uint32_t crc = libdeflate_crc32(0, out.data() + start, out.size() - start);
    put32(out, uint32_t(crc));
}

std::string pngOf(int width, int height, std::string_view idat) {
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string ihdr;
    put32(ihdr, uint32_t(width));
    put32(ihdr, uint32_t(height));
    ihdr += char(8);  // bits per channel
    ihdr += char(6);  // RGBA
    ihdr.append(3, '\0');  // deflate, adaptive filtering, no interlace
    chunk(png, "IHDR", ihdr);
    chunk(png, "IDAT", idat);
    chunk(png, "IEND", "");
    return png;
}

struct Band {
    std::string deflated;
    uLong adler = 1;
    size_t raw = 0;
    bool ok = false;
};

// Filters one row as the PNG encoder's usual rule picks: of none, Sub, Up and Paeth, the
// filter whose bytes, read as signed, sum smallest. prior is the row above (zeros first).
void filterRow(const uint8_t* row, const uint8_t* prior, size_t n, uint8_t* out) {
    // The three filtered forms side by side, made in a loop without branches over 16-bit
    // values, which the compiler runs many bytes at a time.
    thread_local std::vector<uint8_t> forms;
    forms.resize(3 * n);
    uint8_t *sub = forms.data(), *up = sub + n, *pae = up + n;
    for (size_t i = 0; i < n && i < 4; ++i) {
        sub[i] = row[i];
        // With nothing to the left, Paeth predicts the byte above.
        up[i] = pae[i] = uint8_t(row[i] - prior[i]);
    }
    for (size_t i = 4; i < n; ++i) {
        const int16_t a = row[i - 4], b = prior[i], c = prior[i - 4], x = row[i];
        const int16_t pa = int16_t(b > c ? b - c : c - b), pb = int16_t(a > c ? a - c : c - a);
        const int16_t ab = int16_t(a + b - 2 * c), pc = int16_t(ab > 0 ? ab : -ab);
        const int16_t p = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
        sub[i] = uint8_t(x - a);
        up[i] = uint8_t(x - b);
        pae[i] = uint8_t(x - p);
    }
    const auto mag = [](uint8_t v) { return uint32_t(v < 128 ? v : 256 - v); };
    uint32_t sums[4] = {};
    for (size_t i = 0; i < n; ++i) {
        sums[0] += mag(row[i]);
        sums[1] += mag(sub[i]);
        sums[2] += mag(up[i]);
        sums[3] += mag(pae[i]);
    }
    const int best = int(std::min_element(sums, sums + 4) - sums);
    out[0] = uint8_t(best == 3 ? 4 : best);
    const uint8_t* chosen[4] = {row, sub, up, pae};
    std::memcpy(out + 1, chosen[best], n);
}

// How a band's rows are filtered and how hard they are compressed.
struct BandStyle {
    bool adaptive = false;  // each row's filter as the usual rule picks; else Sub
    int level = 1;          // zlib's
};

// Filters the band's rows and compresses them as a raw deflate run that ends on a byte
// boundary, so bands can be laid end to end as one stream. A row's filter reads the row
// above it in the picture, whichever band that lies in.
void compressBand(const uint8_t* pix, int width, size_t stride, int y0, int y1, bool last, BandStyle style,
                  Band& band) {
    const size_t rowBytes = size_t(width) * 4;
    const size_t raw = (rowBytes + 1) * size_t(y1 - y0);
    // Scratch kept by each worker and left unfilled: every byte of the rows is written, and
    // the compressed run takes only the start of its buffer.
    thread_local std::unique_ptr<uint8_t[]> filtered, deflated;
    thread_local size_t filteredSize = 0, deflatedSize = 0;
    if (filteredSize < raw) {
        filtered.reset(new uint8_t[raw]);
        filteredSize = raw;
    }
    const std::vector<uint8_t> zeros(style.adaptive && y0 == 0 ? rowBytes : 0, 0);
    uint8_t* o = filtered.get();
    for (int y = y0; y < y1; ++y) {
        const uint8_t* row = pix + size_t(y) * stride;
        if (style.adaptive) {
            filterRow(row, y > 0 ? row - stride : zeros.data(), rowBytes, o);
            o += rowBytes + 1;
            continue;
        }
        // Sub: each byte minus the byte one pixel to its left.
        *o++ = 1;
        std::copy(row, row + 4, o);
        for (size_t i = 4; i < rowBytes; ++i) o[i] = uint8_t(row[i] - row[i - 4]);
        o += rowBytes;
    }
    band.raw = raw;
    band.adler = libdeflate_adler32(1, filtered.get(), raw);

    z_stream zs{};
    if (deflateInit2(&zs, style.level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
    const size_t bound = deflateBound(&zs, uLong(raw)) + 16;
    if (deflatedSize < bound) {
        deflated.reset(new uint8_t[bound]);
        deflatedSize = bound;
    }
    zs.next_in = filtered.get();
    zs.avail_in = uInt(raw);
    zs.next_out = deflated.get();
    zs.avail_out = uInt(bound);
    const int rc = deflate(&zs, last ? Z_FINISH : Z_SYNC_FLUSH);
    band.ok = last ? rc == Z_STREAM_END : (rc == Z_OK && zs.avail_in == 0);
    band.deflated.assign(reinterpret_cast<const char*>(deflated.get()), zs.total_out);
    deflateEnd(&zs);
}

// Band workers kept for the life of the process. Pictures often come one after another (a
// frame export encodes one per frame): starting threads for each cost more than the bands
// they compressed, and each new thread had to fault its scratch buffers in again.
class bandWorkers {
public:
    explicit bandWorkers(int count) : pid_(::getpid()) {
        for (int i = 0; i < count; ++i) std::thread([this] { serve(); }).detach();
    }

    // The workers of this process, started on first use. A child made by fork has none of
    // its parent's threads, so it starts its own.
    static bandWorkers& get() {
        static std::mutex mu;
        static bandWorkers* workers = nullptr;
        std::lock_guard lock(mu);
        // Never destroyed: the threads wait on it until the process ends.
        if (!workers || workers->pid_ != ::getpid()) workers = new bandWorkers(kMaxWorkers - 1);
        return *workers;
    }

    // Runs job on the caller and on up to helpers workers, and returns when all are done.
    // A caller that finds the workers busy with another picture runs job alone.
    void run(const std::function<void()>& job, int helpers) {
        std::unique_lock taken(use_, std::try_to_lock);
        if (!taken || helpers <= 0) {
            job();
            return;
        }
        {
            std::lock_guard lock(mu_);
            job_ = &job;
            wanted_ = helpers;
            ++round_;
        }
        wake_.notify_all();
        job();
        std::unique_lock lock(mu_);
        wanted_ = 0;  // a worker that wakes only now has nothing left to do
        done_.wait(lock, [&] { return running_ == 0; });
        job_ = nullptr;
    }

private:
    void serve() {
        uint64_t seen = 0;
        std::unique_lock lock(mu_);
        for (;;) {
            wake_.wait(lock, [&] { return round_ != seen && wanted_ > 0; });
            seen = round_;
            --wanted_;
            ++running_;
            const std::function<void()>* job = job_;
            lock.unlock();
            (*job)();
            lock.lock();
            if (--running_ == 0) done_.notify_all();
        }
    }

    const pid_t pid_;
    std::mutex use_;  // held by the one caller whose picture the workers share
    std::mutex mu_;
    std::condition_variable wake_, done_;
    const std::function<void()>* job_ = nullptr;
    uint64_t round_ = 0;
    int wanted_ = 0, running_ = 0;
};

// The picture's bands compressed on workers and laid end to end behind a zlib header.
Result<std::string> encodeBands(const uint8_t* pix, int width, int height, size_t stride, BandStyle style) {
    const int bands = (height + kBandRows - 1) / kBandRows;
    std::vector<Band> out(static_cast<size_t>(bands));
    std::atomic<int> next{0};
    const std::function<void()> work = [&] {
        for (int b; (b = next.fetch_add(1)) < bands;) {
            const int y0 = b * kBandRows, y1 = std::min(height, y0 + kBandRows);
            compressBand(pix, width, stride, y0, y1, b == bands - 1, style, out[size_t(b)]);
        }
    };
    const int workers = std::min({bands, kMaxWorkers, int(std::max(1u, std::thread::hardware_concurrency()))});
    bandWorkers::get().run(work, workers - 1);

    // zlib header: deflate with a 32 KiB window, and the level class the reader may note.
    std::string idat = style.level <= 1 ? "\x78\x01" : style.level <= 5 ? "\x78\x5e" : "\x78\x9c";
    uLong adler = 1;
    for (const auto& band : out) {
        if (!band.ok) return Error("png: compression failed");
        idat += band.deflated;
        adler = adler32_combine(adler, band.adler, z_off_t(band.raw));
    }
    put32(idat, uint32_t(adler));
    return pngOf(width, height, idat);
}

}  // namespace

Result<std::string> EncodePNGFast(const uint8_t* pix, int width, int height, size_t stride) {
    if (width <= 0 || height <= 0 || !pix || stride < size_t(width) * 4) return Error("png: invalid image size");
    return encodeBands(pix, width, height, stride, {.adaptive = false, .level = 1});
}

Result<std::string> EncodePNGFiltered(const Image& img) {
    if (img.Width <= 0 || img.Height <= 0 || img.Pix.size() != size_t(img.Width) * size_t(img.Height) * 4)
        return Error("png: invalid image size");
    // Level 5 leaves interface pictures about 5 % larger than libpng's default, in a
    // fraction of its time spread over the workers; level 6 would as good as double it.
    return encodeBands(img.Pix.data(), img.Width, img.Height, size_t(img.Width) * 4, {.adaptive = true, .level = 5});
}

namespace {

uint32_t be32(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// Adds four bytes to four bytes, each wrapping on its own.
uint32_t addBytes(uint32_t a, uint32_t b) { return ((a & 0x7f7f7f7fu) + (b & 0x7f7f7f7fu)) ^ ((a ^ b) & 0x80808080u); }

// The filtered row back to pixels (4 bytes each), prior the row above (zeros for the first
// row). out may lie up to a row before in: every byte is read before anything is written
// over it.
bool unfilter(int type, const uint8_t* in, const uint8_t* prior, uint8_t* out, size_t n) {
    switch (type) {
    case 0: std::memmove(out, in, n); return true;
    case 1: {
        uint32_t left = 0;
        for (size_t i = 0; i < n; i += 4) {
            uint32_t v;
            std::memcpy(&v, in + i, 4);
            left = addBytes(v, left);
            std::memcpy(out + i, &left, 4);
        }
        return true;
    }
    case 2:
        for (size_t i = 0; i < n; ++i) out[i] = uint8_t(in[i] + prior[i]);
        return true;
    case 3:
        for (size_t i = 0; i < 4 && i < n; ++i) out[i] = uint8_t(in[i] + prior[i] / 2);
        for (size_t i = 4; i < n; ++i) out[i] = uint8_t(in[i] + (out[i - 4] + prior[i]) / 2);
        return true;
    case 4:
        for (size_t i = 0; i < 4 && i < n; ++i) out[i] = uint8_t(in[i] + prior[i]);
        for (size_t i = 4; i < n; ++i) {
            const int a = out[i - 4], b = prior[i], c = prior[i - 4];
            const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            out[i] = uint8_t(in[i] + (pa <= pb && pa <= pc ? a : pb <= pc ? b : c));
        }
        return true;
    default: return false;
    }
}

// The picture when the file is one this decoder takes, else none.
std::optional<Image> decodePlain(std::string_view bytes, int64_t maxPixels) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    if (n < 8 + 25 + 12 || bytes.substr(0, 8) != std::string_view("\x89PNG\r\n\x1a\n", 8)) return std::nullopt;
    size_t at = 8;
    uint32_t width = 0, height = 0;
    std::string joined;
    std::string_view idat;
    int idats = 0;
    bool ended = false, sawData = false;
    while (at < n) {
        if (n - at < 12) return std::nullopt;
        const uint32_t len = be32(p + at);
        if (len > 0x7fffffffu || len > n - at - 12) return std::nullopt;
        const std::string_view type = bytes.substr(at + 4, 4);
        const unsigned char* data = p + at + 8;
        if (libdeflate_crc32(0, p + at + 4, size_t(len) + 4) != be32(data + len)) return std::nullopt;
        if (at == 8) {
            // IHDR: 8-bit RGBA, deflate, adaptive filtering, no interlace.
            if (type != "IHDR" || len != 13 || data[8] != 8 || data[9] != 6 || data[10] || data[11] || data[12])
                return std::nullopt;
            width = be32(data);
            height = be32(data + 4);
        } else if (type == "IDAT") {
            if (sawData) return std::nullopt;  // data chunks must follow one another
            const std::string_view chunk = bytes.substr(at + 8, len);
            if (idats++ == 0) {
                idat = chunk;
            } else {
                if (idats == 2) joined.assign(idat);
                joined.append(chunk);
                idat = joined;
            }
        } else if (type == "sRGB") {
            // Says the pixels are sRGB, which is what they are taken as anyway.
            if (len != 1 || data[0] > 3 || idats > 0) return std::nullopt;
        } else if (type == "IEND") {
            if (len != 0 || at + 12 != n) return std::nullopt;
            ended = true;
        } else {
            return std::nullopt;  // any other chunk: the full decoder decides what it means
        }
        if (idats > 0 && type != "IDAT") sawData = true;
        at += 12 + size_t(len);
    }
    // The full decoder's own limit on either side is a million pixels.
    if (!ended || idats == 0 || width == 0 || height == 0 || width > 1'000'000 || height > 1'000'000 ||
        int64_t(width) * int64_t(height) > maxPixels)
        return std::nullopt;
    // A 32 KiB window without a preset dictionary: there every inflater agrees.
    if (idat.size() < 2 || uint8_t(idat[0]) != 0x78 || (uint8_t(idat[1]) & 0x20) ||
        ((uint8_t(idat[0]) << 8) | uint8_t(idat[1])) % 31 != 0)
        return std::nullopt;
    const size_t rowBytes = size_t(width) * 4;
    const size_t rawBytes = (rowBytes + 1) * size_t(height);
    struct Free {
        void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
    };
    std::unique_ptr<libdeflate_decompressor, Free> d(libdeflate_alloc_decompressor());
    if (!d) return std::nullopt;
    // The filtered rows are inflated into the picture's own buffer and turned into pixels
    // in place, each row moving up by the filter bytes before it.
    Image img;
    img.Width = int(width);
    img.Height = int(height);
    img.Pix.resize(rawBytes);
    size_t in = 0, out = 0;
    if (libdeflate_zlib_decompress_ex(d.get(), idat.data(), idat.size(), img.Pix.data(), rawBytes, &in, &out) !=
            LIBDEFLATE_SUCCESS ||
        in != idat.size() || out != rawBytes)
        return std::nullopt;
    const std::vector<uint8_t> zero(rowBytes, 0);
    uint8_t* pix = img.Pix.data();
    for (size_t y = 0; y < height; ++y) {
        const uint8_t* row = pix + y * (rowBytes + 1);
        uint8_t* dst = pix + y * rowBytes;
        if (!unfilter(row[0], row + 1, y ? dst - rowBytes : zero.data(), dst, rowBytes)) return std::nullopt;
    }
    img.Pix.resize(rowBytes * size_t(height));
    return img;
}

}  // namespace

Result<Image> DecodePNGFast(std::string_view bytes, int64_t maxPixels) {
    if (auto img = decodePlain(bytes, maxPixels)) return std::move(*img);
    return DecodePNG(bytes, maxPixels);
}

}  // namespace kubra::base
