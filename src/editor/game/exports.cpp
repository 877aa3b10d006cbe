/*
 * Writes exports to a folder in the home directory and draws the panel that starts them. A button
 * either writes its file at once (scene, GLB, timing) or, for the PNG kinds, stores one job in the
 * game view's pending slot, which flushGameExport later runs. exportPath prepares the folder and a
 * time-stamped name for both routes. Outcomes reach the user through the workbench status line,
 * mostly worded by exportResult.
 */
#include "editor/game/exports.h"

#include <pwd.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <sstream>

#include "base/json.h"
#include "base/png.h"
#include "editor/game/frame_export.h"
#include "editor/game/set.h"
#include "editor/motion/motion_sheets.h"
#include "editor/scene/scene_sources.h"
#include "editor/scene/scene_studio.h"
#include "editor/shell/close_flow.h"
#include "editor/shell/stage.h"
#include "editor/shell/studio.h"
#include "editor/shell/workbench.h"
#include "editor/ui/palette.h"
#include "gamepack/export_file.h"
#include "voxel/glb.h"

namespace kubra::editor {

namespace {

base::Result<std::string> homeDir() {
    if (const char* h = std::getenv("HOME"); h && *h) return std::string(h);
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir) return std::string(pw->pw_dir);
    return base::Error("home directory unknown");
}

// The set shows while the workbench is on the game or the motion page.
bool setShown(const studio& s) { return s.game && (s.bench.mode == 2 || s.bench.mode == 3); }

}  // namespace

base::Result<std::string> exportsFolder() {
    const std::string home = TRY(homeDir());
    return (std::filesystem::path(home) / "Kubra Exports").string();
}

// Gives stem-YYYYMMDD-HHMMSS.mmm plus the extension, in local time. The extension must bring its
// own dot.
std::string exportName(std::string_view stem, std::string_view extension) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    ::localtime_r(&now.tv_sec, &local);
    // tm_year counts from 1900 and tm_mon from 0, hence the two offsets. Nanoseconds are cut, not
    // rounded: 42,999,999 gives 042.
    return fmt::format("{}-{:04d}{:02d}{:02d}-{:02d}{:02d}{:02d}.{:03d}{}", stem, local.tm_year + 1900, local.tm_mon + 1,
                       local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, int(now.tv_nsec / 1'000'000),
                       extension);
}

base::Result<std::string> exportPath(std::string_view stem, std::string_view extension) {
    const std::string folder = TRY(exportsFolder());
    // The folder and any missing parent are made for the owner alone.
    std::filesystem::path made;
    for (const auto& component : std::filesystem::path(folder)) {
        made /= component;
        if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) return base::sysError("mkdir", made.string(), errno);
    }
    struct stat st {};
    // mkdir also reports EEXIST for a plain file of that name, so the result is checked to be a
    // directory.
    if (::stat(folder.c_str(), &st) != 0) return base::sysError("stat", folder, errno);
    if (!S_ISDIR(st.st_mode)) return base::Error(fmt::format("mkdir {}: not a directory", folder));
    return (std::filesystem::path(folder) / exportName(stem, extension)).string();
}

// path is read on success alone, so callers whose path could not be made pass an empty one.
void exportResult(std::string& status, const std::string& path, const base::Result<void>& r) {
    if (!r) {
        status = "書き出せませんでした  " + r.error().message();
        return;
    }
    status = "書き出しました  ~/Kubra Exports/" + std::filesystem::path(path).filename().string();
}

base::Result<void> exportScene(const std::string& path, const sceneArchive& archive) {
    return gamepack::writeNewExport(path, [&](gamepack::exportFile& f) -> base::Result<void> {
        const std::string bytes = TRY(archive.encode());
        return f.Write(bytes);
    });
}

void saveScene(studio& s) {
    if (!s.game) return;
    popup(s, "");
    writeSceneCopy(s);
}

// Needs s.game to be set, as saveScene checks. Returns true once the scene file is written: a
// failure to record asset use or project history adds a note to the status but doesn't undo the
// save.
bool writeSceneCopy(studio& s) {
    auto path = exportPath("stage", ".kubscene");
    if (!path) {
        exportResult(s.bench.status, "", path.error());
        return false;
    }
    sceneArchive archive = archiveScene(s);
    archive.sources = sceneSources(s.game.get(), s.workspace, s.model);
    const auto [written, recorded] = writeLinkedScene(s.workspace, *path, archive);
    exportResult(s.bench.status, *path, written);
    // Leaves before rememberScene and before Main's saved state is touched, so a failed write
    // doesn't make Main count as saved.
    if (!written) return false;
    rememberScene(s);
    // A named scene copy with no asset and no file behind Main: the copy is Main's save.
    if (!s.model.sceneName.empty() && s.workspace.active.ID.empty() && s.model.path.empty()) {
        s.model.saved = std::make_shared<voxel::Document>(s.model.doc->Clone());
        s.model.base = s.game->saved ? s.game->saved->main : s.model.doc->Revision();
    }
    const std::string project = s.workspace.active.Scope == "project" ? s.workspace.active.Project : std::string();
    if (!project.empty() && s.workspace.store) {
        const std::string file = std::filesystem::path(*path).filename().string();
        if (!s.workspace.store->RememberSet(project, file)) s.bench.status += "  (プロジェクトの履歴は更新できませんでした)";
    }
    if (!recorded) s.bench.status += "  (素材の使用先を記録できませんでした)";
    return true;
}

// The file name is fixed at the click, while the picture is made when flushGameExport runs. There
// is one slot, so a second request before that replaces the first; without a game view nothing is
// queued.
void queueImageExport(studio& s, const std::string& kind) {
    popup(s, "");
    auto path = exportPath(kind, ".png");
    if (!path) {
        s.bench.status = path.error().message();
        return;
    }
    if (s.game) s.game->pending = {kind, *path};
}

void flushGameExport(studio& s) {
    if (!s.game || s.game->pending.path.empty()) return;
    // Cleared first, so that an export that fails is not tried again on the next frame.
    const imageExport job = std::exchange(s.game->pending, {});
    // Any kind not named here goes to writeExport, which writes the eight-direction sheet for
    // "sheet" and the scene otherwise.
    base::Result<void> r;
    if (job.kind == "field")
        r = s.game->exportField(job.path);
    else if (job.kind == "motion")
        r = exportClip(s, job.path);
    else if (job.kind == "poses")
        r = exportMotion(s, job.path);
    else
        r = writeExport(s, job.path, job.kind == "sheet");
    exportResult(s.bench.status, job.path, r);
}

base::Image spriteSheet(gameView& g) { return spriteSheet(*g.main); }

// Borrows the live viewport for eight renders, each an eighth turn further from the current yaw,
// and puts the view back on return.
base::Image spriteSheet(orbitViewport& v) {
    const double yaw = v.yaw, zoom = v.zoom;
    const engine::Point offset = v.offset;
    // The destructor restores the view on every way out and marks it dirty, since the surface
    // still holds the last of the eight renders.
    struct restore {
        orbitViewport& v;
        double yaw, zoom;
        engine::Point offset;
        ~restore() {
            v.yaw = yaw;
            v.zoom = zoom;
            v.offset = offset;
            v.dirty = true;
        }
    } guard{v, yaw, zoom, offset};
    // One centred offset and one zoom for all eight, so that the cells share a scale.
    v.offset = {0, 0};
    v.zoom = v.sheetZoom();
    engine::Image sheet = engine::Image::New(4 * kCanvasWidth, 2 * kCanvasHeight, {.Unmanaged = true});
    for (int i = 0; i < 8; ++i) {
        v.yaw = yaw + i * std::numbers::pi / 4;
        v.dirty = true;
        v.render();
        engine::DrawImageOptions op;
        // Four cells to a row: i = 5 turns the view by 225 degrees and lands in the second column
        // of the second row.
        op.Geo.Translate((i % 4) * kCanvasWidth, i < 4 ? 0 : kCanvasHeight);
        sheet.DrawImage(v.surface, op);
    }
    return sheet.ReadPixels();
}

base::Result<void> writeExport(studio& s, const std::string& path, bool sheet) {
    if (!s.game) return base::Error("no set to export");
    base::Image img;
    if (sheet) {
        img = spriteSheet(*s.game);
    } else {
        // Composes the set if no scene image exists yet; otherwise the existing one is written as
        // it stands.
        if (!s.game->scene) composeSet(s);
        img = s.game->scene.ReadPixels();
    }
    return gamepack::writeNewExport(path, gamepack::savePNG(img));
}

base::Result<void> exportTiming(const poseList& list, const std::string& path) {
    std::string bytes = TRY(base::json::Encode(clipTimingOf(list)));
    bytes += '\n';
    return gamepack::writeNewExport(path, [&](gamepack::exportFile& f) { return f.Write(bytes); });
}

namespace {

void exportGLB(studio& s) {
    popup(s, "");
    auto path = exportPath("model", ".glb");
    if (!path) {
        exportResult(s.bench.status, "", path.error());
        return;
    }
    // The painted-edge variant of Main comes with the edge preview; Main goes as it is.
    const voxel::Document& doc = *s.model.doc;
    exportResult(s.bench.status, *path, gamepack::writeNewExport(*path, [&](gamepack::exportFile& f) -> base::Result<void> {
                     std::ostringstream out;
                     // The model is built in memory first, so an error from voxel::GLB returns
                     // before anything is written to f.
                     TRY(voxel::GLB(doc, out, 0.05));
                     return f.Write(out.str());
                 }));
}

void timingRow(studio& s) {
    popup(s, "");
    auto path = exportPath("timing", ".json");
    if (!path) {
        exportResult(s.bench.status, "", path.error());
        return;
    }
    exportResult(s.bench.status, *path, exportTiming(s.flipbook, *path));
}

}  // namespace

// Picks one of three layouts: the motion exports alone, the full list while the set shows, or the
// short list with a way into the set.
void exports(studio& s, uiFrame& f, int x, int y, int width) {
    if (motionExportsShown(s.bench, s.game.get())) {
        motionExports(s, f, x, y, width);
        return;
    }
    text(f, x, y, width, 28, "書き出し", 16, uiText);
    const int right = x + width;
    const bool hasCells = s.model.doc && !s.model.doc->Cells.empty();
    button(f, MakeRect(x, y + 37, right, y + 68), "モデル GLB  /  " + title(s.workspace, s.model), controlStandard,
           hasCells, [&s] { exportGLB(s); });
    if (setShown(s)) {
        const struct {
            const char* label;
            const char* kind;
            bool enabled;
        } rows[] = {
            {"シーン PNG", "scene", true},
            {"表示中のポーズ  8 方向 PNG", "sheet", true},
            {"モーション連番 PNG", "motion", !s.flipbook.poses.empty()},
            {"全ポーズ  8 方向 PNG  (最大 8 ポーズ)", "poses", !s.flipbook.poses.empty() && s.flipbook.poses.size() <= kMaxSheetPoses},
            {"地形データ PNG", "field", s.game && s.game->stage},
        };
        // Rows are 38 pixels apart, so the five end where the scene button starts: 76 + 5 * 38 =
        // 266. Another row must move the positions below it and the popup height as well.
        for (int i = 0; i < 5; ++i) {
            const std::string kind = rows[i].kind;
            button(f, MakeRect(x, y + 76 + 38 * i, right, y + 106 + 38 * i), rows[i].label, controlStandard,
                   rows[i].enabled, [&s, kind] { queueImageExport(s, kind); });
        }
        button(f, MakeRect(x, y + 266, right, y + 296), "シーン一式  .kubscene", controlStandard, true,
               [&s] { saveScene(s); });
        button(f, MakeRect(x, y + 304, right, y + 334), "タイミング JSON", controlStandard, true,
               [&s] { timingRow(s); });
        text(f, x, y + 351, width, 20, "保存先   ~/Kubra Exports", 12, uiTextSoft);
        return;
    }
    text(f, x, y + 82, width, 20, "GLB は形状と頂点色を保存します", 12, uiTextSoft);
    button(f, MakeRect(x, y + 116, right, y + 151), "セット編集で PNG を作成", controlStandard, bool(s.orbit),
           [&s] {
               // Toggled only when the set is missing or hidden, since a toggle on a shown set
               // would turn it off; mode 2 is one of the pages on which the set shows.
               if (!s.game || !s.game->shown) toggleGame(s);
               setMode(s, 2);
           });
    if (s.game)
        button(f, MakeRect(x, y + 156, right, y + 191), "シーン一式  .kubscene", controlStandard, true,
               [&s] { saveScene(s); });
    text(f, x, y + 199, width, 20, "保存先   ~/Kubra Exports", 12, uiTextSoft);
}

void exportPopup(studio& s, uiFrame& f) {
    // The header's export button ends 117 pixels from the window's right edge.
    const int J = s.layout.w - 117, I = J - 300;
    // Bottom edges that leave 18 pixels under the last line: the content starts at 53 + 13 = 66,
    // and its final text ends 371 or 219 below that, at 437 or 285.
    int G = setShown(s) ? 455 : 303;
    // The motion editor's panel grows by the eight-direction row.
    if (motionExportsShown(s.bench, s.game.get()) && s.game->motion.selection.page == pageMotions &&
        s.game->motion.selection.clip != 0)
        G = 495;
    const int H = 53;
    menuFrame(f, {I, H}, {J, G});
    exports(s, f, I + 16, H + 13, J - I - 32);
}

}  // namespace kubra::editor
