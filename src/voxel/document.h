#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "voxel/cell_map.h"

namespace kubra::voxel {

using base::Error;
using base::Result;

inline constexpr int64_t kMaxDimension = 128;
inline constexpr size_t kMaxCells = 200'000;       // occupied cells, and cells one batch may touch
inline constexpr size_t kMaxBatchOps = 1024;
inline constexpr size_t kMaxPaletteSlots = 256;

struct RGB {
    uint8_t R = 0, G = 0, B = 0;
    friend bool operator==(const RGB&, const RGB&) = default;
};

// The surface of a palette slot. Codes outside 0..5 can occur in memory and are named
// "invalid"; files only ever hold the six names.
enum class Material : uint8_t { Matte = 0, Metal = 1, Cloth = 2, Skin = 3, Water = 4, Glow = 5 };

std::string_view String(Material m);
// The material of one of the six names (exact, case-sensitive), or nothing.
std::optional<Material> ParseMaterial(std::string_view name);

// One edit operation of a batch.
struct Op {
    std::string Material;           // only for kind "material"
    std::string Kind;               // "set", "fill", "erase" or "material"
    std::array<int64_t, 3> At{};    // the cell, or one corner of a fill
    std::array<int64_t, 3> To{};    // the opposite corner of a fill
    int64_t Color = 0;              // palette index; for "material" the slot
};

// A bounded grid of palette indices: the model that everything else edits. Copying a
// document copies everything (no two documents share storage); make documents with New.
struct Document {
    std::array<int64_t, 3> Size{};
    std::vector<RGB> Palette;
    CellMap Cells;                           // occupied cells only
    std::array<Material, 256> Materials{};   // per palette slot, also beyond the palette

    Document Clone() const { return *this; }

    // Applies the whole batch or nothing; returns the number of changed positions. On
    // error the document is unchanged.
    Result<int64_t> Apply(std::span<const Op> ops);

    // Occupied positions in canonical order: ascending Z, then Y, then X.
    std::vector<Pos> SortedPositions() const;

    // Nothing when all 256 slots are matte; otherwise one name per palette slot.
    std::optional<std::vector<std::string>> MaterialNames() const;

    // The file text (one voxel per line) and its SHA-256 revision.
    Result<std::string> Encode() const;
    std::string Revision() const;

    // Locked, atomic writes of the file text: replace, create only, or replace only while
    // the file still has the expected revision.
    Result<void> Save(const std::string& path) const;
    Result<void> SaveNew(const std::string& path) const;
    Result<void> SaveIf(const std::string& path, const std::string& revision) const;
};

// An empty document with the default palette, all materials matte; each size 1..128.
Result<Document> New(int64_t x, int64_t y, int64_t z);

// The built-in sample model.
Document Sample();

}  // namespace kubra::voxel
