#pragma once
// The review mode: a model and its change as a game shows them, at game distance with one
// zoom for both, from two directions at once, with the surface's correction candidates to
// step through. Nothing is changed here; a candidate is only pointed out in the slice editor.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "engine/image.h"
#include "voxel/document.h"
#include "voxel/surface.h"

namespace kubra::editor {

struct studio;
struct uiFrame;
struct orbitViewport;

// The render settings the tiles were made with.
struct reviewView {
    int64_t direction = 0;  // 0..7, steps of 45°
    int line = 0, ink = 0, light = 0, finish = 0, mix = 0, cut = 0;
    std::string look;
    friend bool operator==(const reviewView&, const reviewView&) = default;
};

struct modelReview {
    std::shared_ptr<const voxel::Document> before, after;  // the models last rendered
    reviewView view;
    bool palette = false;  // a palette comparison: the before side shows flat colours
    bool rendered = false;
    std::array<engine::Image, 4> tiles;
    std::shared_ptr<const voxel::Document> hinted;  // the model the hints were found on
    std::vector<voxel::SurfaceHint> hints;
    size_t issue = 0;
    int64_t direction = 0;
    int64_t renders = 0;  // tiles rendered so far; what an unchanged frame must not add to
};

inline constexpr int64_t kReviewHints = 100;

// The zoom that fits every model in a game-distance frame of the viewport's style.
double commonZoom(const orbitViewport& v, const std::vector<const voxel::Document*>& models);
// Renders the four tiles when the models, the settings or the palette flag changed.
void refreshReview(modelReview& r, const orbitViewport* orbit, std::shared_ptr<const voxel::Document> before,
                   std::shared_ptr<const voxel::Document> after, bool palette);
// The mode's page: the tiles on the stage and the controls on the right rail.
void reviewPanel(studio& s, uiFrame& f);
// Points the slice editor at a candidate's cell and picks its suggested colour.
void jumpHint(studio& s, const voxel::SurfaceHint& hint);
// Writes the eight-direction comparison sheet as a new PNG in the exports folder.
base::Result<void> exportReview(const orbitViewport* viewport, std::string& status, const voxel::Document& before,
                                const voxel::Document& after, bool palette);

}  // namespace kubra::editor
