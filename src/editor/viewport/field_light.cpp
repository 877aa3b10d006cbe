/*
 * Times the travelling light and packs a stage into an image. pulse takes the poses from the
 * latest cue up to the next one as a segment and shapes travel and power by the progress through
 * it. fieldImage copies the hit map and adds a height map below it.
 */
#include "editor/viewport/field_light.h"

#include <algorithm>
#include <string_view>

namespace kubra::editor {

lightPulse pulse(std::span<const poseCue> frames, int64_t index, int64_t count, double fraction) {
    const auto cueOf = [&](int64_t i) -> std::string_view {
        if (i < 0 || size_t(i) >= frames.size()) return {};
        return frames[size_t(i)].Cue;
    };
    const auto holdOf = [&](int64_t i) -> double {
        if (i < 0 || size_t(i) >= frames.size()) return 1;
        return double(std::max<int64_t>(1, frames[size_t(i)].Hold));
    };
    index = std::clamp<int64_t>(index, 0, std::max<int64_t>(0, count - 1));
    int64_t start = 0;
    for (int64_t i = index; i >= 0; --i)
        if (!cueOf(i).empty()) {
            start = i;
            break;
        }
    int64_t end = count;
    for (int64_t i = index + 1; i < count; ++i)
        if (!cueOf(i).empty()) {
            end = i;
            break;
        }
    double total = 0, before = 0;
    for (int64_t i = start; i < end; ++i) {
        total += holdOf(i);
        if (i < index) before += holdOf(i);
    }
    // Progress is weighted by hold: with holds 1 and 3, halfway through the second pose gives (3 ×
    // 0.5 + 1) / 4 = 0.625.
    const double progress = total > 0 ? (holdOf(index) * fraction + before) / total : 0;
    const double rest = 1 - progress;
    const std::string_view cue = cueOf(start);
    if (cue == "impact") return {1, 1.2 + 1.1 * rest * rest};
    if (cue == "release") return {progress * progress, 1.52};
    if (cue == "recovery") return {1, 1.2 * rest * rest};
    if (cue == "anticipation") return {0, 0.25 + 1.16 * progress * progress};
    // Without a cue handled above, power ramps up towards a later cue, or stays steady if none
    // follows.
    if (end < count) return {0, 0.25 * progress};
    return {0, 0.95};
}

base::Image fieldImage(const base::Image& hits, const voxel::Document& stage) {
    base::Image out(kFieldWidth, kFieldExportHeight);
    for (int y = 0; y < std::min(hits.Height, kFieldHeight); ++y)
        for (int x = 0; x < std::min(hits.Width, kFieldWidth); ++x) out.set(x, y, hits.at(x, y));
    for (const auto& [p, color] : stage.Cells) {
        (void)color;
        if (p.X < 0 || p.Y < 0 || p.X >= kFieldWidth || p.Y >= kFieldExportHeight - kFieldHeight) continue;
        uint8_t* t = &out.Pix[(size_t(kFieldHeight + p.Y) * kFieldWidth + size_t(p.X)) * 4];
        // The byte holds z + 1, so this passes only for a higher cell: after z 4 stores 5, z 5
        // replaces it and z 4 does not.
        if (p.Z >= t[0]) t[0] = uint8_t(std::clamp<int64_t>(p.Z + 1, 0, 255));
        t[3] = 255;
    }
    return out;
}

}  // namespace kubra::editor
