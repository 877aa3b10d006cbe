/*
 * Turns the grid into one indexed mesh and packs it into a single binary file. Occupied cells are
 * walked in index order, each side without a neighbour adds four vertices and two triangles, and
 * the bounding box grows along. Only then are the counts and bounds known that the JSON part
 * needs, so JSON and data are joined in memory and written with one call at the end.
 */
#include "voxel/glb.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "voxel/preview.h"

namespace kubra::voxel {

float linear(uint8_t c) {
    const double x = double(c) / 255;
    if (x <= 0.04045) return float(x / 12.92);
    return float(std::pow((x + 0.055) / 1.055, 2.4));
}

namespace {

void putU32(std::string& out, uint32_t v) {
    const char b[4] = {char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff), char(v >> 24)};
    out.append(b, 4);
}

template <typename T>
void putArray(std::string& out, const std::vector<T>& v) {
    static_assert(std::endian::native == std::endian::little, "the file is little-endian");
    out.append(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(T));
}

// Vertices are interleaved as position, normal and colour, three floats each, hence the 36-byte
// stride and the offsets 12 and 24. The indices follow directly, so their offset is the vertex
// byte length fb. A single face has 4 vertices, 36 floats and 6 indices: fb is 144, ib is 24 and
// the buffer 168.
std::string describe(size_t vertices, size_t floats, size_t indices, const float mn[3], const float mx[3]) {
    const size_t fb = 4 * floats, ib = 4 * indices;
    return fmt::format(
        R"({{"accessors":[)"
        R"({{"bufferView":0,"componentType":5126,"count":{0},"max":[{3},{4},{5}],"min":[{6},{7},{8}],"type":"VEC3"}},)"
        R"({{"bufferView":0,"byteOffset":12,"componentType":5126,"count":{0},"type":"VEC3"}},)"
        R"({{"bufferView":0,"byteOffset":24,"componentType":5126,"count":{0},"type":"VEC3"}},)"
        R"({{"bufferView":1,"componentType":5125,"count":{1},"type":"SCALAR"}}],)"
        R"("asset":{{"generator":"Kubra Editor","version":"2.0"}},)"
        R"("bufferViews":[{{"buffer":0,"byteLength":{9},"byteStride":36,"target":34962}},)"
        R"({{"buffer":0,"byteLength":{10},"byteOffset":{9},"target":34963}}],)"
        R"("buffers":[{{"byteLength":{2}}}],)"
        R"("materials":[{{"pbrMetallicRoughness":{{"metallicFactor":0,"roughnessFactor":1}}}}],)"
        R"("meshes":[{{"primitives":[{{"attributes":{{"COLOR_0":2,"NORMAL":1,"POSITION":0}},"indices":3,"material":0}}]}}],)"
        R"("nodes":[{{"mesh":0,"name":"KubraModel"}}],"scene":0,"scenes":[{{"nodes":[0]}}]}})",
        vertices, indices, fb + ib, mx[0], mx[1], mx[2], mn[0], mn[1], mn[2], fb, ib);
}

}  // namespace

Result<void> GLB(const Document& doc, std::ostream& w, double unit) {
    // Written as a negation so that NaN is refused too.
    if (!(unit > 0) || unit > 100) return Error("invalid unit size");
    const CellMap& cells = doc.Cells;
    // Without faces the bounds would stay infinite, which JSON cannot express.
    if (cells.empty()) return Error("cannot export empty geometry");

    std::array<std::array<float, 3>, 256> colors{};
    for (size_t i = 0; i < doc.Palette.size() && i < colors.size(); ++i)
        colors[i] = {linear(doc.Palette[i].R), linear(doc.Palette[i].G), linear(doc.Palette[i].B)};

    float mn[3], mx[3];
    for (int a = 0; a < 3; ++a) {
        mn[a] = std::numeric_limits<float>::infinity();
        mx[a] = -std::numeric_limits<float>::infinity();
    }
    std::vector<float> floats;
    std::vector<uint32_t> indices;
    floats.reserve(cells.size() * 18);
    indices.reserve(cells.size() * 12);

    const float u = float(unit);
    const float halfX = float(doc.Size[0]) * 0.5f, halfY = float(doc.Size[1]) * 0.5f;
    const size_t volume = cells.volume();
    for (size_t i = cells.nextOccupied(0); i < volume; i = cells.nextOccupied(i + 1)) {
        const Pos at = cells.position(i);
        const auto& rgb = colors[cells.colorAt(i)];
        for (const CellFace& f : kCellFaces) {
            if (cells.contains({at.X + f.Dir[0], at.Y + f.Dir[1], at.Z + f.Dir[2]})) continue;
            // Tested before a face is added, so exactly kMaxGLBFaces still pass; the limit also
            // keeps the file's length fields well inside 32 bits.
            if (indices.size() >= kMaxGLBFaces * 6) return Error("too many visible faces; crop the asset");
            const uint32_t b = uint32_t(floats.size() / 9);
            // Grid z becomes height and grid y is negated into depth, a pure rotation that keeps
            // the corner winding. With a 2 by 2 footprint and unit 0.5, grid corner (0, 0, 0)
            // lands at (-0.5, 0, 0.5), and direction (0, -1, 0) becomes normal (0, 0, 1).
            const float n[3] = {float(f.Dir[0]), float(f.Dir[2]), float(-f.Dir[1])};
            for (const auto& o : f.Corners) {
                const float v[3] = {(float(at.X + o[0]) - halfX) * u, float(at.Z + o[2]) * u,
                                    (halfY - float(at.Y + o[1])) * u};
                for (int a = 0; a < 3; ++a) {
                    mn[a] = std::min(mn[a], v[a]);
                    mx[a] = std::max(mx[a], v[a]);
                }
                floats.insert(floats.end(), {v[0], v[1], v[2], n[0], n[1], n[2], rgb[0], rgb[1], rgb[2]});
            }
            indices.insert(indices.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
        }
    }

    std::string json = describe(floats.size() / 9, floats.size(), indices.size(), mn, mx);
    // Chunks must end on a 4-byte boundary: a length of 701 gets 3 spaces, 704 gets none. The
    // binary part consists of 4-byte values and needs no padding.
    json.append((4 - json.size() % 4) % 4, ' ');
    const size_t bin = 4 * (floats.size() + indices.size());
    // The 28 is 12 bytes of file header plus two chunk headers of 8 bytes.
    const size_t total = 28 + json.size() + bin;
    std::string file;
    file.reserve(total);
    putU32(file, 0x46546C67);
    putU32(file, 2);
    putU32(file, uint32_t(total));
    putU32(file, uint32_t(json.size()));
    putU32(file, 0x4E4F534A);
    file += json;
    putU32(file, uint32_t(bin));
    putU32(file, 0x004E4942);
    putArray(file, floats);
    putArray(file, indices);
    if (!w.write(file.data(), std::streamsize(file.size()))) return Error("write glb: stream failed");
    return {};
}

}  // namespace kubra::voxel
