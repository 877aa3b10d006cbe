#pragma once
// The motion editor's operations as the studio offers them: everything that changes the
// desk's library goes through changeMotion, which edits a copy, validates it against the
// set's models and only then takes it, keeping the old state for undo.
//
// motionStudio is a short-lived view of the studio for one call: the desk, the set's actors
// and the studio fields the operations report into. The game view builds it.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/image.h"
#include "base/result.h"
#include "editor/motion/motion_desk.h"
#include "studio/workspace.h"
#include "voxel/document.h"

namespace kubra::editor {

// An edit of the desk: receives a copy of the library and of the selection, changes both.
using motionEdit = std::function<void(animation::Library&, motionSelection&)>;

// One frame of the main model's pose list timing; frame 0 is the main model itself.
struct poseFrame {
    int64_t hold = 1;
    std::string cue;
};

// The studio's pose list, from which a pose-list clip is made.
struct motionPoses {
    std::vector<std::shared_ptr<const voxel::Document>> models;  // poses after Main
    std::vector<poseFrame> frames;                               // at least 1 + models.size()
    int64_t fps = 10;
};

// A layer's side of its workspace action bank; the fields belong to the game view's layer.
struct bankSlot {
    int64_t role = 0;
    bool stage = false;
    std::array<int64_t, 3> size{};
    std::string asset;  // the workspace asset the layer came from; empty when none
    std::string* actionRev = nullptr;
    bool* actionsLoaded = nullptr;
    std::optional<animation::BankLink>* link = nullptr;  // the Bank of the layer's source link
};

// One row of a choice list (cue links, placements).
struct motionChoice {
    std::string icon;
    std::string title;
    std::string detail;
    bool active = false;
    std::function<void()> fn;
};

// Title and hint of the control that shows an event's links.
struct syncText {
    std::string title;
    std::string hint;
};

// The colour of a time-line lane.
base::RGBA laneColor(std::string_view channel, int64_t role);
// The label of a cue name ("指定なし" for none, "開始"/"終了" for an event's ends).
std::string cueLabel(std::string_view cue);

struct motionStudio {
    motionDesk& desk;
    motionCast cast;
    std::string& status;
    bool& playing;
    std::string& popup;
    motionPoses poses;
    std::shared_ptr<studio::Workspace> store;  // none: banks are neither read nor written
    std::vector<bankSlot> banks;               // the game view's layers in layer order
    // Hooks into the rest of the window; any may be empty.
    std::function<void()> endDrags;                 // ends every drag in progress
    std::function<void(int64_t role)> selectLayer;  // selects the game view's layer of a role
    std::function<void()> dropFrames;               // clears the stage renderer's frame cache

    // --- history
    bool changeMotion(const motionEdit& edit);
    void motionUndo(bool redo);
    void motionTab(int64_t page);
    void selectRole(int64_t role);
    void motionSeek(int64_t tick);
    void togglePlayback();
    // The start-up selection of a scene by clip or sequence ID (0: keep) and tick; the
    // errors are the command line's.
    base::Result<void> playSelection(int64_t id, int64_t tick);

    // --- edits
    void createClips(const std::vector<animation::Kind>& kinds);
    base::Result<void> appendMotionPose(const voxel::Document& doc);
    void changeClip(const std::function<void(animation::Clip&)>& fn);
    void newSequence();
    void addEvent(int64_t clip);
    bool changeEvent(const std::function<void(animation::Event&)>& fn);
    void repeatEvent();
    void removeEvent();
    void duplicateMotion();
    void deleteMotion();
    void renameMotion(std::string_view text);

    // --- the pages' own operations
    // Creates the kinds the selected role (or the effects) still lacks; when none lacks,
    // closes the popup and says so.
    void completePresets(const std::vector<animation::Kind>& kinds);
    // Changes the pose key under the playhead through a copy of it: its hold and its cue.
    void editKey(const std::function<void(animation::Key&)>& fn);
    // Removes the pose key under the playhead (never the first, never below two keys).
    void removeKey();
    // Commits the text of the time entry for targetTime; false leaves the popup open.
    bool confirmTime(std::string_view text);
    // A press on an event bar of the score: selects the event, seeks and starts the drag.
    void pressBar(int64_t event, const animation::Event& drawn, int trackLeft, int trackRight, int64_t length,
                  int x, bool grip);
    // A press on a tick area: seeks and starts scrubbing.
    void pressRuler(int trackLeft, int trackRight, int64_t length, int x);
    // Continues a drag with the pointer's x; on release a bar drag becomes one edit.
    void updateMotionDrag(int x, bool held);

    // --- cue links
    std::string roleName(int64_t role) const { return cast.roleName(role); }
    std::string laneName(std::string_view channel, int64_t role) const;
    std::string cueTitle(const animation::Marker& marker) const;
    syncText syncTitle(const animation::Event& event) const;
    // The moments the selected event can be aligned to; the actions act through this view,
    // so they are run while it lives (within the frame that listed them).
    std::vector<motionChoice> syncChoices();
    void syncEvent(int64_t followed, const std::string& cue, int64_t occurrence, int64_t tick);
    void unlinkMotion();

    // --- action banks and motion-set files
    // Loads the bank of every actor layer from the workspace not yet loaded; returns how
    // many banks replaced the library.
    int loadActionBanks();
    // True when the selected role's motions were written into its layer's bank.
    bool saveActionBank();
    // The motion-set file of the selected role's motions and the effects (on the effects
    // page, of the effects alone), written as a new file.
    base::Result<void> exportBank(const std::string& path);
    // Takes a drop of exactly one motion-set file; false leaves the drop to the caller.
    bool dropBank(std::span<const std::string> paths);

private:
    std::array<int64_t, 3> roleSize(int64_t role) const;
};

}  // namespace kubra::editor
