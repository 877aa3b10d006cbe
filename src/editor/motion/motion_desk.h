#pragma once
// The motion editor's model: the scene's animation library, what is selected in it, the
// undo history of library edits, the remembered playhead of each sequence and the playback
// clock. The desk belongs to the game view, one per view; only the engine's loop touches it.
//
// A library the desk holds (current or in its history) is never changed after it was stored:
// every edit works on a copy, so undo states share libraries without copying them.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "animation/library.h"
#include "editor/scene/motion_resume.h"

namespace kubra::editor {

// Which motion page is open.
enum motionPage : int64_t {
    pageNone = 0,       // the motion pages are closed
    pageMotions = 1,    // clips of one actor role
    pageEffects = 2,    // role-less clips: effects, camera, lighting, portrait
    pageSequences = 3,  // sequences of events
};

struct motionSelection {
    int64_t page = pageNone;
    int64_t role = 0;      // the actor whose motions page 1 shows
    int64_t source = 0;    // role that emits the effect previewed on page 2
    int64_t target = 0;    // role that receives it
    int64_t clip = 0;      // selected model motion; 0 none
    int64_t effect = 0;    // selected effect clip; 0 none
    int64_t sequence = 0;  // selected sequence; 0 none
    int64_t event = -1;    // index of the selected event in the sequence; -1 none
    int64_t tick = 0;      // playhead within the selected clip or sequence
    friend bool operator==(const motionSelection&, const motionSelection&) = default;
};

// Lookups by ID into one stored library, built once for it: a stored library never changes,
// so its clips, sequences and sequence lengths stay where the index found them. Undo and
// redo carry the index with the library, so stepping through the history rebuilds nothing.
struct libraryIndex {
    std::shared_ptr<const animation::Library> book;  // keeps the indexed library alive
    std::vector<std::pair<int64_t, const animation::Clip*>> clips;          // by ID
    std::vector<std::pair<int64_t, const animation::Sequence*>> sequences;  // by ID
    std::vector<int64_t> lengths;                    // per entry of sequences
    std::vector<std::pair<int64_t, int64_t>> firstClip;  // role to its first clip's ID

    explicit libraryIndex(std::shared_ptr<const animation::Library> lib);
    const animation::Clip* clip(int64_t id) const;
    const animation::Sequence* sequence(int64_t id) const;
    // The largest event end of a sequence of the library.
    int64_t length(int64_t sequence) const;
    // ID of the first clip (library order) of the role; 0 when it has none.
    int64_t first(int64_t role) const;
};

// One undo step: a library (none when the scene has no motion data) and a selection.
struct motionState {
    std::shared_ptr<const animation::Library> book;
    motionSelection selection;
    std::shared_ptr<const libraryIndex> index;  // of book, when one was built
};

// The playhead and event of one sequence while another page or sequence is shown.
struct sequencePosition {
    int64_t tick = 0;
    int64_t event = -1;
    friend bool operator==(const sequencePosition&, const sequencePosition&) = default;
};

// One actor of the set: a layer that is not the stage.
struct motionActor {
    int64_t role = 0;
    std::array<int64_t, 3> size{};  // of the layer's model (the studio's own for the main layer)
    std::string name;               // the studio's title for the main layer, else the layer's name
};

// The actors of the game view as the desk sees them: the main viewport's layer first (role 0
// when no layer is shown there), then the other non-stage layers in layer order.
struct motionCast {
    std::vector<motionActor> actors;

    // Model size per actor role, as validation wants it.
    animation::Roles sizes() const;
    const motionActor* actor(int64_t role) const;
    // The name of the first actor with the role; empty when none has it.
    std::string roleName(int64_t role) const;
};

// A drag on a time line: the playhead scrubbed, or an event bar moved or stretched. While a
// bar drag lasts only the candidate follows the pointer; the library changes on release.
struct motionDrag {
    int64_t part = 0;                 // 0 none, 1 scrub, 2 move a bar, 3 stretch a bar
    int trackLeft = 0, trackRight = 0;  // the tick area at the press
    int64_t length = 0;               // ticks the tick area showed at the press
    int origin = 0;                   // pointer x at the press
    int64_t tick = 0;                 // the playhead right after the press
    animation::Event original, candidate;
    std::shared_ptr<const animation::Library> book;  // the library the bar was pressed on
};

struct motionDesk {
    std::shared_ptr<const animation::Library> book;
    motionSelection selection;

    std::map<int64_t, sequencePosition> positions;  // by sequence ID
    // Cue markers of one sequence or clip, kept until the library or the item changes.
    std::shared_ptr<const animation::Library> cueBook;
    int64_t cueID = 0;
    int64_t cuePage = pageNone;
    bool cueValid = false;
    std::vector<animation::Marker> markers;
    std::map<int64_t, int64_t> roleClips;  // last model motion per role
    std::string targetTime;                // time text offered by the timing popup
    bool syncEnd = false;                  // the cue choices edit the end link, else the start
    bool syncOnce = false;                 // the next alignment stores no link
    std::vector<motionState> past, future;  // newest last
    int64_t remainder = 0;                 // playback carry, in 1/T of a motion tick
    int64_t pickerPage = 0, filter = 0;
    bool inSet = false;                    // a model motion is shown among the other layers
    bool guides = false;
    std::string guideSocket;
    std::optional<bool> previewLoop;       // overrides the shown item's loop when set
    bool openingStill = false;             // the next play starts from tick 0
    bool newPoseList = false;              // the next pose from the model starts a new pose list
    int64_t shownPage = pageNone;          // the motion page last shown before the pages closed
    std::string errorText;                 // message of the last refused edit
    motionDrag drag;

    static constexpr size_t kMaxUndo = 40;

    motionState state() const { return {book, selection, index_}; }
    // Makes a stored state current again.
    void setState(motionState s);

    // --- queries
    const animation::Library& library() const;
    const animation::Sequence* selectedSequence() const;
    // The selected event of the selected sequence, when its index is valid.
    const animation::Event* selectedEvent() const;
    const animation::Clip* selectedClip() const;
    // Ticks of the shown clip, or the largest event end of the shown sequence.
    int64_t length() const;
    bool repeating() const;
    bool playbackLoop() const;
    std::vector<animation::Sample> samples() const;
    std::string title() const;

    // --- selection
    void previewClip(const animation::Clip& clip);
    void normalize(const motionCast& cast);
    void rememberSequence();
    // Takes the remembered tick and event of the selected sequence back.
    void recallSequence();
    void clearHistory();
    // Resets the selection after a scene's library was put into book.
    void restore(const motionCast& cast);
    // Advances playback by one engine tick at the given rate; false when playback ends.
    bool step(int64_t engineRate);

    // --- cue markers of what is shown, cached
    const std::vector<animation::Marker>& cues();

    // --- resume points of saved scenes
    std::optional<motionResume> resumePoint() const;
    void resume(const motionCast& cast, const std::optional<motionResume>& point);

private:
    // The index of book, built when book changed since it was last asked for.
    const libraryIndex* indexed() const;
    mutable std::shared_ptr<const libraryIndex> index_;
};

}  // namespace kubra::editor
