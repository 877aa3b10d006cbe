#pragma once
// Compresses test data with zlib: windowBits −15 gives raw deflate (ZIP entries), 15 + 16
// a gzip stream.
#include <zlib.h>

#include <string>
#include <string_view>

namespace kubra::testing {

inline std::string Deflate(std::string_view data, int windowBits) {
    z_stream zs{};
    deflateInit2(&zs, 9, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&zs, uLong(data.size())) + 32, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

}  // namespace kubra::testing
