/*
 * Draws the light of a motion scene: the effects themselves, the glow they throw on the stage, and
 * the cut-in ribbon. drawEffect adds a sample's effect to the world image through glow, streak and
 * fleck. lightStage turns each sample into a pulse and lays the pulses over the stage picture one
 * after another, redrawing only the boxes that changed since the image was last used. drawPortrait
 * composes the ribbon in an image of its own and then unfolds it over the target. Surfaces and
 * sprites are made at first use and kept until clear.
 */
#include "editor/stage/motion_renderer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <optional>

#include "animation/breath.h"
#include "editor/ui/frame.h"
#include "editor/ui/motion.h"
#include "engine/path.h"

namespace kubra::editor {

namespace {

constexpr double kPi = std::numbers::pi;

base::RGBA withAlpha(base::RGBA c, uint8_t a) { return {c.R, c.G, c.B, a}; }

// Runs from 0 towards 1 over the clip. A duration of 0 counts as 1, which avoids a division by
// zero.
double progress(const animation::Sample& s) { return double(s.Tick) / double(std::max<int64_t>(s.Duration, 1)); }

// Power is a percentage, so 150 gives 1.5; a sample without a clip has no strength.
double strength(const animation::Sample& s) { return s.Clip ? double(s.Clip->Power) / 100 : 0; }

// Calls make only while the slot is empty, so the pixels are built once and built again after
// clear has emptied the slot.
engine::Image spriteImage(engine::Image& slot, base::Image (*make)()) {
    if (!slot) slot = engine::Image::FromPixels(make());
    return slot;
}

}  // namespace

engine::Image motionSurface(int height) { return engine::Image::New(kStageWidth, height); }

// Returns the renderer to its initial state. The lit images and the record of what they show are
// dropped together, as are the counters and the frames and shares stamped with them.
void motionRenderer::clear() {
    // Images are handles: dropping the last one frees the GPU texture.
    for (auto& [_, p] : players) {
        p.dropFrames();
        if (p.view) p.view->disposeImages();
    }
    players.clear();
    turn = 0;
    access = 0;
    pageFrames = 0;
    lit = {};
    litShows = {};
    shares.clear();
    shareUse = 0;
    world = {};
    halo = {};
    ribbon = {};
    spark = {};
    stroke = {};
    spray = {};
    grains = {};
    flow = {};
}

engine::Image& motionRenderer::worldImage() {
    if (!world) world = motionSurface(kStageHeight);
    return world;
}

engine::Image& motionRenderer::strokeImage() {
    if (!stroke) stroke = engine::Image::FromPixels(base::Image(3, 3, {255, 255, 255, 255}));
    return stroke;
}

// The sprite is centred on the origin first, so that scaling by radius / 64 keeps its middle on
// (x, y). Lighter adds to what is there, so overlapping glows brighten each other. The negated
// tests also turn away a NaN radius or alpha.
void motionRenderer::glow(base::RGBA color, double x, double y, double radius, double alpha) {
    if (!(radius > 0) || !(alpha > 0)) return;
    const engine::Image sprite = spriteImage(halo, haloPixels);
    engine::DrawImageOptions o;
    o.Geo.Translate(-64, -64).Scale(radius / 64, radius / 64).Translate(x, y);
    o.Color = engine::ColorScale::Of(withAlpha(color, alphaByte(255 * alpha)));
    o.Mode = engine::Blend::Lighter;
    o.Sampling = engine::Filter::Linear;
    worldImage().DrawImage(sprite, o);
}

// The colour travels in the vertices and the source image is plain white, so one small texture
// serves streaks of every colour. When streakVertices gives no shape, nothing is drawn.
void motionRenderer::streak(engine::Image& dst, base::RGBA color, double x0, double y0, double x1, double y1,
                            double width) {
    const auto q = streakVertices(color, x0, y0, x1, y1, width);
    if (!q) return;
    const engine::Image& src = strokeImage();
    dst.DrawTriangles(*q, kStreakIndices, &src,
                      {.Colors = engine::ColorMode::Premultiplied, .Mode = engine::Blend::SourceOver});
}

void motionRenderer::fleck(base::RGBA color, double x0, double y0, double x1, double y1, double width) {
    const double length = std::hypot(x1 - x0, y1 - y0);
    if (length < 0.05 || width < 0.15) return;
    const engine::Image sprite = spriteImage(spark, sparkPixels);
    const double sx = (length + 0.5) / 64, sy = (width + 0.85) / 16;
    engine::DrawImageOptions o;
    // Stretches the 64 by 16 sprite to the segment, lifts it by half its height so that the
    // segment runs through its middle, then turns it and moves it to the start. From (10, 10) to
    // (10, 42) the length is 32, sx is 32.5 / 64 and the turn is 90 degrees. Turning before
    // centring would shift the fleck sideways.
    o.Geo.Scale(sx, sy).Translate(0, -16 * sy / 2).Rotate(std::atan2(y1 - y0, x1 - x0)).Translate(x0, y0);
    o.Color = engine::ColorScale::Of(color);
    o.Sampling = engine::Filter::Linear;
    worldImage().DrawImage(sprite, o);
}

void motionRenderer::drawEffect(const animation::Sample& s, bool isolated, const motionFrame& source,
                                const motionFrame& target) {
    if (!s.Clip) return;
    const animation::Clip& c = *s.Clip;
    const std::string& kind = c.Kind;
    if (kind != "bolt" && kind != "burst" && kind != "light" && kind != "flicker" && kind != "ward" &&
        kind != "breath")
        return;
    const double l = progress(s), power = strength(s);
    const base::RGBA hue = effectHue(c.Hue), core = coreColor(hue);
    // The direction of the cast: -1 when the target stands to the left, else 1, which also covers
    // an actor that targets itself. The source is read facing this way and the target facing the
    // opposite way.
    const double side = target.body.x < source.body.x ? -1 : 1;
    // Without a named socket the effect leaves from the place of the hand anchor, worked out here
    // directly, so a socket the actor itself calls "hand" is not consulted.
    const point2 e = c.Emit.empty()
                         ? point2{source.body.x + 0.83 * side * source.radius, source.body.y - 0.1 * source.radius}
                         : source.socket(c.Emit, side);
    const point2 r = c.Receive.empty() ? target.body : target.socket(c.Receive, -side);
    if (kind == "ward") return ward(s, e, source);
    // Unlike the hand default above, the mouth default goes through socket, so the actor's own
    // mouth socket is used when it has one.
    if (kind == "breath") return breath(s, source.socket(c.Emit.empty() ? "mouth" : c.Emit, side), r, source, target);
    engine::Image& w = worldImage();

    if (kind == "light") {
        // Swells until l = 0.6 and fades from l = 0.62, so full strength lasts only a moment.
        const double k = smoothstep(l / 0.6) * smoothstep((1 - l) / 0.38) * power;
        glow(hue, e.x, e.y, 43 * k, 0.81);
        glow(core, e.x, e.y, 12 * k, 1.2);
        for (int i = 0; i <= 12; ++i) {
            // Each mote moves inwards as f goes from 0 to 1, from 36 * k to 8 * k away, while its
            // alpha grows with f. It is therefore invisible when f wraps to 0 and it jumps back
            // out.
            const double f = frac(0.753 * i + 1.7 * l);
            const double a = 2.4 * i + 2.8 * l + (1 - f);
            const double g = k * (8 + 28 * (1 - f));
            const point2 out{e.x + g * std::cos(a), e.y + 0.72 * g * std::sin(a)};
            const point2 in{out.x + 0.14 * (e.x - out.x), out.y + 0.14 * (e.y - out.y)};
            streak(w, withAlpha(core, alphaByte(245 * f)), out.x, out.y, in.x, in.y, 1.4 * k);
        }
        return;
    }
    if (kind == "flicker") {
        const flameSize f = source.flameExtent(isolated, power);
        // The sine makes four whole turns over the clip, so the glow has the same strength at l =
        // 0 and l = 1 and a loop shows no jump.
        glow(hue, source.top.x, source.top.y, f.size, 0.55 + 0.13 * std::sin(8 * kPi * l));
        const int h = int(std::ceil(1.6 * std::clamp(source.radius / 29, 0.55, 2.5)));
        for (int i = 0; i <= 8; ++i) {
            // A spark climbs as g grows and has faded out at g = 1, just where it starts again at
            // the bottom. Sway is multiplied by g, so sparks leave from the top of the actor and
            // spread as they rise. Since l enters only through frac, l = 0 and l = 1 give the same
            // sparks.
            const double g = frac(l + 0.381966 * i);
            const int x = int(std::lround(source.top.x + std::sin(6 * g + 1.7 * i) * f.sway * g));
            const int y = int(std::lround(source.top.y - g * f.height));
            engine::FillRect(w, engine::MakeRect(x, y, x + 1, y + h),
                             engine::ColorScale::Of(withAlpha(core, alphaByte(232 * (1 - g)))));
        }
        return;
    }
    if (kind == "burst") {
        // q eases out: at l = 0.5, u is 0.5 and q is 0.75, so the sparks have covered three
        // quarters of their way at half time.
        const double u = 1 - l, q = 1 - u * u;
        glow(hue, r.x, r.y, (50 + 47 * q) * power, 1.45 * u * u);
        glow(core, r.x, r.y, 34 * u * power, 1);
        // The place of spark i after the share t of its flight. The angle step of 2.39996 and the
        // fraction step of 0.61803 scatter directions and distances evenly without random numbers,
        // so a tick draws the same burst each time. 0.22 * side pushes the sparks onwards in the
        // direction of the cast, and the cubic term makes them drop late.
        auto path = [&](int i, double t) {
            const double b = 2.39996 * i, f = frac(0.1 + 0.61803 * i), d = (18 + 67 * f) * power;
            return point2{r.x + t * d * (std::cos(b) + 0.22 * side), r.y + 0.8 * t * d * std::sin(b) + 22 * t * t * t};
        };
        for (int i = 0; i <= 34; ++i) {
            const double f = frac(0.1 + 0.61803 * i);
            // Sparks that fly further fade sooner: f = 0.9 gives 0.64 * u from the start, while f
            // = 0.1 gives 1.44 * u and stays at 1 until u falls below 0.69.
            const double a = std::min(1.0, (1.54 - f) * u);
            const point2 head = path(i, q), tail = path(i, std::max(0.0, q - 0.22 * u));
            fleck(withAlpha(hue, alphaByte(200 * a)), tail.x, tail.y, head.x, head.y, (0.75 + 1.7 * f) * power);
            const point2 mid{tail.x + 0.51 * (head.x - tail.x), tail.y + 0.51 * (head.y - tail.y)};
            fleck(withAlpha(core, alphaByte(255 * a)), mid.x, mid.y, head.x, head.y, (0.62 + 0.7 * f) * power);
            if (i % 4 == 0) glow(hue, head.x, head.y, 11 * power, 0.7 * a);
        }
        // Four rays a quarter turn apart, alternately 48 and 69 long at full power. Their width
        // runs out at l = 4.3 / 15, about 0.29, before their length does at 0.35. Each is drawn in
        // eight pieces so that alpha and width can taper outwards.
        for (int j = 0; j <= 3; ++j) {
            const double a = 0.5 * kPi * j - 0.36;
            const double length = (48 + 21 * (j % 2)) * power * (1 - smoothstep(l / 0.35));
            const double width = std::max(0.0, 4.3 - 15 * l);
            for (int k = 0; k <= 7; ++k) {
                const double k0 = k / 8.0, k1 = (k + 1) / 8.0;
                streak(w, withAlpha(core, alphaByte(255 * (1 - k0 * k0))), r.x + k0 * length * std::cos(a),
                       r.y + k0 * length * std::sin(a), r.x + k1 * length * std::cos(a), r.y + k1 * length * std::sin(a),
                       width * (1 - k0));
            }
        }
        return;
    }
    // "bolt"
    const point2 p = s.Source == s.Target ? point2{e.x + 105, e.y - 25} : r;
    // Without a length the head stands at the target from the first tick.
    const double head = s.Duration > 0 ? smoothstep(0.99 * (l + 1.0 / double(s.Duration))) : 1.0;
    // The height in pixels at mid-flight; the lift is zero at both ends, so the path still starts
    // at e and ends at p.
    const double arc = double(c.Arc) + 10;
    for (int strand = 0; strand <= 2; ++strand) {
        const double o = 9.0 * (strand - 1);
        point2 prev;
        for (int k = 0; k <= 20; ++k) {
            const double v = k / 20.0;
            // v runs from the tail (0) to the tip (1), and the trail covers the last 0.8 of the
            // path behind the head. At head = 0.4, points with v below 0.5 are held at 0, still at
            // the source, and the test on t below skips them. The strand offset is scaled by 1 - v
            // and by the lift, so the three strands part along the way and meet again at the tip.
            const double t = std::max(0.0, head - 0.8 * (1 - v));
            const double lift = std::sin(kPi * t);
            const point2 pt{e.x + t * (p.x - e.x), e.y + t * (p.y - e.y) - lift * arc + (1 - v) * lift * o};
            if (k >= 1 && t > 0) {
                streak(w, withAlpha(hue, alphaByte(124 * v)), prev.x, prev.y, pt.x, pt.y, 6 * v * power);
                streak(w, withAlpha(core, alphaByte(240 * v)), prev.x, prev.y, pt.x, pt.y,
                       std::max(0.35, 2.3 * v * power));
                if (strand == 1 && k % 3 == 0) glow(hue, pt.x, pt.y, 23 * power, 0.46 * v);
            }
            prev = pt;
        }
    }
    // The strand formula at v = 1, so the bright head sits exactly where the strands meet. A
    // change to the path above has to be made here too.
    const point2 h{e.x + head * (p.x - e.x), e.y + head * (p.y - e.y) - std::sin(kPi * head) * arc};
    glow(hue, h.x, h.y, 39 * power, 1.2);
    glow(core, h.x, h.y, 14 * power, 1);
    streak(w, core, h.x - 11 * side, h.y, h.x + 5 * side, h.y, 3);
}

// Gives how far the light has moved from source (0) to target (1) and how strong it is; a kind
// that lights nothing gives no pulse. The bolt's light arrives at l = 1 / 1.18, about 0.85, and a
// burst shines at the target from the start, with 0.65 * power left at l = 0.5. The flicker uses
// the same sine as its glow in drawEffect, so flame and floor brighten together.
std::optional<pulseLight> pulseOf(const animation::Sample& s) {
    if (!s.Clip) return std::nullopt;
    const std::string& kind = s.Clip->Kind;
    const double l = progress(s), power = strength(s);
    if (kind == "breath")
        return pulseLight{animation::BreathTravel(s),
                          power * smoothstep((1 - l) / 0.22) * (0.89 + 0.17 * std::cos(7 * kPi * l))};
    if (kind == "flicker") return pulseLight{0, power * (0.76 + 0.15 * std::sin(8 * kPi * l))};
    if (kind == "bolt") return pulseLight{smoothstep(1.18 * l), power * 1.55};
    if (kind == "ward") return pulseLight{0, power * 0.48 * smoothstep(l / 0.1) * smoothstep((1 - l) / 0.28)};
    if (kind == "burst") return pulseLight{1, power * 2.6 * (1 - l) * (1 - l)};
    if (kind == "light") return pulseLight{0, power * 1.4 * smoothstep(l / 0.66) * smoothstep((1 - l) / 0.34)};
    return std::nullopt;
}

// Compares place, colour and travel but leaves out power and reach, so a torch that only flickers
// still counts as the same light and its kept share can be used again.
bool motionRenderer::litPulse::sameLight(const litPulse& o) const {
    // Bit for bit, as the light pass reads them: a NaN never matches.
    auto bits = [](float v) { return std::bit_cast<uint32_t>(v); };
    for (size_t a = 0; a < 2; ++a)
        if (bits(feet[a]) != bits(o.feet[a]) || bits(goal[a]) != bits(o.goal[a])) return false;
    for (size_t a = 0; a < 3; ++a)
        if (bits(hue[a]) != bits(o.hue[a])) return false;
    return bits(travel) == bits(o.travel) && std::isfinite(travel);
}

bool motionRenderer::litPulse::same(const litPulse& o) const {
    return sameLight(o) && std::bit_cast<uint32_t>(power) == std::bit_cast<uint32_t>(o.power) && std::isfinite(power) &&
           reach == o.reach;
}

namespace {

// The boxes of a lit image that must be drawn again for it to show want: none when it shows
// want already; the boxes of the pulses that differ when it shows the same stage picture
// under as many pulses; else the whole image. Boxes that overlap are joined.
std::vector<engine::Rect> staleAreas(const motionRenderer::litPicture& held, const motionRenderer::litPicture& want) {
    // Comparing owners both ways tells whether two weak pointers belong to the same texture
    // without locking them. The expired test also catches a record that was never filled, and
    // either case gives the whole image.
    if (held.stage.owner_before(want.stage) || want.stage.owner_before(held.stage) || held.stage.expired() ||
        held.version != want.version || held.pulses.size() != want.pulses.size())
        return {engine::MakeRect(0, 0, kStageWidth, kStageHeight)};
    std::vector<engine::Rect> areas;
    auto add = [&](engine::Rect r) {
        for (size_t i = 0; i < areas.size();) {
            if (areas[i].Intersect(r).Empty()) {
                ++i;
                continue;
            }
            r = r.Union(areas[i]);
            areas.erase(areas.begin() + std::ptrdiff_t(i));
            // The joined box is larger and may now touch a box already passed over, so the search
            // starts again. The list thus stays free of overlaps.
            i = 0;
        }
        if (!r.Empty()) areas.push_back(r);
    };
    for (size_t i = 0; i < want.pulses.size(); ++i)
        if (!held.pulses[i].same(want.pulses[i])) {
            // Both boxes are needed: the old one to take the former light away and the new one to
            // put the present light in.
            add(held.pulses[i].reach);
            add(want.pulses[i].reach);
        }
    return areas;
}

// Whether a picture kept of a stage surface at a version is of the stage's present picture.
bool sameStage(const std::weak_ptr<engine::detail::Texture>& held, uint64_t version, const orbitViewport& stage) {
    return version == stage.pictureVersion && !held.expired() && !held.owner_before(stage.surface.texture()) &&
           !stage.surface.texture().owner_before(held);
}

// The reach of a pulse as a lit image keeps it, when a pulse there lit the same stage
// picture with the same light from the same place, with some strength.
std::optional<engine::Rect> keptReach(const std::array<motionRenderer::litPicture, 2>& shows, const orbitViewport& stage,
                                      const motionRenderer::litPulse& p) {
    // A pulse without strength may have a different reach from the same light with some, so
    // neither side of the match may have power 0.
    if (p.power == 0) return std::nullopt;
    for (const motionRenderer::litPicture& held : shows) {
        if (!sameStage(held.stage, held.version, stage)) continue;
        for (const motionRenderer::litPulse& h : held.pulses)
            if (h.power != 0 && h.sameLight(p)) return h.reach;
    }
    return std::nullopt;
}

}  // namespace

// Finds the share already made for this light on this stage picture and marks it as just used. The
// pointer leads into shares, where a later newShare may refill the slot, so use it before then.
motionRenderer::litShare* motionRenderer::keptShare(const orbitViewport& stage, const litPulse& light) {
    if (light.power == 0 || !std::isfinite(light.power)) return nullptr;
    for (litShare& k : shares)
        if (sameStage(k.stage, k.version, stage) && k.light.sameLight(light)) {
            k.used = ++shareUse;
            return &k;
        }
    return nullptr;
}

// Takes a new slot while fewer than kKeptShares exist, else the least recently used one, whose
// image is drawn over instead of being made anew. Returns null when the image or the share could
// not be made.
const engine::Image* motionRenderer::newShare(orbitViewport& stage, const litPulse& light) {
    litShare* slot = nullptr;
    if (shares.size() < kKeptShares) {
        slot = &shares.emplace_back();
    } else {
        slot = &*std::min_element(shares.begin(), shares.end(),
                                  [](const litShare& a, const litShare& b) { return a.used < b.used; });
    }
    if (!slot->share) slot->share = engine::Image::New(kStageWidth, kStageHeight, {.Float = true});
    slot->stage = stage.surface.texture();
    slot->light = light;
    slot->used = ++shareUse;
    if (!slot->share ||
        !stage.pulseShare(slot->share, {light.feet[0], light.feet[1]}, {light.goal[0], light.goal[1]}, light.travel,
                          light.reach)) {
        // Never matched again: the next light takes the slot.
        slot->stage = {};
        return nullptr;
    }
    // Read after pulseShare, so that if that call changes the version, the share is kept under the
    // one later lookups compare with.
    slot->version = stage.pictureVersion;
    return &slot->share;
}

// Each pulse reads the picture so far and writes it, with its own light added, to the other of two
// images. Three pulses go from the stage to lit[0], lit[1] and lit[0] again. When no pulse reaches
// a pixel, the result is the stage's own surface; otherwise it is a lit image that the next call
// may draw over.
engine::Image motionRenderer::lightStage(orbitViewport& stage, const std::vector<animation::Sample>& samples,
                                         const std::map<int64_t, motionFrame>& frames) {
    static const motionFrame none{};
    auto frameOf = [&](int64_t role) -> const motionFrame& {
        auto it = frames.find(role);
        return it == frames.end() ? none : it->second;
    };
    auto dropped = [](const motionFrame& f, const std::string& socket) {
        auto it = f.floor.find(socket);
        return it == f.floor.end() ? f.foot : it->second;
    };
    engine::Image result = stage.surface;
    litPicture want{.stage = stage.surface.texture(), .version = stage.pictureVersion, .pulses = {}};
    // Starting at 0 in every call brings a given pulse back to the same image, so with one or two
    // pulses the former picture can be reused. With three, lit[0] holds one pulse and then three,
    // the counts differ, and it is drawn in full both times.
    size_t c = 0;
    for (const animation::Sample& s : samples) {
        const auto pulse = pulseOf(s);
        if (!pulse) continue;
        const point2 feet = dropped(frameOf(s.Source), s.Clip->Emit);
        const point2 goal = dropped(frameOf(s.Target), s.Clip->Receive);
        const base::RGBA hue = effectHue(s.Clip->Hue);
        const std::array<double, 3> rgb{double(float(hue.R) / 255.0f), double(float(hue.G) / 255.0f),
                                        double(float(hue.B) / 255.0f)};
        // Rounded to float first, so the stage is given the same travel and power that the pulse
        // records for later comparison.
        const double travel = float(pulse->travel), power = float(pulse->strength);
        litPulse p{.feet = {float(feet.x), float(feet.y)},
                   .goal = {float(goal.x), float(goal.y)},
                   .hue = {float(rgb[0]), float(rgb[1]), float(rgb[2])},
                   .travel = float(travel),
                   .power = float(power),
                   .reach = {}};
        // A pulse's reach depends on its strength only through whether it has any: a kept
        // pulse of the same light at the same place gives it without reading the hit map.
        litShare* held = keptShare(stage, p);
        const std::optional<engine::Rect> kept = held ? held->light.reach : keptReach(litShows, stage, p);
        p.reach = kept ? *kept : stage.pulseReach({feet.x, feet.y}, {goal.x, goal.y}, rgb, travel, power);
        // A pulse that reaches no pixel leaves the picture as it is.
        if (p.reach.Empty()) continue;
        const engine::Rect reach = p.reach;
        // Reading the reach may have made the hit map, which counts as a new picture.
        want.version = stage.pictureVersion;
        // want gathers the pulses so far, because a lit image shows all earlier lights as well as
        // its own; a change in the first pulse therefore makes the second image stale too.
        want.pulses.push_back(p);
        if (!lit[c]) {
            lit[c] = motionSurface(kStageHeight);
            litShows[c] = {};
        }
        // Each lit image keeps the picture it was last given: only what differs is drawn again.
        const std::vector<engine::Rect> stale = staleAreas(litShows[c], want);
        // A light that stands where it stood in a picture before is likely to stay there while
        // only its strength changes, as a torch's flicker does: what each pixel takes of it is
        // kept from then on. A light on the move is followed in one pass.
        const engine::Image* share = nullptr;
        if (held) share = &held->share;
        else if (kept && !stale.empty() && std::isfinite(p.power)) share = newShare(stage, p);
        // With no stale box the image already shows what is wanted and goes on to the next pulse
        // untouched.
        for (const engine::Rect& area : stale) {
            lit[c].SubImage(area).Clear();
            stage.drawPulse(lit[c], result, {feet.x, feet.y}, {goal.x, goal.y}, rgb, travel, power, reach, area,
                            share);
        }
        litShows[c] = want;
        result = lit[c];
        c = 1 - c;
    }
    return result;
}

double cutinOpening(const animation::Sample& s) {
    const double l = progress(s);
    return smoothstep(std::min(l / 0.18, (1 - l) / 0.19));
}

// The alpha of the dark layer behind the ribbon. At full opening a power of 100 gives 104 and a
// power of 150 would give 156, held at 152 so that the stage stays visible.
uint8_t cutinDarkening(const animation::Sample& s) {
    const int64_t power = s.Clip ? s.Clip->Power : 0;
    return alphaByte(std::min(152.0, double(power) * 104 * cutinOpening(s) / 100));
}

// Builds the ribbon from back to front: tinted ground, speed lines, portrait, plate, title and
// rules. The plate must follow the portrait, since it covers whatever of the actor runs past the
// slanted edge.
void motionRenderer::drawPortrait(engine::Image& dst, const animation::Sample& s, const motionFrame& portrait) {
    if (!s.Clip) return;
    const double o = cutinOpening(s);
    if (!(o > 0)) return;
    const double l = progress(s);
    const base::RGBA base{17, 21, 39, 255}, title{255, 248, 225, 255};
    const base::RGBA hue = effectHue(s.Clip->Hue);
    if (!ribbon) ribbon = motionSurface(kRibbonHeight);
    engine::Image& rb = ribbon;
    rb.Fill(base);
    for (int x = 0; x < kStageWidth; ++x) {
        // A bell curve centred on x = 118, behind the portrait: the share of hue is 0.59 there,
        // about 0.27 at x = 219, and nears 0.08 further out.
        const double g = std::exp(-std::pow((x - 118) / 101.0, 2));
        engine::FillRect(rb, engine::MakeRect(x, 0, x + 1, kRibbonHeight),
                         engine::ColorScale::Of(mixUI(base, hue, 0.08 + 0.51 * g)));
    }
    for (int i = 0; i <= 16; ++i) {
        // Lines drift 90 pixels to the right over the clip and wrap at 245. For i = 3 at l = 0.5,
        // m is 156 and the line runs from x = 88 to 180.
        const double m = std::fmod(90 * l + 37 * i, 245.0);
        const double y = double((19 * i + 11) % 84);
        streak(rb, withAlpha(hue, 175), m - 68, y + 7, m + 24, y - 3, 0.65);
    }
    if (portrait.image) {
        engine::DrawImageOptions a;
        // Puts the head at height 41 and lets it drift 14 pixels to the right over the clip.
        // Rounding moves the picture by whole pixels, so it is not resampled between them.
        a.Geo.Translate(std::round(125 + 14 * l - portrait.head.x), std::round(41 - portrait.head.y));
        rb.DrawImage(portrait.image, a);
    }
    const base::RGBA plate = mixUI(base, hue, 0.08);
    for (int y = 0; y < kRibbonHeight; ++y) {
        // The edge slants from x = 263 at the top towards 225 at y = 86, the same line that the
        // three streaks below follow; change the two together.
        const int x0 = 263 - int(std::floor(38.0 * y / 86));
        engine::FillRect(rb, engine::MakeRect(x0, y, kStageWidth, y + 1), engine::ColorScale::Of(plate));
    }
    for (int i = 0; i <= 2; ++i)
        streak(rb, withAlpha(hue, alphaByte(220 - 65 * i)), 225 + 4 * i, 86, 263 + 4 * i, 0, 1.6);
    label(&rb, engine::MakeRect(278, 16, 468, 68), s.Clip->Name, 23, title);
    const engine::ColorScale rule = engine::ColorScale::Of(hue);
    engine::FillRect(rb, engine::MakeRect(278, 63, 278 + 148, 64), rule);
    engine::Path disc;
    disc.Arc(431, 63, 2.25f, 0, float(2 * kPi));
    disc.Close();
    engine::FillPath(rb, disc, rule);
    engine::FillRect(rb, engine::MakeRect(0, 0, kStageWidth, 1), rule);
    engine::FillRect(rb, engine::MakeRect(0, 84, kStageWidth, 86), rule);

    // The stage is darkened before the ribbon is drawn, or the ribbon would be darkened with it.
    engine::FillRect(dst, dst.Bounds(), engine::ColorScale::Of(withAlpha(base, cutinDarkening(s))));
    engine::DrawImageOptions d;
    // Ribbon row 43 lands at 43 * o + 80 - 43 * o = 80 whatever o is, so the ribbon unfolds up and
    // down from that height. At o = 0.5 its top edge is at 58.5.
    d.Geo.Scale(1, o).Translate(0, 80 - 43 * o);
    d.Color = {1, 1, 1, float(o)};
    dst.DrawImage(rb, d);
}

}  // namespace kubra::editor
