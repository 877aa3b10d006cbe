#pragma once
// Frame archives: ZIPs of transparent 480 × 270 PNG frames, one per tick, behind a JSON
// description. The timeline archive holds the motion selected in the motion editor; the
// actions archive every actor motion of the set, each drawn alone. Either is written one
// frame per window frame into a hidden draft beside the target, which appears only when
// the archive is complete. The game pack export (game_export.h) runs through the same
// machinery.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "animation/library.h"
#include "base/json.h"
#include "base/result.h"
#include "base/zip_stream.h"

namespace kubra::engine {
class Image;
}

namespace kubra::editor {

struct studio;
struct uiFrame;
struct gameExport;
struct gameView;
struct mainModel;
struct workspaceUI;
struct motionStage;
struct batchOutputs;
struct workbench;

// One actor motion of an actions archive.
struct actionEntry {
    int64_t clip = 0;
    int64_t role = 0;
    int64_t ticks = 0;
    std::string name;
    std::string folder;  // actors/RR/IIIIII-kind
};

// The studio's running frame export (at most one).
struct frameExport {
    std::string path;                   // the target
    std::shared_ptr<gameExport> pack;   // a running game pack, else none
    int file = -1;                      // the open draft
    std::string draft;                  // its path
    std::unique_ptr<base::zip::FileSink> sink;
    std::unique_ptr<base::zip::StreamWriter> archive;
    int64_t index = 0;                  // frames written so far
    int64_t count = 0;                  // frames in all
    std::vector<actionEntry> actions;   // of an actions archive, else empty
    std::shared_ptr<const animation::Library> book;  // the library the frames come from
    bool batch = false;                 // started by the command line
};

// The description of a timeline archive ("timeline.json").
struct frameManifestRecord {
    std::string Schema = "kubra-frames/v1";
    std::string Name;
    int64_t Width = 480, Height = 270, Rate = 60;
    int64_t Frames = 0;
    bool Loop = false;
    bool Isolated = false;
    std::map<std::string, std::string> Actors;  // role as text → display name
    std::vector<animation::Clip> Clips;
    std::vector<animation::Event> Events;
    std::vector<animation::Marker> Cues;

    static constexpr auto jsonFields() {
        using base::json::field;
        return std::tuple{field("schema", &frameManifestRecord::Schema), field("name", &frameManifestRecord::Name),
                          field("width", &frameManifestRecord::Width),   field("height", &frameManifestRecord::Height),
                          field("rate", &frameManifestRecord::Rate),     field("frames", &frameManifestRecord::Frames),
                          field("loop", &frameManifestRecord::Loop),     field("isolated", &frameManifestRecord::Isolated),
                          field("actors", &frameManifestRecord::Actors), field("clips", &frameManifestRecord::Clips),
                          field("events", &frameManifestRecord::Events),
                          field("cues", &frameManifestRecord::Cues, base::json::OmitEmpty)};
    }
};

// One motion of an actions archive: the clip's own keys, then its folder and cues.
struct actionFrames : animation::Clip {
    std::string Folder;
    std::vector<animation::Marker> Cues;

    static constexpr auto jsonFields() {
        using base::json::field;
        return std::tuple_cat(animation::Clip::jsonFields(),
                              std::tuple{field("folder", &actionFrames::Folder),
                                         field("cues", &actionFrames::Cues, base::json::OmitEmpty)});
    }
};

// The description of an actions archive ("actions.json").
struct actionManifestRecord {
    std::string Schema = "kubra-actions/v1";
    int64_t Width = 480, Height = 270, Rate = 60;
    std::map<std::string, std::string> Actors;
    std::vector<actionFrames> Actions;

    static constexpr auto jsonFields() {
        using base::json::field;
        return std::tuple{field("schema", &actionManifestRecord::Schema), field("width", &actionManifestRecord::Width),
                          field("height", &actionManifestRecord::Height), field("rate", &actionManifestRecord::Rate),
                          field("actors", &actionManifestRecord::Actors),
                          field("actions", &actionManifestRecord::Actions)};
    }
};

// Where manifest bytes go: a ZIP entry or an export file.
using manifestOut = std::function<base::Result<void>(std::string_view)>;

// The hard link that puts a finished draft in place; tests replace it to stand for a file
// system without hard links.
inline int (*frameLinkCall)(const char* from, const char* to) = nullptr;

// A hidden draft in the target's folder, created exclusively with owner-only permission.
// An existing target (even a dangling link) fails with "create PATH: file exists".
struct frameDraft {
    int file = -1;
    std::string path;
};
base::Result<frameDraft> openFrameDraft(const std::string& path);
// Puts a complete draft in place under path: a hard link, or where the folder's file system
// has none, a copy written as a new export. A target that appeared meanwhile fails.
base::Result<void> finishFrameDraft(const frameDraft& draft, const std::string& path);
// A running export over a fresh draft for path: the ZIP writer over the draft, count frames
// to come from book, nothing written yet.
base::Result<std::shared_ptr<frameExport>> openFrameExport(const batchOutputs& outputs, const std::string& path,
                                                           int64_t count,
                                                           std::shared_ptr<const animation::Library> book);

// Starts an archive: the draft, the ZIP writer over it, the manifest entry written by
// manifest; then the export runs one frame per window frame.
base::Result<void> startFrameArchive(std::shared_ptr<frameExport>& frames, const gameView* game,
                                     const batchOutputs& outputs, const std::string& path, std::string_view manifestName,
                                     int64_t count, std::vector<actionEntry> actions,
                                     const std::function<base::Result<void>(manifestOut)>& manifest);
// The timeline archive of the motion editor's selection.
base::Result<void> beginFrames(studio& s, const std::string& path);
// The actions archive of every actor motion.
base::Result<void> beginActionFrames(studio& s, const std::string& path);

frameManifestRecord frameManifest(gameView& g, const mainModel& m, const workspaceUI& w);
// The actions' description and the sum of their lengths.
std::pair<actionManifestRecord, int64_t> actionManifest(gameView* g, const mainModel& m, const workspaceUI& w,
                                                        std::vector<actionEntry>* actions = nullptr);
// The selection's description as JSON (two-space indentation, one final line feed).
base::Result<void> writePlayback(gameView* g, const mainModel& m, const workspaceUI& w, const manifestOut& out);
// Indented JSON of a manifest record, as both archives write it.
template <typename T>
base::Result<std::string> manifestJSON(const T& record) {
    std::string text = TRY(base::json::EncodeIndent(record, "  "));
    text += '\n';
    return text;
}

// Renders the running export's next frame into its archive and its progress onto the
// screen; ends the export after the last frame.
base::Result<void> renderExportFrame(studio& s, engine::Image& screen);
// Ends the running export with err (or none) as its outcome: the archive closed, the
// target linked on success, the outcome reported, the draft removed in every case.
base::Result<void> endFrames(std::shared_ptr<frameExport>& frames, motionStage* stage, std::string& status,
                             base::Result<void> err = {});
// Ends a running export from the window: Escape or a close request.
void abortFrames(std::shared_ptr<frameExport>& frames, motionStage* stage, std::string& status);

// The motion editor's exports panel, in the column at (x, y); shown while a motion page
// is open.
void motionExports(studio& s, uiFrame& f, int x, int y, int width);
// True when the exports menu shows the motion editor's panel.
bool motionExportsShown(const workbench& bench, const gameView* game);

}  // namespace kubra::editor
