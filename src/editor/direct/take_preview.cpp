// The pictures of a board: a contact sheet of the takes' sample ticks and, when asked for,
// a silent video of the three takes side by side, one frame per tick.
#include <fmt/format.h>

#include <algorithm>

#include "base/label_font.h"
#include "base/png.h"
#include "editor/direct/motion_director.h"
#include "editor/direct/take_preview.h"
#include "gamepack/video.h"

namespace kubra::editor {

// x and y name the tile's top-left corner, strip included, so the tile covers height + kTileLabel
// rows. Row 0 is lettered A.
void takeTile(base::Image& dst, const base::Image& frame, int x, int y, int width, int height, int row, int64_t tick,
              bool end) {
    dst.fillRect(x, y, x + width, y + height + kTileLabel, {29, 37, 49, 255});
    // An empty frame leaves the plain background and label, and no pixel is read from it.
    if (frame.Width > 0 && frame.Height > 0) {
        for (int j = 0; j < height; ++j) {
            // The product is taken in 64 bits, and since j < height the result stays inside the
            // frame: a frame 270 pixels high on a 135-pixel tile reads row 268 for j = 134.
            const int sy = int(int64_t(j) * frame.Height / height);
            for (int i = 0; i < width; ++i) {
                const int sx = int(int64_t(i) * frame.Width / width);
                const base::RGBA c = frame.at(sx, sy);
                if (c.A == 255) dst.set(x + i, y + kTileLabel + j, c);
                else if (c.A > 0) dst.blend(x + i, y + kTileLabel + j, c);
            }
        }
    }
    std::string label = fmt::format("{}   {:03d}", char('A' + row), tick);
    if (end) label += "   END";
    base::DrawLabel(dst, x + 6, y + 12, label, {255, 255, 255, 255});
}

// Renders each needed tick of a take once and uses that frame for both pictures. On a cancel or a
// render error the pictures made so far are dropped. Without video, out.video stays empty.
base::Result<takeFrames> motionDirector::frames(std::stop_token stop, bool video, const directResult& board) {
    takeFrames out;
    out.sheet = base::Image(kSheetWidth, kSheetHeight);
    int64_t count = 0;
    for (const auto& t : board.takes) count = std::max(count, t.duration);
    // The longest take sets the number of video frames; all of them exist before the loops,
    // because each take fills its own column in a separate pass.
    if (video) out.video.assign(size_t(count), base::Image(kVideoWidth, kVideoHeight));
    for (size_t j = 0; j < board.takes.size(); ++j) {
        const takeInfo& take = board.takes[j];
        const int row = int(j);
        for (int64_t k = 0; k < take.duration; ++k) {
            const bool sampled = std::find(take.samples.begin(), take.samples.end(), k) != take.samples.end();
            if (!video && !sampled) continue;
            if (stop.stop_requested()) return cancelledError();
            auto frame = render_(stop, take.book, board.target, k);
            if (!frame) return frame.error();
            // No break after a match: short takes repeat samples, and each repeat owns a column. A
            // duration of 3 gives 0, 0, 1, 1, 2, so tick 0 fills columns 0 and 1.
            for (size_t l = 0; l < take.samples.size(); ++l)
                if (take.samples[l] == k)
                    takeTile(out.sheet, *frame, int(l) * kSheetTileWidth, row * (kSheetTileHeight + kTileLabel),
                             kSheetTileWidth, kSheetTileHeight, row, k, false);
            if (!video) continue;
            takeTile(out.video[size_t(k)], *frame, row * kVideoTileWidth, 0, kVideoTileWidth, kVideoTileHeight, row, k,
                     false);
            // A shorter take holds its last frame to the end of the video.
            if (k == take.duration - 1)
                for (int64_t later = k + 1; later < count; ++later)
                    takeTile(out.video[size_t(later)], *frame, row * kVideoTileWidth, 0, kVideoTileWidth,
                             kVideoTileHeight, row, k, true);
        }
    }
    return out;
}

base::Result<takePreview> motionDirector::preview(std::stop_token stop, bool video, const directResult& board) {
    auto made = frames(stop, video, board);
    if (!made) return made.error();
    takePreview out;
    auto png = base::EncodePNG(made->sheet);
    if (!png) return png.error();
    out.png = std::move(*png);
    if (!video) return out;
    gamepack::Context ctx;
    ctx.Stop = stop;
    const auto& clips = made->video;
    auto mp4 = encode_(ctx, kVideoWidth, kVideoHeight,
                       [&clips](const gamepack::Context& c, gamepack::VideoInput& in) -> base::Result<void> {
                           // Frames go out as raw pixel bytes in tick order, with the stop token
                           // checked before each, so that a cancel takes effect between frames.
                           for (const auto& f : clips) {
                               if (c.Stop.stop_requested()) return cancelledError();
                               TRY(in.Write(std::string_view(reinterpret_cast<const char*>(f.Pix.data()), f.Pix.size())));
                           }
                           return {};
                       });
    if (!mp4) return mp4.error();
    out.mp4 = std::move(*mp4);
    return out;
}

}  // namespace kubra::editor
