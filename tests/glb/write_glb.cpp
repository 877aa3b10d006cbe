// Writes GLB files of a few models into a folder, for the glTF validator to check.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "voxel/glb.h"

using namespace kubra::voxel;

namespace {

// Both corners belong to the box: 0 to 127 fills 128 cells.
Op fill(std::array<int64_t, 3> at, std::array<int64_t, 3> to, int64_t color) {
    return {.Material = "", .Kind = "fill", .At = at, .To = to, .Color = color};
}

bool writeModel(const std::string& dir, const char* name, const Document& d, double unit) {
    const std::string path = dir + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    auto r = GLB(d, out, unit);
    // Closed before the check, because buffered bytes may fail to reach the disk only at this
    // point.
    out.close();
    if (!r || !out) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), r ? "write failed" : r.error().message().c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_glb FOLDER\n");
        return 2;
    }
    const std::string dir = argv[1];
    std::error_code ec;
    // With an error code this does not throw. A folder that cannot be made shows up when the first
    // file fails to open.
    std::filesystem::create_directories(dir, ec);

    Document one = *New(1, 1, 1);
    one.Cells.set({0, 0, 0}, 3);

    // 128 × 128 × 12 filled in four colours, minus eight cells of the top layer.
    Document limit = *New(128, 128, 12);
    std::vector<Op> ops;
    // One box per layer, with colours repeating every four: layers 0, 4 and 8 share colour 0.
    for (int64_t z = 0; z < 12; ++z) ops.push_back(fill({0, 0, z}, {127, 127, z}, z % 4));
    if (!limit.Apply(ops)) return 1;
    // From (3, 5) to (66, 54) in layer 11, spaced so that no two holes touch.
    for (int64_t i = 0; i < 8; ++i) limit.Cells.erase({i * 9 + 3, i * 7 + 5, 11});

    Document metal = Sample();
    metal.Materials[1] = Material::Metal;

    bool ok = writeModel(dir, "single.glb", one, 1);
    // The call stands before &&, so each file is still written after an earlier one has failed.
    ok = writeModel(dir, "sample.glb", Sample(), 0.1) && ok;
    ok = writeModel(dir, "sample-metal-unit100.glb", metal, 100) && ok;
    ok = writeModel(dir, "limit.glb", limit, 0.03125) && ok;
    return ok ? 0 : 1;
}
