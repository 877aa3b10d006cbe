#pragma once
// The stage renderer's images and players, and the effects and cut-in it draws. One
// renderer belongs to each view that shows the stage; renderers never share images.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "animation/library.h"
#include "editor/stage/breath.h"
#include "editor/stage/breath_grains.h"
#include "editor/stage/effect_sprites.h"
#include "editor/stage/motion_frame.h"
#include "engine/image.h"

namespace kubra::editor {

inline constexpr int kStageWidth = 480, kStageHeight = 270, kRibbonHeight = 86;

// A new transparent image 480 pixels wide.
engine::Image motionSurface(int height);

struct motionRenderer {
    std::map<int64_t, motionPlayer> players;  // by playerKey
    double turn = 0;       // extra yaw of every actor camera, radians
    uint64_t access = 0;   // use counter of the frame cache
    int64_t pageFrames = 0;  // frames a gallery page needs at once; raises the cache bound
    std::array<engine::Image, 2> lit;  // ping-pong targets of the light pulses
    // What each lit image shows, so that the next picture redraws only the pixels that differ.
    struct litPulse {
        std::array<float, 2> feet, goal;
        std::array<float, 3> hue;
        float travel = 0, power = 0;
        engine::Rect reach;
        // The same light from the same place: feet, goal, hue and travel.
        bool sameLight(const litPulse& o) const;
        bool same(const litPulse& o) const;
    };
    struct litPicture {
        std::weak_ptr<engine::detail::Texture> stage;  // the stage surface lit
        uint64_t version = 0;                           // its pictureVersion then
        std::vector<litPulse> pulses;                   // laid on it in order
    };
    std::array<litPicture, 2> litShows;
    // What each pixel takes of a light that stayed in place (orbitViewport::pulseShare), so
    // that a tick that changes only its strength, as a torch's flicker does, does not follow
    // the light to every pixel again. The least recently used goes first.
    struct litShare {
        std::weak_ptr<engine::detail::Texture> stage;  // the stage surface lit
        uint64_t version = 0;                           // its pictureVersion then
        litPulse light;
        engine::Image share;  // a Float image
        uint64_t used = 0;
    };
    static constexpr size_t kKeptShares = 4;
    std::vector<litShare> shares;
    uint64_t shareUse = 0;
    engine::Image world;  // stage, actors and effects before the camera moves
    engine::Image halo, ribbon, spark, stroke;
    flowMap spray;          // the fluid field of the breath being drawn
    breathGrains grains;    // the grains of the breath being drawn
    flowPrograms flow;      // taken from the main viewport before every frame

    // Frees every image and player, so that the next frame renders afresh.
    void clear();

    // The world image, made on first use.
    engine::Image& worldImage();
    engine::Image& strokeImage();
    // An additive soft light centred on (x, y); nothing without radius or alpha.
    void glow(base::RGBA color, double x, double y, double radius, double alpha);
    // An anti-aliased line segment of the given width in a colour with straight alpha.
    void streak(engine::Image& dst, base::RGBA color, double x0, double y0, double x1, double y1, double width);
    // A soft spark along a segment, onto the world image.
    void fleck(base::RGBA color, double x0, double y0, double x1, double y1, double width);
    // A breath from the mouth to the end point at the target: grains behind the jet, the
    // jet and its splash, grains in front.
    void breath(const animation::Sample& s, point2 mouth, point2 end, const motionFrame& actor,
                const motionFrame& target);
    // The ward disc an actor raises, around the centre point.
    void ward(const animation::Sample& s, point2 centre, const motionFrame& frame);
    // Fills spray with the splash of a breath in contact and returns its particles.
    animation::FlowResult projectFluid(const animation::FlowContact& c, const breathFlow& flow, point2 end);
    // Draws the grains' quads of the given range of indices onto the world image.
    void drawBreathGrains(std::span<const uint32_t> indices);
    // Draws one effect sample onto the world image: "bolt", "burst", "light", "flicker",
    // "ward" and "breath"; every other kind draws nothing here. The isolated view keeps a
    // flame on the stage.
    void drawEffect(const animation::Sample& s, bool isolated, const motionFrame& source, const motionFrame& target);
    // The stage viewport's picture relit by one light pulse per lighting sample, each pulse
    // reading the picture the one before produced. Frames are by role; a missing role
    // stands as an all-zero frame.
    engine::Image lightStage(orbitViewport& stage, const std::vector<animation::Sample>& samples,
                             const std::map<int64_t, motionFrame>& frames);
    // The cut-in ribbon of a portrait sample over the destination, with the darkening
    // behind it; the frame is the actor's portrait, its head on the stage centre.
    void drawPortrait(engine::Image& dst, const animation::Sample& s, const motionFrame& portrait);

private:
    // The kept share of this light on the stage's present picture, if any.
    litShare* keptShare(const orbitViewport& stage, const litPulse& light);
    // A share of the light made over its reach in place of the least recently used; null
    // when the stage cannot make one.
    const engine::Image* newShare(orbitViewport& stage, const litPulse& light);
};

// The travel and strength of a sample's light pulse; none for kinds that give no pulse.
struct pulseLight {
    double travel = 0, strength = 0;
};
std::optional<pulseLight> pulseOf(const animation::Sample& s);

// How far a cut-in stands open at a sample: 0 shut, 1 fully open.
double cutinOpening(const animation::Sample& s);
// The alpha of the darkening behind a cut-in.
uint8_t cutinDarkening(const animation::Sample& s);

}  // namespace kubra::editor
