#pragma once
// The sheet that shows an assistant where two renders of one model differ: per direction
// the second image with its peak change framed, and the neighbourhood of the peak at 8x in
// both images and in the change map.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"
#include "studio/tools.h"

namespace kubra::studio {

inline constexpr int kGameImageWidth = 480;
inline constexpr int kGameImageHeight = 270;

// `images` holds two PNGs per direction, first then second, in the order of `directions`.
// Returns the sheet as PNG and the change of each direction in the same order.
Result<std::pair<std::string, std::vector<viewChange>>> focusSheet(const std::vector<int64_t>& directions,
                                                                  const std::vector<std::string>& images);

}  // namespace kubra::studio
