#pragma once
// Where exports go and how they are reported: time-stamped files in one exports folder
// under the home directory, never replacing a file, the outcome in one wording on the status
// line; the set's image exports, written after the next composed frame; the exports menu.
#include <string>
#include <string_view>

#include "base/image.h"
#include "base/result.h"

namespace kubra::editor {

struct poseList;
struct studio;
struct gameView;
struct orbitViewport;
struct sceneArchive;
struct uiFrame;

// "Kubra Exports" under the home directory.
base::Result<std::string> exportsFolder();
// The name of an export made now: stem-YYYYMMDD-HHMMSS.mmm + extension, in local time.
std::string exportName(std::string_view stem, std::string_view extension);
// A new export's path in the exports folder, which is made (owner only) when missing.
base::Result<std::string> exportPath(std::string_view stem, std::string_view extension);
// The status line of an export's outcome.
void exportResult(std::string& status, const std::string& path, const base::Result<void>& r);

// Writes a scene archive as a new export file.
base::Result<void> exportScene(const std::string& path, const sceneArchive& archive);
// Writes the open set as a new scene file in the exports folder, when there is a set.
void saveScene(studio& s);
bool writeSceneCopy(studio& s);
// Asks for an image of the set, written once the next frame has composed it.
void queueImageExport(studio& s, const std::string& kind);
void flushGameExport(studio& s);
// The composed set picture, or the eight-direction sheet of Main, as a new PNG.
base::Result<void> writeExport(studio& s, const std::string& path, bool sheet);
// Main seen from eight directions, 1920 × 540; Main's viewport is left as it was.
base::Image spriteSheet(gameView& g);
// The same for any viewport showing a model: eight views at the sheet's zoom; the viewport's
// yaw, zoom and offset are left as they were.
base::Image spriteSheet(orbitViewport& v);
// The pose list's timing as one compact JSON line.
base::Result<void> exportTiming(const poseList& list, const std::string& path);

// The exports menu in the column at (x, y).
void exports(studio& s, uiFrame& f, int x, int y, int width);
// The "export" popup: its frame and the menu.
void exportPopup(studio& s, uiFrame& f);

}  // namespace kubra::editor
