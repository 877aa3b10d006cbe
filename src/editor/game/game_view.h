#pragma once
// The set: up to four models composed on one 480 × 270 canvas the way a small game shows
// them. Main is always the studio's current model; at most one further layer is the stage
// the others stand on; the rest are props and actors. Each layer has its own viewport that
// follows Main's camera; the layers are drawn back to front, with ground shadows, onto a
// transparent scene image over a generated backdrop.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "animation/library.h"
#include "base/image.h"
#include "base/result.h"
#include "editor/motion/motion_desk.h"
#include "editor/scene/scene_manifest.h"
#include "editor/viewport/field_light.h"
#include "editor/viewport/orbit_viewport.h"
#include "studio/set_links.h"
#include "voxel/document.h"

namespace kubra::editor {

inline constexpr int kCanvasWidth = 480, kCanvasHeight = 270;
inline constexpr size_t kMaxSetLayers = 4;
// Where a new set viewport starts: the camera of candidate pictures.
inline constexpr double kSetYaw = -2.02, kSetPitch = 0.444, kSetZoom = 0.86;

// An image export waiting for the next composed frame; an empty path means none.
struct imageExport {
    std::string kind;  // "scene", "sheet", "motion", "poses" or "field"
    std::string path;
};

// One layer of the set.
struct gameLayer {
    std::optional<kubra::studio::SourceLink> source;  // a linked production source
    int64_t role = 0;                                   // motion role, unique within the set
    std::string asset;                                  // workspace asset identifier
    std::string actionRev;                              // revision of the actions loaded for it
    bool actionsLoaded = false;
    std::shared_ptr<voxel::Document> doc;  // none for Main, which shows the studio's current model
    std::string name;
    std::shared_ptr<orbitViewport> view;
};

// The scene state last saved or opened, for change checks.
struct savedSet {
    sceneManifest manifest;
    std::string main;  // Main's revision; empty when Main is not compared
};

struct gameView {
    motionDesk motion;  // the motion editor of the set: its library, selection and history
    bool contentDirty = false;  // the set changed since it was last saved or summarised
    std::optional<savedSet> saved;
    int glow = 0;  // cue light of the stage: 0 none, 1 ice, 2 fire
    lightPulse pulse;  // the cue light's travel and power at the current pose
    // The studio's own model viewport stays in studio::orbit; this says whether Main's set
    // viewport is the one the studio shows instead.
    bool shown = false;
    bool previewDirty = false;  // Main's preview changed since the set last took it
    std::shared_ptr<orbitViewport> main;
    std::shared_ptr<orbitViewport> stage;  // none without a stage layer
    int backdropLight = -1;                // the light mode the cached backdrop was made for
    std::vector<gameLayer> layers;         // back to front
    size_t selected = 0;
    bool checker = false;
    engine::Image backdrop, shadow, scene;
    bool noShadow = false;
    int drag = 0;  // mouse button of the running drag: 1 left, 3 right
    engine::Point last;
    bool dragging = false;
    imageExport pending;
    // The document Main's set viewport last received, by identity (never dereferenced).
    const voxel::Document* shownDoc = nullptr;

    // Adds a layer: the first one into a set without a stage becomes the stage, backmost.
    base::Result<void> add(const std::string& name, const voxel::Document& doc);
    // Removes the selected layer unless it is Main or its role plays in the library.
    void removeSelected();
    // Draws the set into `scene`, Main from mainFrame (the viewport holding its current frame).
    void compose(orbitViewport& mainFrame);
    // The stage lit by the cue light, drawn into `scene` in place of the stage's picture: the
    // light leaves the feet of the lit actor (whose viewport is given) toward the first other
    // actor with a floor.
    void drawLitField(const orbitViewport& actor);
    // Writes the stage's cells, faces and heights as a new 480 × 398 PNG.
    base::Result<void> exportField(const std::string& path);
    // The backdrop for Main's look and light, cached.
    const engine::Image& background();
    // One step of a drag in canvas pixels.
    void dragLayer(engine::Point p);
    // Frees the set's images and those of every layer's viewport.
    void release();
    // Draws the ground shadow of a layer's model onto an image.
    void drawShadowOn(engine::Image& dst, const orbitViewport& v);

    // The stage's layer; none without a stage.
    const gameLayer* stageLayer() const;
    // The index of Main's layer.
    size_t mainIndex() const;
    // Whether a role plays in the library: a profile, a clip or a sequence event uses it.
    bool roleInUse(int64_t role) const;
};

// The light mode of the backdrop for a look and light.
int backdropMode(int look, int light);
// The backdrop's pixels, opaque: a checkerboard or the sky of a light mode.
base::Image backdropPixels(int mode, bool checker);
// The shadow disc, 128 × 128.
base::Image shadowDisc();

// A model dropped onto the set: exactly one regular ".json" or ".kubra" file. An empty drop
// gives no name, no document and no error.
struct droppedModelResult {
    std::string name;
    std::optional<voxel::Document> doc;
};
base::Result<droppedModelResult> droppedModel(const std::vector<std::filesystem::path>& files);

// A set viewport made from another: its shaders and outline style, with toon mix 100,
// toon cut 50, finish AA4, game framing, orthographic, the look Quarter and ink width 1; and
// the candidate camera.
std::shared_ptr<orbitViewport> setViewport(const orbitViewport& from);

}  // namespace kubra::editor
