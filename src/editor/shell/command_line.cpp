/*
 * Turns the argument list into either a filled set of launch options or an exit code with a
 * message. Flags are registered with their defaults, parsed once, copied into the options, and
 * then checked together in a fixed order where the first failure decides the answer. Later checks
 * rely on values derived by earlier ones, such as the game flag implied by a smoke view or the
 * scene mode taken from the first argument, so the steps cannot be reordered freely. Nothing is
 * opened or written here; files are known only by their names.
 */
#include "editor/shell/command_line.h"

#include <memory>

#include "base/flags.h"
#include "editor/viewport/looks.h"
#include "studio/starter_models.h"

namespace kubra::editor {

namespace {


// The main outline width: -1 until given, then a decimal 0..8.
class inkValue : public base::FlagValue {
public:
    explicit inkValue(int64_t* p) : p_(p) {}
    // The length limit comes before the conversion, so stoll never sees a number that could
    // overflow. "8" and "08" give 8; "", "-1", "+3", "9" and "100" are refused. The target is
    // written only after the checks, so a bad value leaves the earlier one in place.
    base::Result<void> Set(std::string_view t) override {
        int64_t v = 0;
        bool digits = !t.empty();
        for (const char c : t) digits &= c >= '0' && c <= '9';
        if (digits && t.size() <= 2) v = std::stoll(std::string(t));
        if (!digits || t.size() > 2 || v > 8) return base::Error("ink must be 0..8");
        *p_ = v;
        return {};
    }
    std::string String() const override { return std::to_string(*p_); }

private:
    // Not owned: it points into the launch options, which have to outlive parsing.
    int64_t* p_;
};

// A repeatable string: each occurrence appends.
class listValue : public base::FlagValue {
public:
    explicit listValue(std::vector<std::string>* p) : p_(p) {}
    base::Result<void> Set(std::string_view t) override {
        // Copies the text, so the list does not depend on the argument's storage. The order on the
        // command line is kept.
        p_->emplace_back(t);
        return {};
    }
    std::string String() const override { return ""; }

private:
    std::vector<std::string>* p_;
};

// Built from the table of names, so the help text follows when a look is added or renamed.
std::string lookUsage() {
    std::string s = "Initial GPU look: ";
    for (size_t i = 0; i < kLookNames.size(); ++i) {
        if (i) s += ", ";
        s += kLookNames[i];
    }
    return s;
}

}  // namespace

// The result includes the dot and is a view into the path, valid only as long as the path's
// storage. A dot before the last slash belongs to a folder: "a/b.kubscene" gives ".kubscene",
// while "v1.2/scene" gives an empty view.
std::string_view extensionOf(std::string_view path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
    return path.substr(dot);
}

std::variant<launchOptions, launchExit> parseLaunch(const std::vector<std::string>& argv,
                                                     const std::function<void(std::string_view)>& out) {
    launchOptions o;
    base::FlagSet fs("kubra-editor");
    fs.SetOutput(out);
    // Registered in this order; the listing sorts them by name.
    bool* updateNow = fs.Bool("update-now", false, "Check for and install the latest update now");
    // The returned pointers hold the defaults until Parse runs, so they must not be read for the
    // options before it.
    int64_t* playID = fs.Int("play-id", 0, "Select a named action, effect or sequence by ID in a .kubscene");
    int64_t* playTick = fs.Int("play-tick", 0, "Seek to a 60 Hz tick in the selected animation");
    std::string* animationZip = fs.String("animation-zip", "", "Write transparent animation frames and timeline.json to a new ZIP file");
    std::string* actionsZip = fs.String("actions-zip", "", "Write all isolated model actions and actions.json to a new ZIP file");
    std::string* gameZip = fs.String("game-zip", "", "Write a cropped sprite atlas, game data and all sequences to a new ZIP file");
    int64_t* gameRole = fs.Int("game-role", 0, "With --game-zip, export a single actor and its actions only");
    int64_t* directions = fs.Int("directions", 1, "With --game-role, capture 1, 4 or 8 camera directions");
    // Poses and ink are written straight into the options by their own value types, which is why
    // the copying after Parse leaves them out.
    fs.Var(std::make_unique<listValue>(&o.poses), "pose", "Append a pose on the same grid to --game, --motion-png or --sheet-png");
    std::string* outline = fs.String("outline", "auto", "Outline style: auto, solid, brush, voxel, tone");
    fs.Var(std::make_unique<inkValue>(&o.ink), "ink", "Main outline width in pixels, 0..8 (0 disables outlines)");
    int64_t* toonMix = fs.Int("toon-mix", 100, "Toon shading strength, 0..100");
    int64_t* toonShadow = fs.Int("toon-shadow", 50, "Toon shadow coverage, 0..100");
    std::string* finish = fs.String("finish", "aa4", "Surface finish: raw, cel, aa4");
    std::string* light = fs.String("light", "day", "Surface lighting: day, dusk, night");
    bool* game = fs.Bool("game", false, "Open 480x270 game preview with optional background and foreground models");
    std::string* sceneOut = fs.String("scene-out", "", "Write a self-contained .kubscene with poses, look, camera, and layers");
    std::string* fieldPNG = fs.String("field-png", "", "Export the stage cell, normal and height map for game lighting");
    std::string* cueLight = fs.String("cue-light", "", "Cue-driven stage light: off, ice or fire");
    int64_t* frame = fs.Int("frame", 0, "Initial pose (zero-based)");
    std::string* timingOut = fs.String("timing-out", "", "Write the current clip timing to a new JSON file");
    std::string* timing = fs.String("timing", "", "Read per-pose holds, cues and fps from timing JSON");
    std::string* scenePNG = fs.String("scene-png", "", "Export a transparent game frame to a new PNG and exit");
    std::string* motionPNG = fs.String("motion-png", "", "Export one view of Main and its poses in four columns, up to 32 frames");
    int64_t* poseFPS = fs.Int("pose-fps", 10, "Playback speed for --game with --pose (1..60)");
    std::string* sheetPNG = fs.String("sheet-png", "", "Export eight views of the main model to a new PNG and exit");
    std::string* smokePNG = fs.String("smoke-png", "", "QA: render and exit, writing a new PNG");
    std::string* workspace = fs.String("workspace", "", "Advanced: override local workspace path");
    std::string* smokeView = fs.String("smoke-view", "", "QA: model, diorama, edit, workspace, create, agent, looks, art, front, finish, export, compare, review, game or motion");
    std::string* smokeSize = fs.String("smoke-size", "1440x900", "QA: logical size for --smoke-png (1140x760 to 2560x1600)");
    double* smokeYaw = fs.Float("smoke-yaw", -2.19, "QA: orbit yaw in radians");
    double* smokePitch = fs.Float("smoke-pitch", 0.58, "QA: orbit pitch in radians");
    double* smokeZoom = fs.Float("smoke-zoom", 1.05, "QA: camera zoom multiplier");
    std::string* look = fs.String("look", "", lookUsage());
    std::string* smokeLook = fs.String("smoke-look", "studio", "QA: neutral, studio, diorama, anime, highland, storybook, pixel flat, quarter, toon sky, or toon ink");
    bool* smokePaintedEdge = fs.Bool("smoke-painted-edge", false, "QA: preview Painted Edge");
    int64_t* smokeTint = fs.Int("smoke-tint", 40, "QA: edge tint (0..100)");
    bool* smokeBevel = fs.Bool("smoke-bevel", false, "QA: enable one-voxel edge bevel");
    int64_t* smokeInk = fs.Int("smoke-ink", 3, "QA: outline width (0..8)");
    bool* cpuPreview = fs.Bool("cpu-preview", false, "Use the CPU isometric fallback instead of GPU 3D");
    fs.SetUsage([&](const base::FlagSet& set) {
        set.Print("Usage: kubra-editor [--game] [project.json [background.json [actor.json ...]] | scene.kubscene]\n");
        set.Print("       kubra-editor motion --help   (plan, validate and save a motion library without opening a window)\n");
        set.Print("       kubra-editor produce --help  (batch build and audit game assets without opening a window)\n");
        set.Print(set.Defaults());
    });

    auto parsed = fs.Parse(argv);
    // Asking for help ends with code 0 and a parse error with 2. Failures of the checks further
    // down end with 1 and carry a message.
    if (!parsed) return launchExit{base::FlagSet::IsHelp(parsed.error()) ? 0 : 2, ""};
    auto fatal = [](std::string m) { return launchExit{1, std::move(m)}; };

    // A plain copy without checks; a flag that was not given brings its default along, so the
    // range checks below see defaults as well.
    o.updateNow = *updateNow;
    o.playID = *playID;
    o.playTick = *playTick;
    o.animationZip = *animationZip;
    o.actionsZip = *actionsZip;
    o.gameZip = *gameZip;
    o.gameRole = *gameRole;
    o.directions = *directions;
    o.outline = *outline;
    o.toonMix = *toonMix;
    o.toonShadow = *toonShadow;
    o.finish = *finish;
    o.light = *light;
    o.game = *game;
    o.sceneOut = *sceneOut;
    o.fieldPNG = *fieldPNG;
    o.cueLight = *cueLight;
    o.frame = *frame;
    o.timingOut = *timingOut;
    o.timing = *timing;
    o.scenePNG = *scenePNG;
    o.motionPNG = *motionPNG;
    o.poseFPS = *poseFPS;
    o.sheetPNG = *sheetPNG;
    o.smokePNG = *smokePNG;
    o.workspace = *workspace;
    o.smokeView = *smokeView;
    o.smokeSize = *smokeSize;
    o.smokeYaw = *smokeYaw;
    o.smokePitch = *smokePitch;
    o.smokeZoom = *smokeZoom;
    o.look = *look;
    o.smokeLook = *smokeLook;
    o.smokePaintedEdge = *smokePaintedEdge;
    o.smokeTint = *smokeTint;
    o.smokeBevel = *smokeBevel;
    o.smokeInk = *smokeInk;
    o.cpuPreview = *cpuPreview;
    o.args = fs.Args();

    // 4. Outline style.
    const auto outlineIndex = editor::outlineIndex(o.outline);
    // The local variable hides the function of the same name from its declaration on, so the call
    // above needs its namespace.
    if (!outlineIndex) return fatal("expected auto, solid, brush, voxel or tone");
    o.outlineIndex = *outlineIndex;
    // 5. Ranges.
    if (o.toonMix < 0 || o.toonMix > 100 || o.toonShadow < 0 || o.toonShadow > 100)
        return fatal("toon parameters must be 0..100");
    if (o.poseFPS < 1 || o.poseFPS > 60) return fatal("pose-fps must be 1..60");
    // 6. The flags given.
    o.given = fs.Given();
    // 7.
    if (o.smokeView == "game" || o.smokeView == "motion" || o.smokeView == "diorama") o.game = true;
    // 8.
    const bool modelView = o.smokeView == "model" || o.smokeView == "edit" || o.smokeView == "front" ||
                           o.smokeView == "compare" || o.smokeView == "review" || o.smokeView == "art";
    // Tests whether the flags were given, so even an empty file name is refused together with a
    // model view.
    if (modelView && (o.wasGiven("scene-png") || o.wasGiven("field-png") || o.wasGiven("sheet-png") ||
                      o.wasGiven("motion-png")))
        return fatal("game PNG exports require the game or motion view");
    // 9. Scene mode.
    if (!o.args.empty()) {
        // Only the first argument decides the mode; extra arguments after a scene file are refused
        // in the pose checks below.
        const std::string_view ext = extensionOf(o.args[0]);
        o.sceneMode = findName(std::array<std::string_view, 1>{".kubscene"}, ext).has_value();
    }
    // Both flags default to 0, which is also a usable value, so presence is tested: "--play-tick
    // 0" still counts as an animation option.
    const bool playGiven = o.wasGiven("play-id") || o.wasGiven("play-tick");
    o.animationOptions = playGiven || !o.animationZip.empty() || !o.actionsZip.empty() || !o.gameZip.empty();
    // 10., 11., 12.
    if (!o.actionsZip.empty() && (playGiven || !o.animationZip.empty()))
        return fatal("--actions-zip exports every action and cannot be combined with a single animation selection");
    // Actions and game archives given together pass the check above, which looks only at
    // single-animation flags, and are refused here.
    if (!o.gameZip.empty() && (playGiven || !o.animationZip.empty() || !o.actionsZip.empty()))
        return fatal("--game-zip exports the entire scene and cannot be combined with another animation export");
    // One condition covers both flags. "--directions 4" without a role fails because the role is
    // still 0; "--game-role 3" alone with a game archive passes with the default of 1 direction.
    if ((o.wasGiven("game-role") || o.wasGiven("directions")) &&
        (o.gameZip.empty() || o.gameRole <= 0 || (o.directions != 1 && o.directions != 4 && o.directions != 8)))
        return fatal("--game-role and --directions require --game-zip, a positive role and 1, 4 or 8 views");
    // 13.
    if (o.animationOptions) {
        // An empty smoke view is accepted, so a normal launch can use the animation options too.
        const bool view = o.smokeView.empty() || o.smokeView == "motion" || o.smokeView == "diorama" || o.smokeView == "game";
        if (!o.sceneMode || o.playID < 0 || o.playTick < 0 || !view)
            return fatal("animation options require a .kubscene and the motion, diorama or game view");
    }
    // 14.–17. Poses.
    if (o.sceneMode && (!o.poses.empty() || o.args.size() != 1)) return fatal("open a .kubscene on its own");
    // A scene file may supply the frames itself, so the need for a pose applies only outside scene
    // mode.
    if (!o.sceneMode && !o.motionPNG.empty() && o.poses.empty()) return fatal("--motion-png needs at least one --pose");
    // Main takes the first of the eight places, which leaves seven for added poses.
    if (!o.sheetPNG.empty() && o.poses.size() > 7) return fatal("--sheet-png supports at most 8 poses including Main");
    // Poses need something that uses them; writing a scene or a timing file also counts. The game
    // flag may come from the smoke view above, so "--smoke-view game" with a main model is enough.
    if (!o.poses.empty() && (o.args.empty() || (o.sheetPNG.empty() && o.motionPNG.empty() && o.sceneOut.empty() &&
                                                o.timingOut.empty() && !o.game)))
        return fatal("--pose needs a main model and --game, --motion-png or --sheet-png");
    // 18.
    const auto finishIndex = findName(kFinishNames, o.finish);
    // The table's index is stored beside the name; an unknown name stops the launch and does not
    // fall back to the default.
    if (!finishIndex) return fatal("expected raw, cel or aa4");
    o.finishIndex = *finishIndex;
    const auto lightIndex = findName(kLightNames, o.light);
    if (!lightIndex) return fatal("expected day, dusk or night");
    o.lightIndex = *lightIndex;
    // 19.
    o.gameWanted = o.sceneMode || o.game || !o.fieldPNG.empty() || !o.timingOut.empty() || !o.sceneOut.empty() ||
                   !o.motionPNG.empty() || !o.scenePNG.empty() || !o.sheetPNG.empty();
    // The ZIP options are missing from the condition above because they already require scene
    // mode, which implies the game view. Opening a scene file therefore also rules out the CPU
    // preview.
    if (o.gameWanted && o.cpuPreview) return fatal("game preview requires the GPU renderer");
    // 20.
    if (o.args.size() > 4 || (o.args.size() > 1 && !o.gameWanted)) {
        // Up to four models fit: main, background and two actors. More than one needs the game
        // view, so two plain model files without a game option end here with the usage text and
        // code 2.
        fs.PrintUsage();
        return launchExit{2, ""};
    }
    // True as soon as one output file is requested. A smoke image counts here although it does not
    // by itself ask for the game view, so this flag and gameWanted can differ.
    o.batchRun = !o.animationZip.empty() || !o.actionsZip.empty() || !o.gameZip.empty() || !o.smokePNG.empty() ||
                 !o.scenePNG.empty() || !o.sheetPNG.empty() || !o.motionPNG.empty() || !o.sceneOut.empty() ||
                 !o.fieldPNG.empty() || !o.timingOut.empty();
    return o;
}

}  // namespace kubra::editor
