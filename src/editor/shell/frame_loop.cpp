/*
 * Runs the editor under the engine's game loop, with a window or as a batch run that writes files
 * and ends. Update handles input and decides when to stop; Draw paints the workbench or, while
 * s_.frames is set, the next frame of an export. In a batch run Draw counts frames in
 * s_.outputs.frame and writes on the second, and Update ends the loop once that count is past 1
 * and no export is running. finishRun then turns what was left undone into the run's result.
 */
#include "editor/shell/frame_loop.h"
#include "editor/stage/stage_studio.h"

#include <algorithm>

#include "base/log.h"
#include "base/png_fast.h"
#include "editor/game/exports.h"
#include "editor/game/frame_export.h"
#include "editor/game/game_export.h"
#include "editor/motion/motion_sheets.h"
#include "editor/game/set.h"
#include "editor/scene/scene_studio.h"
#include "editor/shell/close_flow.h"
#include "editor/shell/game_request.h"
#include "editor/shell/workbench.h"
#include "editor/ui/palette.h"
#include "engine/input.h"
#include "gamepack/export_file.h"

namespace kubra::editor {

base::Result<void> studioGame::Update() {
    if (s_.frames) {
        // A running frame export holds the window: Escape or a close request cancels it.
        if (!s_.outputs.batch && (engine::IsKeyJustPressed(engine::Key::Escape) || engine::IsWindowBeingClosed()))
            abortFrames(s_.frames, s_.stageRender.get(), s_.bench.status);
        return {};
    }
    if (s_.outputs.batch) {
        // This is reached only with no frame export running, so an archive started by writeOutputs
        // gets all its ticks before the loop ends.
        if (s_.outputs.frame > 1) return engine::Termination();
        return {};
    }
    // While an installation runs the window only waits for it.
    if (s_.updatePanel.installRunning()) {
        if (s_.updatePanel.pollUpdate()) return engine::Termination();
        return {};
    }
    if (engine::IsWindowBeingClosed()) {
        requestClose(s_);
    } else {
        s_.updatePanel.tick(updatePanel::clock::now());
        // A request made during a check stays pending until the check is over. It is then cleared
        // whatever happens, and the update starts only if a version was found and its popup is
        // still open.
        if (s_.updatePanel.updateRequested && !s_.updatePanel.checkRunning()) {
            s_.updatePanel.updateRequested = false;
            if (!s_.updatePanel.latest.empty() && s_.bench.popup == kUpdatePopup) {
                startUpdate(s_.updatePanel, s_.model.dirty());
                return {};
            }
        }
        updateWorkbench(s_);
    }
    // Closing goes through the workbench's state: requestClose or a click sets things in motion,
    // and the loop ends only when quit is set.
    if (s_.bench.quit) return engine::Termination();
    return {};
}

void studioGame::drawWorkbench(engine::Image& screen) {
    screen.Fill(uiCanvas);
    s_.ui.uiMotion.now = wallClock();
    refreshAssets(s_);
    uiFrame f = studioFrame(s_, &screen);
    workbenchPass(s_, f);
}

void studioGame::Draw(engine::Image& screen) {
    if (s_.frames) {
        // A frame that fails to render is fatal only in a batch run.
        if (auto r = renderExportFrame(s_, screen); !r && s_.outputs.batch) base::Fatalf("{}", r.error().message());
        return;
    }
    drawGameRequest(s_);
    drawWorkbench(screen);
    if (!s_.outputs.batch) {
        // The first frame a relaunched program draws tells the updater that it runs.
        update::ConfirmStartup(s_.updatePanel.version);
        return;
    }
    // The count goes from 0 to 1 on the first draw and to 2 on the second, which writes. Later
    // draws, such as those after an export has finished, stop here, so the outputs are written
    // once.
    if (s_.outputs.frame > 1) return;
    if (s_.outputs.frame++ == 0) return;  // the first frame settles; the second is the one written
    writeOutputs(screen);
}

void studioGame::writeOutputs(engine::Image& screen) {
    // A GPU preview must come from a known graphics backend; otherwise the run fails before it
    // writes anything.
    if (s_.orbit) {
        const auto lib = engine::CurrentGraphicsLibrary();
        if (lib == engine::GraphicsLibrary::Auto || lib == engine::GraphicsLibrary::Unknown)
            base::Fatalf("GPU backend could not be determined");
    }
    base::Logf("preview: {}, graphics: {}", s_.orbit ? "GPU ray cast" : "CPU isometric",
               engine::GraphicsLibraryName());
    const auto must = [](const base::Result<void>& r) {
        if (!r) base::Fatalf("{}", r.error().message());
    };
    if (!s_.outputs.timingOut.empty()) must(exportTiming(s_.flipbook, s_.outputs.timingOut));
    if (!s_.outputs.fieldPNG.empty() && s_.game) must(s_.game->exportField(s_.outputs.fieldPNG));
    if (!s_.outputs.sceneOut.empty() && s_.game) must(exportScene(s_.outputs.sceneOut, archiveScene(s_)));
    if (!s_.outputs.scenePNG.empty() && s_.game) {
        // The set as this frame composes it, whatever page the window shows; a selected
        // motion shows on the motion stage.
        if (!composeMotion(s_)) composeSet(s_);
        must(writeExport(s_, s_.outputs.scenePNG, false));
    }
    if (!s_.outputs.motionPNG.empty()) must(exportClip(s_, s_.outputs.motionPNG));
    if (!s_.outputs.sheetPNG.empty()) must(exportMotion(s_, s_.outputs.sheetPNG));
    if (!s_.outputs.smoke.empty()) {
        // The window's picture is for looking at: its pixels are what counts, so it takes the
        // fast whole-picture encoder.
        const base::Image pixels = screen.ReadPixels();
        const auto write = [&pixels](gamepack::exportFile& f) -> base::Result<void> {
            return f.Write(TRY(base::EncodePNGFiltered(pixels)));
        };
        if (auto r = gamepack::writeNewExport(s_.outputs.smoke, write); !r) base::Fatalf("{}", r.error().message());
    }
    // At most one frame export starts, with all actions before the game pack and the game pack
    // before a plain one. These calls only begin it; later Draw calls render its frames.
    if (s_.outputs.allActions) must(beginActionFrames(s_, s_.outputs.playZip));
    else if (s_.outputs.gamePack) must(beginGamePackFor(s_, s_.outputs.playZip, {.role = s_.outputs.gameRole, .directions = s_.outputs.directions}));
    else if (!s_.outputs.playZip.empty()) must(beginFrames(s_, s_.outputs.playZip));
    // This means that the single files are written and an export, if asked for, has begun. Whether
    // it also finished shows in s.frames, which finishRun checks as well.
    written_ = true;
}

std::pair<int, int> studioGame::Layout(int outsideWidth, int outsideHeight) {
    // A batch run takes its size from the bench and not from the window, so its picture does not
    // depend on the screen.
    if (s_.outputs.batch) std::tie(outsideWidth, outsideHeight) = s_.bench.window;
    // The layout never gets smaller than 1140 by 760: a window of 800 by 900 is laid out as 1140
    // by 900.
    const int w = std::max(outsideWidth, 1140), h = std::max(outsideHeight, 760);
    layoutStudio(s_, w, h);
    return {w, h};
}

base::Result<void> runStudio(studio& s, int width, int height) {
    // With a window, closing is left to Update, which can ask about unsaved work first; a batch
    // run does not take it over.
    engine::SetWindowClosingHandled(!s.outputs.batch);
    studioGame game(s);
    TRY(engine::RunGame(game, {.Title = "Kubra Editor / Voxel Studio", .Width = width, .Height = height,
                               .Hidden = s.outputs.batch}));
    return finishRun(s, game.outputsWritten());
}

base::Result<void> finishRun(studio& s, bool outputsWritten) {
    const base::Error closed("the window closed before the outputs were written");
    // A window closed mid-export leaves neither the archive nor its draft behind.
    const bool unfinished = bool(s.frames);
    // unfinished is read before this call, because endFrames is handed s.frames and may empty it.
    // Its own result is dropped, since a batch run reports closed just below.
    if (unfinished) (void)endFrames(s.frames, s.stageRender.get(), s.bench.status, closed);
    if (s.outputs.batch && (!outputsWritten || unfinished)) return closed;
    return {};
}

}  // namespace kubra::editor
