/*
 * Estimates an outward direction for each surface cell from the filled cells in a ball around it,
 * and packs the results into an RGBA atlas. The valid cells are first written as single bits into
 * a padded grid, so that a row of the ball can be read as one small bit pattern. Precomputed
 * tables turn that pattern into sums, and the sums of the rows add up to the normal. The tables
 * depend on the radius alone and are the state shared between calls.
 */
#include "editor/viewport/normals.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>

namespace kubra::editor {

namespace {

// The upper bound sizes the static arrays in normalRows. It also keeps a row window at 11 bits, so
// with a shift of up to 7 it fits a 32-bit read.
constexpr int kMinRadius = 2, kMaxRadius = 5;

// A ball cell at offset (k, dy, dz) weighs (R + 1)² − k² − dy² − dz², so a row needs to know just
// what dy and dz leave over, its budget i. For R = 2 and budget 9 the five cells weigh 5, 8, 9, 8
// and 5.
std::vector<std::vector<normalRowSum>> buildRows(int R) {
    const int budgets = (R + 1) * (R + 1);
    const int width = 2 * R + 1;
    std::vector<std::vector<normalRowSum>> tables(static_cast<size_t>(budgets));
    for (int i = 1; i <= budgets; ++i) {
        auto& table = tables[size_t(i - 1)];
        table.resize(size_t(1) << width);
        for (size_t p = 0; p < table.size(); ++p) {
            int weight = 0, dx = 0;
            for (int k = -R; k <= R; ++k) {
                // A cell whose k² uses up the budget lies outside the ball; with i = 1 the middle
                // cell alone counts.
                if (!((p >> (R + k)) & 1) || k * k >= i) continue;
                weight += i - k * k;
                // The minus sign makes the sum point away from the filled cells: with budget 9, a
                // lone cell at k = 1 gives weight 8 and dx −8.
                dx -= k * (i - k * k);
            }
            table[p] = {int16_t(weight), int16_t(dx)};
        }
    }
    return tables;
}

// The same test guards both the filling of the grid and the reading of windows, so no position
// outside Size ever becomes a grid index.
bool filled(const voxel::Document& doc, voxel::Pos p, int64_t color) {
    const auto& s = doc.Size;
    return color >= 0 && size_t(color) < doc.Palette.size() && p.X >= 0 && p.Y >= 0 && p.Z >= 0 && p.X < s[0] &&
           p.Y < s[1] && p.Z < s[2];
}

uint32_t load32(const uint8_t* at) {
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

}  // namespace

const std::vector<std::vector<normalRowSum>>& normalRows(int R) {
    // The radius indexes the static arrays, so it must be clamped before they are touched.
    R = std::clamp(R, kMinRadius, kMaxRadius);
    static std::array<std::once_flag, kMaxRadius + 1> once;
    static std::array<std::vector<std::vector<normalRowSum>>, kMaxRadius + 1> tables;
    std::call_once(once[size_t(R)], [R] { tables[size_t(R)] = buildRows(R); });
    return tables[size_t(R)];
}

int normalRadius(const voxel::Document& doc) {
    // The division drops the remainder: a largest side of 71 gives 2, 100 gives 4, and 120 or more
    // gives 5.
    const int64_t largest = std::max({doc.Size[0], doc.Size[1], doc.Size[2]});
    return int(std::clamp<int64_t>(largest / 24, kMinRadius, kMaxRadius));
}

std::vector<uint8_t> toonNormals(const voxel::Document& doc, int side) {
    side = std::max(side, 0);
    std::vector<uint8_t> out(size_t(side) * size_t(side) * 4);
    const int64_t X = std::max<int64_t>(0, doc.Size[0]), Y = std::max<int64_t>(0, doc.Size[1]),
                  Z = std::max<int64_t>(0, doc.Size[2]);
    if (X == 0 || Y == 0 || Z == 0 || doc.Cells.empty()) return out;
    const int R = normalRadius(doc);
    // Bit grid with R empty cells of margin on every side; three spare bytes per row keep a
    // 32-bit read at any byte of a row inside the grid.
    const int64_t L = (X + 2 * R + 7) / 8 + 3, M = L * (Y + 2 * R);
    std::vector<uint8_t> grid(size_t(M * (Z + 2 * R)));
    const auto byteOf = [&](int64_t x, int64_t y, int64_t z) { return M * (z + R) + L * (y + R) + (x + R) / 8; };
    for (const auto& [p, color] : doc.Cells) {
        if (!filled(doc, p, color)) continue;
        grid[size_t(byteOf(p.X, p.Y, p.Z))] |= uint8_t(1u << ((p.X + R) % 8));
    }
    // Neighbours one step outside the model still fall into the margin, which is at least two
    // cells wide.
    const auto bit = [&](int64_t x, int64_t y, int64_t z) {
        return (grid[size_t(byteOf(x, y, z))] >> ((x + R) % 8)) & 1;
    };

    const auto& tables = normalRows(R);
    const int budgets = (R + 1) * (R + 1);
    std::vector<row> kernel;
    for (int dz = -R; dz <= R; ++dz)
        for (int dy = -R; dy <= R; ++dy) {
            // Corner rows can run out of budget: for R = 3, dy = dz = 3 leaves 16 − 18 = −2 and
            // the row is left out.
            const int i = budgets - dy * dy - dz * dz;
            if (i < 1) continue;
            kernel.push_back({int(M * dz + L * dy), -dy, -dz, &tables[size_t(i - 1)]});
        }
    const uint32_t mask = (1u << (2 * R + 1)) - 1;

    for (const auto& [p, color] : doc.Cells) {
        if (!filled(doc, p, color)) continue;
        const int64_t x = p.X, y = p.Y, z = p.Z;
        // The row's byte for x holds the window x − R … x + R from bit x mod 8 on.
        const int64_t at = M * (z + R) + L * (y + R) + x / 8;
        const uint32_t centre = load32(&grid[size_t(at)]) >> (x % 8);
        // Bits R − 1, R and R + 1 of the window: the cell and its ±X neighbours.
        const uint32_t across = 7u << (R - 1);
        // A cell with all six neighbours filled is interior; its texel stays zero and the kernel
        // is not run.
        if ((centre & across) == across && bit(x, y - 1, z) && bit(x, y + 1, z) && bit(x, y, z - 1) &&
            bit(x, y, z + 1))
            continue;
        int64_t nx = 0, ny = 0, nz = 0;
        for (const row& k : kernel) {
            const uint32_t pattern = (load32(&grid[size_t(at + k.offset)]) >> (x % 8)) & mask;
            const normalRowSum s = (*k.sums)[pattern];
            nx += s.dx;
            ny += int64_t(s.weight) * k.y;
            nz += int64_t(s.weight) * k.z;
        }
        // A lone cell sums to zero. The floor of 1 avoids dividing by zero, and such a cell is
        // stored as 128, 128, 128 with alpha 255.
        const double length2 = double(nx * nx + ny * ny + nz * nz);
        const double scale = 127 / std::sqrt(std::max(1.0, length2));
        const size_t texel = size_t(x + X * (y + Y * z));
        if (texel >= size_t(side) * size_t(side)) continue;
        uint8_t* t = &out[texel * 4];
        // Components from −1 to 1 land on 1 to 255, so the cast cannot wrap.
        t[0] = uint8_t(std::round(double(nx) * scale) + 128);
        t[1] = uint8_t(std::round(double(ny) * scale) + 128);
        t[2] = uint8_t(std::round(double(nz) * scale) + 128);
        t[3] = 255;
    }
    return out;
}

}  // namespace kubra::editor
