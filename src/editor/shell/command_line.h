#pragma once
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kubra::editor {

// The editor's flags and what start-up derives from them before any window exists.
struct launchOptions {
    bool updateNow = false;
    int64_t playID = 0, playTick = 0;
    std::string animationZip, actionsZip, gameZip;
    int64_t gameRole = 0, directions = 1;
    std::vector<std::string> poses;
    std::string outline = "auto";
    int64_t ink = -1;  // -1 until given
    int64_t toonMix = 100, toonShadow = 50;
    std::string finish = "aa4", light = "day";
    bool game = false;
    std::string sceneOut, fieldPNG, cueLight;
    int64_t frame = 0;
    std::string timingOut, timing, scenePNG, motionPNG;
    int64_t poseFPS = 10;
    std::string sheetPNG, smokePNG, workspace, smokeView;
    std::string smokeSize = "1440x900";
    double smokeYaw = -2.19, smokePitch = 0.58, smokeZoom = 1.05;
    std::string look, smokeLook = "studio";
    bool smokePaintedEdge = false;
    int64_t smokeTint = 40;
    bool smokeBevel = false;
    int64_t smokeInk = 3;
    bool cpuPreview = false;

    std::vector<std::string> args;  // positional arguments
    std::set<std::string> given;    // names of the flags given on the command line

    // Derived.
    int outlineIndex = 0, finishIndex = 2, lightIndex = 0;
    bool sceneMode = false;         // the first argument is a .kubscene
    bool batchRun = false;          // an output flag is set
    bool animationOptions = false;
    bool gameWanted = false;

    bool wasGiven(const std::string& name) const { return given.count(name) != 0; }
};

// How start-up ends early: the status and, for status 1, the fatal message.
struct launchExit {
    int status = 0;
    std::string message;
};

// Parses the arguments after the program name and makes every check that needs no window,
// in order. Usage and parse errors are written to out (standard error in the program).
std::variant<launchOptions, launchExit> parseLaunch(const std::vector<std::string>& args,
                                                     const std::function<void(std::string_view)>& out);

// The extension of a path (from the last "." after the last "/"), or "".
std::string_view extensionOf(std::string_view path);

}  // namespace kubra::editor
