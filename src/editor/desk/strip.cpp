/*
 * Draws the flip-book's timeline panel and keeps the thumbnails of its frames. timelinePanel lays
 * out the playback, speed, hold and cue controls, whose clicks change the pose list, and then
 * calls poseStrip for the row of frames. When there is an image to draw on, poseStrip first lets
 * prepareFilmstrip bring the cache in s.desk.strip up to date. Throughout, frame 0 is Main and
 * frame j is pose j - 1, so there is one frame more than there are poses.
 */
#include "editor/desk/strip.h"

#include <algorithm>

#include "base/text.h"
#include "editor/desk/diorama.h"
#include "editor/desk/flipbook.h"
#include "editor/shell/studio.h"
#include "editor/ui/palette.h"
#include "editor/ui/strip_item.h"
#include "editor/viewport/framing.h"
#include "editor/workspace/workspace_ui.h"

namespace kubra::editor {

namespace {

constexpr base::RGBA kHoldCurrent = uiAmber;
constexpr base::RGBA kHoldCued = uiGreen;
constexpr base::RGBA kHoldPlain = uiMark;

std::string durationText(const studio& s, int64_t hold) {
    // A hold counts frames at poseFPS: 3 frames at 10 fps last 300 ms. The lower bound of 1 avoids
    // a division by zero.
    return fmt::format("{:.0f} ms", 1000.0 * double(hold) / double(std::max<int64_t>(s.flipbook.poseFPS, 1)));
}

const std::shared_ptr<const voxel::Document> frameDoc(const studio& s, int64_t j) {
    if (j == 0) return s.model.doc;
    // j must not exceed the number of poses; the index is not checked here.
    return s.flipbook.poses[size_t(j - 1)];
}

}  // namespace

stripLook currentLook(const studio& s) {
    const orbitViewport& v = *s.orbit;
    // The values are matched to stripLook by position, so a field added or moved there must be
    // moved here too; swapped ints would still compile. Needs s.orbit to be set.
    return {v.line, v.inkWidth, v.light, v.finish, v.look, v.toonMix, v.toonCut, v.yaw, v.pitch, v.orthographic(),
            s.edges.settings};
}

void prepareFilmstrip(studio& s) {
    if (!s.orbit || !s.model.doc) return;
    // A drag can change the look at each step and would discard all thumbnails each time, so the
    // old ones stay until it ends.
    if (s.orbit->dragging || s.edges.drag) return;
    filmstrip& strip = s.desk.strip;
    const stripLook look = currentLook(s);
    if (!strip.valid || !(strip.view == look)) {
        strip.docs = {};
        strip.images = {};
        strip.view = look;
        strip.valid = true;
    }
    const bool all = s.outputs.batch;
    const int64_t n = int64_t(s.flipbook.poses.size()) + 1;
    for (int64_t j = 0; j < n && j < int64_t(kMaxFrames); ++j) {
        const auto doc = frameDoc(s, j);
        // The key is the frame's own document by pointer, although the picture is made from
        // poseAt; an edit in place is noticed only after the entry is dropped.
        if (strip.docs[size_t(j)] == doc && strip.images[size_t(j)]) continue;
        const orbitViewport& main = *s.orbit;
        orbitViewport t = sharingShaders(main);
        t.line = main.line;
        t.toonMix = 100;
        t.toonCut = 50;
        t.finish = 2;
        t.game = true;
        t.ortho = true;
        t.look = 7;
        t.zoom = 0.86;
        t.syncCamera(main);
        t.ortho = main.orthographic();
        t.setInkWidth(main.inkWidth);
        t.dirty = true;
        strip.images[size_t(j)] = thumbnail(t, *poseAt(s, j));
        strip.docs[size_t(j)] = doc;
        t.disposeImages();
        // Outside batch output one call makes at most one thumbnail, so a long strip fills over
        // several frames instead of stalling one.
        if (!all) return;
    }
}

void poseStrip(uiFrame& f, studio& s, const Rect& r, std::string_view footer) {
    const int x = r.Min.X, y = r.Min.Y, X = r.Max.X, Y = r.Max.Y;
    const int64_t n = int64_t(s.flipbook.poses.size()) + 1;
    // The pitch of a tile, at most 232. A panel 1000 wide gives 121 for 8 frames, 81 for 12 and 48
    // for 20, one case for each of the three layouts below.
    const int c = std::min(int((X - x - 28) / n), 232);
    if (f.dst) prepareFilmstrip(s);
    int64_t d = 8;
    // The longest hold, but at least 8, stands for a full bar, so short holds in a short list do
    // not all look long.
    for (int64_t j = 0; j < n; ++j) d = std::max(d, holdOf(s.flipbook, j));
    const int tile = c - 4;
    for (int64_t j = 0; j < n; ++j) {
        // The right edge ends 4 before the next tile's left edge, which makes the width c - 4.
        const int left = x + 14 + c * int(j), right = x + 10 + c * int(j + 1);
        const int64_t hold = holdOf(s.flipbook, j);
        const std::string& cue = s.flipbook.timeline[size_t(j)].Cue;
        studio* sp = &s;
        const bool current = j == s.flipbook.poseIndex;
        if (stripItem(f, normRect(left, y + 55, right, y + 108), current, [sp, j] { selectFrame(sp->flipbook, j); }))
            f.hint = fmt::format("{:02d} / {:02d}    ·    {} コマ    ·    {}    ·    合図  {}", j + 1, n, hold,
                                 durationText(s, hold), poseCueLabel(cue));
        const std::string number = fmt::format("{:02d}", j + 1);
        const engine::Image* thumb = nullptr;
        // The document is compared again because the cache may lag behind the pose list; a frame
        // whose thumbnail is not ready has no picture rather than another pose's.
        if (f.dst && s.desk.strip.docs[size_t(j)] == frameDoc(s, j) && s.desk.strip.images[size_t(j)])
            thumb = &s.desk.strip.images[size_t(j)];
        auto picture = [&](const Rect& at) {
            if (thumb) drawScaled(*f.dst, *thumb, at, 1);
        };
        if (c >= 118) {
            picture(MakeRect(left + 2, y + 56, left + 47, y + 101));
            std::string first = j == 0 ? "Main" : number;
            if (!cue.empty()) first += "  " + std::string(poseCueLabel(cue));
            text(f, left + 50, y + 57, tile - 52, 24, first, 12, uiText);
            text(f, left + 50, y + 77, tile - 52, 23, durationText(s, hold), 11, uiTextSoft);
        } else if (c < 60) {
            text(f, left + (tile - 14) / 2, y + 83, 18, 17, number, 11, uiText);
            const int side = std::min(tile - 2, 29);
            const int sx = left + (tile - side) / 2;
            picture(MakeRect(sx, y + 56, sx + side, y + 56 + side));
        } else {
            const int side = std::min(tile - 29, 43);
            const int sy = y + 55 + (46 - side) / 2;
            picture(MakeRect(left + 1, sy, left + 1 + side, sy + side));
            const int tx = left + 1 + side + 3, room = right - tx;
            text(f, tx, y + 57, room, 24, number, 12, uiText);
            std::string second = !cue.empty() ? std::string(poseCueLabel(cue)) : durationText(s, hold);
            // Milliseconds need about 44 of room. At pitch 81 the picture takes 43 and leaves 30,
            // so a hold of 3 reads 3f.
            if (cue.empty() && room < 44) second = fmt::format("{}f", hold);
            text(f, tx, y + 77, room, 23, second, 11, uiTextSoft);
        }
        // At pitch 121 a hold of 4 against a longest of 8 gives 4 × 109 / 8 = 54. Very short bars
        // are drawn 3 wide so that they stay visible.
        int v = int(hold * (tile - 8) / d);
        if (v < 4) v = 3;
        round(f, normRect(left + 4, y + 101, left + 4 + v, y + 104), 1,
              current ? kHoldCurrent : !cue.empty() ? kHoldCued : kHoldPlain);
    }
    text(f, x + 14, Y - 27, X - x - 164, 24, footer, 12, uiTextSoft);
}

void timelinePanel(uiFrame& f, studio& s, const Rect& r) {
    const int x = r.Min.X, y = r.Min.Y, X = r.Max.X, Y = r.Max.Y;
    studio* sp = &s;
    round(f, r, 8, uiPanel);
    const auto [play, loop] = transportBounds(r);
    transport(f, s, play);
    loopButton(f, s.flipbook, s.desk, loop);
    button(f, normRect(x + 353, y, x + 384, y + 32), "−", controlStandard, s.flipbook.poseFPS > 1, [sp] { fpsMinus(sp->flipbook); });
    text(f, x + 396, y, 60, 32, fmt::format("{} fps", s.flipbook.poseFPS), 13, uiTextSoft);
    button(f, normRect(x + 454, y, x + 485, y + 32), "＋", controlStandard, s.flipbook.poseFPS < 60, [sp] { fpsPlus(sp->flipbook); });
    // The upper bound is the number of poses itself, not one less, because Main takes index 0.
    const int64_t j = std::clamp<int64_t>(s.flipbook.poseIndex, 0, int64_t(s.flipbook.poses.size()));
    const int64_t hold = holdOf(s.flipbook, j);
    text(f, x + 515, y, 74, 32, "表示時間", 13, uiText);
    button(f, normRect(x + 586, y, x + 617, y + 32), "−", controlStandard, hold > 1, [sp] { holdMinus(sp->flipbook); });
    text(f, x + 629, y, 65, 32, fmt::format("{} コマ", hold), 13, uiAmber);
    button(f, normRect(x + 686, y, x + 717, y + 32), "＋", controlStandard, hold < 60, [sp] { holdPlus(sp->flipbook); });
    button(f, normRect(x + 733, y, x + 864, y + 32),
           "合図   /   " + std::string(poseCueLabel(s.flipbook.timeline[size_t(j)].Cue)), controlStandard, true,
           [sp] { markCue(sp->flipbook); });
    // Main is the first frame and not a pose, so the button is off for it.
    button(f, normRect(loop.Min.X - 114, y, loop.Min.X - 8, y + 32), "ポーズを外す", controlDanger, j != 0,
           [sp] { removePose(sp->flipbook); });
    // Poses come in through the workspace window.
    button(f, normRect(X - 139, Y - 26, X - 14, Y - 2), "＋ ポーズを追加", controlStandard,
           s.flipbook.poses.size() < kMaxFrames - 1, [sp] { openModal(*sp, "workspace"); });
    poseStrip(f, s, r,
              "Space  再生・停止    ·    ←  →  コマ送り    ·    Main と同じ寸法の .json / .kubra "
              "をドロップしてポーズを追加");
}

}  // namespace kubra::editor
