#include "editor/shell/launch.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <numbers>

#include "base/log.h"
#include "base/flags.h"
#include "base/text.h"
#include "editor/motion/motion_command.h"
#include "editor/shell/command_line.h"
#include "editor/shell/frame_loop.h"
#include "editor/shell/game_request.h"
#include "editor/shell/open_asset.h"
#include "editor/shell/workbench.h"
#include "editor/shell/working_directory.h"
#include "editor/viewport/looks.h"
#include "engine/input.h"

namespace kubra::editor {

namespace {

// The commands a first argument may name, matched exactly.
constexpr std::string_view kCommands[] = {"site", "submit-preview", "direct", "motion", "produce"};

// What this build cannot do yet, named for the run that asks for it; empty when it can.
std::string unbuiltGameFeature(const launchOptions& o) {
    if (o.sceneMode) return "opening a .kubscene needs the game view, which is not built yet";
    const std::pair<const std::string*, const char*> outputs[] = {
        {&o.timingOut, "--timing-out"}, {&o.fieldPNG, "--field-png"},   {&o.sceneOut, "--scene-out"},
        {&o.scenePNG, "--scene-png"},   {&o.motionPNG, "--motion-png"}, {&o.sheetPNG, "--sheet-png"},
    };
    for (auto& [value, flag] : outputs)
        if (!value->empty()) return std::string(flag) + " needs the game view, which is not built yet";
    if (o.gameWanted) return "the game view (--game) is not built yet";
    if (!o.timing.empty()) return "--timing needs the pose timeline, which is not built yet";
    return {};
}

// A run without a display can still write batch outputs off-screen.
bool haveDisplay() {
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    return set("SDL_VIDEODRIVER") || set("DISPLAY") || set("WAYLAND_DISPLAY");
}

// The viewport settings of the look flags, and in batch runs those of the QA flags.
void applyViewFlags(studio& s, const launchOptions& o) {
    auto& v = *s.orbit;
    v.setOutline(o.outlineIndex);
    if (o.wasGiven("ink")) v.setInkWidth(int(o.ink));
    v.setLight(o.lightIndex);
    v.setFinish(o.finishIndex);
    v.setToon(int(o.toonMix), int(o.toonShadow));
    if (!o.look.empty()) v.setLook(o.look);
    if (!s.batch) return;
    if (o.wasGiven("smoke-ink")) v.setInkWidth(int(std::clamp<int64_t>(o.smokeInk, 0, 8)));
    auto setAngle = [&v](double& field, double value) {
        if (field != value) {
            field = value;
            v.dirty = true;
        }
    };
    if (o.wasGiven("smoke-yaw")) setAngle(v.yaw, std::remainder(o.smokeYaw, 2 * std::numbers::pi));
    if (o.wasGiven("smoke-look")) v.setLook(o.smokeLook);
    if (o.wasGiven("smoke-zoom")) setAngle(v.zoom, clampFloat(o.smokeZoom, 0.56, 3.8));
    if (o.wasGiven("smoke-pitch")) setAngle(v.pitch, clampFloat(o.smokePitch, -1.43, 1.43));
    if (!o.sceneMode) setEdgeSettings(s, o.smokePaintedEdge, o.smokeBevel, o.smokeTint);
}

}  // namespace

int runEditor(const std::vector<std::string>& args, const buildInfo& build) {
    if (!args.empty()) {
        if (auto r = restoreWorkingDirectory(); !r) base::Fatalf("{}", r.error().message());
        if (args[0] == "motion") {
            const std::vector<std::string> rest(args.begin() + 1, args.end());
            if (auto r = motionCommand(rest, std::cout); !r) {
                if (base::FlagSet::IsHelp(r.error())) return 0;
                base::Fatalf("{}", r.error().message());
            }
            return 0;
        }
        for (auto name : kCommands)
            if (args[0] == name) base::Fatalf("the {} command is not built yet", name);
    }
    auto print = [](std::string_view t) { std::fwrite(t.data(), 1, t.size(), stderr); };
    auto launch = parseLaunch(args, print);
    if (auto* exit = std::get_if<launchExit>(&launch)) {
        if (exit->status == 1) base::Fatalf("{}", exit->message);
        return exit->status;
    }
    const launchOptions& o = std::get<launchOptions>(launch);

    // Checks of values that need no model, made in every run (also with --cpu-preview).
    const std::pair<double, const char*> angles[] = {
        {o.smokeYaw, "smoke-yaw"}, {o.smokePitch, "smoke-pitch"}, {o.smokeZoom, "smoke-zoom"}};
    for (auto [value, name] : angles)
        if (!std::isfinite(value)) base::Fatalf("--{} must be a finite number", name);
    if (!o.look.empty() && !lookIndex(o.look)) base::Fatalf("unknown look");
    if (o.wasGiven("smoke-look") && !lookIndex(o.smokeLook)) base::Fatalf("unknown smoke look");
    if (const std::string missing = unbuiltGameFeature(o); !missing.empty()) base::Fatalf("{}", missing);
    // Without a game view there is no stage and no pose but Main.
    if (!o.cueLight.empty()) base::Fatalf("--cue-light requires a game scene with a stage");
    if (o.wasGiven("frame") && o.frame != 0) base::Fatalf("frame out of range");
    // The QA views that need the GPU are refused before the workspace is touched.
    if (o.cpuPreview && viewNeedsGPU(o.smokeView)) base::Fatalf("view {} requires a GPU", base::Quote(o.smokeView));

    auto built = newStudio(o.args.empty() ? std::string() : o.args[0]);
    if (!built) base::Fatalf("{}", built.error().message());
    studio& s = **built;
    s.smoke = o.smokePNG;
    s.batch = o.batchRun;
    s.poseFPS = o.poseFPS;

    if (!haveDisplay()) {
        if (!o.batchRun)
            base::Fatalf("no display to open the window on; a batch output still works, for example: "
                         "kubra-editor --smoke-png out.png");
        ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    }

    std::string root = o.workspace;
    if (root.empty()) {
        auto def = kubra::studio::Workspace::DefaultRoot();
        if (!def) base::Fatalf("{}", def.error().message());
        root = *def;
    }
    auto store = kubra::studio::Workspace::Open(root);
    if (!store) base::Fatalf("{}", store.error().message());
    s.workspace.store = *store;
    s.workspace.agent = std::make_shared<kubra::studio::Agent>(s.workspace.store);

    if (!o.cpuPreview) {
        auto orbit = newOrbit();
        if (orbit) {
            s.orbit = std::make_unique<orbitViewport>(std::move(*orbit));
        } else if (s.batch || o.gameWanted) {
            base::Fatalf("{}", orbit.error().message());
        } else {
            // A window without a working GPU still edits: the stage falls back to the CPU picture.
            base::Logf("GPU shader unavailable; using CPU isometric: {}", orbit.error().message());
        }
    }
    if (o.args.empty()) startupAsset(s);
    if (!s.batch) {
        s.updatePanel.init(build.version, build.updateOrigin);
        if (o.updateNow) openUpdatePanel(s.updatePanel, s.bench.popup, true);
    }
    if (!s.batch && s.orbit) {
        restoreDeskLook(s);
        // Assistants get game previews only from a window that draws them.
        s.workspace.agent->RenderGame = gameRequestHook(s);
    }
    if (s.orbit) applyViewFlags(s, o);

    if (auto r = startWorkbench(s, o.smokeView, o.smokeSize); !r) base::Fatalf("{}", r.error().message());

    auto [w, h] = s.bench.window;
    if (!s.batch && !o.wasGiven("smoke-size")) {
        const auto [mw, mh] = engine::MonitorSize();
        w = std::min(std::max(mw - 60, 1140), 1440);
        h = std::min(std::max(mh - 110, 760), 900);
    }
    if (auto r = runStudio(s, w, h); !r) base::Fatalf("{}", r.error().message());
    if (s.workspace.agent) (void)s.workspace.agent->Stop();
    return 0;
}

}  // namespace kubra::editor
