#pragma once
// A whole file as bytes, and bytes written as a whole file: what tests of written exports
// compare and what they plant.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace kubra::testing {

// The file's bytes; empty when it cannot be read.
inline std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces the file with exactly these bytes.
inline void writeFile(const std::filesystem::path& p, std::string_view bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

}  // namespace kubra::testing
