// The desk's studio view names kubra::studio, so it comes before the window's studio record.
#include "editor/game/set_motion.h"
#include "editor/game/game_export.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <set>

#include "editor/game/frame_export.h"
#include "editor/game/geometry.h"
#include "editor/shell/studio.h"
#include "editor/stage/stage_compose.h"
#include "editor/stage/stage_studio.h"
#include "engine/image.h"

namespace kubra::editor {

namespace {

using animation::Clip;
using gamepack::Pixel;
using packRect = gamepack::Rect;

// These seven sockets are measured for every actor frame; placement() then lets the frame's own
// sockets replace entries of the same name.
constexpr const char* kSocketNames[] = {"foot", "body", "head", "hand", "mouth", "back", "top"};

packRect rect3(double x, double y, double w, double h) { return {round3(x), round3(y), round3(w), round3(h)}; }

// Creates the render stage on first use and keeps it in the studio, so successive frames work with
// the same renderer and its players.
motionStage& stageOf(studio& s) {
    if (!s.stageRender) s.stageRender = std::make_shared<motionStage>();
    return *s.stageRender;
}

// The builder takes the stage's picture with premultiplied alpha; the read-back gives
// straight alpha, which multiplies back exactly.
base::Image premultiplied(base::Image img) {
    uint8_t* p = img.Pix.data();
    for (size_t i = 0; i < img.Pix.size(); i += 4) {
        const unsigned a = p[i + 3];
        if (a == 255) continue;
        // Adding 127 before dividing rounds to the nearest value: colour 200 at alpha 128 gives
        // (25600 + 127) / 255 = 100. At alpha 255 the formula returns the colour unchanged, which
        // is why opaque pixels are skipped.
        for (size_t k = 0; k < 3; ++k) p[i + k] = uint8_t((p[i + k] * a + 127) / 255);
    }
    return img;
}

// Puts the renderer's extra turn back to 0 on every way out.
struct turnGuard {
    motionRenderer& r;
    ~turnGuard() { r.turn = 0; }
};

}  // namespace

// 0.0625 becomes 62.5, then 63, then 0.063; -0.0625 becomes -0.063.
double round3(double v) { return std::round(v * 1000) / 1000; }

// A string other than the three tested, "+x" and the empty string included, gets the last value.
double facingYaw(const std::string& facing) {
    if (facing == "+y") return 0;
    if (facing == "-x") return std::numbers::pi / 2;
    if (facing == "-y") return -std::numbers::pi;
    return -std::numbers::pi / 2;
}

// Projects all eight corners and takes their extremes, because a turned cuboid can have any corner
// outermost. Each bit of i picks Max or Min on one axis: i = 5 is Max.X, Min.Y, Max.Z. Corner 0
// seeds the extremes, so the initial zeros never widen the rectangle.
packRect projectedBounds(const orbitViewport& v, double originX, double originY, const animation::Bounds& b) {
    double lx = 0, ly = 0, hx = 0, hy = 0;
    for (int i = 0; i < 8; ++i) {
        const std::array<double, 3> p = {i & 1 ? b.Max.X : b.Min.X, i & 2 ? b.Max.Y : b.Min.Y, i & 4 ? b.Max.Z : b.Min.Z};
        const projected q = project(v, p);
        if (i == 0) {
            lx = hx = q.x;
            ly = hy = q.y;
            continue;
        }
        lx = std::min(lx, q.x);
        hx = std::max(hx, q.x);
        ly = std::min(ly, q.y);
        hy = std::max(hy, q.y);
    }
    return rect3(lx - originX, ly - originY, hx - lx, hy - ly);
}

// Projects one origin point to the screen and expresses all sockets and rectangles as pixel
// offsets from it. Rectangles come from the profile or clip where these define them, otherwise
// from proportions of the actor's height. player.view must be set, since it is dereferenced
// unchecked.
gamepack::Placement placement(const motionPlayer& player, const animation::Library& lib, const Clip& clip, int64_t tick,
                              gamepack::Track& track, const motionFrame& frame) {
    gamepack::Placement pl;
    const orbitViewport& v = *player.view;
    static const animation::Profile none;
    const animation::Profile* found = lib.ProfileOf(clip.Role);
    const animation::Profile& prof = found ? *found : none;
    // The player's pivot is the reference point unless the profile names an "origin" socket, which
    // then takes precedence.
    animation::Point origin = player.pivot;
    if (auto it = prof.Sockets.find("origin"); it != prof.Sockets.end()) origin = it->second;
    const projected o = project(v, {origin.X, origin.Y, origin.Z});
    const double sx = o.x, sy = o.y;
    // The actor's height in stage pixels. The floor of 2 keeps the fallback rectangles from
    // collapsing when the projected scale is tiny or zero.
    const double size = std::max(2.0, o.scale * player.height);
    const double f = clip.Reverse ? -1 : 1;
    // A point one model unit from the origin along the clip's axis, on the negative side for a
    // reversed clip. Its projection shows where that step leads on screen.
    animation::Point fwd = origin;
    (clip.Axis == "y" ? fwd.Y : fwd.X) += f;
    const projected q = project(v, {fwd.X, fwd.Y, fwd.Z});
    // Travel and advance belong to the whole track, so they are measured once. If an unreversed
    // unit step covers (3, 1) pixels and Travel is 4, Advance is (12, 4).
    if (tick == 0) {
        track.Travel = clip.Distance(player.height);
        track.Advance = {round3(f * (q.x - sx) * track.Travel), round3(f * (q.y - sy) * track.Travel)};
    }
    pl.Pivot = {round3(sx), round3(sy)};
    // The side of the screen the clip heads for: 1 for right, -1 for left. Movement straight
    // toward or away from the camera counts as right.
    const double g = q.x - sx >= 0 ? 1 : -1;
    for (const char* name : kSocketNames) {
        const point2 p = frame.socket(name, g);
        pl.Sockets[name] = {round3(p.x - sx), round3(p.y - sy)};
    }
    // Runs after the fixed names so that the frame's own values win. "origin" is left out because
    // the offsets are measured from the reference point already chosen above.
    for (const auto& [name, p] : frame.sockets)
        if (name != "origin") pl.Sockets[name] = {round3(p.x - sx), round3(p.y - sy)};

    if (prof.Hurt) {
        pl.Hurt = projectedBounds(v, sx, sy, *prof.Hurt);
    } else {
        // Without a profile cuboid the rectangle is centred on the body socket: at size 100 it is
        // 38 wide and 82 high, starting 19 left of and 41 above that point.
        const point2 b = frame.socket("body", g);
        pl.Hurt = rect3(b.x - sx - 0.19 * size, b.y - sy - 0.41 * size, 0.38 * size, 0.82 * size);
    }
    pl.Ground = prof.Ground ? projectedBounds(v, sx, sy, *prof.Ground)
                            : rect3(-0.18 * size, -0.07 * size, 0.36 * size, 0.14 * size);
    if (clip.Hit) {
        // The window is half open: Start 3 and End 5 hit on ticks 3 and 4. A clip with its own Hit
        // never falls back to cues, even outside the window.
        if (tick >= clip.Hit->Start && tick < clip.Hit->End)
            pl.Hit = projectedBounds(v, sx, sy, animation::Bounds{clip.Hit->Min, clip.Hit->Max});
    } else if (clip.GameKind() == "attack") {
        // Finds the latest cue at or before this tick; the early break relies on cues being in
        // ascending tick order. With "impact" at 6 and another cue at 9, ticks 6 to 8 carry a hit
        // rectangle around the hand.
        std::string last;
        for (const auto& m : track.Cues) {
            if (m.Tick > tick) break;
            last = m.Cue;
        }
        if (last == "impact") {
            const point2 h = frame.socket("hand", g);
            pl.Hit = rect3(h.x - sx - 0.14 * size, h.y - sy - 0.14 * size, 0.28 * size, 0.28 * size);
        }
    }
    return pl;
}

// Everything is checked and laid out before s.frames is set, so an error up to the opening of the
// archive leaves no export running.
base::Result<void> beginGamePackFor(studio& s, const std::string& path, gameSelection sel) {
    if (s.frames) return base::Error("すでに書き出し中です");
    if (!s.game || !s.game->motion.book) return base::Error("動作か演出を登録してください");
    // Role 0 takes one direction only; 4 or 8 directions need a named role.
    if ((sel.directions != 1 && sel.directions != 4 && sel.directions != 8) || (sel.role == 0 && sel.directions != 1))
        return base::Error("複数方向は対象モデルと 4 または 8 方向を指定してください");
    // Holding the shared pointer keeps this library alive while tracks are laid out, and the same
    // one goes to the frame export, so the identifiers and tick counts stay matched to it.
    const std::shared_ptr<const animation::Library> book = s.game->motion.book;
    const animation::Library& lib = *book;
    const motionCast cast = castOf(s.game.get(), s.model, s.workspace);
    const animation::Roles roles = cast.sizes();
    TRY(lib.Validate(roles));
    TRY(lib.CheckModels(roles));

    // The actors: Main's layer first, then the other layers but the stage.
    std::map<int64_t, gamepack::Actor> actors;
    for (const motionActor& a : cast.actors) {
        if (sel.role != 0 && a.role != sel.role) continue;
        if (actors.contains(a.role)) continue;
        gamepack::Actor actor;
        actor.Name = cast.roleName(a.role);
        for (const gameLayer& layer : s.game->layers)
            if (layer.role == a.role) {
                // Main's layer carries no document of its own, so its revision is read from the
                // studio's current model. Another layer without a document gets an empty revision.
                const bool main = layer.view == s.game->main;
                actor.Revision = main ? s.model.doc->Revision() : layer.doc ? layer.doc->Revision() : std::string();
                break;
            }
        if (const animation::Profile* p = lib.ProfileOf(a.role)) actor.Profile = *p;
        actors.emplace(a.role, std::move(actor));
    }
    // A role-less layer is no actor of the pack.
    actors.erase(0);
    if (actors.empty()) return base::Error("指定されたモデルは演者ではありません");

    // Every used identifier, so that extra directions take fresh ones.
    std::set<int64_t> used;
    for (const Clip& c : lib.ClipList()) used.insert(c.ID);
    for (const auto& q : lib.SequenceList()) used.insert(q.ID);
    int64_t next = 0;
    // Counts upward past used identifiers: with 1, 2 and 4 used it returns 3, 5, 6. Results need
    // not be added to the set because next never goes back.
    auto fresh = [&] {
        do ++next;
        while (used.contains(next));
        return next;
    };

    std::vector<gamepack::Track> tracks;
    int64_t count = 0;
    // Directions are the outer loop, so direction 0 of every clip comes first and keeps the clip's
    // own identifier.
    for (int64_t j = 0; j < sel.directions; ++j)
        for (const Clip& c : lib.ClipList()) {
            if (!actors.contains(c.Role)) continue;
            gamepack::Track t;
            t.Kind = c.GameKind();
            t.ID = c.ID;
            t.Role = c.Role;
            t.Name = c.Name;
            t.Ticks = c.Ticks;
            t.Loop = c.Loop;
            t.Cues = lib.Markers({c.Event(0, 0)});
            t.Authored = c.Kind == "poses";
            const animation::Profile* p = lib.ProfileOf(c.Role);
            if (t.Authored && (c.Action == "walk" || c.Action == "run") && p && !p->Contacts.empty())
                t.PoseStarts = c.PoseStarts(c.Ticks);
            if (sel.directions > 1) {
                // Motion keeps the clip's identifier because ID is replaced for later directions;
                // drawGamePack() finds the clip through Motion.
                t.Motion = c.ID;
                t.Direction = j;
                t.Directions = sel.directions;
                if (j > 0) t.ID = fresh();
            }
            // The sum is the frame total given to openFrameExport(): a 12-tick clip in 4
            // directions adds 48.
            count += c.Ticks;
            tracks.push_back(std::move(t));
        }
    if (sel.role == 0)
        for (const auto& q : lib.SequenceList()) {
            const int64_t n = lib.Duration(q);
            // An empty sequence must not become a track, since drawGamePack() adds a frame before
            // it compares the tick with the length.
            if (n <= 0) continue;
            gamepack::Track t;
            t.Kind = "sequence";
            t.ID = q.ID;
            t.Name = q.Name;
            t.Ticks = n;
            t.Loop = q.Loop;
            if (q.Events) {
                t.Cues = lib.Markers(*q.Events);
                t.Events = *q.Events;
            }
            count += n;
            tracks.push_back(std::move(t));
        }

    auto fx = TRY(openFrameExport(s.outputs, path, count, book));
    auto pack = std::make_shared<gameExport>();
    // Copied here because the builder takes the original by move below; drawGamePack() walks this
    // copy.
    pack->tracks = tracks;
    pack->yaw = facingYaw(lib.Facing(sel.role));
    fx->pack = pack;
    // Set before the builder is made, so that a failure there can be wound up through endFrames()
    // like any running export.
    s.frames = fx;
    auto builder = gamepack::Builder::New(*fx->archive, std::move(actors), std::move(tracks));
    if (!builder) return endFrames(s.frames, s.stageRender.get(), s.bench.status, builder.error());
    pack->builder = std::make_unique<gamepack::Builder>(std::move(*builder));
    return {};
}

// Draws the frame at pack.index and pack.tick, then moves that cursor on. The cursor advances only
// after the builder has accepted the frame, and the last frame also finishes the pack. A further
// call returns the error for too many frames.
base::Result<gameFrame> drawGamePack(studio& s, gameExport& pack) {
    motionRenderer& r = stageOf(s).renderer;
    turnGuard guard{r};
    r.turn = 0;
    if (pack.index >= pack.tracks.size() || !s.frames || !s.frames->book || !s.game)
        return base::Error("ゲーム用コマが多すぎます");
    const std::shared_ptr<const animation::Library>& book = s.frames->book;
    gamepack::Track& track = pack.tracks[pack.index];
    const stageSource src{.game = s.game.get(), .edited = s.model.doc, .edges = s.edges.settings, .book = book};
    gamepack::Placement pl;
    if (track.Role != 0) {
        const Clip* clip = book->Clip(track.Directions >= 2 ? track.Motion : track.ID);
        if (!clip) return base::Error("ゲーム用の動作・演出が不正です");
        // Main's yaw is subtracted because the turn is relative to the current camera. With 4
        // directions, direction 1 adds 2π / 4, a quarter turn, to the base yaw. A single-direction
        // track keeps a turn of 0.
        if (track.Directions >= 2)
            r.turn = pack.yaw + double(track.Direction) * 2 * std::numbers::pi / double(track.Directions) - s.game->main->yaw;
        animation::Sample sample;
        sample.Clip = clip;
        sample.Source = sample.Target = clip->Role;
        sample.Tick = pack.tick;
        sample.Duration = clip->Ticks;
        const motionFrame frame = composeTimeline(r, src, {sample}, clip->Role, nullptr, 0);
        auto player = r.players.find(playerKey(clip->Role, false));
        if (player == r.players.end() || !player->second.view)
            return base::errorf("「{}」の {} コマ目にモデルがありません", track.Name, pack.tick);
        pl = placement(player->second, *book, *clip, pack.tick, track, frame);
        // Must follow placement(), which fills in both values at tick 0, and precedes the track's
        // first Add().
        if (pack.tick == 0) TRY(pack.builder->SetTravel(track.Travel, track.Advance));
    } else {
        const animation::Sequence* seq = book->Sequence(track.ID);
        if (!seq) return base::Error("ゲーム用の動作・演出が不正です");
        composeSequence(r, src, *seq, pack.tick);
        // A sequence has no single actor to measure, so its pivot is the centre of the 480 × 270
        // canvas and no sockets or rectangles are filled in.
        pl.Pivot = {240, 135};
    }
    TRY(pack.builder->Add(premultiplied(s.game->scene.ReadPixels()), pl));
    gameFrame out{.track = track.Name};
    if (++pack.tick >= track.Ticks) {
        ++pack.index;
        pack.tick = 0;
    }
    if (pack.index >= pack.tracks.size()) {
        out.finished = true;
        // The builder's result travels in outcome, so a failure to finish still reaches the caller
        // as a finished frame, not as a failed draw.
        out.outcome = pack.builder->Finish();
    }
    return out;
}

void finishGamePack(motionStage* stage, gameExport&) {
    if (stage) stage->renderer.turn = 0;
}

}  // namespace kubra::editor
