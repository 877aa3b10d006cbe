#pragma once
// The motion gallery: the model motions of the set's actors as a grid of animated cards,
// twelve a page, drawn through a renderer of its own so that the stage's frames stay.
#include <cstdint>
#include <optional>
#include <vector>

#include "animation/library.h"
#include "editor/motion/motion_desk.h"
#include "editor/stage/motion_renderer.h"
#include "editor/ui/frame.h"
#include "editor/ui/layout.h"
#include "engine/image.h"

namespace kubra::editor {

struct studio;
struct edgeInspector;
struct gameView;
struct mainModel;

struct motionGallery {
    motionRenderer renderer;  // the gallery's own actor players and frame cache
    engine::Image backdrop;   // the card background, made on first use
    int64_t hover = 0;        // clip under the pointer in the last hit-testing pass
    int64_t elapsed = 0;      // frames the pointer has rested on it
    int64_t ready = 0;        // cards of the page that may draw their frame
    bool comparing = false;   // all cards play in step
    bool playing = false;
    bool loaded = false;      // the comparison frames of the page are rendered
    int64_t tick = 0;         // the common playhead of comparison
    std::optional<std::vector<animation::Sample>> pending;  // comparison frames still to render
    size_t queued = 0;        // frames the comparison queue started with

    void clear();
    void toggle();
    // toggle for the page's clips; when it starts the comparison, each role's first frame of
    // it is rendered first, so that the slices of prepare never meet a player's first render
    // (its viewport, rig, images and programs).
    void compare(gameView* game, const mainModel& model, const edgeInspector& edges,
                 const std::vector<const animation::Clip*>& clips);
    void individual();
    void step(int64_t delta);
    void advance();
    // Renders comparison frames of the page for about 8 ms once every card is ready.
    void prepare(gameView& game, const mainModel& model, const edgeInspector& edges,
                 const std::vector<const animation::Clip*>& clips);
};

// The panel of the gallery and its grid.
struct galleryBounds {
    Rect panel;
    int columns = 1, rows = 1, cardWidth = 0, cardHeight = 0;
    Rect card(int i) const;
};

galleryBounds galleryLayout(int w, int h, int cards);

// The clips of the set's actors, Main's first, limited to the desk's role filter.
std::vector<const animation::Clip*> galleryClips(const motionDesk& desk, const motionCast& cast);

// The frames a comparison of the clips needs: one sample per pose step of each clip.
std::vector<animation::Sample> comparisonPoses(const std::vector<const animation::Clip*>& clips);

// One card's picture: the clip's actor alone at the tick, over the card background.
void drawMotionCard(studio& s, uiFrame& f, const Rect& r, const animation::Clip& clip, int64_t tick);

// The tick a card shows in comparison mode at the common playhead; longestOnce is the longest
// clip of the page that does not loop.
int64_t comparedTick(const animation::Clip& clip, int64_t tick, int64_t longestOnce);

}  // namespace kubra::editor
