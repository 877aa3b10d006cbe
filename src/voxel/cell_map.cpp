/*
 * Keeps the occupancy bits, the color bytes and the cell count of a map in step. Changes go
 * through set, erase and clear, while iteration and comparison skip from one set bit to the next.
 */
#include "voxel/cell_map.h"

#include <algorithm>
#include <cassert>

namespace kubra::voxel {

CellMap::CellMap(std::array<int64_t, 3> size) : sx_(size[0]), sy_(size[1]), sz_(size[2]) {
    assert(sx_ > 0 && sy_ > 0 && sz_ > 0 && sx_ <= 128 && sy_ <= 128 && sz_ <= 128);
    colors_.assign(volume(), 0);
    // Rounds up to whole words: 125 cells take 2.
    occ_.assign((volume() + 63) / 64, 0);
}

void CellMap::set(Pos p, int64_t value) {
    assert(inside(p) && value >= 0 && value <= 255);
    const size_t i = index(p);
    // Index 70 is bit 6 of word 1. The count grows only when that bit was clear, so recoloring a
    // cell leaves it alone.
    uint64_t& word = occ_[i >> 6];
    const uint64_t bit = uint64_t(1) << (i & 63);
    if (!(word & bit)) {
        word |= bit;
        ++count_;
    }
    colors_[i] = uint8_t(value);
}

bool CellMap::erase(Pos p) {
    if (!inside(p)) return false;
    const size_t i = index(p);
    uint64_t& word = occ_[i >> 6];
    const uint64_t bit = uint64_t(1) << (i & 63);
    if (!(word & bit)) return false;
    word &= ~bit;
    colors_[i] = 0;
    --count_;
    return true;
}

void CellMap::clear() {
    std::fill(colors_.begin(), colors_.end(), 0);
    std::fill(occ_.begin(), occ_.end(), 0);
    count_ = 0;
}

size_t CellMap::nextOccupied(size_t i) const {
    const size_t n = volume();
    if (i >= n) return n;
    size_t w = i >> 6;
    // Masks off the bits below i, so the search starts at i itself; later words are taken whole.
    uint64_t word = occ_[w] & (~uint64_t(0) << (i & 63));
    while (true) {
        if (word) return std::min(n, (w << 6) + size_t(std::countr_zero(word)));
        if (++w >= occ_.size()) return n;
        word = occ_[w];
    }
}

// Both sides iterate in canonical order, so equal contents match pair by pair. Extents are not
// compared.
bool operator==(const CellMap& a, const CellMap& b) {
    if (a.count_ != b.count_) return false;
    auto ia = a.begin(), ib = b.begin();
    for (; ia != a.end() && ib != b.end(); ++ia, ++ib)
        if (*ia != *ib) return false;
    return ia == a.end() && ib == b.end();
}

}  // namespace kubra::voxel
