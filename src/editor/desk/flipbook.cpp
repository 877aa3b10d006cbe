/*
 * Edits the pose list and moves its playback position, which is a frame index plus progress within
 * that frame. Progress grows by the flip-book's rate on each engine tick, and a frame lasts R
 * units per count of hold, so timing stays in whole numbers. Most edits stop playback and reset
 * the progress, since a changed list or hold would make the old progress meaningless. While a
 * motion page is open, the playback functions pass to the motion desk and leave the pose position
 * alone. scrub is the inverse of playbackPosition, and both must count holds alike.
 */
#include "editor/game/set_motion.h"  // before the studio, whose name hides the studio namespace
#include "editor/desk/flipbook.h"

#include <algorithm>

#include "base/text.h"
#include "editor/desk/shelf.h"
#include "editor/shell/edge_preview.h"
#include "editor/shell/studio.h"
#include "engine/input.h"
#include "voxel/edges.h"

namespace kubra::editor {

namespace {

int64_t lastFrame(const poseList& list) { return int64_t(list.poses.size()); }

int64_t clampFrame(const poseList& list, int64_t j) { return std::clamp<int64_t>(j, 0, lastFrame(list)); }

void stop(poseList& list) {
    list.playing = false;
    list.poseTick = 0;
}

// The cue cycle: none, then the four cues in order.
constexpr std::array<std::string_view, 5> kCueCycle = {"", kPoseCues[0], kPoseCues[1], kPoseCues[2], kPoseCues[3]};
// Matched to kCueCycle by index, so the two arrays have to keep the same order.
constexpr std::array<std::string_view, 5> kCueLabels = {"指定なし", "溜め", "放出", "命中", "余韻"};

}  // namespace

int64_t holdOf(const poseList& list, int64_t j) {
    // The result is never below 1, which advancePlayback relies on: a frame of zero length would
    // keep its loop from ending.
    if (j < 0 || j >= int64_t(kMaxFrames)) return 1;
    return std::max<int64_t>(list.timeline[size_t(j)].Hold, 1);
}

std::string_view poseCueLabel(std::string_view cue) {
    for (size_t i = 0; i < kCueCycle.size(); ++i)
        if (kCueCycle[i] == cue) return kCueLabels[i];
    return kCueLabels[0];
}

base::Result<void> addPose(poseList& list, const mainModel& model, std::shared_ptr<voxel::Document> doc) {
    // Main takes one of the frames, so 31 poses is the limit. A refused pose leaves the list and
    // its playback untouched.
    if (list.poses.size() >= kMaxFrames - 1) return base::Error("Main を含め最大 32 コマです");
    if (!doc || doc->Size != model.doc->Size)
        return base::errorf("Main と同じ寸法 [{} {} {}] のモデルを指定してください", model.doc->Size[0], model.doc->Size[1],
                            model.doc->Size[2]);
    list.poses.push_back(std::move(doc));
    stop(list);
    list.poseIndex = lastFrame(list);
    return {};
}

void removePose(poseList& list) {
    const int64_t j = list.poseIndex;
    if (j <= 0 || j > lastFrame(list)) return;
    list.poses.erase(list.poses.begin() + (j - 1));
    auto& f = list.timeline;
    // Timing entries are indexed by frame, with Main at 0, while poses start at frame 1. Removing
    // frame 2 of 0 to 3 erases poses[1] and moves entry 3 down to 2; the freed last entry is reset
    // so that no stale timing is left there.
    std::move(f.begin() + j + 1, f.end(), f.begin() + j);
    f.back() = {};
    stop(list);
    list.poseIndex = clampFrame(list, j - 1);
}

void markCue(poseList& list) {
    list.poseIndex = clampFrame(list, list.poseIndex);
    poseCue& c = list.timeline[size_t(list.poseIndex)];
    int at = -1;
    for (size_t i = 0; i < kCueCycle.size(); ++i)
        if (kCueCycle[i] == c.Cue) at = int(i);
    c.Cue = std::string(kCueCycle[size_t(at + 1) % kCueCycle.size()]);
    c.Hold = std::max<int64_t>(c.Hold, 1);
    stop(list);
}

void holdMinus(poseList& list) {
    list.poseIndex = clampFrame(list, list.poseIndex);
    auto& h = list.timeline[size_t(list.poseIndex)].Hold;
    h = std::min<int64_t>(std::max<int64_t>(h - 1, 1), 60);
    stop(list);
}

void holdPlus(poseList& list) {
    list.poseIndex = clampFrame(list, list.poseIndex);
    auto& h = list.timeline[size_t(list.poseIndex)].Hold;
    // A stored 0 counts as 1 before the step, so the first press gives 2 and visibly lengthens the
    // frame.
    h = std::min<int64_t>(std::max<int64_t>(h, 1) + 1, 60);
    stop(list);
}

// A change of rate keeps playback running: progress is measured in units that do not depend on the
// rate, so the position stays valid.
void fpsMinus(poseList& list) { list.poseFPS = std::max<int64_t>(list.poseFPS - 1, 1); }
void fpsPlus(poseList& list) { list.poseFPS = std::min<int64_t>(list.poseFPS + 1, 60); }

void selectFrame(poseList& list, int64_t j) {
    list.poseIndex = clampFrame(list, j);
    stop(list);
}

std::shared_ptr<const voxel::Document> poseAt(studio& s, int64_t index) {
    if (index <= 0) return previewModel(s.edges, s.model);
    const auto& pose = s.flipbook.poses.at(size_t(index - 1));
    const edgeSettings& e = s.edges.settings;
    if (!e.painted) return pose;
    // The variant is kept per pose so that a playing flip-book hands out the same model
    // for the same pose and settings, and the caches keyed by identity hold.
    auto& cache = s.desk.poseEdges;
    // Sized for every possible frame, so adding poses does not move the slots, and repeated calls
    // keep the variants already made.
    cache.resize(kMaxFrames);
    auto& slot = cache[size_t(index)];
    if (!slot.variant || slot.source != pose.get() || !(slot.settings == e)) {
        slot.variant = std::make_shared<voxel::Document>(voxel::PaintedEdges(*pose, e.tint, e.bevel));
        slot.source = pose.get();
        slot.settings = e;
    }
    return slot.variant;
}

bool motionShown(const gameView* game) { return game && game->motion.selection.page != pageNone; }

void togglePlayback(studio& s, int64_t R) {
    if (motionShown(s.game.get())) {
        motionView(s).togglePlayback();
        return;
    }
    if (s.flipbook.poses.empty()) return;
    const int64_t n = lastFrame(s.flipbook);
    // Matches the place where advancePlayback parks a finished run, one unit before the end: with
    // R 60 and a hold of 2 that is 119. Seeking to the far right of the bar gives the same
    // position, so play starts over from there too.
    if (!s.flipbook.playing && s.desk.once && s.flipbook.poseIndex == n && s.flipbook.poseTick >= R * holdOf(s.flipbook, n) - 1) {
        s.flipbook.poseIndex = 0;
        s.flipbook.poseTick = 0;
    }
    s.flipbook.playing = !s.flipbook.playing;
}

void advancePlayback(poseList& list, const modelDesk& desk, gameView* game, int64_t R) {
    if (!list.playing) return;
    if (motionShown(game)) {
        list.playing = game->motion.step(R);
        return;
    }
    if (list.poses.empty()) {
        stop(list);
        return;
    }
    const int64_t n = lastFrame(list);
    // At 12 frames per second and R 60, a frame with hold 1 needs 60 units and gets 12 per tick,
    // so it lasts 5 ticks. What is left over carries into the next frame, which keeps the average
    // rate exact when the division is uneven.
    int64_t progress = list.poseTick + list.poseFPS;
    int64_t c = clampFrame(list, list.poseIndex);
    // Play-once ends at the first step from the last frame back to Main, however far this
    // tick reaches past it: a tick can span the whole flip-book at low rates.
    while (progress >= R * holdOf(list, c)) {
        progress -= R * holdOf(list, c);
        if (c == n && desk.once) {
            list.playing = false;
            list.poseIndex = n;
            list.poseTick = R * holdOf(list, n) - 1;
            return;
        }
        c = (c + 1) % (n + 1);
    }
    list.poseTick = progress;
    list.poseIndex = c;
}

void updatePlayback(studio& s) {
    if ((!motionShown(s.game.get()) && s.flipbook.poses.empty()) || !s.orbit) return;
    // Outside the set's modes the flip-book plays on the desk: in the expanded diorama, or in
    // the compact one while a set is open beside the model.
    if (s.bench.mode != 2 && s.bench.mode != 3) {
        if (s.bench.mode != 0 || s.stage.version == 2) return;
        if (!s.desk.expanded && !(s.game && setOpen(s.game.get(), s.flipbook, s.model))) return;
    }
    // The tick that toggles does not also advance, so playback starts from the position shown.
    if (engine::IsKeyJustPressed(engine::Key::Space) || engine::IsKeyJustPressed(engine::Key::P)) {
        togglePlayback(s);
        return;
    }
    advancePlayback(s.flipbook, s.desk, s.game.get(), kTickRate);
}

std::pair<int64_t, int64_t> playbackPosition(const poseList& list, const gameView* game, int64_t R) {
    if (motionShown(game)) {
        const motionDesk& desk = game->motion;
        return {desk.selection.tick, std::max<int64_t>(desk.length(), 1)};
    }
    // With holds of 1, 2 and 1, R 60 and frame 1 at progress 30, the position is 60 + 30 = 90 out
    // of 240.
    int64_t before = 0, total = 0;
    for (int64_t j = 0; j <= lastFrame(list); ++j) {
        if (j < list.poseIndex) before += holdOf(list, j);
        total += holdOf(list, j);
    }
    return {list.poseTick + R * before, R * total};
}

void scrub(studio& s, const Rect& r, int x, int64_t R) {
    const int64_t n = playbackPosition(s.flipbook, s.game.get(), R).second;
    int64_t p = int64_t(x - r.Min.X) * n / std::max(r.Max.X - r.Min.X, 1);
    // Stops one unit short of the length, so the right edge falls inside the last frame; a pointer
    // left of the bar gives 0.
    p = std::clamp<int64_t>(p, 0, std::max<int64_t>(n - 1, 0));
    if (motionShown(s.game.get())) {
        motionView(s).motionSeek(p);
        return;
    }
    int64_t j = 0;
    // Takes off whole frames until the rest fits. Position 120 with holds of 1, 2 and 1 loses 60
    // for Main and ends in frame 1 at progress 60.
    while (j < lastFrame(s.flipbook) && p >= R * holdOf(s.flipbook, j)) {
        p -= R * holdOf(s.flipbook, j);
        ++j;
    }
    s.flipbook.poseIndex = j;
    s.flipbook.poseTick = p;
    s.flipbook.playing = false;
}

std::string playbackTime(const poseList& list, const gameView* game) {
    const auto [position, length] = playbackPosition(list, game, kTickRate);
    // A motion's read-out carries no unit, unlike the short pose read-out below, so a caller that
    // wants one adds it.
    if (motionShown(game)) return fmt::format("{:.2f} / {:.2f}", double(position) / 60, double(length) / 60);
    // Units per second: 240 units at 12 frames per second are 240 / 720, or 0.33 seconds.
    const double b = double(kTickRate * std::max<int64_t>(list.poseFPS, 1));
    const double at = double(position) / b, total = double(length) / b;
    if (double(length) >= 60 * b) {
        auto mmss = [](double t) {
            const int64_t whole = int64_t(t);
            return fmt::format("{:02d}:{:02d}", whole / 60, whole % 60);
        };
        return mmss(at) + " / " + mmss(total);
    }
    return fmt::format("{:.2f} / {:.2f} 秒", at, total);
}

}  // namespace kubra::editor
