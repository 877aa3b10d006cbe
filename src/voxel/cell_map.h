#pragma once
#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace kubra::voxel {

// A cell position: X and Y horizontal, Z up.
struct Pos {
    int64_t X = 0, Y = 0, Z = 0;
    friend bool operator==(const Pos&, const Pos&) = default;
    // Canonical order: ascending Z, then Y, then X.
    friend bool operator<(const Pos& a, const Pos& b) {
        if (a.Z != b.Z) return a.Z < b.Z;
        if (a.Y != b.Y) return a.Y < b.Y;
        return a.X < b.X;
    }
};

// The occupied cells of a document: palette index per position. Positions must lie inside
// the size the map was made for (each axis at most 128) and values must be 0..255. Storage
// is dense over the document's volume (one byte a cell plus an occupancy bit), so lookups
// are direct and iteration runs in canonical order (Z, then Y, then X).
class CellMap {
public:
    CellMap() = default;
    explicit CellMap(std::array<int64_t, 3> size);

    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    std::array<int64_t, 3> extent() const { return {sx_, sy_, sz_}; }

    bool inside(Pos p) const {
        return p.X >= 0 && p.Y >= 0 && p.Z >= 0 && p.X < sx_ && p.Y < sy_ && p.Z < sz_;
    }
    bool contains(Pos p) const { return inside(p) && occupied(index(p)); }
    // The palette index at a position, or nothing when the cell is empty.
    std::optional<int64_t> get(Pos p) const {
        if (!contains(p)) return std::nullopt;
        return colors_[index(p)];
    }
    // Stores a value at a position inside the map (0 ≤ value ≤ 255).
    void set(Pos p, int64_t value);
    // Removes the cell; true when there was one.
    bool erase(Pos p);
    void clear();

    // Occupied cells in canonical order.
    class iterator {
    public:
        using value_type = std::pair<Pos, int64_t>;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        iterator(const CellMap* m, size_t i) : m_(m), i_(i) {}
        value_type operator*() const { return {m_->position(i_), m_->colors_[i_]}; }
        iterator& operator++() {
            i_ = m_->nextOccupied(i_ + 1);
            return *this;
        }
        iterator operator++(int) {
            auto t = *this;
            ++*this;
            return t;
        }
        friend bool operator==(const iterator& a, const iterator& b) { return a.i_ == b.i_; }

    private:
        const CellMap* m_ = nullptr;
        size_t i_ = 0;
    };
    iterator begin() const { return {this, nextOccupied(0)}; }
    iterator end() const { return {this, volume()}; }

    friend bool operator==(const CellMap& a, const CellMap& b);

    // Raw access for hot loops: the linear index is X + sx·(Y + sy·Z).
    size_t volume() const { return size_t(sx_ * sy_ * sz_); }
    size_t index(Pos p) const { return size_t(p.X + sx_ * (p.Y + sy_ * p.Z)); }
    Pos position(size_t i) const {
        const int64_t v = int64_t(i);
        return {v % sx_, (v / sx_) % sy_, v / (sx_ * sy_)};
    }
    bool occupied(size_t i) const { return (occ_[i >> 6] >> (i & 63)) & 1; }
    uint8_t colorAt(size_t i) const { return colors_[i]; }
    // The first occupied linear index at or after i, or volume() when there is none.
    size_t nextOccupied(size_t i) const;

private:
    int64_t sx_ = 0, sy_ = 0, sz_ = 0;
    size_t count_ = 0;
    std::vector<uint8_t> colors_;
    std::vector<uint64_t> occ_;
};

}  // namespace kubra::voxel
