/*
 * Holds the one gate through which the library changes, the undo and redo stacks, and the moves
 * between pages, roles and playhead positions. changeMotion edits a clone, checks it, saves the
 * old state and publishes the new library. motionUndo swaps whole states between the two stacks.
 * Page changes and seeks touch only the selection and stop playback, so they add no undo step.
 */
#include <algorithm>

#include "editor/motion/motion_studio.h"

namespace kubra::editor {

using animation::Library;

namespace {

// A library with nothing in it is published as a null book, and changeMotion turns a null book
// back into an empty library.
bool emptyLibrary(const Library& lib) {
    return lib.Profiles.empty() && lib.ClipList().empty() && lib.SequenceList().empty();
}

}  // namespace

std::array<int64_t, 3> motionStudio::roleSize(int64_t role) const {
    const motionActor* a = cast.actor(role);
    return a ? a->size : std::array<int64_t, 3>{};
}

bool motionStudio::changeMotion(const motionEdit& edit) {
    // The edit works on a clone and on a copy of the selection, so a refused edit leaves the
    // library, selection and history as they were and only sets the error texts.
    Library copy = desk.book ? desk.book->Clone() : Library{};
    motionSelection sel = desk.selection;
    edit(copy, sel);

    const animation::Roles roles = cast.sizes();
    auto checked = copy.Resolve(roles);
    // The models are checked only once Resolve has succeeded; the first failure is the one
    // reported.
    if (checked) checked = copy.CheckModels(roles);
    if (!checked) {
        status = checked.error().message();
        desk.errorText = status;
        return false;
    }

    // Has to run while desk.selection still holds the sequence being left.
    if (sel.sequence != desk.selection.sequence || sel.page != desk.selection.page) desk.rememberSequence();
    // Drops the remembered positions of sequences that the edit removed.
    std::erase_if(desk.positions, [&](const auto& entry) { return copy.Sequence(entry.first) == nullptr; });
    desk.previewLoop.reset();
    desk.openingStill = false;

    // Saved before the book and selection are replaced, so an undo brings back both as they were
    // before the edit.
    desk.past.push_back(desk.state());
    // Keeps the newest kMaxUndo states and drops the oldest from the front.
    if (desk.past.size() > motionDesk::kMaxUndo)
        desk.past.erase(desk.past.begin(), desk.past.end() - std::ptrdiff_t(motionDesk::kMaxUndo));
    // A new edit starts a new line of history, so the undone states can no longer be redone.
    desk.future.clear();

    desk.book = emptyLibrary(copy) ? nullptr : std::make_shared<const Library>(std::move(copy));
    desk.selection = sel;
    desk.normalize(cast);
    desk.errorText.clear();
    // Cleared on success, which is why callers write their own message after this returns.
    status.clear();
    desk.remainder = 0;
    playing = false;
    return true;
}

void motionStudio::motionUndo(bool redo) {
    auto& from = redo ? desk.future : desk.past;
    auto& to = redo ? desk.past : desk.future;
    if (from.empty()) return;
    // The present state goes onto the other stack before it is replaced, so each step can be taken
    // back in the other direction.
    to.push_back(desk.state());
    motionState back = std::move(from.back());
    from.pop_back();
    desk.setState(std::move(back));
    // Remembered positions and clips per role belong to the library just replaced.
    desk.positions.clear();
    desk.roleClips.clear();
    desk.previewLoop.reset();
    desk.normalize(cast);
    if (desk.selection.page == pageNone) desk.selection.page = pageMotions;
    desk.remainder = 0;
    playing = false;
    status = redo ? "モーション編集をやり直しました" : "モーション編集を元に戻しました";
}

void motionStudio::motionTab(int64_t page) {
    if (endDrags) endDrags();
    playing = false;
    desk.rememberSequence();
    desk.previewLoop.reset();
    desk.openingStill = false;
    // Remembers the page being closed; closing again while already closed does not overwrite it.
    if (page == pageNone && desk.selection.page != pageNone) desk.shownPage = desk.selection.page;
    desk.selection.page = page;
    // Set to 0 before recallSequence, so that nothing it restores is overwritten.
    desk.selection.tick = 0;
    desk.remainder = 0;
    if (page == pageSequences) desk.recallSequence();
    desk.normalize(cast);
    if (page == pageEffects)
        if (const animation::Clip* effect = desk.library().Clip(desk.selection.effect)) desk.previewClip(*effect);
    if (page == pageNone && dropFrames) dropFrames();
    status.clear();
}

void motionStudio::selectRole(int64_t role) {
    // Each role remembers its last clip, so coming back to a role shows that clip again. A role
    // not visited yet starts with 0, no clip.
    desk.roleClips[desk.selection.role] = desk.selection.clip;
    desk.selection.role = role;
    desk.selection.source = role;
    desk.selection.target = 0;
    auto it = desk.roleClips.find(role);
    desk.selection.clip = it != desk.roleClips.end() ? it->second : 0;
    if (selectLayer) selectLayer(role);
    motionTab(pageMotions);
}

void motionStudio::motionSeek(int64_t tick) {
    desk.openingStill = false;
    const int64_t n = desk.length();
    // The last position is n - 1: with a length of 90, seeking to 90 gives 89. An empty animation
    // stays at 0.
    desk.selection.tick = n > 0 ? std::clamp<int64_t>(tick, 0, n - 1) : 0;
    desk.remainder = 0;
    playing = false;
}

void motionStudio::togglePlayback() {
    const int64_t n = desk.length();
    if (n == 0) return;
    if (!playing) {
        // Read first, because motionSeek clears the flag.
        const bool still = desk.openingStill;
        // Without a loop, play pressed on the last tick starts again from 0. motionSeek also sets
        // playing to false, so the toggle below still turns it on.
        if (still || (!desk.playbackLoop() && desk.selection.tick >= n - 1)) {
            motionSeek(0);
            if (still) status = "Space で再生・停止    ·    目盛りの印をクリックすると合図に移動できます";
        }
    }
    playing = !playing;
}

// An ID of 0 or less keeps the current selection and only seeks. Clips are tried before sequences.
base::Result<void> motionStudio::playSelection(int64_t id, int64_t tick) {
    if (id > 0) {
        const Library& lib = desk.library();
        if (const animation::Clip* c = lib.Clip(id)) {
            desk.previewClip(*c);
            desk.inSet = false;
        } else if (lib.Sequence(id)) {
            desk.selection.page = pageSequences;
            desk.selection.sequence = id;
            desk.selection.event = -1;
            desk.selection.tick = 0;
        } else {
            return base::Error("unknown --play-id");
        }
        desk.normalize(cast);
    }
    // Checked after the selection is settled, since the length depends on it. A tick out of range
    // is an error here, while motionSeek alone would clamp it. Length 0 refuses every tick.
    if (tick < 0 || tick >= desk.length()) return base::Error("empty animation or --play-tick out of range");
    motionSeek(tick);
    return {};
}

base::RGBA laneColor(std::string_view channel, int64_t role) {
    if (channel == "hit") return {0xfa, 0x9f, 0x79, 255};
    if (channel == "action") {
        static constexpr base::RGBA byRole[4] = {
            {0xd1, 0xaa, 0x7a, 255}, {0x94, 0xc2, 0xf4, 255}, {0x83, 0xd7, 0xbd, 255}, {0xe4, 0xa6, 0x98, 255}};
        // The C++ remainder keeps the sign, so 4 is added to stay inside the table: role -1 gives
        // -1, then 3.
        return byRole[((role % 4) + 4) % 4];
    }
    if (channel == "camera") return {0xb8, 0xac, 0xcd, 255};
    if (channel == "lighting") return {0xf4, 0xc6, 0x6e, 255};
    if (channel == "portrait") return {0xec, 0x9b, 0xc6, 255};
    return {0x77, 0xce, 0xe8, 255};
}

std::string motionStudio::laneName(std::string_view channel, int64_t role) const {
    if (channel == "hit") return "着弾";
    if (channel == "path") return "軌跡";
    if (channel == "camera") return "カメラ";
    if (channel == "lighting") return "照明";
    if (channel == "portrait") return "カットイン";
    return roleName(role);
}

}  // namespace kubra::editor
