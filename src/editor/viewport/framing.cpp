#include "editor/viewport/framing.h"

#include <algorithm>
#include <cmath>

namespace kubra::editor {

modelFit homeFit(const voxel::Document& doc) {
    if (doc.Cells.empty()) return {};
    std::array<int64_t, 3> lo{INT64_MAX, INT64_MAX, INT64_MAX}, hi{INT64_MIN, INT64_MIN, INT64_MIN};
    for (const auto& [p, c] : doc.Cells) {
        const std::array<int64_t, 3> v{p.X, p.Y, p.Z};
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], v[a]);
            hi[a] = std::max(hi[a], v[a] + 1);
        }
    }
    modelFit fit;
    double sum = 0;
    for (int a = 0; a < 3; ++a) {
        fit.centre[a] = double(lo[a] + hi[a]) / 2;
        const double d = double(hi[a] - lo[a]);
        sum += d * d;
    }
    fit.span = std::sqrt(sum);
    return fit;
}

}  // namespace kubra::editor
