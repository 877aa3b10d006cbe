#include "base/png_fast.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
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
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(out.data() + start), uInt(out.size() - start));
    put32(out, uint32_t(crc));
}

struct Band {
    std::string deflated;
    uLong adler = 1;
    size_t raw = 0;
    bool ok = false;
};

// Filters the band's rows with the Sub filter (each byte minus the byte one pixel to its
// left) and compresses them as a raw deflate run that ends on a byte boundary, so bands
// can be laid end to end as one stream.
void compressBand(const uint8_t* pix, int width, size_t stride, int y0, int y1, bool last, Band& band) {
    const size_t rowBytes = size_t(width) * 4;
    std::vector<uint8_t> filtered((rowBytes + 1) * size_t(y1 - y0));
    uint8_t* o = filtered.data();
    for (int y = y0; y < y1; ++y) {
        const uint8_t* row = pix + size_t(y) * stride;
        *o++ = 1;
        std::copy(row, row + 4, o);
        for (size_t i = 4; i < rowBytes; ++i) o[i] = uint8_t(row[i] - row[i - 4]);
        o += rowBytes;
    }
    band.raw = filtered.size();
    band.adler = adler32(1, filtered.data(), uInt(filtered.size()));

    z_stream zs{};
    if (deflateInit2(&zs, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
    band.deflated.resize(deflateBound(&zs, uLong(filtered.size())) + 16);
    zs.next_in = filtered.data();
    zs.avail_in = uInt(filtered.size());
    zs.next_out = reinterpret_cast<Bytef*>(band.deflated.data());
    zs.avail_out = uInt(band.deflated.size());
    const int rc = deflate(&zs, last ? Z_FINISH : Z_SYNC_FLUSH);
    band.ok = last ? rc == Z_STREAM_END : (rc == Z_OK && zs.avail_in == 0);
    band.deflated.resize(zs.total_out);
    deflateEnd(&zs);
}

}  // namespace

Result<std::string> EncodePNGFast(const uint8_t* pix, int width, int height, size_t stride) {
    if (width <= 0 || height <= 0 || !pix || stride < size_t(width) * 4) return Error("png: invalid image size");
    const int bands = (height + kBandRows - 1) / kBandRows;
    std::vector<Band> out(static_cast<size_t>(bands));
    std::atomic<int> next{0};
    auto work = [&] {
        for (int b; (b = next.fetch_add(1)) < bands;) {
            const int y0 = b * kBandRows, y1 = std::min(height, y0 + kBandRows);
            compressBand(pix, width, stride, y0, y1, b == bands - 1, out[size_t(b)]);
        }
    };
    const int workers = std::min({bands, kMaxWorkers, int(std::max(1u, std::thread::hardware_concurrency()))});
    {
        std::vector<std::jthread> pool;
        for (int i = 1; i < workers; ++i) pool.emplace_back(work);
        work();
    }

    std::string idat = "\x78\x01";  // zlib header: deflate, 32 KiB window, fastest
    uLong adler = 1;
    for (const auto& band : out) {
        if (!band.ok) return Error("png: compression failed");
        idat += band.deflated;
        adler = adler32_combine(adler, band.adler, z_off_t(band.raw));
    }
    put32(idat, uint32_t(adler));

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

}  // namespace kubra::base
