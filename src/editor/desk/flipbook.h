#pragma once
// The flip-book of the open model: Main followed by up to 31 poses of the same size, each
// shown for a number of frames at the flip-book's rate and optionally marked with a cue;
// its editing commands and its playback.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.h"
#include "editor/desk/pose_list.h"
#include "editor/scene/scene_manifest.h"
#include "editor/ui/layout.h"
#include "voxel/document.h"

namespace kubra::editor {

struct gameView;
struct mainModel;
struct modelDesk;
struct studio;


// The engine's tick rate; the loop runs at a fixed rate.
inline constexpr int64_t kTickRate = 60;

// How many frames frame j is shown: its hold, 0 read as 1.
int64_t holdOf(const poseList& list, int64_t j);
// The label of a pose cue: "指定なし" for none.
std::string_view poseCueLabel(std::string_view cue);

// Appends a pose after the last frame and makes it current; fails past 32 frames or when
// its size differs from Main's.
base::Result<void> addPose(poseList& list, const mainModel& model, std::shared_ptr<voxel::Document> doc);
// Removes the current frame (never Main); every remaining frame keeps its own timing.
void removePose(poseList& list);
// Moves the current frame's cue on to the next one, wrapping to none.
void markCue(poseList& list);
void holdMinus(poseList& list);
void holdPlus(poseList& list);
void fpsMinus(poseList& list);
void fpsPlus(poseList& list);
// Makes frame j current (clamped), stopping playback.
void selectFrame(poseList& list, int64_t j);

// The model of frame `index`: Main as the desk previews it, or the pose with painted
// edges while they are on.
std::shared_ptr<const voxel::Document> poseAt(studio& s, int64_t index);

// A motion page is open on the set: the transport, the time read-out and the set's picture
// follow the motion desk instead of the pose list.
bool motionShown(const gameView* game);

// Starts or stops playback; starting play-once at the very end starts again from Main.
void togglePlayback(studio& s, int64_t R = kTickRate);
// One engine tick of playback at tick rate R: the position grows by the flip-book's rate.
void advancePlayback(poseList& list, const modelDesk& desk, gameView* game, int64_t R);
// Space or P toggles playback where the view plays; otherwise playback advances one tick.
void updatePlayback(studio& s);

// Position and length of playback: the motion's tick and length (at least 1) while a motion
// is shown, else in units of R per frame of hold.
std::pair<int64_t, int64_t> playbackPosition(const poseList& list, const gameView* game, int64_t R);
// Seeks to the pointer's place on a bar from r's left to its right edge: the motion while
// one is shown, else the pose list.
void scrub(studio& s, const Rect& r, int x, int64_t R);
// The time read-out: the motion's seconds while one is shown; else seconds, or minutes and
// seconds from a minute of length.
std::string playbackTime(const poseList& list, const gameView* game);

}  // namespace kubra::editor
