/*
 * Creates voxel documents and applies batches of edits to them, each batch taking effect whole or
 * not at all. Apply hands each operation to applyOne, which checks it and writes to the cells and
 * materials it is given. Batches of cell edits write straight into the document and are undone
 * from a log on failure; a batch with a material operation works on copies that replace the
 * originals at the end. Both ways return how many cells differ from before the batch.
 */
#include "voxel/document.h"

#include <algorithm>

#include "base/text.h"

namespace kubra::voxel {

namespace {

// The position of a name is the numeric value of its Material: String indexes by it and
// ParseMaterial casts the position back, so the order must follow the enum.
constexpr std::array<std::string_view, 6> kMaterialNames = {"matte", "metal", "cloth", "skin", "water", "glow"};

constexpr std::array<RGB, 12> kDefaultPalette = {{
    {242, 183, 114}, {205, 123, 82}, {255, 227, 177}, {37, 56, 69},
    {238, 141, 118}, {106, 164, 128}, {77, 144, 173}, {197, 155, 231},
    {239, 201, 102}, {229, 233, 235}, {130, 147, 194}, {101, 112, 128},
}};

bool paletteIndex(const Document& d, int64_t c) {
    // Cells hold one byte, as do the material slots they index.
    return c >= 0 && c < int64_t(d.Palette.size()) && c < int64_t(kMaxPaletteSlots);
}

bool insideDoc(const Document& d, const std::array<int64_t, 3>& p) {
    for (int a = 0; a < 3; ++a)
        if (p[a] < 0 || p[a] >= d.Size[a]) return false;
    return true;
}

// A cell as it was before an operation changed it.
struct priorCell {
    // The linear index in the cell map, which Apply turns back into a position when it undoes a
    // batch.
    size_t index;
    bool occupied;
    uint8_t color;
};

// Applies one operation to the working cells; with a log, records each cell before it is
// written so that the batch can be taken back.
Result<void> applyOne(const Document& d, CellMap& cells, std::array<Material, 256>& materials, const Op& op,
                      int64_t& touched, std::vector<priorCell>* log) {
    if (op.Kind == "material") {
        const auto m = ParseMaterial(op.Material);
        // A material operation concerns a palette slot and no place, so both positions must be
        // left at zero.
        if (!m || !paletteIndex(d, op.Color) || op.At != std::array<int64_t, 3>{} || op.To != std::array<int64_t, 3>{})
            return Error("expected palette index and material name");
        materials[size_t(op.Color)] = *m;
        return {};
    }
    if (!op.Material.empty()) return Error("material only applies to a palette slot");
    const bool fill = op.Kind == "fill";
    if (!fill && op.Kind != "set" && op.Kind != "erase")
        return base::errorf("unrecognized kind {}", base::Quote(op.Kind));
    const std::array<int64_t, 3> a = op.At;
    // Set and erase become a box of one cell, so the loops below serve all three kinds; their To
    // is ignored.
    const std::array<int64_t, 3> b = fill ? op.To : op.At;
    if (!insideDoc(d, a) || !insideDoc(d, b)) return Error("position outside document");
    const bool erase = op.Kind == "erase";
    if (!erase && !paletteIndex(d, op.Color)) return Error("palette index outside document");
    std::array<int64_t, 3> lo{}, hi{};
    int64_t volume = 1;
    // The corners may come in either order: 5 and 2 on one axis give 2 to 5, which is 4 cells.
    for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(a[k], b[k]);
        hi[k] = std::max(a[k], b[k]);
        volume *= hi[k] - lo[k] + 1;
    }
    // Adds up over the whole batch and counts overlaps again: two fills of the same 10 cells touch
    // 20. The limit is tested before this operation writes anything.
    touched += volume;
    if (touched > int64_t(kMaxCells)) return Error("edit touches too many cells");
    for (int64_t z = lo[2]; z <= hi[2]; ++z)
        for (int64_t y = lo[1]; y <= hi[1]; ++y)
            for (int64_t x = lo[0]; x <= hi[0]; ++x) {
                // Must come before the write. A cell hit twice gets two records, the older one
                // first.
                if (log) {
                    const size_t i = cells.index({x, y, z});
                    log->push_back({i, cells.occupied(i), cells.colorAt(i)});
                }
                if (erase) cells.erase({x, y, z});
                else cells.set({x, y, z}, op.Color);
            }
    // This is found only after the cells are written, so a failure here relies on the caller to
    // undo the log or drop the copy.
    if (cells.size() > kMaxCells) return Error("document has too many occupied cells");
    return {};
}

}  // namespace

// Values beyond the table give "invalid" instead of reading past its end.
std::string_view String(Material m) {
    const auto code = static_cast<uint8_t>(m);
    return code < kMaterialNames.size() ? kMaterialNames[code] : "invalid";
}

std::optional<Material> ParseMaterial(std::string_view name) {
    for (size_t i = 0; i < kMaterialNames.size(); ++i)
        if (kMaterialNames[i] == name) return static_cast<Material>(i);
    return std::nullopt;
}

Result<Document> New(int64_t x, int64_t y, int64_t z) {
    for (const int64_t s : {x, y, z})
        if (s < 1 || s > kMaxDimension) return base::errorf("each dimension must be 1..{}", kMaxDimension);
    Document d;
    d.Size = {x, y, z};
    d.Palette.assign(kDefaultPalette.begin(), kDefaultPalette.end());
    d.Cells = CellMap(d.Size);
    return d;
}

Result<int64_t> Document::Apply(std::span<const Op> ops) {
    if (ops.size() > kMaxBatchOps) return Error("too many operations");
    if (ops.empty()) return int64_t(0);
    // One material operation anywhere sends the whole batch down the copying path, since the log
    // records cells only.
    const bool materialOps = std::any_of(ops.begin(), ops.end(), [](const Op& op) { return op.Kind == "material"; });
    if (!materialOps) {
        // Cell edits work in place and keep a log of what they overwrote, so a stroke of a
        // few cells costs a few cells, not a copy and a scan of the whole volume.
        std::vector<priorCell> log;
        int64_t touched = 0;
        for (size_t i = 0; i < ops.size(); ++i) {
            auto r = applyOne(*this, Cells, Materials, ops[i], touched, &log);
            if (!r) {
                // Undone newest first, so a cell written several times ends with its oldest
                // record. The failed operation's own writes are in the log too.
                for (auto it = log.rbegin(); it != log.rend(); ++it) {
                    const Pos p = Cells.position(it->index);
                    if (it->occupied) Cells.set(p, it->color);
                    else Cells.erase(p);
                }
                return base::wrap(r.error(), fmt::format("operation {}", i + 1));
            }
        }
        // The first record of each cell holds what it was before the batch.
        std::stable_sort(log.begin(), log.end(), [](const priorCell& a, const priorCell& b) { return a.index < b.index; });
        int64_t changed = 0;
        for (size_t k = 0; k < log.size(); ++k) {
            if (k > 0 && log[k].index == log[k - 1].index) continue;
            const priorCell& was = log[k];
            const bool now = Cells.occupied(was.index);
            // A cell that was empty, then set and erased within the batch, counts as unchanged. So
            // does one recolored from 2 to 4 and back to 2.
            if (!was.occupied && !now) continue;
            if (was.occupied != now || was.color != Cells.colorAt(was.index)) ++changed;
        }
        return changed;
    }
    // An error return in the loop below simply drops these copies, leaving the document untouched
    // without a log.
    CellMap cells = Cells;
    std::array<Material, 256> materials = Materials;
    int64_t touched = 0;
    for (size_t i = 0; i < ops.size(); ++i) {
        auto r = applyOne(*this, cells, materials, ops[i], touched, nullptr);
        if (!r) return base::wrap(r.error(), fmt::format("operation {}", i + 1));
    }
    // Count positions whose cell or whose cell's material changed.
    int64_t changed = 0;
    // Scans the full volume because one changed slot can affect cells that no operation names.
    const size_t n = cells.volume();
    for (size_t i = 0; i < n; ++i) {
        const bool was = Cells.occupied(i), now = cells.occupied(i);
        if (!was && !now) continue;
        if (was != now) {
            ++changed;
            continue;
        }
        const uint8_t c = cells.colorAt(i);
        // The colors are equal once the second test is reached, so c selects the same slot in the
        // old and new materials. Slots used by no occupied cell add nothing to the count, though
        // their change is still stored.
        if (Cells.colorAt(i) != c || Materials[c] != materials[c]) ++changed;
    }
    Cells = std::move(cells);
    Materials = materials;
    return changed;
}

// Needs no sort, as iterating the map already yields Z, then Y, then X.
std::vector<Pos> Document::SortedPositions() const {
    std::vector<Pos> out;
    out.reserve(Cells.size());
    for (const auto& [p, c] : Cells) out.push_back(p);
    return out;
}

// Gives nothing when all slots are matte, otherwise one name for each palette entry. Entries past
// the material slots are reported as matte.
std::optional<std::vector<std::string>> Document::MaterialNames() const {
    if (std::all_of(Materials.begin(), Materials.end(), [](Material m) { return m == Material::Matte; }))
        return std::nullopt;
    std::vector<std::string> names;
    names.reserve(Palette.size());
    for (size_t i = 0; i < Palette.size(); ++i) names.emplace_back(String(i < Materials.size() ? Materials[i] : Material::Matte));
    return names;
}

Document Sample() {
    Document d = *New(16, 16, 16);
    auto fill = [](std::array<int64_t, 3> at, std::array<int64_t, 3> to, int64_t color) {
        return Op{.Material = "", .Kind = "fill", .At = at, .To = to, .Color = color};
    };
    auto set = [](std::array<int64_t, 3> at, int64_t color) {
        return Op{.Material = "", .Kind = "set", .At = at, .To = {}, .Color = color};
    };
    // Order matters where boxes overlap, as later operations overwrite earlier ones: the cell {13,
    // 10, 4} is filled with 1 and then with 2.
    const std::vector<Op> ops = {
        fill({5, 5, 0}, {6, 6, 1}, 2),     fill({9, 5, 0}, {10, 6, 1}, 2),   fill({5, 5, 2}, {10, 10, 6}, 1),
        fill({4, 4, 6}, {11, 9, 10}, 0),   fill({4, 5, 11}, {5, 7, 13}, 0),  fill({10, 5, 11}, {11, 7, 13}, 0),
        fill({6, 3, 6}, {9, 3, 7}, 2),     set({5, 3, 9}, 3),                set({10, 3, 9}, 3),
        fill({11, 9, 3}, {13, 10, 4}, 1),  fill({13, 10, 4}, {13, 10, 7}, 2),
    };
    (void)d.Apply(ops);  // a fixed, valid batch
    return d;
}

}  // namespace kubra::voxel
