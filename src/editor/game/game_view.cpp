/*
 * Maintains the set's layers and draws them, in list order, into one scene image. compose() gives
 * the other layers Main's camera and renders them before it draws anything, then adds shadows and,
 * when the cue light is on, a lit stage. The main and stage pointers share viewports with entries
 * in the layer list and are compared by identity, so edits to the list must keep them in step. The
 * backdrop, shadow and scene images are made on first use and made again after release().
 */
#include "editor/game/game_view.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>

#include "base/text.h"
#include "editor/game/geometry.h"
#include "gamepack/export_file.h"
#include "voxel/model_file.h"

namespace kubra::editor {

std::shared_ptr<orbitViewport> setViewport(const orbitViewport& from) {
    auto v = std::make_shared<orbitViewport>(derivedViewport(from));
    v->toonMix = 100;
    v->toonCut = 50;
    v->finish = 2;
    v->yaw = kSetYaw;
    v->pitch = kSetPitch;
    v->zoom = kSetZoom;
    v->dirty = true;
    return v;
}

// Returns 0 when Main is not found too, so the result is a valid index only while the list is not
// empty.
size_t gameView::mainIndex() const {
    for (size_t i = 0; i < layers.size(); ++i)
        if (layers[i].view == main) return i;
    return 0;
}

bool gameView::roleInUse(int64_t role) const { return motion.book && motion.book->UsesRole(role); }

base::Result<void> gameView::add(const std::string& name, const voxel::Document& doc) {
    if (layers.size() >= kMaxSetLayers) return base::errorf("Main を含めて最大 {} レイヤーです", kMaxSetLayers);
    contentDirty = true;
    // Picks the smallest free role from 1 upward: roles 0, 1 and 3 in use give 2.
    std::set<int64_t> used;
    for (const auto& l : layers) used.insert(l.role);
    int64_t role = 1;
    while (used.contains(role)) ++role;

    gameLayer layer;
    layer.role = role;
    layer.name = name;
    layer.doc = std::make_shared<voxel::Document>(doc.Clone());
    layer.view = setViewport(*main);
    // The reference stays good after the layer is moved into the list, because the viewport itself
    // is held by a shared pointer and does not move.
    orbitViewport& v = *layer.view;
    if (stage) {
        v.zoom = 2.9;
        // The size is read before the new layer goes in: with a stage and Main present it is 2 and
        // the actor goes left, the next one finds 3 and goes right.
        v.offset = {layers.size() == 3 ? 95 : -95, 36};
        layers.push_back(std::move(layer));
        selected = layers.size() - 1;
    } else {
        v.zoom = 0.36;
        v.setInkWidth(0);
        v.offset = {0, -22};
        stage = layer.view;
        // The stage goes to the front of the list so that it is drawn behind everything else; the
        // indices of the other layers shift up by one.
        layers.insert(layers.begin(), std::move(layer));
        selected = 0;
    }
    v.upload(*layers[selected].doc);
    return {};
}

void gameView::removeSelected() {
    // Main's layer and a stale selection are left alone without an error.
    if (selected >= layers.size() || layers[selected].view == main) return;
    if (roleInUse(layers[selected].role)) return;
    // Undo states may name the removed role; they cannot be taken back once it is gone.
    motion.clearHistory();
    gameLayer& l = layers[selected];
    // The layer still holds the viewport after this reset, so its images can be disposed of below.
    // The glow goes off because there is no stage left to light.
    if (l.view == stage) {
        stage.reset();
        glow = 0;
    }
    contentDirty = true;
    l.view->disposeImages();
    layers.erase(layers.begin() + std::ptrdiff_t(selected));
    // Selects the layer that moved into the gap, or the last one. The subtraction relies on Main's
    // layer still being in the list, as an empty list would make it wrap.
    selected = std::min(selected, layers.size() - 1);
}

// Some looks pass the light straight through and others fix the mode. backdropPixels() draws any
// mode other than 1, 2 or 3 as its default sky.
int backdropMode(int look, int light) {
    if ((look >= 7 && look <= 9) || (look >= 12 && look <= 14)) return light;
    if (look == 10 || look == 15) return 2;
    if (look == 11) return 3;
    return 0;
}

base::Image backdropPixels(int mode, bool checker) {
    base::Image img(kCanvasWidth, kCanvasHeight);
    for (int y = 0; y < kCanvasHeight; ++y) {
        const double a = double(y) / 270;
        for (int x = 0; x < kCanvasWidth; ++x) {
            if (checker) {
                // Cells are 12 pixels wide: (13, 5) lies in column 1, row 0, so the parities
                // differ and it gets the darker colour.
                const bool same = (x / 12) % 2 == (y / 12) % 2;
                img.set(x, y, same ? base::RGBA{60, 75, 94, 255} : base::RGBA{43, 55, 74, 255});
                continue;
            }
            const double gx = (x - 134) / 147.0, gy = (y - 78) / 72.0;
            // A soft glow that is 1 at (134, 78) and fades outward, wider than it is high. The
            // colours below add it to a vertical gradient in a.
            const double w = std::exp(-gx * gx - gy * gy);
            double r = 0, g = 0, b = 0;
            switch (mode) {
            case 1:
                r = 125 + 64 * a + 94 * w, g = 72 + 40 * a + 82 * w, b = 126 - 25 * a + 10 * w;
                break;
            case 2:
                // The dots depend only on x and y, so they fall on the same pixels at each
                // rebuild. (0, 176) is one: 176 × 29 = 5104, which leaves 1 after division by 567.
                if ((int64_t(x) * 3817 + int64_t(y) * 29 + int64_t(x) * y * 7) % 567 == 1) {
                    img.set(x, y, {191, 225, 248, 255});
                    continue;
                }
                r = 14 + 34 * a + 20 * w, g = 24 + 52 * a + 36 * w, b = 61 + 65 * a + 54 * w;
                break;
            case 3:
                r = 46 + 49 * a + 70 * w, g = 26 + 23 * a + 22 * w, b = 49 + 24 * a + 28 * w;
                break;
            default:
                r = 123 - 62 * a + 122 * w, g = 176 - 93 * a + 69 * w, b = 206 - 92 * a + 8 * w;
            }
            // Clamping comes first because converting an out-of-range double to uint8_t is
            // undefined.
            auto ch = [](double v) { return uint8_t(std::clamp(v, 0.0, 255.0)); };
            img.set(x, y, {ch(r), ch(g), ch(b), 255});
        }
    }
    return img;
}

// Only the mode is compared with the cached one, so code that flips checker must also empty
// backdrop for the change to show.
const engine::Image& gameView::background() {
    const int mode = main ? backdropMode(main->look, main->light) : 0;
    if (mode != backdropLight) backdrop = {};
    if (!backdrop) {
        backdrop = engine::Image::FromPixels(backdropPixels(mode, checker));
        backdropLight = mode;
    }
    return backdrop;
}

base::Image shadowDisc() {
    base::Image img(128, 128);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            const double dx = (x - 63.5) / 64, dy = (y - 63.5) / 64;
            const double r2 = dx * dx + dy * dy;
            // Alpha is a full 148 up to r2 of 1/6, 74 at 0.5, and 0 from 5/6 on. The fade ends
            // inside the image, so the scaled disc shows no cut edge.
            const double alpha = 148 * std::clamp(1.25 - 1.5 * r2, 0.0, 1.0);
            img.set(x, y, {28, 18, 48, uint8_t(alpha)});
        }
    return img;
}

void gameView::drawShadowOn(engine::Image& dst, const orbitViewport& v) {
    // An empty model has no floor to shade, and from a camera level with or below the ground the
    // sine below would flatten the disc to nothing or flip it.
    if (v.geometry.span == 0 || v.pitch <= 0) return;
    if (!shadow) shadow = engine::Image::FromPixels(shadowDisc());
    const auto [x, y, s] = project(v, v.geometry.foot);
    if (s <= 0) return;
    // The wanted radius in pixels, at least 2, over the disc's own 64: span 50 at scale 2 gives 72
    // / 64 = 1.125.
    const double k = std::max(2.0, v.geometry.span * s * 0.72) / 64;
    engine::DrawImageOptions op;
    // The disc is centred on the origin before scaling so that it shrinks about its middle, and
    // only then moved to the foot. At pitch 0.444 its height is about 0.28 of its width.
    op.Geo.Translate(-64, -64);
    op.Geo.Scale(k, k * 0.65 * std::sin(v.pitch));
    op.Geo.Translate(x, y);
    op.Sampling = engine::Filter::Linear;
    dst.DrawImage(shadow, op);
}

void gameView::compose(orbitViewport& mainFrame) {
    if (!scene) scene = engine::Image::New(kCanvasWidth, kCanvasHeight);
    scene.Clear();
    for (auto& l : layers) {
        // Main is skipped because mainFrame already holds its current picture.
        if (l.view == main) continue;
        l.view->syncCamera(*main);
        l.view->render();
    }
    for (size_t i = 0; i < layers.size(); ++i) {
        orbitViewport& v = layers[i].view == main ? mainFrame : *layers[i].view;
        const bool isStage = layers[i].view == stage;
        // The light starts at Main's feet, so an empty Main leaves the stage drawn plainly.
        // Otherwise the lit picture replaces the stage's own, hence the continue.
        if (isStage && glow > 0 && mainFrame.geometry.span > 0) {
            drawLitField(mainFrame);
            continue;
        }
        // The backmost layer has nothing behind it to receive a shadow, and the stage is itself
        // the ground.
        if (!noShadow && i > 0 && !isStage) drawShadowOn(scene, v);
        if (v.surface) scene.DrawImage(v.surface);
    }
}

void gameView::drawLitField(const orbitViewport& actor) {
    if (!stage || !stage->surface) return;
    const auto foot = [](const orbitViewport& v) {
        const projected p = project(v, v.geometry.foot);
        return std::array<double, 2>{p.x, p.y};
    };
    const std::array<double, 2> feet = foot(actor);
    // With no other actor to aim at, the goal stays at the starting feet.
    std::array<double, 2> goal = feet;
    for (const auto& l : layers)
        if (l.view != stage && l.view != main && l.view->geometry.span > 0) {
            goal = foot(*l.view);
            break;
        }
    stage->drawPulse(scene, stage->surface, feet, goal, glow == 2 ? kFireHue : kIceHue, pulse.travel, pulse.power);
}

// The pointer refers into the layer list, so adding or removing a layer invalidates it.
const gameLayer* gameView::stageLayer() const {
    if (!stage) return nullptr;
    for (const auto& l : layers)
        if (l.view == stage) return &l;
    return nullptr;
}

base::Result<void> gameView::exportField(const std::string& path) {
    const gameLayer* layer = stageLayer();
    if (!layer || !layer->doc || !main) return base::Error("舞台レイヤーを追加してください");
    // The map of what the set shows now: the stage with Main's camera.
    stage->syncCamera(*main);
    stage->render();
    const base::Image img = fieldImage(stage->hitMap().ReadPixels(), *layer->doc);
    return gamepack::writeNewExport(path, gamepack::savePNG(img));
}

void gameView::dragLayer(engine::Point p) {
    if (p == last) return;
    const int dx = p.X - last.X, dy = p.Y - last.Y;
    // Each call handles only the movement since the previous one, so last has to be updated before
    // either branch.
    last = p;
    if (drag == 3) {
        // remainder() keeps the yaw within -π to π over long drags. The pitch limit of 1.43 stops
        // short of π / 2, so the camera never looks straight down or up.
        main->yaw = std::remainder(main->yaw - dx * 0.012, 2 * std::numbers::pi);
        main->pitch = clampFloat(main->pitch + dy * 0.009, -1.43, 1.43);
        main->dirty = true;
        return;
    }
    if (selected >= layers.size()) return;
    orbitViewport& v = *layers[selected].view;
    v.offset = {std::clamp(v.offset.X + dx, -240, 240), std::clamp(v.offset.Y + dy, -135, 135)};
    v.dirty = true;
}

void gameView::release() {
    // The motion gallery, the motion renderer and the diorama's actor frames come with
    // their own areas; the set frees what it holds.
    for (auto& l : layers)
        if (l.view) l.view->disposeImages();
    scene = {};
    shadow = {};
    backdrop = {};
    backdropLight = -1;
}

base::Result<droppedModelResult> droppedModel(const std::vector<std::filesystem::path>& files) {
    if (files.empty()) return droppedModelResult{};
    const base::Error refused("drop one Kubra .json or .kubra file");
    if (files.size() > 1) return refused;
    // lstat() does not follow links, so a symbolic link to a model is refused as not being a
    // regular file.
    struct stat st {};
    if (::lstat(files[0].c_str(), &st) != 0) return base::sysError("lstat", files[0].string(), errno);
    if (!S_ISREG(st.st_mode)) return refused;
    const std::string name = files[0].filename().string();
    const size_t dot = name.rfind('.');
    const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
    if (!base::EqualFold(ext, ".json") && !base::EqualFold(ext, ".kubra")) return base::Error("expected .json or .kubra");
    auto doc = voxel::Load(files[0].string());
    if (!doc) return doc.error();
    // Only the last extension is cut off: "tree.v2.JSON" gives the name "tree.v2".
    return droppedModelResult{name.substr(0, dot), std::move(*doc)};
}

}  // namespace kubra::editor
