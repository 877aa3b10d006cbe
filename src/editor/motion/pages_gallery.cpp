// The motion gallery overlay: cards of the actors' motions, played when the pointer rests on
// one or all in step, opened in the editor with a click.
#include "editor/game/set_motion.h"  // before the studio, whose name hides the studio namespace
#include "editor/motion/gallery.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "editor/motion/motion_pages.h"
#include "editor/motion/pages.h"
#include "editor/shell/close_flow.h"
#include "editor/shell/studio.h"
#include "editor/shell/workbench.h"
#include "editor/stage/actor_frame.h"
#include "editor/ui/icons.h"
#include "editor/ui/motion.h"
#include "editor/ui/palette.h"
#include "editor/viewport/orbit_viewport.h"

namespace kubra::editor {

using animation::Clip;
using animation::Sample;

namespace {

constexpr base::RGBA kCardFace{0x16, 0x17, 0x18, 255};
constexpr base::RGBA kGalleryDim{0x10, 0x11, 0x12, 192};
// compare, prepare and drawMotionCard all pass this scale to actorFrame with otherwise like
// arguments, so the frames prepared ahead are of the same kind as those the cards draw.
constexpr double kCardScale = 0.88;

// The first layer with the role that is not the stage. Null when the role has no such layer;
// callers then skip the sample or the card.
const gameLayer* layerOf(const gameView& g, int64_t role) {
    for (const gameLayer& l : g.layers)
        if (l.role == role && l.view != g.stage) return &l;
    return nullptr;
}

stageSource sourceOf(gameView& game, const mainModel& model, const edgeInspector& edges) {
    return {.game = &game, .edited = model.doc, .edges = edges.settings, .book = game.motion.book};
}

// A soft glow on a dark ground. The mix weight is 1 at the centre (240, 135) and falls off with
// distance; in the corner (0, 0) it is exp(−(0.505 + 1.306)), about 0.16.
base::Image backdropPixels() {
    base::Image img(480, 270);
    const base::RGBA dark{0x1c, 0x1e, 0x21, 255}, light{0x41, 0x45, 0x4c, 255};
    for (int y = 0; y < 270; ++y)
        for (int x = 0; x < 480; ++x) {
            const double dy = (y - 135) / 190.0, dx = (x - 240) / 210.0;
            img.at(x, y) = mixUI(dark, light, std::exp(-(dy * dy + dx * dx)));
        }
    return img;
}

// The key index active at tick k of a pose list of T ticks.
int64_t keyAt(const Clip& c, int64_t k, int64_t T) {
    // The clip's length may differ from the sum of its keys, so k is first scaled to key ticks.
    // With keys of 2, 3 and 5 ticks and T = 20, tick 7 becomes 7 · 10 / 20 = 3; the first key uses
    // up 2 of it and the remaining 1 falls in key 1. The result is 0 when there are no keys or k
    // lies past the end.
    int64_t total = 0;
    for (const animation::Key& key : c.Keys) total += key.Ticks;
    int64_t pos = k * total / std::max<int64_t>(T, 1);
    for (size_t i = 0; i < c.Keys.size(); ++i) {
        if (c.Keys[i].Ticks > pos) return int64_t(i);
        pos -= c.Keys[i].Ticks;
    }
    return 0;
}

}  // namespace

// Drops everything tied to the clips on show: rendered frames, the queue of samples with its
// pointers to clips, and the count of ready cards. The next draw passes build them up again.
void motionGallery::clear() {
    renderer.clear();
    backdrop = {};
    ready = 0;
    loaded = comparing = playing = false;
    pending.reset();
    queued = 0;
    tick = hover = elapsed = 0;
}

// The first call enters the comparison and starts it; later calls only pause and resume, since
// comparing stays set until individual or clear.
void motionGallery::toggle() {
    comparing = true;
    playing = !playing;
}

void motionGallery::compare(gameView* game, const mainModel& model, const edgeInspector& edges,
                            const std::vector<const Clip*>& clips) {
    // Only on entering the comparison: the first sample of each role is rendered right here, and
    // the rest is left to prepare. Pausing and resuming find comparing set and go straight to
    // toggle.
    if (!comparing && !loaded && game) {
        const stageSource src = sourceOf(*game, model, edges);
        std::vector<int64_t> roles;
        for (const Sample& sample : comparisonPoses(clips)) {
            if (std::find(roles.begin(), roles.end(), sample.Source) != roles.end()) continue;
            roles.push_back(sample.Source);
            if (const gameLayer* layer = layerOf(*game, sample.Source))
                actorFrame(renderer, src, sample, false, nullptr, 0, kCardScale, *layer);
        }
    }
    toggle();
}

// Returns to single playback but keeps ready and pending. Cards already shown do not fall back to
// the loading text, and a comparison left halfway goes on with the samples still queued.
void motionGallery::individual() {
    comparing = playing = loaded = false;
    tick = hover = elapsed = 0;
}

// Stepping pauses. The tick has no upper limit here because comparedTick wraps it for each clip.
void motionGallery::step(int64_t delta) {
    playing = false;
    tick = std::max<int64_t>(tick + delta, 0);
}

void motionGallery::advance() { ++tick; }

void motionGallery::prepare(gameView& game, const mainModel& model, const edgeInspector& edges,
                            const std::vector<const Clip*>& clips) {
    // Waits until each card of the page has had its first picture, so that the cards appear before
    // the longer preparation begins.
    if (!comparing || loaded || ready < int64_t(clips.size())) return;
    const auto began = std::chrono::steady_clock::now();
    if (!pending) {
        // queued keeps the full count for the progress display, while pending shrinks from its
        // front with each call.
        pending = comparisonPoses(clips);
        queued = pending->size();
        renderer.pageFrames = int64_t(queued);
    }
    const stageSource src = sourceOf(game, model, edges);
    size_t done = 0;
    while (done < pending->size()) {
        const Sample& sample = (*pending)[done];
        if (const gameLayer* layer = layerOf(game, sample.Source))
            actorFrame(renderer, src, sample, false, nullptr, 0, kCardScale, *layer);
        // The clock is read after a sample is done, so each call makes progress even when one
        // frame alone takes longer than the budget of about 8 ms. A sample without a layer counts
        // as done too; otherwise the queue would never empty.
        ++done;
        if (std::chrono::steady_clock::now() - began > std::chrono::nanoseconds(7'999'999)) break;
    }
    pending->erase(pending->begin(), pending->begin() + std::ptrdiff_t(done));
    if (pending->empty()) {
        loaded = true;
        pending.reset();
    }
}

// Cards fill the grid row by row with gaps of 10, starting 18 from the panel's left edge and 60
// below its top, under the header. The index may be one past the last clip, for the create card.
Rect galleryBounds::card(int i) const {
    const int left = panel.Min.X + 18 + (i % columns) * (cardWidth + 10);
    const int top = panel.Min.Y + 60 + (i / columns) * (cardHeight + 10);
    return MakeRect(left, top, left + cardWidth, top + cardHeight);
}

// Picks the columns by count, then the widest 16:9 card that fits both directions, at most 440
// wide, plus a 38 high label band. For 1440 × 900 and 6 clips: 3 columns and 2 rows, 443 by width
// cut to 440, 535 by height, so cards of 440 × 285 in a panel from (32, 124) to (1408, 808). No
// clips still gives one row, so nothing divides by zero.
galleryBounds galleryLayout(int w, int h, int n) {
    galleryBounds b;
    b.columns = n <= 4 ? 2 : n <= 6 ? 3 : n <= 8 ? 4 : n == 9 ? 3 : 4;
    b.rows = std::max(1, (n + b.columns - 1) / b.columns);
    const int byWidth = std::min((w - 10 * b.columns - 80) / b.columns, 440);
    const int byHeight = ((h - 10 * b.rows - 202) / b.rows - 38) * 16 / 9;
    b.cardWidth = std::min(byWidth, byHeight);
    b.cardHeight = b.cardWidth * 9 / 16 + 38;
    const int gw = b.columns * (b.cardWidth + 10);
    const int left = (w - gw - 26) / 2;
    const int gh = b.rows * (b.cardWidth * 9 / 16 + 48);
    const int t = (h - gh - 182) / 2;
    b.panel = MakeRect(left, t + 60, left + gw + 26, t + gh + 154);
    return b;
}

// Ordered by the cast's actors, then by the library's order within each. Actors and clips of role
// 0 are left out; a filter of 0 shows all other roles. The pointers lead into the desk's library
// and last only as long as its clip list is unchanged.
std::vector<const Clip*> galleryClips(const motionDesk& desk, const motionCast& cast) {
    std::vector<const Clip*> out;
    for (const motionActor& a : cast.actors) {
        if (a.role == 0 || (desk.filter != 0 && desk.filter != a.role)) continue;
        for (const Clip& c : desk.library().ClipList())
            if (c.Role == a.role) out.push_back(&c);
    }
    return out;
}

std::vector<Sample> comparisonPoses(const std::vector<const Clip*>& clips) {
    std::vector<Sample> out;
    for (const Clip* c : clips) {
        const int64_t T = std::max<int64_t>(c->Ticks, 1);
        int64_t previous = -1;
        for (int64_t k = 0; k < c->Ticks; ++k) {
            // Keeps only ticks where the picture moves on to a new step: a pose list has one per
            // change of key, other kinds at most 24 spread over the length. For 60 ticks the step
            // is k · 24 / 60, which gives the ticks 0, 3, 5, 8, 10 and so on. A clip of 0 ticks
            // yields none.
            const int64_t step = c->Kind == "poses" ? keyAt(*c, k, T) : k * std::min<int64_t>(T, 24) / T;
            if (k == 0 || step != previous)
                out.push_back({.Clip = c, .Source = c->Role, .Target = c->Role, .Tick = k, .Duration = c->Ticks});
            previous = step;
        }
    }
    return out;
}

// Loops run on their own length, while the others share one cycle of the longest plus 18 ticks and
// hold their last tick until all restart together. With a longest of 60, tick 70 shows 39 of a
// 40-tick clip, and tick 80 shows 80 % 78 = 2.
int64_t comparedTick(const Clip& clip, int64_t tick, int64_t longestOnce) {
    const int64_t T = std::max<int64_t>(clip.Ticks, 1);
    if (clip.Loop) return tick % T;
    return std::min(tick % (longestOnce + 18), T - 1);
}

void drawMotionCard(studio& s, uiFrame& f, const Rect& r, const Clip& clip, int64_t tick) {
    // Without a target there is nothing to draw; hover and clicks are handled by the panel.
    if (!f.dst || !s.gallery) return;
    motionGallery& g = *s.gallery;
    const gameLayer* layer = layerOf(*s.game, clip.Role);
    if (!layer) return;
    const Sample sample{.Clip = &clip, .Source = clip.Role, .Target = clip.Role, .Tick = tick, .Duration = clip.Ticks};
    const motionFrame frame =
        actorFrame(g.renderer, sourceOf(*s.game, s.model, s.edges), sample, false, nullptr, 0, kCardScale, *layer);
    if (!g.backdrop) g.backdrop = engine::Image::FromPixels(backdropPixels());
    engine::Image& world = g.renderer.worldImage();
    // The world image is shared by all cards, so the backdrop is copied over the previous card's
    // picture before anything is blended onto it. Shadow, actor and effect follow in that order,
    // and the finished image is scaled into the card.
    world.DrawImage(g.backdrop, {.Mode = engine::Blend::Copy});
    if (auto player = g.renderer.players.find(playerKey(clip.Role, false));
        player != g.renderer.players.end() && player->second.view) {
        // The frame's geometry is put into a copy, which leaves the player's own view unchanged.
        orbitViewport shadowed = *player->second.view;
        shadowed.geometry = frame.shape;
        s.game->drawShadowOn(world, shadowed);
    }
    drawFrame(world, frame);
    if (clip.Kind == "flicker") g.renderer.drawEffect(sample, true, frame, frame);
    drawScaled(*f.dst, world, r, 1);
}

namespace {

motionGallery& galleryOf(studio& s) {
    if (!s.gallery) s.gallery = std::make_shared<motionGallery>();
    return *s.gallery;
}

// Opens a card's clip alone on its page at the moment the card shows.
void openCard(studio& s, int64_t id, int64_t shown) {
    popup(s, "");
    motionStudio m = motionView(s);
    // Looked up by ID because the click runs after the card was laid out; a clip gone by then just
    // leaves the popup closed.
    const Clip* c = m.desk.library().Clip(id);
    if (!c) return;
    const int64_t role = c->Role;
    m.selectRole(role);
    motionSelection& sel = m.desk.selection;
    sel.tick = 0;
    if (role != 0) {
        sel.page = pageMotions;
        sel.role = role;
        sel.clip = id;
    } else {
        sel.page = pageEffects;
        sel.effect = id;
    }
    m.desk.inSet = false;
    // Seeks last, once page, role and clip are set, so that the tick applies to the clip just
    // opened and not to the former selection.
    m.motionSeek(shown);
    s.bench.status = "選択した動作を開きました    ·    Space で再生";
}

// The clips of the gallery's page, of all the gallery shows.
std::vector<const Clip*> pageOf(const motionDesk& desk, const std::vector<const Clip*>& all) {
    const int64_t pages = std::max<int64_t>(1, (int64_t(all.size()) + 11) / 12);
    const int64_t p = std::clamp<int64_t>(desk.pickerPage, 0, pages - 1);
    return {all.begin() + std::ptrdiff_t(std::min<size_t>(all.size(), size_t(p * 12))),
            all.begin() + std::ptrdiff_t(std::min<size_t>(all.size(), size_t(p * 12 + 12)))};
}

}  // namespace

void clearGallery(motionGallery* gallery) {
    if (gallery) gallery->clear();
}

bool galleryKeys(studio& s) {
    if (s.bench.popup != "motion-gallery" || !s.game) return false;
    motionGallery& g = galleryOf(s);
    const std::vector<const Clip*> all = galleryClips(s.game->motion, castOf(s.game.get(), s.model, s.workspace));
    const int64_t stride = engine::ShiftHeld() ? 6 : 1;
    if (engine::IsKeyJustPressed(engine::Key::Space)) {
        // Space counts as taken even when the gallery is empty, so it does not go on to the
        // caller.
        if (!all.empty()) g.compare(s.game.get(), s.model, s.edges, pageOf(s.game->motion, all));
        return true;
    }
    if (g.comparing && engine::IsKeyJustPressed(engine::Key::ArrowLeft)) {
        g.step(-stride);
        return true;
    }
    if (g.comparing && engine::IsKeyJustPressed(engine::Key::ArrowRight)) {
        g.step(stride);
        return true;
    }
    // The shared tick stands still until all frames are prepared. Advancing is not a key press, so
    // the result stays false.
    if (g.playing && g.loaded) g.advance();
    return false;
}

void motionGalleryPanel(studio& s, uiFrame& f) {
    motionGallery& g = galleryOf(s);
    motionDesk& desk = s.game->motion;
    const motionCast cast = castOf(s.game.get(), s.model, s.workspace);
    const std::vector<const Clip*> all = galleryClips(desk, cast);
    const int64_t pages = std::max<int64_t>(1, (int64_t(all.size()) + 11) / 12);
    const int64_t p = std::clamp<int64_t>(desk.pickerPage, 0, pages - 1);
    const std::vector<const Clip*> clips = pageOf(desk, all);
    const int n = int(clips.size());
    const int w = s.layout.w, h = s.layout.h;
    const galleryBounds b = galleryLayout(w, h, n);
    const int X0 = b.panel.Min.X, Y0 = b.panel.Min.Y, X1 = b.panel.Max.X, Y1 = b.panel.Max.Y;
    if (f.dst && n > 0) {
        // One more card per draw pass, which spreads the first rendering of up to 12 actors over
        // as many passes.
        g.ready = std::min<int64_t>(g.ready + 1, n);
        g.prepare(*s.game, s.model, s.edges, clips);
    }
    fill(f, MakeRect(0, 0, w, h), kGalleryDim);
    menuFrame(f, {X0, Y0}, {X1, Y1});
    text(f, X0 + 18, Y0 + 13, 158, 32, fmt::format("動作一覧    {} 本", all.size()), 17, uiText);
    motionFilterRow(s, f, X0 + 183, Y0 + 13, std::min(X1 - X0 - 372, 642), false);
    if (n > 0) {
        // The action is kept in the frame, so it takes its own copy of the page's clip pointers; a
        // reference to this local list would not outlive the call.
        button(f, MakeRect(X1 - 174, Y0 + 13, X1 - 62, Y0 + 45), "", controlPrimary, true,
               [&s, clips] { galleryOf(s).compare(s.game.get(), s.model, s.edges, clips); });
        icon(f, g.playing ? "Pause" : "Play", X1 - 161, Y0 + 21, 16, uiInk);
        text(f, X1 - 135, Y0 + 13, 70, 32, g.playing ? "一時停止" : g.comparing ? "再開" : "一斉再生", 14, uiInk);
    }
    iconButton(f, MakeRect(X1 - 48, Y0 + 13, X1 - 16, Y0 + 45), "X", "閉じる  ·  Esc", uiTextSoft, true,
               [&s] { popup(s, ""); });
    fill(f, MakeRect(X0 + 18, Y0 + 50, X1 - 18, Y0 + 51), uiLine);
    if (g.comparing && g.loaded) {
        text(f, X0 + 18, Y1 - 38, X1 - X0 - 272, 29, "Space  再生・停止    ·    ← →  コマ送り    ·    クリックでそのコマを開く", 13,
             uiTextSoft);
    } else if (g.comparing) {
        // Before prepare has built a queue, left equals queued and the bar stands at 0. With 50
        // queued and 20 left it shows 60 %.
        const size_t left = g.pending ? g.pending->size() : g.queued;
        const int64_t percent = int64_t(g.queued - left) * 100 / int64_t(std::max<size_t>(g.queued, 1));
        text(f, X0 + 18, Y1 - 38, X1 - X0 - 272, 29, fmt::format("一斉再生を準備中    {} %", percent), 13, uiTextSoft);
        fill(f, MakeRect(X0 + 18, Y0 + 50, X0 + 18 + int(percent) * (X1 - X0 - 36) / 100, Y0 + 52), uiAmber);
    } else {
        text(f, X0 + 18, Y1 - 38, X1 - X0 - 160, 29, "ポインターを置いて再生    ·    クリックでそのコマを開く    ·    Esc で戻る", 13,
             uiTextSoft);
    }
    if (g.comparing) {
        const int right = pages == 1 ? X1 - 18 : X1 - 138;
        button(f, MakeRect(right - 112, Y1 - 38, right, Y1 - 9), "個別に戻る", controlStandard, true,
               [&s] { galleryOf(s).individual(); });
    }
    pager(f, X0 + 18, X1 - 18, Y1 - 38, p, pages, [&s](int64_t to) {
        s.game->motion.pickerPage = to;
        // Without the reset, loaded and ready would still describe the page just left, and prepare
        // would skip the new page's clips.
        clearGallery(s.gallery.get());
    });
    if (n == 0) {
        text(f, X0 + 18, Y0 + 85, X1 - X0 - 36, 32, "このモデルにはまだ動作がありません", 15, uiTextSoft);
        button(f, MakeRect(X0 + 18, Y0 + 131, X0 + 194, Y0 + 166), "このモデルで作成", controlPrimary, true, [&s] {
            const int64_t role = s.game->motion.filter;
            popup(s, "");
            // A filter of 0 means all actors, in which case the desk's selected role stays.
            if (role > 0) motionView(s).selectRole(role);
            popup(s, "motion-new");
        });
        return;
    }
    const int64_t role = desk.filter != 0 ? desk.filter : desk.selection.role;
    // The create card takes the first free cell, so a full grid has none: 5 clips leave one of 3 ×
    // 2 cells, while 4 clips fill 2 × 2.
    if (n < b.columns * b.rows) {
        const Rect r = b.card(n);
        const bool hot = !f.blocked && r.Contains(f.pos);
        f.hit(r, true, [&s, role] {
            popup(s, "");
            motionView(s).selectRole(role);
            popup(s, "motion-new");
        });
        fill(f, r, hot ? uiControlHover : kCardFace);
        frame(f, r, uiLine);
        const int cx = r.Min.X + (b.cardWidth - 150) / 2, cy = r.Min.Y + b.cardHeight / 2;
        text(f, cx + 6, cy - 30, 146, 32, "＋  動作を作成", 16, uiText);
        text(f, cx + 8, cy + 3, 142, 28, cast.roleName(role), 13, uiTextSoft);
    }
    // Taken over this page's clips only, so that the cards on view restart together.
    int64_t longestOnce = 0;
    for (const Clip* c : clips)
        if (!c->Loop) longestOnce = std::max(longestOnce, c->Ticks);
    int64_t hovered = 0;
    for (int i = 0; i < n; ++i) {
        const Clip& c = *clips[size_t(i)];
        const Rect r = b.card(i);
        const int64_t T = std::max<int64_t>(c.Ticks, 1);
        const bool under = !f.blocked && r.Contains(f.pos);
        // A prepared comparison decides first, then the card under the pointer, then the resting
        // tick. A card just entered shows tick 0, since elapsed may still belong to the card
        // before it. A 40-tick clip without loop holds tick 39 while elapsed runs from 40 to 57
        // and starts over at 58.
        int64_t shown = restingTick(c);
        if (g.comparing && g.loaded) shown = comparedTick(c, g.tick, longestOnce);
        else if (under && g.hover == c.ID) shown = c.Loop ? g.elapsed % T : std::min(g.elapsed % (T + 18), T - 1);
        else if (under) shown = 0;
        if (under) hovered = c.ID;
        const int64_t id = c.ID;
        // shown is captured by value, so a click opens the clip at the very tick the card
        // displayed.
        f.hit(r, true, [&s, id, shown] { openCard(s, id, shown); });
        const int pictureBottom = r.Max.Y - 38;
        const Rect picture = MakeRect(r.Min.X, r.Min.Y, r.Max.X, pictureBottom);
        const base::RGBA lane = laneColor(animation::PresetOf(c.Kind).Channel, c.Role);
        fill(f, r, kCardFace);
        if (i < g.ready) {
            drawMotionCard(s, f, picture, c, shown);
            // The length and the tick stand in the picture's bottom corners, clear of the label band.
            text(f, r.Min.X + 10, pictureBottom - 28, 85, 24, fmt::format("{:.2f} 秒", double(c.Ticks) / 60), 12, uiTextSoft);
            if (g.comparing && g.loaded) {
                text(f, r.Max.X - 59, pictureBottom - 28, 55, 24, fmt::format("{:03d} f", shown), 12, uiTextSoft);
                // Counting shown + 1 makes the bar full at the last tick: at 440 wide and 60
                // ticks, tick 0 gives 7 and tick 59 gives 440.
                fill(f, MakeRect(r.Min.X, pictureBottom - 2, r.Min.X + int((shown + 1) * b.cardWidth / T), pictureBottom),
                     lane);
            }
        } else {
            text(f, r.Min.X + 12, r.Min.Y, b.cardWidth - 24, pictureBottom - r.Min.Y, "読み込み中", 13, uiTextSoft);
        }
        if (under) {
            frame(f, inset(r, -1), uiAmber);
            fill(f, MakeRect(r.Min.X, pictureBottom - 3, r.Min.X + int((shown + 1) * b.cardWidth / T), pictureBottom),
                 uiAmber);
        } else if (desk.selection.page == pageMotions && desk.selection.clip == c.ID) {
            frame(f, inset(r, -1), uiEdge);
        }
        icon(f, c.Loop ? "Repeat" : "Play", r.Min.X + 9, pictureBottom + 11, 16, lane);
        // Name and role share the card's width less 45, split 56 to 44. At 440 wide the name gets
        // 221 from x 32 and the role 173 ending 9 before the right edge, which leaves a small gap
        // between them.
        text(f, r.Min.X + 32, pictureBottom, (56 * b.cardWidth - 2520) / 100, 38, c.Name, 14, under ? uiAmber : uiText);
        const int roleWidth = (44 * b.cardWidth - 1980) / 100;
        text(f, r.Max.X - roleWidth - 9, pictureBottom, roleWidth, 38, cast.roleName(c.Role), 12, uiTextSoft);
    }
    if (!f.dst) {
        // Hover time moves on only in the pass without a target, so drawing does not speed up
        // playback. The comparison with g.hover must come before hover is replaced; entering
        // another card or leaving all of them resets the count to 0.
        g.elapsed = hovered != 0 && hovered == g.hover ? g.elapsed + 1 : 0;
        g.hover = hovered;
    }
}

}  // namespace kubra::editor
