// Stage guides over the player while a model motion is edited alone: the socket to show, the
// distance walked per cycle, and the shown frame's areas, pivot and socket as the game pack
// measures them; and the socket switchers of an effect on the effects page. The guides draw
// into the window only, never into the set's scene image.
#include "editor/game/set_motion.h"  // before the studio, whose name hides the studio namespace
#include "editor/motion/pages.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "editor/game/game_export.h"
#include "editor/shell/studio.h"
#include "editor/stage/actor_frame.h"
#include "editor/stage/stage_direction.h"
#include "editor/stage/stage_studio.h"
#include "engine/path.h"
#include "editor/ui/icons.h"
#include "editor/ui/palette.h"

namespace kubra::editor {

using animation::Clip;
using animation::Library;

namespace {

// The alpha of 236 leaves the panel faintly see-through over the picture. The marker colours are
// opaque here, and frameGuides lowers the alpha itself where it tints an area.
constexpr base::RGBA kGuidePanel{0x14, 0x15, 0x16, 236};
constexpr base::RGBA kGround{0x8f, 0xd9, 0xba, 255};
constexpr base::RGBA kHurt{0x89, 0xcc, 0xff, 255};
constexpr base::RGBA kAttack{0xe7, 0x95, 0x89, 255};
constexpr base::RGBA kAbsent{0x89, 0x8c, 0x90, 255};
constexpr base::RGBA kAmber{0xf2, 0xb1, 0x5e, 255};
// The order is the one the arrows step through, since guideSockets puts these names first and
// unsorted. "hand" and "mouth" must stay listed: guideSocket falls back to them and motionGuides
// relies on finding the result in the list.
constexpr std::string_view kStandardSockets[] = {"hand", "mouth", "back", "head", "body", "foot", "top"};

// The clip travels across the stage (its role left aside).
bool travels(const Clip& c) {
    const std::string kind = c.GameKind();
    // An explicit Travel counts for any kind, so a clip that is neither a walk nor a run still
    // gets the distance panel once a distance is set on it.
    return kind == "walk" || kind == "run" || c.Travel.has_value();
}

// Returns the first layer with the role whose view is not the stage's own, or null. The pointer
// goes into g.layers, so it holds only until that vector changes.
const gameLayer* layerOf(const gameView& g, int64_t role) {
    for (const gameLayer& l : g.layers)
        if (l.role == role && l.view != g.stage) return &l;
    return nullptr;
}

}  // namespace

// Gives the socket after current in a cycle that begins with "", the automatic choice. The fixed
// names come first, then the profile's own names in sorted order. For example "hand" gives
// "mouth", and "foot" gives the first extra name, or "" when there is none.
std::string nextEffectSocket(const Library& lib, const Clip& clip, bool start, int64_t role,
                             const std::string& current) {
    std::vector<std::string> list = {"", "hand", "mouth", "head", "body", "back", "top", "foot"};
    std::vector<std::string> extra;
    if (const animation::Profile* p = lib.ProfileOf(role))
        for (const auto& [name, _] : p->Sockets) {
            // "origin" is never offered, and a profile entry that repeats a fixed name is dropped
            // so the cycle holds no name twice. A duplicate would trap the cycle, because the
            // search below stops at the first match.
            if (name == "origin" || std::find(list.begin(), list.end(), name) != list.end()) continue;
            // The clip holds one socket name for all its uses, so an extra name is offered only if
            // the actor of every event playing this clip has it: the source for the start, the
            // target for the end. A clip that no event plays accepts every name in the profile.
            bool everywhere = true;
            for (const animation::Sequence& q : lib.SequenceList())
                if (q.Events)
                    for (const animation::Event& e : *q.Events)
                        if (e.Clip == clip.ID && !lib.HasSocket(start ? e.Source : e.Target, name)) everywhere = false;
            if (everywhere) extra.push_back(name);
        }
    // Only the extras are sorted, so the fixed names keep their own order ahead of them.
    std::sort(extra.begin(), extra.end());
    list.insert(list.end(), extra.begin(), extra.end());
    const auto at = std::find(list.begin(), list.end(), current);
    // The last name wraps to automatic, and so does a current name that is no longer in the list.
    if (at == list.end() || at + 1 == list.end()) return "";
    return *(at + 1);
}

namespace {

// One button that shows the clip's emitting or receiving socket and moves it to the next on a
// click. The role comes from the desk's preview selection, while the edit goes into the clip
// itself.
void socketSwitch(studio& s, uiFrame& f, const Rect& r, const Clip& clip, bool start) {
    const motionDesk& desk = s.game->motion;
    const Library& lib = desk.library();
    const int64_t role = start ? desk.selection.source : desk.selection.target;
    const std::string& value = start ? clip.Emit : clip.Receive;
    const std::string word = start ? "起点" : "着点";
    std::string shown = value.empty() ? "自動" : value;
    // A name that is neither a built-in anchor nor a socket of the previewed role is shown as
    // unspecified. The stored value is untouched, so previewing another role that has the socket
    // shows the name again.
    if (!value.empty() && !animation::IsAnchor(value) && !lib.HasSocket(role, value)) shown = "未指定";
    const int64_t id = clip.ID;
    // The callback holds the clip's id and a copy of the socket name, not the references used for
    // drawing, and looks the clip up again when it runs. If the id no longer resolves, nothing
    // changes.
    const bool hot = button(f, r, word + "   " + shown, controlStandard, true, [&s, id, start, role, value] {
        motionStudio m = motionView(s);
        const Clip* c = m.desk.library().Clip(id);
        if (!c) return;
        const std::string to = nextEffectSocket(m.desk.library(), *c, start, role, value);
        m.changeClip([start, to](Clip& edited) { (start ? edited.Emit : edited.Receive) = to; });
    });
    if (hot) f.hint = word + "の接続点を切り替え  ·  この効果を使う演出にも反映";
}

// The distance walked per cycle, for the role's current model, with its steps.
void travelPanel(studio& s, uiFrame& f, const Rect& r, const Clip& clip) {
    const int x0 = r.Min.X, y1 = r.Max.Y;
    // Nothing is drawn for a clip that stays in place, nor before the stage has a renderer,
    // because the model's height is read from there.
    if (!travels(clip) || !s.stageRender) return;
    const gameLayer* layer = layerOf(*s.game, clip.Role);
    if (!layer) return;
    // The main view's model is the document open in the editor, so its current edits count; other
    // layers use their own document.
    const voxel::Document* model = layer->view == s.game->main ? s.model.doc.get() : layer->doc.get();
    auto player = s.stageRender->renderer.players.find(clip.Role);
    // A cached player built from another document would give the wrong height, and with it a wrong
    // distance, so the panel is left out until the two match.
    if (player == s.stageRender->renderer.players.end() || player->second.base != model) return;
    const double distance = clip.Distance(player->second.height);
    round(f, MakeRect(x0 + 14, y1 - 88, x0 + 194, y1 - 14), 7, kGuidePanel);
    text(f, x0 + 26, y1 - 83, 90, 26, "1 周の移動", 12, uiTextSoft);
    // Clearing Travel hands the distance back to the clip's own calculation, so the button is
    // enabled only while an explicit value is set.
    button(f, MakeRect(x0 + 118, y1 - 84, x0 + 186, y1 - 57), "自動", controlQuiet, clip.Travel.has_value(),
           [&s] { motionView(s).changeClip([](Clip& c) { c.Travel.reset(); }); });
    auto stepTravel = [&s, distance](int d) {
        // Works in half cells and snaps to that grid. From 3.0 a step up gives round(6 + 1) / 2 =
        // 3.5; from an automatic 3.3 it gives round(6.6 + 1) / 2 = 4.0, and a step down gives 3.0.
        // The clamp uses the same limits that disable the two buttons.
        const double to = std::clamp(std::round(2 * distance + d) / 2, -1024.0, 1024.0);
        motionView(s).changeClip([to](Clip& c) { c.Travel = to; });
    };
    button(f, MakeRect(x0 + 22, y1 - 53, x0 + 52, y1 - 23), "−", controlStandard, distance > -1024,
           [stepTravel] { stepTravel(-1); });
    button(f, MakeRect(x0 + 156, y1 - 53, x0 + 186, y1 - 23), "＋", controlStandard, distance < 1024,
           [stepTravel] { stepTravel(1); });
    text(f, x0 + 61, y1 - 53, 92, 30, fmt::format("{:.1f} セル", distance), 13, uiText);
}

// The frame's areas, pivot and the shown socket (draw pass only).
void frameGuides(uiFrame& f, const Rect& r, const stageGuide& g, const std::string& socket, int64_t tick) {
    const int x0 = r.Min.X, y0 = r.Min.Y, x1 = r.Max.X;
    // May be the end iterator when the pose has no such socket. The status line is drawn
    // regardless, while the offset text and the marker each test for it.
    const auto at = g.place.Sockets.find(socket);
    text(f, x1 - 179, y0 + 45, 153, 21, guideStatus(g, socket), 12, uiTextSoft);
    if (at != g.place.Sockets.end())
        text(f, x1 - 179, y0 + 65, 154, 23, fmt::format("{:+.1f}, {:+.1f} px", at->second[0], at->second[1]), 13,
             uiText);

    round(f, MakeRect(x0 + 14, y0 + 14, x0 + 146, y0 + 130), 7, kGuidePanel);
    text(f, x0 + 26, y0 + 20, 111, 24, fmt::format("判定   {:03d} f", tick), 13, uiText);
    // The area is a pointer to the optional inside the guide, so a row can tell a missing area
    // from one that is present. The guide must outlive the rows, which it does as the caller's
    // reference.
    struct row {
        std::string label;
        const std::optional<gamepack::Rect>* area;
        base::RGBA color;
    };
    const row rows[] = {
        {"接地", &g.place.Ground, kGround},
        {"被弾", &g.place.Hurt, kHurt},
        {g.place.Hit ? "攻撃   有効" : "攻撃   −", &g.place.Hit, kAttack},
    };
    for (int i = 0; i < 3; ++i) {
        // The row's own colour is kept for a present area, even one clipped away entirely, so the
        // legend tells whether the area exists and not whether it is in view.
        base::RGBA color = rows[i].color;
        if (*rows[i].area) {
            const Rect a = guideArea(r, g.place.Pivot, **rows[i].area);
            if (!a.Empty()) {
                // A very low alpha keeps the model readable under overlapping areas; the frame
                // drawn afterwards carries the full colour.
                fill(f, a, {color.R, color.G, color.B, 22});
                frame(f, a, color);
                for (const int x : {a.Min.X, a.Max.X - 2})
                    for (const int y : {a.Min.Y, a.Max.Y - 2}) fill(f, MakeRect(x, y, x + 3, y + 3), color);
            }
        } else {
            color = kAbsent;
        }
        dot(f, x0 + 30, y0 + 58 + 25 * i, color, 3);
        text(f, x0 + 42, y0 + 46 + 25 * i, 98, 24, rows[i].label, 13, color);
    }

    const Point pivot = guidePoint(r, g.place.Pivot, 0, 0);
    // The margin of 10 is wider than the cross's arms of 8 plus the stroke, so the cross is drawn
    // whole or not at all.
    if (inset(r, 10).Contains(pivot)) {
        // Through the pixel's centre, so each line covers its row or column whole.
        const float cx = float(pivot.X) + 0.5f, cy = float(pivot.Y) + 0.5f;
        engine::Path cross;
        cross.MoveTo(cx - 8, cy);
        cross.LineTo(cx + 8, cy);
        cross.MoveTo(cx, cy - 8);
        cross.LineTo(cx, cy + 8);
        // Draws straight into the target, which must not be null here; motionGuides returns before
        // this point when there is none.
        engine::StrokePath(*f.dst, cross, engine::ColorScale::Of(uiText), {.Width = 1.45f});
    }
    if (at != g.place.Sockets.end()) {
        const Point p = guidePoint(r, g.place.Pivot, at->second[0], at->second[1]);
        // The margin of 7 leaves room for the outer disc of radius 6. The three discs go from
        // largest to smallest, as a later one covers the middle of the one before.
        if (inset(r, 7).Contains(p)) {
            dot(f, p.X, p.Y, uiShade, 6);
            dot(f, p.X, p.Y, kAmber, 4);
            dot(f, p.X, p.Y, uiShade, 1.8);
        }
    }
}

}  // namespace

// Maps an offset from the pivot, in a 480 by 270 frame, to a window pixel in r. With r at (100,
// 50) and 960 by 540 in size, pivot (240, 200) and offset (10, -20) give x = 100 + 250 * 2 = 600
// and y = 50 + 180 * 2 = 410.
Point guidePoint(const Rect& r, const gamepack::Pixel& pivot, double sx, double sy) {
    return {r.Min.X + int(std::round((pivot[0] + sx) * r.Dx() / 480)),
            r.Min.Y + int(std::round((pivot[1] + sy) * r.Dy() / 270))};
}

// The area is x, y, width and height relative to the pivot. With the same r and pivot as in
// guidePoint's example, {-10, -40, 20, 40} becomes the rectangle from (560, 370) to (600, 450).
Rect guideArea(const Rect& r, const gamepack::Pixel& pivot, const gamepack::Rect& a) {
    const Point lo = guidePoint(r, pivot, a[0], a[1]);
    // Both corners are rounded as points rather than rounding a width, so two areas that share an
    // edge meet on the same pixel.
    const Point hi = guidePoint(r, pivot, a[0] + a[2], a[1] + a[3]);
    // Taking the smaller and larger coordinate keeps the rectangle well formed when a width or
    // height is negative.
    const Rect cut = MakeRect(std::min(lo.X, hi.X), std::min(lo.Y, hi.Y), std::max(lo.X, hi.X), std::max(lo.Y, hi.Y))
                         .Intersect(r);
    return cut.Empty() ? Rect{} : cut;
}

// Measures the selected tick through the same actorFrame and placement calls for any clip with a
// role on the stage. Gives nothing when the book, the layer, the main view or a player with a view
// is absent, and the caller then draws no frame guides.
std::optional<stageGuide> guideFrame(studio& s, const Clip& clip) {
    if (!s.game || !s.stageRender || !s.game->motion.book) return std::nullopt;
    motionDesk& desk = s.game->motion;
    const gameLayer* layer = layerOf(*s.game, clip.Role);
    if (!layer || !s.game->main) return std::nullopt;
    // The frame the stage shows for the clip alone; the renderer's cache already holds it.
    const std::map<int64_t, animation::Sample> bySource = actorSamples(desk.samples());
    const auto sample = bySource.find(clip.Role);
    const stageSource src{.game = s.game.get(), .edited = s.model.doc, .edges = s.edges.settings, .book = desk.book};
    motionRenderer& renderer = s.stageRender->renderer;
    // A role without a sample at this moment gets a default one, so the model is still measured.
    const motionFrame frame = actorFrame(renderer, src, sample == bySource.end() ? animation::Sample{} : sample->second,
                                         false, nullptr, 0, 0.72, *layer);
    // Looked up after actorFrame, so a player that call adds or replaces is the one used.
    const auto player = renderer.players.find(playerKey(clip.Role, false));
    if (player == renderer.players.end() || !player->second.view) return std::nullopt;
    stageGuide g;
    // Records which sockets came with the frame itself. The placement's map may name others, and
    // guideStatus uses the difference to tell registered from estimated.
    for (const auto& [name, _] : frame.sockets) g.own.insert(name);
    gamepack::Track track;
    track.Cues = desk.cues();
    g.place = placement(player->second, *desk.book, clip, desk.selection.tick, track, frame);
    return g;
}

// The order of the tests matters: the frame's own sockets are also expected among the placed ones,
// so testing the placement first could not tell registered from estimated.
std::string guideStatus(const stageGuide& g, const std::string& socket) {
    if (g.own.contains(socket)) return "登録済み";
    if (!g.place.Sockets.contains(socket)) return "この姿勢では未指定";
    return "自動推定";
}

// Lists the standard names, then the further names from the role's profile and from the clip's
// single poses, sorted. A socket set in just one pose can therefore be chosen too, and shows as
// unspecified on frames that lack it.
std::vector<std::string> guideSockets(const Library& lib, const Clip& clip) {
    std::vector<std::string> list(std::begin(kStandardSockets), std::end(kStandardSockets));
    std::vector<std::string> extra;
    auto take = [&](const animation::Sockets& sockets) {
        for (const auto& [name, _] : sockets)
            if (name != "origin" && std::find(list.begin(), list.end(), name) == list.end() &&
                std::find(extra.begin(), extra.end(), name) == extra.end())
                extra.push_back(name);
    };
    if (const animation::Profile* p = lib.ProfileOf(clip.Role)) take(p->Sockets);
    for (const auto& [_, sockets] : clip.PoseSockets) take(sockets);
    std::sort(extra.begin(), extra.end());
    list.insert(list.end(), extra.begin(), extra.end());
    return list;
}

// Resolves the desk's chosen name for this clip without writing the fallback back. A choice this
// clip lacks is thus kept, and applies again when a clip that has it is selected. The result is
// always a name in guideSockets.
std::string guideSocket(const motionDesk& desk, const Clip& clip) {
    const std::vector<std::string> list = guideSockets(desk.library(), clip);
    if (std::find(list.begin(), list.end(), desk.guideSocket) != list.end()) return desk.guideSocket;
    const animation::Profile* p = desk.library().ProfileOf(clip.Role);
    // A model with a registered mouth but no hand starts on the mouth, where its own data is; all
    // others start on the hand.
    if (p && p->Sockets.contains("mouth") && !p->Sockets.contains("hand")) return "mouth";
    return "hand";
}

// Places the controls first and the measured guides last. The game must be loaded, as it is used
// without a test.
void motionGuides(studio& s, uiFrame& f, const Rect& r) {
    motionDesk& desk = s.game->motion;
    const Clip* clip = desk.selectedClip();
    if (!clip) return;
    const int y0 = r.Min.Y, x1 = r.Max.X;
    // The socket shown, chosen with the arrows.
    const std::vector<std::string> list = guideSockets(desk.library(), *clip);
    const std::string current = guideSocket(desk, *clip);
    // Always a valid index, because guideSocket returns a listed name.
    const int64_t at = std::find(list.begin(), list.end(), current) - list.begin();
    const int64_t n = int64_t(list.size());
    round(f, MakeRect(x1 - 192, y0 + 14, x1 - 14, y0 + 96), 7, kGuidePanel);
    // Adding n before the remainder keeps the index from going negative: from 0 with 7 names, (0 -
    // 1 + 7) % 7 = 6, the last one. The list is captured by value so the callback does not depend
    // on this call's locals.
    iconButton(f, MakeRect(x1 - 186, y0 + 19, x1 - 158, y0 + 47), "ChevronLeft", "前の接続点", uiText, true,
               [&s, list, at, n] { s.game->motion.guideSocket = list[size_t((at - 1 + n) % n)]; });
    iconButton(f, MakeRect(x1 - 48, y0 + 19, x1 - 20, y0 + 47), "ChevronRight", "次の接続点", uiText, true,
               [&s, list, at, n] { s.game->motion.guideSocket = list[size_t((at + 1) % n)]; });
    text(f, x1 - 149, y0 + 19, 97, 28, current, 14, uiText);
    travelPanel(s, f, r, *clip);
    // Without a target there is nothing to draw on, so the measuring is skipped as well; the
    // buttons above are already in place.
    if (!f.dst) return;
    if (const std::optional<stageGuide> g = guideFrame(s, *clip)) frameGuides(f, r, *g, current, desk.selection.tick);
}

// Shows the sockets the kind has a use for: both ends for a bolt or breath, the receiving end for
// a burst, the emitting end for a light or ward. Other kinds get no switch.
void effectSockets(studio& s, uiFrame& f, int x, int y, int w, const Clip& clip) {
    const std::string& k = clip.Kind;
    if (k == "bolt" || k == "breath") {
        socketSwitch(s, f, MakeRect(x, y, x + w / 2 - 3, y + 30), clip, true);
        // Leaves a gap of 6 pixels. With w = 211 the halves are 105, so the left button spans 0 to
        // 102 and the right one 108 to 210, both the same width.
        socketSwitch(s, f, MakeRect(x + w / 2 + 3, y, x + 2 * (w / 2), y + 30), clip, false);
    } else if (k == "burst") {
        socketSwitch(s, f, MakeRect(x, y, x + w, y + 30), clip, false);
    } else if (k == "light" || k == "ward") {
        socketSwitch(s, f, MakeRect(x, y, x + w, y + 30), clip, true);
    }
}

}  // namespace kubra::editor
