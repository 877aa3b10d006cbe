/*
 * Renders the pose list into one PNG through a viewport derived from the main one, so that the
 * camera changes are made on a private object. Both exports take their documents from frameModels,
 * where index 0 is Main and pose k stands at k + 1, upload them one after another into a single
 * sheetCamera and paste each picture into a large image written at the end. exportMotion needs two
 * passes, since the common zoom is known only after every frame has been measured; exportClip
 * needs one.
 */
#include "editor/motion/motion_sheets.h"

#include <fmt/format.h>

#include <memory>
#include <vector>

#include "editor/game/exports.h"
#include "editor/game/game_view.h"
#include "editor/shell/edge_preview.h"
#include "editor/shell/studio.h"
#include "editor/viewport/orbit_viewport.h"
#include "gamepack/export_file.h"
#include "voxel/edges.h"

namespace kubra::editor {

namespace {

constexpr int kSheetWidth = 4 * kCanvasWidth;

// Main as the studio previews it, then each pose, painted alike when painted edges are on.
std::vector<std::shared_ptr<const voxel::Document>> frameModels(studio& s) {
    std::vector<std::shared_ptr<const voxel::Document>> frames{previewModel(s.edges, s.model)};
    const edgeSettings& e = s.edges.settings;
    for (const auto& pose : s.flipbook.poses)
        frames.push_back(e.painted ? std::make_shared<const voxel::Document>(voxel::PaintedEdges(*pose, e.tint, e.bevel))
                                   : std::shared_ptr<const voxel::Document>(pose));
    return frames;
}

// A private viewport with the sheets' fixed look, then the camera of the set's Main (or of
// the model view without a set). Its images go with it on every way out.
struct sheetCamera {
    orbitViewport v;

    explicit sheetCamera(const orbitViewport& main) : v(derivedViewport(main)) {
        v.toonMix = 100;
        v.toonCut = 50;
        v.finish = 2;
        v.game = true;
        v.ortho = true;
        v.look = 7;  // Quarter
        v.setInkWidth(1);
        v.yaw = -2.02;
        v.pitch = 0.444;
        v.zoom = 0.86;
        // From here on Main's values win: its ink width and zoom replace the 1 and 0.86 set above,
        // so these lines must stay last.
        v.syncCamera(main);
        v.setInkWidth(main.inkWidth);
        v.zoom = main.zoom;
        v.dirty = true;
    }
    ~sheetCamera() { v.disposeImages(); }
    // Not copyable, because each destructor disposes of its viewport's images.
    sheetCamera(const sheetCamera&) = delete;
    sheetCamera& operator=(const sheetCamera&) = delete;
};

// Null when there is neither a set's Main nor a model view; both exports turn that into an error.
const orbitViewport* mainViewport(const studio& s) {
    if (s.game && s.game->main) return s.game->main.get();
    return s.orbit.get();
}

// Cuts at the right and bottom edges only, so x and y must not be negative. At four bytes per
// pixel, a picture placed at (480, 270) in a 1920-wide image starts at byte (270 · 1920 + 480) · 4
// = 2,075,520.
void paste(base::Image& dst, const base::Image& src, int x, int y) {
    for (int row = 0; row < src.Height && y + row < dst.Height; ++row) {
        const int width = std::min(src.Width, dst.Width - x);
        if (width <= 0) return;
        std::copy_n(&src.Pix[size_t(row) * size_t(src.Width) * 4], size_t(width) * 4,
                    &dst.Pix[(size_t(y + row) * size_t(dst.Width) + size_t(x)) * 4]);
    }
}

}  // namespace

base::Result<void> exportMotion(studio& s, const std::string& path) {
    if (s.flipbook.poses.size() > kMaxSheetPoses)
        return base::Error(fmt::format("8 方向シートは Main を含めて {} ポーズまでです", kMaxSheetPoses + 1));
    if (s.flipbook.poses.empty()) return writeExport(s, path, true);
    const orbitViewport* main = mainViewport(s);
    if (!main) return base::Error("the sheet needs the GPU viewport");
    const auto frames = frameModels(s);
    sheetCamera cam(*main);
    orbitViewport& v = cam.v;
    // Every frame is measured on Main's grid; the zoom only grows, so it ends at the one
    // that fits them all.
    double zoom = v.zoom;
    for (const auto& f : frames) {
        v.geometry = measureGame(*f);
        v.dimensions = s.model.doc->Size;
        v.zoom = zoom;
        zoom = v.sheetZoom();
    }
    base::Image sheet(kSheetWidth, 2 * kCanvasHeight * int(frames.size()));
    for (size_t k = 0; k < frames.size(); ++k) {
        v.upload(*frames[k]);
        // Set again after each upload, so that all rows share the one final zoom.
        v.zoom = zoom;
        v.dirty = true;
        paste(sheet, spriteSheet(v), 0, 2 * kCanvasHeight * int(k));
    }
    return gamepack::writeNewExport(path, gamepack::savePNG(sheet));
}

base::Result<void> exportClip(studio& s, const std::string& path) {
    const orbitViewport* main = mainViewport(s);
    if (!main) return base::Error("the strip needs the GPU viewport");
    const auto frames = frameModels(s);
    sheetCamera cam(*main);
    orbitViewport& v = cam.v;
    // Rounds up to whole rows: Main with four poses is 5 frames, so 2 rows, and the fifth picture
    // lands at x 0, y 270.
    const int rows = int((frames.size() + 3) / 4);
    base::Image strip(kSheetWidth, kCanvasHeight * rows);
    for (size_t i = 0; i < frames.size(); ++i) {
        v.upload(*frames[i]);
        v.dirty = true;
        v.render();
        paste(strip, v.surface.ReadPixels(), kCanvasWidth * int(i % 4), kCanvasHeight * int(i / 4));
    }
    return gamepack::writeNewExport(path, gamepack::savePNG(strip));
}

}  // namespace kubra::editor
