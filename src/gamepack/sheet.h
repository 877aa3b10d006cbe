#pragma once
// Looking at a checked game ZIP without a game: a review sheet of one track (its key
// moments side by side, or every direction of a motion side by side), or one exact frame
// as a game would put it on the 480 × 270 screen.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/image.h"
#include "gamepack/check.h"

namespace kubra::gamepack {

struct Inspection {
    gamepack::Report Report;           // with one sample per drawn cell
    std::optional<base::Image> Image;  // straight alpha
};

// Opens and checks the ZIP and decodes every page, on up to workers threads; the result
// and the first error are the same for any number of workers. Track 0 with tick −1 draws
// nothing; a track with tick −1 draws its review sheet; a tick ≥ 0 draws that exact frame.
Result<Inspection> Inspect(std::string zipBytes, int64_t track, int64_t tick, size_t workers = pageWorkers());

// A moment of a track worth looking at.
struct Moment {
    int64_t Tick = 0;
    std::string Name;
    friend bool operator==(const Moment&, const Moment&) = default;
};
std::vector<Moment> moments(const Track& t);

// One cell of a sheet and the frame drawn into it.
struct Cell {
    const gamepack::Track* Track = nullptr;
    const gamepack::Frame* Frame = nullptr;
    int64_t Tick = 0;
    std::array<int64_t, 4> Region{};  // x, y, width, height on the sheet
    int64_t X = 0, Y = 0;             // where the sprite's top-left pixel goes
};

struct Layout {
    std::optional<base::Image> Image;
    std::vector<Cell> Cells;
    bool Exact = false;
};
// For a manifest that passed the check.
// For a manifest that passed the check.
Result<Layout> layout(const Manifest& m, int64_t track, int64_t tick);

// Copies every cell's sprite that lies on the page into the image.
void drawPage(Layout& l, const Manifest& m, int64_t page, const base::Image& pageImage);

}  // namespace kubra::gamepack
