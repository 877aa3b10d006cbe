/*
 * Draws the diorama card and turns its controls into changes of playback state. The picture comes
 * from one of two sources: the set draws itself when it has several layers or shows a motion,
 * otherwise renderActor supplies the current flip-book frame from a second viewport that copies
 * the desk's look. The controls then follow one of four states: a motion with length, a motion
 * without, a flip-book with poses, or nothing to play. A press on the seek bar sets
 * desk.scrubbing, and updateScrub carries that drag on in later ticks until the button is
 * released.
 */
#include "editor/game/set_motion.h"  // before the studio, whose name hides the studio namespace
#include "editor/desk/diorama.h"

#include <algorithm>

#include "base/text.h"
#include "editor/desk/flipbook.h"
#include "editor/desk/shelf.h"
#include "editor/desk/strip.h"
#include "editor/game/set.h"
#include "editor/motion/pages.h"
#include "editor/shell/stage.h"
#include "editor/shell/studio.h"
#include "editor/ui/icons.h"
#include "editor/ui/palette.h"
#include "editor/viewport/looks.h"
#include "editor/viewport/orbit_viewport.h"
#include "engine/input.h"

namespace kubra::editor {

namespace {

// Main is frame 0 and poses[j - 1] is frame j, so the number of poses is also the index of the
// last frame.
int64_t lastFrame(const studio& s) { return int64_t(s.flipbook.poses.size()); }

// selectFrame clamps the result, so stepping past either end stays on the end frame; it also stops
// playback.
void step(studio& s, int64_t by) {
    selectFrame(s.flipbook, s.flipbook.poseIndex + by);
}

// The view settings an actor frame depends on, compared as a whole by renderActor to tell whether
// cached frames still hold. A setting newly copied in followView has to be added here too, or
// frames rendered with its old value would go on being shown.
stripLook actorLook(const studio& s) {
    const orbitViewport& v = *s.orbit;
    return {v.line, v.inkWidth, v.light, v.finish, v.look, v.toonMix, v.toonCut, v.yaw, v.pitch, v.orthographic(),
            s.edges.settings};
}

// Takes on the look and camera angles of the desk's viewport, in game framing; marks a
// re-render only for what differs.
void followView(orbitViewport& v, const orbitViewport& main) {
    const bool ortho = main.orthographic();
    if (!v.game || v.ortho != ortho || v.yaw != main.yaw || v.pitch != main.pitch) {
        v.game = true;
        v.ortho = ortho;
        v.yaw = main.yaw;
        v.pitch = main.pitch;
        v.dirty = true;
    }
    v.setFinish(main.finish);
    v.setToon(main.toonMix, main.toonCut);
    // An index beyond the named looks is not passed on, and the actor view then keeps the look it
    // had.
    if (main.look < kLookNames.size()) v.setLook(int(main.look));
    v.setOutline(main.line);
    v.setLight(main.light);
    v.setInkWidth(main.inkWidth);
}

// Outside these conditions renderActor neither reads nor fills the slots and returns its view's
// own surface.
bool caching(const studio& s) { return s.bench.mode == 0 && !s.flipbook.poses.empty() && !s.outputs.batch; }

// The drop-down of the sequence the motion desk shows, when it names one of the library.
void sequenceBox(studio& s, uiFrame& f, const Rect& r) {
    if (const animation::Sequence* seq = s.game->motion.selectedSequence())
        selectBox(s, f, r, "Layers", "演出  /  " + seq->Name, "motion-sequences", true);
}

// The transport of an open motion: expanded, with frame steps, the title, the sequence
// choice and what plays at the tick; compact, a play icon and the time.
void motionMonitor(uiFrame& f, studio& s, bool expanded, const deskLayout& d) {
    // Needs a game: diorama comes here only after motionShown has found one with a page open.
    motionDesk& desk = s.game->motion;
    const int x = d.play.Min.X, y = d.play.Min.Y;
    const int64_t tick = desk.selection.tick, length = desk.length();
    studio* sp = &s;
    if (expanded) {
        const Rect dock = s.layout.dock;
        button(f, d.play, s.flipbook.playing ? "停止" : "再生", controlPrimary, true, [sp] { togglePlayback(*sp); });
        iconButton(f, normRect(x + 100, y, x + 132, y + 32), "ChevronLeft", "1 コマ戻る", uiText, tick > 0,
                   [sp, tick] { motionView(*sp).motionSeek(tick - 1); });
        iconButton(f, normRect(x + 138, y, x + 170, y + 32), "ChevronRight", "1 コマ進む", uiText, tick + 1 < length,
                   [sp, tick] { motionView(*sp).motionSeek(tick + 1); });
        text(f, x + 182, y, 180, 32, playbackTime(s.flipbook, s.game.get()) + " 秒", 14, uiText);
        fill(f, normRect(x, y + 43, x + dock.Dx() - 28, y + 44), uiLine);
        text(f, x + 1, y + 50, 256, 34, desk.title(), 17, uiText);
        text(f, x + 1, y + 83, 258, 22, "Space  再生・停止    ·    ← →  コマ送り", 12, uiTextSoft);
        sequenceBox(s, f, normRect(dock.Max.X - 415, y + 64, dock.Max.X - 176, y + 100));
        button(f, normRect(dock.Max.X - 165, y + 64, dock.Max.X - 15, y + 100), "モーションを開く", controlStandard, true,
               [sp] { enterMotion(*sp); });
        const motionStudio view = motionView(s);
        int column = x + 276;
        for (const animation::Sample& sample : desk.samples()) {
            // Columns stop before the sequence box, which begins 415 pixels from the dock's right
            // edge. With a dock from 0 to 1200, x is 14 and the columns start at 290, 435 and 580;
            // the next, at 725, would reach 871, past the limit of 764, so three samples are
            // listed.
            if (!sample.Clip || column + 146 >= dock.Max.X - 436) break;
            const std::string_view channel = animation::PresetOf(sample.Clip->Kind).Channel;
            dot(f, column, y + 69, laneColor(channel, sample.Clip->Role), 3.5);
            text(f, column + 10, y + 55, 130, 28, sample.Clip->Name, 13, uiText);
            text(f, column + 10, y + 82, 130, 22, view.laneName(channel, sample.Clip->Role), 12, uiTextSoft);
            column += 145;
        }
    } else {
        iconButton(f, d.play, s.flipbook.playing ? "Pause" : "Play", s.flipbook.playing ? "停止  ·  Space" : "再生  ·  Space", uiText, true,
                   [sp] { togglePlayback(*sp); });
        text(f, d.play.Max.X + 3, y, 104, 32, playbackTime(s.flipbook, s.game.get()), 13, uiText);
    }
    seekBar(f, s, d.track);
    chooseLoop(s, f, d.loop);
}

}  // namespace

void transport(uiFrame& f, studio& s, const Rect& r) {
    const int x = r.Min.X, y = r.Min.Y;
    studio* sp = &s;
    button(f, r, s.flipbook.playing ? "Ⅱ   停止" : "▶   再生", controlPrimary, !s.flipbook.poses.empty(), [sp] { togglePlayback(*sp); });
    button(f, normRect(x + 100, y, x + 132, y + 32), "<", controlStandard, s.flipbook.poseIndex > 0, [sp] { step(*sp, -1); });
    button(f, normRect(x + 138, y, x + 170, y + 32), ">", controlStandard, s.flipbook.poseIndex < lastFrame(s),
           [sp] { step(*sp, 1); });
    text(f, x + 184, y, 166, 32,
         fmt::format("{:02d} / {:02d}  ·  {}", s.flipbook.poseIndex + 1, lastFrame(s) + 1,
                     playbackTime(s.flipbook, s.game.get())),
         13, uiText);
}

void seekBar(uiFrame& f, studio& s, const Rect& r) {
    // Position and length share a unit, ticks for a motion or R per frame of hold for a flip-book,
    // so the bar needs just their ratio and serves both.
    const auto [p, n] = playbackPosition(s.flipbook, s.game.get(), kTickRate);
    studio* sp = &s;
    const Rect bar = r;
    // The press seeks at once and marks the drag; updateScrub does the rest. The rectangle is
    // captured by value so that the callback does not depend on the caller's reference.
    const bool hovered = f.hit(r, true, [sp, bar] {
        sp->desk.scrubbing = true;
        scrub(*sp, bar, engine::CursorPosition().X, kTickRate);
    });
    const int x = r.Min.X, X = r.Max.X, cy = r.Min.Y + r.Dy() / 2;
    round(f, normRect(x, cy - 2, X, cy + 2), 2, uiEdge);
    // Multiplies before dividing, in 64 bits, to keep the fraction: position 90 of 360 on a bar
    // 400 wide puts the knob 100 pixels in. The divisor of at least 1 covers a zero length.
    const int h = x + int(int64_t(X - x) * p / std::max<int64_t>(n, 1));
    round(f, normRect(x, cy - 2, h, cy + 2), 2, uiAmber);
    dot(f, h, cy, uiAmber, 4.5);
    if (hovered || s.desk.scrubbing) {
        f.hint = "ドラッグで再生位置を移動";
        dot(f, h, cy, uiText, 6);
    }
}

void loopButton(uiFrame& f, const poseList& list, modelDesk& desk, const Rect& r) {
    const bool poses = !list.poses.empty();
    const base::RGBA color = !poses ? uiTextMuted : desk.once ? uiTextSoft : uiAmber;
    modelDesk* d = &desk;
    if (button(f, r, "", controlQuiet, poses, [d] { d->once = !d->once; }))
        f.hint = desk.once ? "1 回再生  ·  クリックでループ" : "ループ再生  ·  クリックで 1 回再生";
    icon(f, "Repeat", r.Min.X + 9, r.Min.Y + 7, 18, color);
    // The label needs the expanded layout's 84 pixel switch; the compact one is 36 wide and shows
    // the icon alone, with its colour telling the two modes apart.
    if (r.Dx() > 40) text(f, r.Min.X + 36, r.Min.Y, r.Dx() - 37, r.Dy(), desk.once ? "1 回" : "ループ", 13, color);
}

// Resetting a slot drops both its surface and its hold on the source document, so the next request
// for that frame renders it again.
void clearActors(modelDesk& desk) {
    for (auto& a : desk.actors) a = {};
}

const engine::Image& renderActor(studio& s) {
    modelDesk& d = s.desk;
    // Static because the function returns a reference, which must stay valid after the call; the
    // caller tests the image before drawing it.
    static const engine::Image none;
    if (!s.orbit) return none;
    const int64_t j = std::clamp<int64_t>(s.flipbook.poseIndex, 0, lastFrame(s));
    // The key is the unpainted document, also when painted edges are shown: the edge settings are
    // part of the look compared below. The slot shares ownership of it, so a new document cannot
    // turn up at the same address and pass for the cached one.
    const std::shared_ptr<const voxel::Document> source =
        j == 0 ? std::shared_ptr<const voxel::Document>(s.model.doc) : s.flipbook.poses[size_t(j - 1)];
    const bool cache = caching(s);
    const stripLook look = actorLook(s);
    // One look covers all slots, so a single change, such as turning the desk's camera, discards
    // every frame rather than just the current one.
    if (!(look == d.actorLook)) {
        clearActors(d);
        d.actorLook = look;
    }
    actorFrame& slot = d.actors[size_t(j)];
    // A hit needs the same document as well as a surface, since adding or removing poses can put
    // another document at the same index.
    if (cache && slot.source == source && slot.surface) return slot.surface;

    if (!d.actorView) d.actorView = std::make_unique<orbitViewport>(sharingShaders(*s.orbit));
    orbitViewport& v = *d.actorView;
    followView(v, *s.orbit);
    const auto shown = poseAt(s, j);
    // Uploads only when the model itself changes. A frame that merely misses the cache after a
    // change of look keeps the uploaded model, and followView has already marked what must be
    // drawn anew.
    if (v.uploadedFrom != shown.get()) {
        v.upload(*shown);
        // Every pose shares Main's grid, so Main's framing keeps the set still while it plays.
        v.geometry = measureGame(*s.model.doc);
        v.zoom = 0.86;
        v.zoom = v.sheetZoom();
        v.dirty = true;
    }
    v.render();
    // Without the cache the caller gets the view's own surface, which the next render overwrites,
    // so the reference is good for immediate drawing and not for keeping.
    if (!cache) return v.surface;
    if (!slot.surface) slot.surface = engine::Image::New(480, 270);
    engine::DrawImageOptions op;
    // Copy replaces the pixels, alpha included. A slot's surface is reused when its source
    // changes, and blending would let the former pose show through transparent parts.
    op.Mode = engine::Blend::Copy;
    slot.surface.DrawImage(v.surface, op);
    slot.source = source;
    return slot.surface;
}

void diorama(uiFrame& f, studio& s, const deskLayout& d) {
    const Rect M = d.monitor, P = d.player, dock = s.layout.dock;
    const bool expanded = s.desk.expanded;
    studio* sp = &s;
    // A hit area without an action over the whole card, laid down before the player and the
    // buttons add theirs.
    f.hit(M, true, nullptr);
    const bool motion = motionShown(s.game.get());
    if (expanded) {
        fill(f, M, uiShade);
        frame(f, M, uiLine);
        round(f, dock, 8, uiPanel);
        // A motion counts as playable even without poses, because togglePlayback hands over to the
        // motion desk before it looks at the pose list.
        const bool canPlay = !s.flipbook.poses.empty() || motion;
        if (f.hit(P, canPlay, [sp] { togglePlayback(*sp); }) && canPlay)
            f.hint = "クリックまたは Space で再生・一時停止";
    } else {
        if (f.hit(P, true, [sp] { showDiorama(*sp, true); }))
            f.hint = "クリックでジオラマを拡大    ·    ⌘ / Ctrl D";
        if (f.dst) {
            base::RGBA shadow = uiShade;
            shadow.A = 100;
            // The shadow is given in straight alpha; the engine draws premultiplied.
            shadow.R = uint8_t(shadow.R * 100 / 255);
            shadow.G = uint8_t(shadow.G * 100 / 255);
            shadow.B = uint8_t(shadow.B * 100 / 255);
            round(f, normRect(M.Min.X - 4, M.Min.Y - 2, M.Max.X + 4, M.Max.Y + 6), 10, shadow);
        }
        round(f, M, 8, uiEdge);
        round(f, inset(M, 1), 7, uiPanel);
        icon(f, "Layers", M.Min.X + 12, M.Min.Y + 10, 16, uiTextSoft);
        text(f, M.Min.X + 36, M.Min.Y, 66, 36, "ジオラマ", 14, uiText);
        // The title begins 110 pixels in and ends 44 before the card's right edge, just short of
        // the expand button, which starts at 42.
        text(f, M.Min.X + 110, M.Min.Y, M.Dx() - 154, 36,
             motion ? s.game->motion.title() : "Main  /  " + title(s.workspace, s.model), 12, uiTextSoft);
    }
    if (f.dst && s.orbit) {
        // A set of several layers, or one playing a motion, is composed by the set; Main alone
        // plays from the actor frames.
        if (s.game && (s.game->layers.size() > 1 || motion)) {
            drawSet(s, *f.dst, P);
        } else {
            const engine::Image& picture = renderActor(s);
            // The picture is empty when renderActor has no viewport to work from, and then just
            // the frame is drawn.
            if (picture) drawScaled(*f.dst, picture, P, 1);
        }
        frame(f, normRect(P.Min.X - 1, P.Min.Y - 1, P.Max.X + 1, P.Max.Y + 1), uiLine);
    }
    if (expanded)
        iconButton(f, d.expand, "Minimize", "モデルに戻る  ·  Esc", uiText, true, [sp] { showDiorama(*sp, false); });
    else
        iconButton(f, d.expand, "Maximize", "ジオラマを拡大", uiText, true, [sp] { showDiorama(*sp, true); });

    const int left = expanded ? dock.Min.X : M.Min.X, right = expanded ? dock.Max.X : M.Max.X;
    // The length is tested on the motion itself, since playbackPosition reports at least 1 and
    // would make an empty motion look playable. The branches return in order of precedence, so an
    // open motion hides the flip-book's controls even when there are poses.
    if (motion && s.game->motion.length() > 0) {
        motionMonitor(f, s, expanded, d);
        return;
    }
    if (motion) {
        text(f, left + 15, d.play.Min.Y, right - left - 180, 32, "静止中  ·  " + s.game->motion.title(), 13, uiTextSoft);
        button(f, normRect(right - 154, d.play.Min.Y, right - 14, d.play.Min.Y + 32), "モーションを開く",
               controlStandard, true, [sp] { enterMotion(*sp); });
        if (expanded) sequenceBox(s, f, normRect(left + 15, d.play.Min.Y + 54, left + 295, d.play.Min.Y + 90));
        return;
    }
    if (!s.flipbook.poses.empty()) {
        if (expanded) {
            transport(f, s, d.play);
            poseStrip(f, s, dock,
                      "Space  再生・停止    ·    ←  →  コマ送り    ·    モーションで長さや合図を調整できます");
        } else {
            iconButton(f, d.play, s.flipbook.playing ? "Pause" : "Play", s.flipbook.playing ? "一時停止  ·  Space" : "再生  ·  Space",
                       uiText, true, [sp] { togglePlayback(*sp); });
            // The read-out ends 106 pixels after the play button, and the compact track starts at
            // 110.
            text(f, d.play.Max.X + 4, d.play.Min.Y, 102, d.play.Dy(), playbackTime(s.flipbook, s.game.get()), 13,
                 uiText);
        }
        seekBar(f, s, d.track);
        loopButton(f, s.flipbook, s.desk, d.loop);
        return;
    }
    text(f, left + 15, d.play.Min.Y, 180, 32, "静止中  ·  ポーズ未設定", 13, uiTextSoft);
    button(f, normRect(right - 150, d.play.Min.Y, right - 14, d.play.Min.Y + 32), "モーションを追加", controlStandard,
           true, [sp] { enterMotion(*sp); });
    if (expanded) poseStrip(f, s, dock, "Main と同じ寸法の素材を追加すると、セット内で再生できます");
}

// Works from the horizontal pointer position alone, so the drag goes on when the pointer leaves
// the bar; scrub clamps it at both ends.
bool updateScrub(studio& s, const deskLayout& d) {
    if (!s.desk.scrubbing) return false;
    // The release tick returns false, which leaves that tick's input to the other handlers.
    if (!engine::IsMouseButtonPressed(engine::MouseButton::Left)) {
        s.desk.scrubbing = false;
        return false;
    }
    scrub(s, d.track, engine::CursorPosition().X, kTickRate);
    return true;
}

}  // namespace kubra::editor
