// Reading one large deflated entry through the ZIP reader, against inflating the same
// deflated bytes in memory into a buffer of the known size. The reference is given twice:
// with the CRC-32 a reader must check over the inflated bytes, and the bare inflate.
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "base/zip.h"

using namespace kubra;

namespace {

constexpr size_t kEntryBytes = 48 << 20;

// Text-like content: records of words and numbers, compressing about as well as the JSON
// and sheet data the archives carry.
std::string content() {
    static const char* words[] = {"frame", "pose", "left", "right", "cue", "tick", "layer", "atlas"};
    std::string out;
    out.reserve(kEntryBytes);
    uint32_t x = 12345;
    while (out.size() < kEntryBytes) {
        x = x * 1664525u + 1013904223u;
        out += "{\"";
        out += words[(x >> 24) & 7];
        out += "\":";
        out += std::to_string((x >> 8) & 0xffff);
        out += "},\n";
    }
    out.resize(kEntryBytes);
    return out;
}

struct Fixture {
    std::string data = content();
    std::string archive;
    std::string deflated;  // the entry's raw deflate stream, cut out of the archive
    uint32_t crc = 0;

    Fixture() {
        base::zip::Writer w;
        if (!w.Add("big.json", data)) std::abort();
        archive = *w.Finish();
        // The local header: sizes at 18, name and extra lengths at 26 and 28, data after.
        auto u16 = [&](size_t at) { return uint32_t(uint8_t(archive[at])) | uint32_t(uint8_t(archive[at + 1])) << 8; };
        auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
        const size_t start = 30 + u16(26) + u16(28);
        deflated = archive.substr(start, u32(18));
        crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
    }
};

const Fixture& fixture() {
    static const Fixture f;
    return f;
}

void BM_ZipEntryRead(benchmark::State& state) {
    const auto& f = fixture();
    auto r = base::zip::Reader::Open(f.archive, base::zip::Limits{.total = ~0ull >> 1});
    if (!r) std::abort();
    for (auto _ : state) {
        auto got = r->Read("big.json", kEntryBytes);
        if (!got || got->size() != kEntryBytes) std::abort();
        benchmark::DoNotOptimize(got->data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kEntryBytes));
}

std::string inflateInMemory(const Fixture& f) {
    // Unset, as the reader leaves what it has not filled yet.
    std::string out;
    out.resize_and_overwrite(f.data.size(), [](char*, size_t n) { return n; });
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) std::abort();
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(f.deflated.data()));
    z.avail_in = uInt(f.deflated.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    if (inflate(&z, Z_FINISH) != Z_STREAM_END || z.avail_out != 0) std::abort();
    inflateEnd(&z);
    return out;
}

void BM_InflateInMemoryChecked(benchmark::State& state) {
    const auto& f = fixture();
    for (auto _ : state) {
        std::string out = inflateInMemory(f);
        if (uint32_t(crc32(0, reinterpret_cast<const Bytef*>(out.data()), uInt(out.size()))) != f.crc) std::abort();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kEntryBytes));
}

void BM_InflateInMemory(benchmark::State& state) {
    const auto& f = fixture();
    for (auto _ : state) {
        std::string out = inflateInMemory(f);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kEntryBytes));
}

BENCHMARK(BM_ZipEntryRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InflateInMemoryChecked)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InflateInMemory)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
