// The timeline strip under the stage: the ruler and playhead both time lines share, the one
// bar (or pose keys) of a clip, and the score of a sequence with bars to move and stretch.
#include "editor/game/set_motion.h"  // before the studio, whose name hides the studio namespace
#include "editor/motion/pages.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "editor/motion/motion_pages.h"
#include "editor/shell/studio.h"
#include "editor/shell/workbench.h"
#include "editor/ui/icons.h"
#include "editor/ui/motion.h"
#include "editor/ui/palette.h"
#include "engine/input.h"

namespace kubra::editor {

using animation::Clip;
using animation::Event;

namespace {

constexpr base::RGBA kLaneRow{0x16, 0x17, 0x18, 255};
constexpr base::RGBA kMutedFill{0x25, 0x26, 0x28, 255};
constexpr base::RGBA kKeyCurrent{0x59, 0x5c, 0x60, 255};
constexpr base::RGBA kKeyOther{0x2d, 0x30, 0x33, 255};

// The bar of an event over a tick area: neighbours keep a 2-pixel gap, none is narrower than 2.
Rect eventRect(int x0, int x1, int y0, int y1, const Event& e, const Clip& c, int64_t n) {
    // The floor of 1 keeps an empty timeline from dividing by zero.
    n = std::max<int64_t>(n, 1);
    const int64_t width = x1 - x0;
    // An event without a positive Length runs for its clip's own tick count.
    const int64_t end = e.Start + (e.Length > 0 ? e.Length : c.Ticks);
    const int s = x0 + int(width * e.Start / n);
    // Both edges are floored separately before the gap is taken off, so the bar ends 2 pixels
    // short of where an event starting at its end tick would begin. With a width of 600 and n =
    // 120, an event from 30 for 45 ticks starts at 150 and is 375 - 150 - 2 = 223 wide, and the
    // next one starts at 375.
    const int bw = int(std::max<int64_t>(width * end / n - width * e.Start / n - 2, 2));
    return MakeRect(s, y0, s + bw, y1);
}

// Steps through kCues in order with the empty cue as one more stop: empty gives the first entry,
// the last entry gives empty. A cue that is not in the table also gives empty, so the next step
// starts the cycle again.
std::string_view nextCue(std::string_view cue) {
    if (cue.empty()) return animation::kCues[0];
    for (size_t i = 0; i < animation::kCues.size(); ++i)
        if (animation::kCues[i] == cue) return i + 1 < animation::kCues.size() ? animation::kCues[i + 1] : "";
    return "";
}

}  // namespace

// Expects the same n that the caller uses for its bars and playhead, since the shared tick scale
// is what keeps them aligned. Marks and labels are painted first, then the scrub area, then the
// cue markers over them.
void ruler(studio& s, uiFrame& f, const Rect& r, int64_t n) {
    const int x0 = r.Min.X, x1 = r.Max.X, y0 = r.Min.Y, y1 = r.Max.Y;
    const int64_t width = x1 - x0, len = std::max<int64_t>(n, 1);
    static constexpr int64_t steps[] = {1, 3, 6, 12, 15, 30, 60, 120, 180, 300, 600, 1200};
    // Picks the first step that spreads labels at least 70 pixels apart, and stays at 1200 if none
    // does. For 600 pixels and 120 ticks, 12 gives 60 and is too tight, 15 gives 75 and is taken,
    // so the labels read 0.00, 0.25, 0.50.
    int64_t step = 1200;
    for (int64_t st : steps)
        if (st * width / len > 69) {
            step = st;
            break;
        }
    // Without a draw target only the painting is skipped; the hit test below still has to run.
    if (f.dst)
        for (int64_t t = 0; t < n; t += step) {
            const int x = tickX(x0, x1, t, n);
            fill(f, MakeRect(x, y0 + 17, x + 1, y1), uiLine);
            // A label that would come too close to the right edge is left out, while its tick line
            // stays.
            if (x + 41 < x1) text(f, x + 3, y0 - 6, 58, 24, fmt::format("{:.2f}", double(t) / 60), 11, uiTextSoft);
        }
    const bool scrub = s.game->motion.length() > 0;
    const int px = f.pos.X;
    // The hit call comes before the scrub test so that it is made even when scrubbing is disabled.
    // The callback holds copies of the geometry and pointer position, because these locals are
    // gone once the function returns.
    if (f.hit(r, scrub, [&s, x0, x1, n, px] { motionView(s).pressRuler(x0, x1, n, px); }) && scrub)
        f.hint = "ドラッグで再生位置を移動    ·    ← →  1 コマ    ·    Shift で 6 コマ";
    motionMarkers(s, f, {x0, y0}, {x1, y0}, n);
}

// Only the two X values and left.Y matter; right.Y is not read.
void motionMarkers(studio& s, uiFrame& f, Point left, Point right, int64_t n) {
    const std::vector<animation::Marker> markers = s.game->motion.cues();
    const motionStudio view = motionView(s);
    const int y = left.Y;
    int last = std::numeric_limits<int>::min();
    for (const animation::Marker& m : markers) {
        const int x = left.X + int(m.Tick * (right.X - left.X) / std::max<int64_t>(n, 1));
        // Markers within 8 pixels of the last one kept get neither a shape nor a click target. At
        // 100, 106 and 110 the middle one is dropped and 110 stays, because last is still 100.
        // This relies on cues arriving in ascending tick order, as one further left would be
        // skipped too.
        if (x <= last + 8) continue;
        last = x;
        const int64_t tick = m.Tick;
        const bool hot = f.hit(MakeRect(x - 4, y + 10, x + 5, y + 21), true, [&s, tick] { motionView(s).motionSeek(tick); });
        if (hot) f.hint = fmt::format("{}    ·    {} f    ·    クリックで移動", view.cueTitle(m), m.Tick);
        const base::RGBA color = hot ? uiText : m.Cue == "impact" ? laneColor("hit", 0) : uiGreen;
        // Three overlapping boxes of 7x3, 5x5 and 3x7 pixels build a small diamond centred on the
        // tick.
        fill(f, MakeRect(x - 3, y + 15, x + 4, y + 18), color);
        fill(f, MakeRect(x - 2, y + 14, x + 3, y + 19), color);
        fill(f, MakeRect(x - 1, y + 13, x + 2, y + 20), color);
    }
}

void playhead(const motionDesk& desk, uiFrame& f, const Rect& r, int64_t n) {
    const int x = tickX(r.Min.X, r.Max.X, desk.selection.tick, n);
    fill(f, MakeRect(x - 1, r.Min.Y + 12, x + 1, r.Max.Y), uiAmber);
    round(f, MakeRect(x - 4, r.Min.Y + 10, x + 4, r.Min.Y + 18), 2, uiAmber);
}

void scoreTimeline(studio& s, uiFrame& f, const motionRects& l) {
    motionDesk& desk = s.game->motion;
    const animation::Library& lib = desk.library();
    const Rect& T = l.trackRect;
    const int L0 = l.timelineRect.Min.X, h = l.laneHeight;
    // Short or empty sequences are still shown on a scale of at least 60 ticks.
    int64_t n = std::max<int64_t>(desk.length(), 60);
    // During a drag the scale comes from the drag record, so a change in the sequence's length
    // does not rescale the strip under the pointer.
    if (desk.drag.part != 0) n = desk.drag.length;
    const animation::Sequence* seq = desk.selectedSequence();
    const bool hasEvents = seq && seq->Events && !seq->Events->empty();
    button(f, MakeRect(L0 + 8, T.Min.Y - 6, L0 + 117, T.Min.Y + 19), "配置一覧", controlQuiet, hasEvents, [&s] {
        s.game->motion.pickerPage = 0;
        popup(s, "motion-events");
    });
    icon(f, "ChevronDown", L0 + 92, T.Min.Y, 13, uiTextSoft);
    const motionCast cast = castOf(s.game.get(), s.model, s.workspace);
    const motionStudio view = motionView(s);
    const std::vector<animation::Lane> lanes = motionLanes(desk, cast);
    // Lanes repeat every h pixels and each ends 3 pixels before the next. With h = 30 the first
    // spans 22 to 49 below the track top and the second starts at 52.
    auto laneTop = [&](size_t j) { return T.Min.Y + 22 + int(j) * h; };
    auto laneBottom = [&](size_t j) { return T.Min.Y + 19 + int(j + 1) * h; };
    for (size_t j = 0; j < lanes.size(); ++j) {
        const int top = laneTop(j), bottom = laneBottom(j);
        round(f, MakeRect(T.Min.X, top, T.Max.X, bottom), 3, kLaneRow);
        dot(f, L0 + 15, (top + bottom) / 2, laneColor(lanes[j].Channel, lanes[j].Role), 3.1);
        text(f, L0 + 25, top, 96, bottom - top, view.laneName(lanes[j].Channel, lanes[j].Role), 12, uiTextSoft);
        const int64_t role = lanes[j].Role;
        // Only action lanes with a non-zero role react to a click on their name.
        const bool actor = lanes[j].Channel == "action" && role != 0;
        if (f.hit(MakeRect(L0 + 8, top, L0 + 119, bottom), actor, [&s, role] { motionView(s).selectRole(role); }) &&
            actor)
            f.hint = "このモデルの動作を開く";
    }
    ruler(s, f, T, n);
    // Past this return seq and its Events are known to be non-null, which the loop below depends
    // on.
    if (!hasEvents) {
        text(f, T.Min.X + 10, T.Max.Y - 32, T.Max.X - T.Min.X - 25, 30,
             seq ? "素材を配置して演出を組み立てます" : "「新規」でタイムラインを作成", 13, uiTextSoft);
        return;
    }
    const bool barDrag = desk.drag.part == 2 || desk.drag.part == 3;
    for (size_t k = 0; k < seq->Events->size(); ++k) {
        const bool selected = int64_t(k) == desk.selection.event;
        // While its bar is dragged, the selected event is drawn from the drag's candidate, so the
        // bar follows the drag without this function writing to the sequence.
        const Event& ev = selected && barDrag ? desk.drag.candidate : (*seq->Events)[k];
        const Clip* clip = lib.Clip(ev.Clip);
        // Events whose clip is not in the library, or whose lane is not listed, get no bar; k
        // still counts them, so the index handed to pressBar matches the sequence.
        if (!clip) continue;
        const animation::Lane lane = clip->Lane();
        const auto at = std::find(lanes.begin(), lanes.end(), lane);
        if (at == lanes.end()) continue;
        const size_t j = size_t(at - lanes.begin());
        const Rect bar = eventRect(T.Min.X, T.Max.X, laneTop(j), laneBottom(j), ev, *clip, n);
        const int wb = bar.Max.X - bar.Min.X;
        if (wb <= 0) continue;
        // The last 7 pixels act as the stretch grip, but only on bars of 17 pixels or more, so
        // that narrow bars can still be grabbed to move.
        const bool grip = wb >= 17 && f.pos.X >= bar.Max.X - 7;
        const int px = f.pos.X;
        const int64_t index = int64_t(k);
        // The callback needs its own copy, since ev may refer to the drag candidate, which can
        // change before the press is handled.
        const Event drawn = ev;
        const int tl = T.Min.X, tr = T.Max.X;
        const bool hovered = f.hit(bar, true, [&s, index, drawn, tl, tr, n, px, grip] {
            motionView(s).pressBar(index, drawn, tl, tr, n, px, grip);
        });
        const int64_t end = eventEnd(lib, ev);
        if (hovered)
            f.hint = fmt::format("{}   ·   {}    {} 〜 {} f    ·    ドラッグで移動、右端で長さを調整",
                                 view.laneName(lane.Channel, lane.Role), clip->Name, ev.Start, end);
        if (!f.dst) continue;
        const base::RGBA base = laneColor(lane.Channel, lane.Role);
        const base::RGBA accent = ev.Muted ? uiTextMuted : base;
        // Muting overrides the lane tint, and selection takes precedence over hover.
        const base::RGBA face = ev.Muted ? kMutedFill : mixUI(uiPanel, base, selected ? 0.56 : hovered ? 0.42 : 0.27);
        round(f, bar, std::min(4, wb / 2), face);
        if (wb > 5) fill(f, MakeRect(bar.Min.X + 1, bar.Min.Y + 3, bar.Min.X + 3, bar.Max.Y - 3), accent);
        if (selected) frame(f, bar, uiAmber);
        if (wb > 24)
            text(f, bar.Min.X + 8, bar.Min.Y, wb - 14, bar.Max.Y - bar.Min.Y,
                 (ev.Muted ? "休止   " : "") + clip->Name, 12, uiText);
        if (clip->Loop && wb > 70 && !ev.Muted) {
            const int64_t c = std::max<int64_t>(clip->Ticks, 1);
            const int64_t width = T.Max.X - T.Min.X;
            // Repeat marks are drawn only if one cycle covers at least 6 pixels. A 24-tick loop
            // placed at 30 and ending at 90 gets marks at 54 and 78. The floor of 1 on c keeps
            // this loop advancing for a clip with no ticks.
            if (c * width / std::max<int64_t>(n, 1) >= 6)
                for (int64_t t = ev.Start + c; t < end; t += c) {
                    const int x = tickX(T.Min.X, T.Max.X, t, n);
                    // The bar stops short of the event's end because of the gap, so a late mark
                    // could otherwise land outside it.
                    if (x >= bar.Max.X) break;
                    fill(f, MakeRect(x, bar.Max.Y - 5, x + 1, bar.Max.Y - 1), accent);
                }
        }
        // Uses the same width limit as the grip, so the handle shows only where stretching is
        // possible.
        if ((selected || hovered) && wb > 16)
            fill(f, MakeRect(bar.Max.X - 5, bar.Min.Y + 4, bar.Max.X - 3, bar.Max.Y - 4), accent);
    }
    playhead(desk, f, T, n);
}

void clipTimeline(studio& s, uiFrame& f, const motionRects& l) {
    motionDesk& desk = s.game->motion;
    const Rect& T = l.trackRect;
    const Rect& tl = l.timelineRect;
    const Clip* clip = desk.selectedClip();
    if (!clip) {
        text(f, tl.Min.X + 16, tl.Min.Y + 57, tl.Max.X - tl.Min.X - 32, 40, "右側で素材を作成し、ここで動きを確認します", 14,
             uiTextSoft);
        return;
    }
    // The bottom 37 pixels are kept out of the ruler and playhead for the row of controls or help
    // text.
    const Rect area = MakeRect(T.Min.X, T.Min.Y, T.Max.X, T.Max.Y - 37);
    const int bandTop = T.Min.Y + 23, bandBottom = T.Min.Y + 53;
    ruler(s, f, area, clip->Ticks);
    const int W = T.Max.X - T.Min.X;
    if (clip->Kind == "poses" && !clip->Keys.empty()) {
        const int64_t i = keyUnderPlayhead(desk);
        int64_t total = 0;
        for (const animation::Key& k : clip->Keys) total += k.Ticks;
        total = std::max<int64_t>(total, 1);
        int64_t before = 0;
        for (size_t k = 0; k < clip->Keys.size(); ++k) {
            const animation::Key& key = clip->Keys[k];
            // Both edges come from the running tick sum, so rounding does not build up from key to
            // key. Keys of 10, 20 and 30 ticks over 600 pixels start at 0, 100 and 300, with
            // widths of 98, 198 and 298 after the gap.
            const int left = T.Min.X + int(before * W / total);
            const int right = T.Min.X + int((before + key.Ticks) * W / total);
            before += key.Ticks;
            const int w = std::max(right - left - 2, 2);
            const Rect seg = MakeRect(left, bandTop, left + w, bandBottom);
            round(f, seg, std::min(4, w / 2), int64_t(k) == i ? kKeyCurrent : kKeyOther);
            if (!key.Cue.empty()) fill(f, MakeRect(left, T.Min.Y + 50, left + w, T.Min.Y + 53), uiGreen);
            if (w > 21) {
                std::string label = fmt::format("{:02d}", k + 1);
                if (!key.Cue.empty() && w > 60) label += "  " + cueLabel(key.Cue);
                text(f, left + 4, T.Min.Y + 23, w - 5, 30, label, 12, uiText);
            }
        }
        playhead(desk, f, area, clip->Ticks);
        const int y = T.Max.Y - 33;
        // The branch condition rules out an empty list, and i must be a valid index into Keys.
        const animation::Key& key = clip->Keys[size_t(i)];
        text(f, T.Min.X, y, 62, 29, fmt::format("{} / {}", i + 1, clip->Keys.size()), 13, uiTextSoft);
        // A key can be shortened only while it holds more than one tick, and lengthened only while
        // the whole clip is below kMaxTicks.
        increment(s, f, T.Min.X + 74, y, 226, "保持", fmt::format("{} f", key.Ticks), key.Ticks > 1,
                  clip->Ticks < animation::kMaxTicks,
                  [&s](int d) { motionView(s).editKey([d](animation::Key& k) { k.Ticks += d; }); });
        button(f, MakeRect(T.Min.X + 316, y, T.Min.X + 461, y + 29), "合図   " + cueLabel(key.Cue), controlStandard,
               true, [&s] {
                   motionView(s).editKey([](animation::Key& k) { k.Cue = std::string(nextCue(k.Cue)); });
               });
        // The first key cannot be removed, and at least two keys must remain afterwards.
        button(f, MakeRect(T.Max.X - 122, y, T.Max.X, y + 29), "このコマを外す", controlDanger,
               i >= 1 && clip->Keys.size() > 2, [&s] { motionView(s).removeKey(); });
        return;
    }
    // Reached by the other clip kinds and also by a pose clip that has no keys yet.
    const animation::Preset preset = animation::PresetOf(clip->Kind);
    const Rect bar = MakeRect(T.Min.X, bandTop, T.Max.X, bandBottom);
    round(f, bar, 4, mixUI(uiPanel, laneColor(preset.Channel, clip->Role), 0.29));
    const std::string label = clip->Name == preset.Label ? clip->Name : clip->Name + "    /    " + std::string(preset.Label);
    text(f, bar.Min.X + 12, T.Min.Y + 23, W - 22, 30, label, 13, uiText);
    playhead(desk, f, area, clip->Ticks);
    text(f, T.Min.X, T.Max.Y - 33, W, 26,
         "Space  再生・停止    ·    ← →  コマ送り    ·    「演出に追加」で選択中の演出の末尾へ", 12, uiTextSoft);
}

// Returns true for as long as a drag was active on entry, including the call that passes on the
// button's release. The page test comes first, before the game pointer is dereferenced.
bool updateMotionDrag(studio& s) {
    if (!motionPageShown(s.bench.mode, s.game.get()) || s.game->motion.drag.part == 0) return false;
    motionView(s).updateMotionDrag(engine::CursorPosition().X, engine::IsMouseButtonPressed(engine::MouseButton::Left));
    return true;
}

}  // namespace kubra::editor
