/*
 * Takes the program from its arguments to a running window or batch run. A first argument that
 * names a command hands the rest to it; otherwise the flags become launchOptions, from which one
 * studio is built, filled and run. The steps share that studio and build on each other: model,
 * poses and outputs, then display, workspace and viewport, then the scene or set, and only then
 * the view flags and timing, which act on what is open by then. A step that cannot go on ends the
 * process through base::Fatalf, so the code after it relies on its result.
 */
#include "editor/shell/launch.h"
#include "editor/shell/studio.h"
#include "editor/stage/stage_studio.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <numbers>

#include "base/files.h"
#include "base/flags.h"
#include "base/log.h"
#include "base/flags.h"
#include "base/text.h"
#include "editor/direct/direct_command.h"
#include "editor/motion/motion_command.h"
#include "editor/motion/motion_sheets.h"
#include "editor/produce/produce_command.h"
#include "editor/game/set.h"
#include "editor/scene/scene_studio.h"
#include "editor/shell/close_flow.h"
#include "editor/shell/command_line.h"
#include "editor/shell/edge_preview.h"
#include "editor/shell/frame_loop.h"
#include "editor/shell/game_request.h"
#include "editor/workspace/open_asset.h"
#include "editor/workspace/workspace_ui.h"
#include "editor/shell/workbench.h"
#include "editor/shell/working_directory.h"
#include "editor/ui/interface_font.h"
#include "editor/viewport/looks.h"
#include "engine/input.h"
#include "voxel/model_file.h"
#include "posting/commands.h"

namespace kubra::editor {

// Looks only at the environment and opens nothing. A variable set to an empty string counts as not
// set.
bool haveDisplay() {
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    return set("SDL_VIDEODRIVER") || set("DISPLAY") || set("WAYLAND_DISPLAY");
}

namespace {

// The viewport settings of the look flags (in scene mode only those given, the scene's
// own standing for the rest), and in batch runs or with a set those of the QA flags. They
// go to the viewport the studio shows: the set's Main viewport once there is a set.
void applyViewFlags(studio& s, const launchOptions& o) {
    // Without a shown set this dereferences s.orbit, so the caller must have a viewport; runEditor
    // calls it only when s.orbit is there.
    auto& v = s.game && s.game->shown ? *s.game->main : *s.orbit;
    const bool all = !o.sceneMode;
    if (all || o.wasGiven("outline")) v.setOutline(o.outlineIndex);
    if (o.wasGiven("ink")) v.setInkWidth(int(o.ink));
    if (all || o.wasGiven("light")) v.setLight(o.lightIndex);
    if (all || o.wasGiven("finish")) v.setFinish(o.finishIndex);
    // setToon takes both values at once, so in scene mode the one that was not given is passed
    // back as the viewport already has it. Giving only toon-mix, for example, leaves toonCut as
    // the scene set it.
    if (all || o.wasGiven("toon-mix") || o.wasGiven("toon-shadow"))
        v.setToon(all || o.wasGiven("toon-mix") ? int(o.toonMix) : v.toonMix,
                  all || o.wasGiven("toon-shadow") ? int(o.toonShadow) : v.toonCut);
    if (!o.look.empty()) v.setLook(o.look);
    // An interactive run without a set stops here, so the smoke flags below have no effect on it.
    if (!s.outputs.batch && !o.gameWanted) return;
    // Comes after the ink flag, so it wins when both are given. Values outside 0 to 8 are pulled
    // to the nearer end.
    if (o.wasGiven("smoke-ink")) v.setInkWidth(int(std::clamp<int64_t>(o.smokeInk, 0, 8)));
    // Writes the field directly and marks the viewport dirty only on a real change, so an equal
    // value causes no redraw.
    auto setAngle = [&v](double& field, double value) {
        if (field != value) {
            field = value;
            v.dirty = true;
        }
    };
    // The remainder brings the yaw into -pi to pi: 4.0 becomes 4.0 - 6.283, about -2.283, the same
    // direction.
    if (o.wasGiven("smoke-yaw")) setAngle(v.yaw, std::remainder(o.smokeYaw, 2 * std::numbers::pi));
    if (o.wasGiven("smoke-look")) v.setLook(o.smokeLook);
    if (o.wasGiven("smoke-zoom")) setAngle(v.zoom, clampFloat(o.smokeZoom, 0.56, 3.8));
    if (o.wasGiven("smoke-pitch")) setAngle(v.pitch, clampFloat(o.smokePitch, -1.43, 1.43));
    if (!o.sceneMode) setEdgeSettings(s.edges, o.smokePaintedEdge, o.smokeBevel, o.smokeTint);
}

// The exit of a command run on the arguments after its name; a request for help ends it well.
int endCommand(const base::Result<void>& r) {
    // Fatalf ends the process, so 0 is returned only for success and for a help request, which
    // arrives as an error too.
    if (!r && !base::FlagSet::IsHelp(r.error())) base::Fatalf("{}", r.error().message());
    return 0;
}

}  // namespace

void openStartSet(studio& s, const launchOptions& o, bool starter) {
    if (s.outputs.batch || !s.orbit || !o.smokeView.empty() || o.gameWanted || !o.poses.empty()) return;
    // True for an empty list as well, so a run with no flags at all qualifies.
    const bool onlyWorkspace = std::ranges::all_of(o.given, [](const std::string& g) { return g == "workspace"; });
    if (starter && onlyWorkspace) {
        openDemo(s);
    } else if (o.sceneMode && !o.args.empty()) {
        // The title is the file name without folder and extension: sets/harbor.kubscene gives
        // "harbor".
        s.desk.origin.title = std::filesystem::path(o.args[0]).stem().string();
        presentSet(s, false);
    }
}

void rememberStartSet(studio& s, const launchOptions& o) {
    // In a run without a scene file, a set holding a single layer and no poses is not remembered;
    // a second layer or one pose is enough.
    if (!s.outputs.batch && s.game && (o.sceneMode || s.game->layers.size() > 1 || !s.flipbook.poses.empty())) rememberScene(s);
}

int runEditor(const std::vector<std::string>& args, const buildInfo& build) {
    // A bare start skips the change of directory and the commands. A first argument that is none
    // of the names below falls through, and the whole list, not `rest`, goes to parseLaunch.
    if (!args.empty()) {
        if (auto r = restoreWorkingDirectory(); !r) base::Fatalf("{}", r.error().message());
        const std::vector<std::string> rest(args.begin() + 1, args.end());
        if (args[0] == "motion") return endCommand(motionCommand(rest, std::cout));
        if (args[0] == "produce") return endCommand(produceCommand(rest, std::cout));
        if (args[0] == "submit-preview") return endCommand(posting::postPreview(rest, stdout));
        if (args[0] == "site") return endCommand(posting::runSiteStudio(rest, stdout));
        if (args[0] == "direct") return endCommand(directCommand(rest));
    }
    // Writes by length, since a string_view need not end in a null byte.
    auto print = [](std::string_view t) { std::fwrite(t.data(), 1, t.size(), stderr); };
    auto launch = parseLaunch(args, print);
    // The parser can ask for an exit instead of options. Status 1 is reported with its message
    // through Fatalf; other statuses are returned as they are.
    if (auto* exit = std::get_if<launchExit>(&launch)) {
        if (exit->status == 1) base::Fatalf("{}", exit->message);
        return exit->status;
    }
    // A reference into `launch`, which therefore has to live until the function returns.
    const launchOptions& o = std::get<launchOptions>(launch);

    // Checks of values that need no model, made in every run (also with --cpu-preview).
    const std::pair<double, const char*> angles[] = {
        {o.smokeYaw, "smoke-yaw"}, {o.smokePitch, "smoke-pitch"}, {o.smokeZoom, "smoke-zoom"}};
    // Rejects infinities and NaN here, before applyViewFlags does arithmetic on them; the
    // remainder of a NaN would still be a NaN.
    for (auto [value, name] : angles)
        if (!std::isfinite(value)) base::Fatalf("--{} must be a finite number", name);
    if (!o.look.empty() && !lookIndex(o.look)) base::Fatalf("unknown look");
    if (o.wasGiven("smoke-look") && !lookIndex(o.smokeLook)) base::Fatalf("unknown smoke look");
    // Without a game view there is no stage and no pose but Main.
    if (!o.cueLight.empty() && !o.gameWanted) base::Fatalf("--cue-light requires a game scene with a stage");
    // The QA views that need the GPU are refused before the workspace is touched.
    if (o.cpuPreview && viewNeedsGPU(o.smokeView)) base::Fatalf("view {} requires a GPU", base::Quote(o.smokeView));

    // In scene mode the first argument is a scene file, not a model, so the studio starts with an
    // empty path and the scene is read further down.
    auto built = newStudio(o.args.empty() || o.sceneMode ? std::string() : o.args[0]);
    if (!built) base::Fatalf("{}", built.error().message());
    studio& s = **built;
    // The poses are loaded against the model's size, so the studio with its document has to exist
    // first.
    auto poses = loadPoses(o.poses, s.model.doc->Size);
    if (!poses) base::Fatalf("{}", poses.error().message());
    s.flipbook.poses = std::move(*poses);
    // Poses from the command line keep Main current unless a frame is asked for.
    if (o.frame < 0 || o.frame > int64_t(s.flipbook.poses.size())) base::Fatalf("frame out of range");
    // The index runs from 0, which is Main, to the number of poses inclusive: with three poses 0
    // to 3 pass and 4 has ended the run above.
    s.flipbook.poseIndex = o.frame;
    s.outputs.smoke = o.smokePNG;
    s.outputs.sceneOut = o.sceneOut;
    s.outputs.scenePNG = o.scenePNG;
    s.outputs.motionPNG = o.motionPNG;
    s.outputs.sheetPNG = o.sheetPNG;
    s.outputs.timingOut = o.timingOut;
    s.outputs.fieldPNG = o.fieldPNG;
    s.outputs.playZip = o.animationZip;
    // The three archive flags share playZip, so one wins: the actions archive before the game
    // archive, and either before the animation archive set above.
    if (!o.actionsZip.empty()) {
        s.outputs.playZip = o.actionsZip;
        s.outputs.allActions = true;
    } else if (!o.gameZip.empty()) {
        s.outputs.playZip = o.gameZip;
        s.outputs.gamePack = true;
        s.outputs.gameRole = o.gameRole;
        s.outputs.directions = o.directions;
    }
    s.outputs.batch = o.batchRun;
    s.flipbook.poseFPS = o.poseFPS;
    s.flipbook.playing = !s.flipbook.poses.empty() && !s.outputs.batch;

    // Has to be settled before newOrbit and the window. The last argument of setenv lets it
    // overwrite, which matters because haveDisplay also treats an empty SDL_VIDEODRIVER as
    // missing.
    if (!haveDisplay()) {
        if (!o.batchRun)
            base::Fatalf("no display to open the window on; a batch output still works, for example: "
                         "kubra-editor --smoke-png out.png");
        ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    } else if (!o.batchRun) {
        // A window nobody can see is no window: a display that does not open ends the run.
        if (auto r = engine::OpenDisplay(); !r) base::Fatalf("{}", r.error().message());
    }

    if (auto r = openWorkspace(s.workspace, o.workspace); !r) base::Fatalf("{}", r.error().message());

    // From here on a null s.orbit means that there is no GPU viewport, whether by flag or by
    // failure. Only an interactive run without a requested game may go on after a failure.
    if (!o.cpuPreview) {
        auto orbit = newOrbit();
        if (orbit) {
            s.orbit = std::make_unique<orbitViewport>(std::move(*orbit));
        } else if (s.outputs.batch || o.gameWanted) {
            base::Fatalf("{}", orbit.error().message());
        } else {
            // A window without a working GPU still edits: the stage falls back to the CPU picture.
            base::Logf("GPU shader unavailable; using CPU isometric: {}", orbit.error().message());
        }
    }
    // startupAsset is reached only when no file was named, because the test before it
    // short-circuits.
    const bool starter = o.args.empty() && startupAsset(s);
    if (!s.outputs.batch) {
        s.updatePanel.init(build.version, build.updateOrigin);
        if (o.updateNow) openUpdatePanel(s.updatePanel, s.bench.popup, true);
    }
    // Runs before applyViewFlags, so the flags are applied on top of what is restored here.
    if (!s.outputs.batch && s.orbit) {
        restoreDeskLook(s.orbit.get(), s.workspace, s.desk, s.bench.status);
        // Assistants get game previews only from a window that draws them.
        s.workspace.agent->RenderGame = gameRequestHook(s);
    }
    if (o.sceneMode) {
        auto bytes = readSceneFile(o.args[0]);
        if (!bytes) base::Fatalf("{}", bytes.error().message());
        auto scene =
            readLocalScene(s.workspace, std::move(*bytes), std::filesystem::path(o.args[0]).filename().string());
        if (!scene) base::Fatalf("{}", scene.error().message());
        restoreScene(s, std::move(*scene));
        // These two checks need the poses the scene brings, so they cannot join the earlier ones.
        if (!o.motionPNG.empty() && s.flipbook.poses.empty()) base::Fatalf("scene has no motion");
        if (!o.sheetPNG.empty() && s.flipbook.poses.size() > kMaxSheetPoses) base::Fatalf("too many poses for sheet");
        // Set again although it was set above, so that a rate given by flag holds over one from
        // the scene.
        if (o.wasGiven("pose-fps")) s.flipbook.poseFPS = o.poseFPS;
        const bool hasLibrary = s.game && s.game->motion.book;
        // One of three, in this order: all actions need a library with at least one clip whose
        // Role is not 0, a game pack needs just a library, and only without both is a single play
        // selected.
        if (s.outputs.allActions) {
            const bool actors = hasLibrary && std::ranges::any_of(s.game->motion.library().ClipList(),
                                                                  [](const auto& c) { return c.Role != 0; });
            if (!actors) base::Fatalf("scene has no model actions");
        } else if (s.outputs.gamePack) {
            if (!hasLibrary) base::Fatalf("scene has no motion library");
        } else if (o.wasGiven("play-id") || o.wasGiven("play-tick") || !o.animationZip.empty()) {
            if (auto r = selectPlay(s, o.playID, o.playTick); !r) base::Fatalf("{}", r.error().message());
        }
    } else if (o.gameWanted) {
        toggleGame(s);
        // Starts at 1 because args[0] is already open as Main; each further file is added to the
        // set under its name without extension.
        for (size_t i = 1; i < o.args.size(); ++i) {
            auto doc = voxel::Load(o.args[i]);
            if (!doc) base::Fatalf("{}", doc.error().message());
            if (auto r = s.game->add(std::filesystem::path(o.args[i]).stem().string(), *doc); !r)
                base::Fatalf("{}", r.error().message());
        }
        if (o.args.size() > 1) {
            s.game->main->offset = {72, -31};
            s.game->selected = 1;
            const bool stills = !o.scenePNG.empty() || !o.motionPNG.empty() || !o.sheetPNG.empty();
            // Runs for a game without still pictures, or whenever a scene file is to be written;
            // the second condition holds even if stills are asked for too.
            if ((o.game && !stills) || !o.sceneOut.empty()) fitActors(s.game.get(), s.model, s.flipbook, s.bench.status);
        }
        // The set is what a game run shows first.
        if (o.smokeView.empty()) s.bench.mode = 2;
    }
    if (!o.fieldPNG.empty() && (!s.game || !s.game->stage)) base::Fatalf("--field-png requires a stage");
    if (!o.cueLight.empty()) {
        if (!s.game || !s.game->stage) base::Fatalf("--cue-light requires a game scene with a stage");
        static constexpr std::string_view kCueLights[] = {"off", "ice", "fire"};
        // The position in the list is the value stored: off gives 0, ice 1 and fire 2, so the
        // order of the names matters.
        const auto* light = std::find(std::begin(kCueLights), std::end(kCueLights), o.cueLight);
        if (light == std::end(kCueLights)) base::Fatalf("expected off, ice or fire");
        s.game->glow = int(light - std::begin(kCueLights));
    }
    // Waits until the scene or set is open, since applyViewFlags picks the set's Main viewport
    // when one is shown.
    if (s.orbit) applyViewFlags(s, o);
    if (!o.timing.empty()) {
        auto bytes = base::ReadFileLimited(o.timing, kMaxSettingsBytes + 1);
        if (!bytes) base::Fatalf("{}", bytes.error().message());
        if (auto r = readTiming(s.flipbook, *bytes); !r) base::Fatalf("{}", r.error().message());
    }

    if (auto r = startWorkbench(s, o.smokeView, o.smokeSize); !r) base::Fatalf("{}", r.error().message());

    openStartSet(s, o, starter);
    // Must follow openStartSet, which may have just opened the set that this looks at.
    rememberStartSet(s, o);

    auto [w, h] = s.bench.window;
    if (!s.outputs.batch && !o.wasGiven("smoke-size")) {
        // The monitor less a margin, kept within 1140 to 1440 by 760 to 900. On 1920 x 1080 that
        // gives 1440 x 900; on 1366 x 768 it gives 1306 x 760, as 768 - 110 falls below the
        // minimum height.
        const auto [mw, mh] = engine::MonitorSize();
        w = std::min(std::max(mw - 60, 1140), 1440);
        h = std::min(std::max(mh - 110, 760), 900);
    }
    if (auto r = runStudio(s, w, h); !r) base::Fatalf("{}", r.error().message());
    // Pictures that tool calls still wait for are refused first, so the stop does not wait on them.
    (void)stopConnection(s);
    return 0;
}

}  // namespace kubra::editor
