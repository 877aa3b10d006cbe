/*
 * Checks the GLB exporter by writing models to a string stream and taking the bytes apart again.
 * write runs the export; parse checks the framing and splits the data into JSON, floats and
 * indices, which the tests compare with values worked out by hand. A vertex takes 9 floats
 * (position, normal, colour), and a face takes 4 vertices and 6 indices. Exports refused for their
 * unit, for empty geometry or for too many faces must also leave the stream empty.
 */
#include "voxel/glb.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <sstream>

#include "voxel_fixtures.h"

namespace kubra::voxel {
namespace {

using namespace fixtures;

// memcpy reads from any offset without an alignment requirement. It takes the bytes in the
// machine's own order, and GLB stores integers little-endian, so the helper needs a little-endian
// host.
uint32_t u32(const std::string& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// A GLB file taken apart: its JSON, floats and indices, after checking the framing.
struct Parsed {
    std::string jsonText;
    nlohmann::json json;
    std::vector<float> floats;
    std::vector<uint32_t> indices;
};

Parsed parse(const std::string& b) {
    Parsed p;
    EXPECT_GE(b.size(), 28u);
    EXPECT_EQ(b.substr(0, 4), "glTF");
    EXPECT_EQ(u32(b, 4), 2u);
    EXPECT_EQ(u32(b, 8), b.size()) << "the header's length is the file's";
    // A 12-byte file header is followed by chunks of length, type and data, so the JSON length is
    // at 12, its type at 16 and its text at 20. The length includes the blanks that pad the text
    // to a multiple of 4.
    const uint32_t j = u32(b, 12);
    EXPECT_EQ(j % 4, 0u);
    EXPECT_EQ(b.substr(16, 4), "JSON");
    p.jsonText = b.substr(20, j);
    const size_t end = p.jsonText.find_last_not_of(' ');
    EXPECT_EQ(p.jsonText[end], '}') << "padding is blanks only";
    p.json = nlohmann::json::parse(p.jsonText);
    const size_t bin = 20 + j;
    const uint32_t n = u32(b, bin);
    // The explicit length keeps the zero byte; built from the literal alone, the string would end
    // after BIN.
    EXPECT_EQ(b.substr(bin + 4, 4), std::string("BIN\0", 4));
    EXPECT_EQ(bin + 8 + n, b.size());
    // The binary chunk holds the vertices first and the indices right after them. For a single
    // cell it has 1008 bytes, 864 of them vertices: 864 / 4 = 216 floats and 144 / 4 = 36 indices.
    const size_t fbytes = p.json["bufferViews"][0]["byteLength"];
    p.floats.resize(fbytes / 4);
    std::memcpy(p.floats.data(), b.data() + bin + 8, fbytes);
    p.indices.resize((n - fbytes) / 4);
    std::memcpy(p.indices.data(), b.data() + bin + 8 + fbytes, n - fbytes);
    return p;
}

std::string write(const Document& d, double unit = 1) {
    std::ostringstream w;
    auto r = GLB(d, w, unit);
    EXPECT_TRUE(r) << r.error().message();
    return w.str();
}

TEST(GLB, RefusesBadUnitsAndEmptyModels) {
    const Document one = Model({1, 1, 1}, {Set({0, 0, 0}, 0)});
    // NaN compares false with < and >, so a range test that looks for values outside the limits
    // would let it through; it needs its own case. 100 itself is accepted below.
    for (const double unit : {0.0, -1.0, 100.5, std::nan(""), double(INFINITY)}) {
        std::ostringstream w;
        auto r = GLB(one, w, unit);
        ASSERT_FALSE(r) << unit;
        EXPECT_EQ(r.error().message(), "invalid unit size");
        EXPECT_TRUE(w.str().empty());
    }
    std::ostringstream w;
    EXPECT_TRUE(GLB(one, w, 100));
    std::ostringstream e;
    auto r = GLB(*New(4, 4, 4), e, 1);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "cannot export empty geometry");
    EXPECT_TRUE(e.str().empty());
}

TEST(GLB, SingleCellIsSixFaces) {
    const Parsed p = parse(write(Model({1, 1, 1}, {Set({0, 0, 0}, 0)})));
    EXPECT_EQ(p.floats.size(), 216u);
    EXPECT_EQ(p.indices.size(), 36u);
    EXPECT_EQ(p.json["buffers"][0]["byteLength"], 1008);
    // The comparison is on exact text, so member order and left-out zero offsets are part of the
    // expectation. The 24 vertices are 6 faces × 4: corners are not shared, because the normal
    // differs from face to face.
    const std::string expected =
        R"({"accessors":[{"bufferView":0,"componentType":5126,"count":24,"max":[0.5,1,0.5],"min":[-0.5,0,-0.5],"type":"VEC3"},)"
        R"({"bufferView":0,"byteOffset":12,"componentType":5126,"count":24,"type":"VEC3"},)"
        R"({"bufferView":0,"byteOffset":24,"componentType":5126,"count":24,"type":"VEC3"},)"
        R"({"bufferView":1,"componentType":5125,"count":36,"type":"SCALAR"}],)"
        R"("asset":{"generator":"Kubra Editor","version":"2.0"},)"
        R"("bufferViews":[{"buffer":0,"byteLength":864,"byteStride":36,"target":34962},)"
        R"({"buffer":0,"byteLength":144,"byteOffset":864,"target":34963}],"buffers":[{"byteLength":1008}],)"
        R"("materials":[{"pbrMetallicRoughness":{"metallicFactor":0,"roughnessFactor":1}}],)"
        R"("meshes":[{"primitives":[{"attributes":{"COLOR_0":2,"NORMAL":1,"POSITION":0},"indices":3,"material":0}]}],)"
        R"("nodes":[{"mesh":0,"name":"KubraModel"}],"scene":0,"scenes":[{"nodes":[0]}]})";
    EXPECT_EQ(p.jsonText.substr(0, p.jsonText.find_last_not_of(' ') + 1), expected);
}

TEST(GLB, FacesBetweenCellsAreCulled) {
    struct Case {
        const char* name;
        Document doc;
        size_t faces;
    };
    // Two neighbours lose the 2 faces between them: 12 - 2 = 10. The solid cube shows 6 × 9 = 54,
    // and taking out its middle opens 6 more towards the hole, which makes 60.
    const Case cases[] = {
        {"two side by side", Model({2, 1, 1}, {Fill({0, 0, 0}, {1, 0, 0}, 0)}), 10},
        {"solid 3 × 3 × 3", Model({3, 3, 3}, {Fill({0, 0, 0}, {2, 2, 2}, 0)}), 54},
        {"cube with its middle gone", Model({3, 3, 3}, {Fill({0, 0, 0}, {2, 2, 2}, 0), Erase({1, 1, 1})}), 60},
        {"two apart", Model({3, 1, 1}, {Set({0, 0, 0}, 0), Set({2, 0, 0}, 1)}), 12},
    };
    for (const auto& c : cases) {
        const Parsed p = parse(write(c.doc));
        EXPECT_EQ(p.indices.size(), 6 * c.faces) << c.name;
        EXPECT_EQ(p.floats.size(), 36 * c.faces) << c.name;
        EXPECT_EQ(p.json["accessors"][0]["count"], 4 * c.faces) << c.name;
    }
}

TEST(GLB, GeometryIsYUpCentredAndWoundOutwards) {
    // A 4 × 2 × 3 grid with one cell at (3, 0, 2), unit 0.5.
    const Parsed p = parse(write(Model({4, 2, 3}, {Set({3, 0, 2}, 0)}), 0.5));
    // Grid z becomes height and grid y runs towards -z, with x and y centred. For x, (3 - 4 / 2) ×
    // 0.5 = 0.5; for height, 2 × 0.5 = 1; the cell's y range 0..1 maps to z from 0.5 down to 0.
    EXPECT_EQ(p.json["accessors"][0]["min"], nlohmann::json::parse("[0.5,1,0]"));
    EXPECT_EQ(p.json["accessors"][0]["max"], nlohmann::json::parse("[1,1.5,0.5]"));
    ASSERT_EQ(p.indices.size(), 36u);
    auto vertex = [&](uint32_t i) { return &p.floats[size_t(i) * 9]; };
    for (size_t t = 0; t < p.indices.size(); t += 3) {
        const float *a = vertex(p.indices[t]), *b = vertex(p.indices[t + 1]), *c = vertex(p.indices[t + 2]);
        const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        // The cross product of two edges points to the side from which the corners run
        // counter-clockwise. A positive dot product with the stored normal shows that winding and
        // normal agree, which back-face culling depends on.
        const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        EXPECT_GT(n[0] * a[3] + n[1] * a[4] + n[2] * a[5], 0) << "triangle " << t / 3 << " faces inwards";
    }
    // The first face is +X: normal (1, 0, 0); the -Y face (the front) has normal +z.
    EXPECT_EQ(std::vector<float>(vertex(0) + 3, vertex(0) + 6), (std::vector<float>{1, 0, 0}));
    EXPECT_EQ(std::vector<float>(vertex(12) + 3, vertex(12) + 6), (std::vector<float>{0, 0, 1}));
}

TEST(GLB, VertexColoursAreLinear) {
    EXPECT_EQ(linear(255), 1.0f);
    EXPECT_EQ(linear(0), 0.0f);
    EXPECT_NEAR(linear(10), 0.003035, 1e-6);
    EXPECT_NEAR(linear(128), 0.2158605, 1e-6);
    Document d = Model({2, 1, 1}, {Set({0, 0, 0}, 0), Set({1, 0, 0}, 1)});
    d.Palette[0] = {255, 255, 255};
    d.Palette[1] = {0, 10, 255};
    const Parsed p = parse(write(d));
    EXPECT_EQ(std::vector<float>(p.floats.begin() + 6, p.floats.begin() + 9), (std::vector<float>{1, 1, 1}));
    const size_t last = p.floats.size() - 9;
    EXPECT_EQ(std::vector<float>(p.floats.begin() + long(last) + 6, p.floats.end()),
              (std::vector<float>{0, linear(10), 1}));
}

TEST(GLB, OppositeCornersOfTheLargestGrid) {
    Document d = *New(128, 128, 128);
    d.Cells.set({0, 0, 0}, 3);
    d.Cells.set({127, 127, 127}, 9);
    const Parsed p = parse(write(d, 100));
    EXPECT_EQ(p.indices.size(), 72u);
    EXPECT_EQ(p.json["accessors"][0]["min"], nlohmann::json::parse("[-6400,0,-6400]"));
    EXPECT_EQ(p.json["accessors"][0]["max"], nlohmann::json::parse("[6400,12800,6400]"));
}

TEST(GLB, LastOfAFullPalette) {
    Document d = Model({1, 1, 1}, {});
    d.Palette.resize(256, RGB{0, 0, 0});
    d.Palette[255] = {255, 128, 0};
    d.Cells.set({0, 0, 0}, 255);
    const Parsed p = parse(write(d));
    EXPECT_EQ(std::vector<float>(p.floats.begin() + 6, p.floats.begin() + 9),
              (std::vector<float>{1, linear(128), 0}));
}

TEST(GLB, TooManyFacesWritesNothing) {
    // A 3D checkerboard: every cell stands alone with six faces, 344,064 faces in all.
    Document d = *New(128, 128, 7);
    for (int64_t z = 0; z < 7; ++z)
        for (int64_t y = 0; y < 128; ++y)
            for (int64_t x = (y + z) % 2; x < 128; x += 2) d.Cells.set({x, y, z}, 1);
    // The 57,344 cells must stay within the cell limit, so that the refusal can be put down to the
    // faces.
    ASSERT_LE(d.Cells.size(), kMaxCells);
    std::ostringstream w;
    auto r = GLB(d, w, 1);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "too many visible faces; crop the asset");
    EXPECT_TRUE(w.str().empty());

    // Exactly 300,000 faces are allowed.
    Document fit = *New(128, 128, 7);
    int64_t cells = 0;
    // 50,000 lone cells × 6 = 300,000 faces. All three loops test the count, because a layer holds
    // 8,192 cells and the target falls inside the seventh layer.
    for (int64_t z = 0; z < 7 && cells < 50'000; ++z)
        for (int64_t y = 0; y < 128 && cells < 50'000; ++y)
            for (int64_t x = (y + z) % 2; x < 128 && cells < 50'000; x += 2, ++cells) fit.Cells.set({x, y, z}, 1);
    const Parsed p = parse(write(fit));
    EXPECT_EQ(p.indices.size(), 1'800'000u);
}

TEST(GLB, LimitModelAndFailingStream) {
    const Document big = LimitModel();
    const std::string bytes = write(big, 0.25);
    const Parsed p = parse(bytes);
    // Top and bottom 128 × 128, four sides 128 × 12, and five faces around each of the
    // eight cells missing from the top.
    EXPECT_EQ(p.indices.size() / 6, size_t(2 * 128 * 128 + 4 * 128 * 12 + 8 * 4));
    EXPECT_EQ(write(big, 0.25), bytes) << "the same model gives the same bytes";
    std::ostringstream bad;
    // The stream has failed before the export starts and the model is valid, so the error has to
    // come from the stream's state.
    bad.setstate(std::ios::badbit);
    EXPECT_FALSE(GLB(big, bad, 1));
}

}  // namespace
}  // namespace kubra::voxel
