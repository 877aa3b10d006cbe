#pragma once
// Hand-made ZIP archives for tests: names, sizes and headers that a well-behaved writer
// never produces.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/deflate.h"

namespace kubra::testing {

struct RawEntry {
    std::string name;
    std::string data;
    bool deflate = false;
    std::optional<uint32_t> declaredSize;  // what the headers claim, when it is a lie
    std::optional<uint32_t> unixMode;      // type and permission bits, written as by a Unix zip
    std::optional<uint32_t> declaredCrc;   // a CRC-32 other than the data's
};

inline void put16(std::string& out, uint16_t v) {
    out += char(v & 0xff);
    out += char(v >> 8);
}
inline void put32(std::string& out, uint32_t v) {
    put16(out, uint16_t(v & 0xffff));
    put16(out, uint16_t(v >> 16));
}

// Raw deflate (no header) of the data.
inline std::string RawDeflate(const std::string& data) { return Deflate(data, -15); }

// An archive of the entries in order, with local headers, a central directory and its end.
inline std::string RawZip(const std::vector<RawEntry>& entries) {
    std::string out, central;
    for (const auto& e : entries) {
        const std::string body = e.deflate ? RawDeflate(e.data) : e.data;
        const uint32_t crc = e.declaredCrc.value_or(
            uint32_t(crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), uInt(e.data.size()))));
        const uint32_t size = e.declaredSize.value_or(uint32_t(e.data.size()));
        const uint32_t offset = uint32_t(out.size());
        auto header = [&](std::string& h, bool isCentral) {
            put32(h, isCentral ? 0x02014b50 : 0x04034b50);
            if (isCentral) put16(h, e.unixMode ? uint16_t(3 << 8 | 20) : 20);
            put16(h, 20);
            put16(h, 0);
            put16(h, e.deflate ? 8 : 0);
            put16(h, 0);
            put16(h, 0);
            put32(h, crc);
            put32(h, uint32_t(body.size()));
            put32(h, size);
            put16(h, uint16_t(e.name.size()));
            put16(h, 0);
            if (isCentral) {
                put16(h, 0);
                put16(h, 0);
                put16(h, 0);
                put32(h, e.unixMode ? *e.unixMode << 16 : 0);
                put32(h, offset);
            }
            h += e.name;
        };
        header(out, false);
        out += body;
        header(central, true);
    }
    const uint32_t cdOffset = uint32_t(out.size());
    out += central;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, uint16_t(entries.size()));
    put16(out, uint16_t(entries.size()));
    put32(out, uint32_t(central.size()));
    put32(out, cdOffset);
    put16(out, 0);
    return out;
}

}  // namespace kubra::testing
