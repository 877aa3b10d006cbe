/*
 * Produces the picture of one actor in its current pose, with the screen points of its body, head
 * and sockets. actorFrame picks the player for the role, copies Main's camera into that player's
 * viewport, works out zoom and offset, and looks in the player's cache. Only on a miss does it
 * pose the model, upload and render it, and measure it with locateActor. Cached frames hold only
 * for one camera, framing and library, so a change in any of these drops them before the lookup.
 */
#include "editor/stage/actor_frame.h"

#include <algorithm>
#include <cmath>

#include "animation/rig.h"
#include "editor/game/geometry.h"
#include "editor/viewport/framing.h"
#include "voxel/edges.h"

namespace kubra::editor {

namespace {

point2 screen(const orbitViewport& v, const std::array<double, 3>& p) {
    const projected q = project(v, p);
    return {q.x, q.y};
}

// The diagonal of the model's box: {3, 4, 12} gives 13.
double sizeLength(const std::array<int64_t, 3>& s) {
    return std::sqrt(double(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]));
}

// Looks whose own outline draws ink (3 and 7 solid, 5, 9 and 11 brush, 6 and 15 voxel,
// 8 and 10 tone), and the styled looks from 7 on, which always do.
bool inkDrawn(const orbitViewport& v) {
    if (v.line != 0) return true;
    const int look = v.look;
    return look == 3 || look == 5 || look == 6 || (look >= 7 && look <= 15);
}


}  // namespace

// Estimates the points from the cells alone, measuring heights up from the view's foot, so the
// view must already hold doc. An empty document has height 0 and puts every point at the foot.
motionFrame locateActor(const voxel::Document& doc, const orbitViewport& view) {
    const std::array<double, 3> f = view.geometry.foot;
    double top = f[2];
    int64_t minX = 0, maxX = 0;
    bool any = false;
    for (const auto& [p, _] : doc.Cells) {
        top = std::max(top, double(p.Z + 1));
        minX = any ? std::min(minX, p.X) : p.X;
        maxX = any ? std::max(maxX, p.X) : p.X;
        any = true;
    }
    const double h = top - f[2];
    auto band = [&](double at) {
        // Averages the cells near a fraction of the height. With the foot at 0 and a height of 20,
        // 0.77 gives z = 15.4 and a reach of 1.3, which takes layers 14 to 16. Layer centres lie 1
        // apart, so the minimum of 0.65 still reaches one in a low model.
        const double z = f[2] + at * h, reach = std::max(0.65, 0.065 * h);
        double sx = 0, sy = 0, sz = 0, n = 0;
        for (const auto& [p, _] : doc.Cells) {
            const double cz = double(p.Z) + 0.5;
            if (std::abs(cz - z) > reach) continue;
            sx += double(p.X) + 0.5;
            sy += double(p.Y) + 0.5;
            sz += cz;
            n += 1;
        }
        if (n == 0) return screen(view, {f[0], f[1], z});
        return screen(view, {sx / n, sy / n, sz / n});
    };
    motionFrame m;
    m.shape = view.geometry;
    // A figure much wider than high counts as lying, and its body and head are sought lower. At
    // height 10, X from 0 to 13 is lying, while 0 to 12 is not.
    const bool lying = double(maxX - minX) > 1.2 * h;
    m.body = band(lying ? 0.265 : 0.53);
    m.head = band(lying ? 0.315 : 0.77);
    m.top = band(0.96);
    const projected foot = project(view, f);
    m.foot = {foot.x, foot.y};
    m.radius = std::max(3.0, 0.5 * std::abs(foot.scale * h));
    return m;
}

std::array<int64_t, 2> projectedTravel(const orbitViewport& view, const animation::Point& point,
                                       std::array<double, 2> travel) {
    if (travel[0] == 0 && travel[1] == 0) return {0, 0};
    const projected a = project(view, {point.X, point.Y, point.Z});
    const projected b = project(view, {point.X + travel[0], point.Y + travel[1], point.Z});
    return {std::llround(b.x - a.x), std::llround(b.y - a.y)};
}

// Returns an empty frame when the layer has no model. The set, its Main viewport and the layer's
// view must exist, as they are used unchecked.
motionFrame actorFrame(motionRenderer& r, const stageSource& src, const animation::Sample& sample, bool portrait,
                       const animation::Sequence* sequence, int64_t tick, double scale, const gameLayer& layer) {
    gameView& g = *src.game;
    const orbitViewport& main = *g.main;
    const int64_t role = layer.role;
    // A portrait has its own player, so its different zoom and camera do not keep dropping the
    // frames of the full figure.
    motionPlayer& p = r.players[playerKey(role, portrait)];
    if (!p.view) {
        p.view = setViewport(main);
        p.view->separateAtlases = true;
    }
    orbitViewport& v = *p.view;
    if (p.book != src.book) {
        p.dropFrames();
        p.book = src.book;
    }
    static const animation::Library emptyBook;
    const animation::Library& lib = src.book ? *src.book : emptyBook;

    // The camera of Main, turned as the renderer asks; a portrait is always orthographic.
    orbitViewport& cam = *g.main;
    const double yaw = cam.yaw;
    const bool ortho = cam.ortho, manual = cam.manualProjection;
    // Main's own camera is changed only for the copy and put back right after, so no return may
    // come between the two.
    cam.yaw = yaw + r.turn;
    if (portrait) {
        cam.ortho = true;
        cam.manualProjection = true;
    }
    v.syncCamera(cam);
    cam.yaw = yaw;
    cam.ortho = ortho;
    cam.manualProjection = manual;

    v.setInkWidth(std::clamp(layer.view->inkWidth, 0, 8));

    const bool shownByMain = layer.view == g.main;
    std::shared_ptr<const voxel::Document> model = shownByMain ? std::shared_ptr<const voxel::Document>(src.edited)
                                                               : std::shared_ptr<const voxel::Document>(layer.doc);
    if (!model) return {};

    double zoom = layer.view->zoom;
    engine::Point offset = layer.view->offset;
    if (scale > 0 || portrait || sequence) {
        // These measurements walk the whole model, so they are kept until another document
        // arrives.
        if (model.get() != p.base) {
            p.base = model.get();
            const modelFit fit = homeFit(*model);
            p.focus = fit.centre;
            p.span = fit.span;
            const gameGeometry geo = measureGame(*model);
            p.pivot = {geo.foot[0], geo.foot[1], geo.foot[2]};
            int64_t lo = 0, hi = 0;
            bool any = false;
            for (const auto& [c, _] : model->Cells) {
                lo = any ? std::min(lo, c.Z) : c.Z;
                hi = any ? std::max(hi, c.Z) : c.Z;
                any = true;
            }
            // At least 1, because the portrait divides by it. Layers 0 to 9 give 10.
            p.height = std::max(1.0, any ? double(hi + 1 - lo) : 0.0);
        }
        if (sequence) {
            const animation::Profile* prof = lib.ProfileOf(role);
            animation::Point origin = p.pivot;
            if (prof)
                if (auto it = prof->Sockets.find("origin"); it != prof->Sockets.end()) origin = it->second;
            const auto travel = lib.TravelAt(*sequence, role, tick, p.height);
            // A copy is used for trial projections, leaving the real viewport and its dirty flag
            // alone.
            orbitViewport probe = v;
            probe.dimensions = model->Size;
            probe.zoom = zoom;
            const auto d = projectedTravel(probe, origin, {travel.first, travel.second});
            offset = {int(offset.X + d[0]), int(offset.Y + d[1])};
        }
    }
    if (scale > 0 || portrait) {
        orbitViewport probe = v;
        probe.offset = {0, 0};
        probe.dimensions = model->Size;
        const double size = sizeLength(model->Size);
        if (portrait) {
            double k = 192 / p.height;
            const animation::Profile* prof = lib.ProfileOf(role);
            if (prof && prof->Sockets.contains("mouth") && prof->Sockets.contains("head")) {
                const auto& a = prof->Sockets.at("mouth");
                const auto& b = prof->Sockets.at("head");
                const double d = std::sqrt((a.X - b.X) * (a.X - b.X) + (a.Y - b.Y) * (a.Y - b.Y) + (a.Z - b.Z) * (a.Z - b.Z));
                // A height of 64 gives 192 / 64 = 3; sockets 10 apart raise that to 4.6. The
                // sockets can raise it to 6 at most, and a larger value means a smaller zoom.
                k = std::max(192 / p.height, std::min(6.0, 46 / std::max(1.0, d)));
            }
            zoom = std::clamp(270 / (k * 0.82 * size * 1.12), 0.12, 6.0);
            // Keeps the last offset so that the comparison below sees only a change of zoom; the
            // head is centred after the upload.
            offset = v.offset;
        } else {
            double s = scale, lower = 0;
            for (const auto& c : lib.ClipList()) {
                const std::string kind = c.Kind == "poses" && !c.Action.empty() ? c.Action : c.Kind;
                if (c.Role == role && kind == "flicker") {
                    // One flicker clip of the role is enough: scale 1 becomes 0.66, while 0.5
                    // stays.
                    s = std::min(s, 0.66);
                    lower = 22;
                    break;
                }
            }
            zoom = std::clamp(p.span / (s * 0.82 * size * 1.12), 0.2, 6.0);
            probe.zoom = zoom;
            const projected c = project(probe, p.focus);
            // Moves the focus to x 240 and y 135 plus the lowering. A focus projected at (200,
            // 150) and lowered by 22 gets the offset (40, 7).
            offset = {int(240 - std::llround(c.x)), int(std::llround(lower) - std::llround(c.y) + 135)};
        }
    }
    // Marks the viewport dirty only on a real change, since that costs every cached frame of this
    // player.
    if (zoom != v.zoom || !(offset == v.offset)) {
        v.zoom = zoom;
        v.offset = offset;
        v.dirty = true;
    }

    const motionFrameKey key = frameKeyOf(
        {.sample = &sample, .model = model.get(), .edges = shownByMain ? src.edges : edgeSettings{false, false, 0}});
    // A viewport whose camera, framing or model changed since its last render shows every
    // cached pose differently.
    if (v.dirty || (v.inkDirty && inkDrawn(v))) p.dropFrames();

    ++r.access;
    if (auto it = p.frames.find(key); it != p.frames.end()) {
        it->second.lastUse = r.access;
        return it->second;
    }

    // The pose to draw and its sockets.
    const animation::Profile* prof = lib.ProfileOf(role);
    animation::Sockets sockets = prof ? prof->Sockets : animation::Sockets{};
    std::shared_ptr<const voxel::Document> pose = model;
    if (sample.Clip && sample.Clip->Kind == "poses") {
        const animation::Clip& c = *sample.Clip;
        // Poses count from 1, so pose 1 is Models[0]. A number out of range or an empty entry
        // keeps the standing model.
        if (key.pose >= 1 && size_t(key.pose - 1) < c.Models.size() && c.Models[size_t(key.pose - 1)])
            pose = c.Models[size_t(key.pose - 1)];
        if (key.clip != 0)
            if (auto it = c.PoseSockets.find(key.pose); it != c.PoseSockets.end())
                for (const auto& [name, at] : it->second) sockets[name] = at;
    } else if (!key.kind.empty()) {
        if (!p.rig || p.rig->Base != model) p.rig = std::make_shared<animation::Rig>(animation::NewRig(model));
        // Uses the key's step and not the exact time, so the picture matches the key it is stored
        // under: step 3 of 12 is 0.25.
        animation::DeformedPose d =
            p.rig->Deform(*sample.Clip, double(key.step) / double(key.steps), sockets.empty() ? nullptr : &sockets);
        pose = d.Doc;
        if (d.Sockets) sockets = *d.Sockets;
    }
    if (key.edges.painted) pose = std::make_shared<const voxel::Document>(voxel::PaintedEdges(*pose, key.edges.tint, key.edges.bevel));

    v.upload(*pose);
    if (portrait) {
        // The head is measured without any pan, then moved to (240, 135): a head at (210, 95)
        // gives the offset (30, 40).
        v.offset = {0, 0};
        point2 head;
        if (auto it = sockets.find("head"); it != sockets.end()) head = screen(v, {it->second.X, it->second.Y, it->second.Z});
        else head = locateActor(*pose, v).head;
        v.offset = {int(std::llround(240 - head.x)), int(std::llround(135 - head.y))};
    }
    v.render();

    motionFrame f = locateActor(*pose, v);
    for (const auto& [name, at] : sockets) {
        f.sockets[name] = screen(v, {at.X, at.Y, at.Z});
        f.floor[name] = screen(v, {at.X, at.Y, f.shape.foot[2]});
    }
    // Sockets are more exact than the averaged bands, so they replace those points where they
    // exist.
    if (auto it = f.sockets.find("top"); it != f.sockets.end()) f.top = it->second;
    if (auto it = f.sockets.find("body"); it != f.sockets.end()) f.body = it->second;
    if (auto it = f.sockets.find("head"); it != f.sockets.end()) f.head = it->second;

    engine::Image img = makeRoom(r.players, frameBound(r.pageFrames));
    if (!img) img = motionSurface(kStageHeight);
    // Copy overwrites every pixel, which matters because a reused image still holds an older
    // frame.
    img.DrawImage(v.surface, {.Mode = engine::Blend::Copy});
    f.image = img;
    f.lastUse = r.access;
    p.frames[key] = f;
    return f;
}

}  // namespace kubra::editor
