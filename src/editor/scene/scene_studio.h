#pragma once
// The open set and a scene archive, both ways: gathering the live set for saving and
// comparing, replacing the whole set with an archive's content, opening scene files as
// copies with a confirmation over unsaved work, and the pose list's timing record.
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "editor/scene/scene_archive.h"

namespace kubra::editor {

struct poseList;
struct studio;
struct uiFrame;
struct workspaceUI;

// The timing of the pose list, one cue per frame; holds below 1 count as 1.
clipTiming clipTimingOf(const poseList& list);
// Takes a timing for the pose list; on error nothing changes.
base::Result<void> useTiming(poseList& list, const clipTiming& timing);
// Reads a timing document (at most 64 KiB) and takes it.
base::Result<void> readTiming(poseList& list, std::string_view bytes);

// The open set as a scene archive in memory; needs a set.
sceneArchive archiveScene(const studio& s);
// The manifest of archiveScene alone, without copies of the models.
sceneManifest sceneManifestOf(const studio& s);
// Replaces the open set with the archive's content (the archive was checked when read).
void restoreScene(studio& s, sceneArchive a);
// Reads a scene file's bytes (as readSceneFile gives them); the workspace's record of the
// set's sources comes with it when one matches the file.
base::Result<sceneArchive> readLocalScene(const workspaceUI& workspace, std::string bytes, const std::string& name);

// Opens a scene as a copy of the open set, asking first when that would replace work.
void openSceneCopyAs(studio& s, std::string bytes, const std::string& title, const std::string& project, bool demo,
                     bool motion, bool production);
void offerScene(studio& s, sceneArchive archive, const std::string& title, const std::string& project, bool demo,
                bool motion, bool production);
// The answer of the "scene" popup: switch, after writing a copy of the open set when asked.
void confirmSwitch(studio& s, bool saveFirst);
// A single dropped ".kubscene" opens as a copy; false when the drop is not one.
bool dropScene(studio& s, const std::vector<std::string>& files);

// Records the open set as the reference of the change checks.
void rememberScene(studio& s);
// Whether the set differs from its reference, the selection, pose and resume point aside.
bool sceneSettingsChanged(studio& s);
// sceneSettingsChanged, or Main changed since the reference.
bool sceneChanged(studio& s);
// Shows a restored scene and, as its origin asks, presents it.
void showScene(studio& s, sceneArchive a, const std::string& title, const std::string& project, bool demo,
               bool motion, bool production);
// The model view with the set's look and a fixed camera.
void presentSet(studio& s, bool demo);
// Back from the set to the plain model view.
void detachSet(studio& s);

// The "scene" popup's contents in a frame at (I, H).
void scenePopup(studio& s, uiFrame& f);
// The popup's line on what the switch replaces.
std::string sceneSwitchLine(const studio& s);

}  // namespace kubra::editor
