// The edit operations of the motion pages, each one undoable change.
#include <gtest/gtest.h>

#include "desk_fixture.h"

namespace kubra::editor {
namespace {

using namespace testing;
using animation::Library;

// Runs the edit operations of the motion pages through the studio and checks the library, the
// selection and the undo history together. An edit that succeeds puts a changed library in the
// desk's book, adds one entry to the past, selects the item it made or changed and closes its
// popup. A refusal explains itself in the status or the returned error and leaves library, history
// and popup as they were. The tests therefore read the library again through the fixture after an
// edit, and those with linked events call Resolve first so that the starts match the links.
std::shared_ptr<const voxel::Document> model(std::array<int64_t, 3> size) {
    return std::make_shared<const voxel::Document>(*voxel::New(size[0], size[1], size[2]));
}

// One set of IDs serves clips and sequences, and a new item takes the smallest free one. Clips 1,
// 2, 4 and sequence 3 leave 5 and 6 for the two new clips; once clip 2 is deleted, the next
// sequence gets 2.
TEST(MotionIDs, ClipsAndSequencesShareTheSmallestFreeID) {
    deskFixture f;
    Library lib;
    lib.Clips = {MakeClip(1, "待機", "idle", 1), MakeClip(2, "歩き", "walk", 1), MakeClip(4, "攻撃", "attack", 1)};
    lib.Sequences = {MakeSequence(3, "開幕", {})};
    f.take(lib);
    f.desk.restore(f.cast);
    f.desk.selection.page = pageMotions;
    auto s = f.studio();
    s.createClips({"run", "guard"});
    EXPECT_EQ(f.status, "2 本を追加しました。名前や長さを変更して使えます");
    ASSERT_EQ(f.lib().ClipList().size(), 5u);
    EXPECT_EQ(f.lib().ClipList()[3].ID, 5);
    EXPECT_EQ(f.lib().ClipList()[4].ID, 6);
    EXPECT_EQ(f.desk.selection.clip, 5) << "the first new clip is selected";

    // Nothing places clip 2, as the only sequence is empty, so the deletion is not refused and its
    // ID becomes free.
    f.desk.selection.clip = 2;
    s.deleteMotion();
    s.newSequence();
    EXPECT_EQ(f.desk.selection.sequence, 2);
    EXPECT_EQ(f.lib().Sequence(2)->Name, "新しい演出");
}

// The first name has no number and the second carries a 2. No library is taken here, so the first
// call also has to create one.
TEST(NewSequence, NamesCountOnFromTwo) {
    deskFixture f;
    auto s = f.studio();
    f.popup = "motion-sequences";
    for (int i = 0; i < 3; ++i) s.newSequence();
    ASSERT_EQ(f.lib().SequenceList().size(), 3u);
    EXPECT_EQ(f.lib().SequenceList()[0].Name, "新しい演出");
    EXPECT_EQ(f.lib().SequenceList()[1].Name, "新しい演出 2");
    EXPECT_EQ(f.lib().SequenceList()[2].Name, "新しい演出 3");
    EXPECT_EQ(f.desk.selection.page, pageSequences);
    EXPECT_EQ(f.desk.selection.sequence, f.lib().SequenceList()[2].ID);
    EXPECT_TRUE(f.popup.empty());
    // Three calls leave three entries, so each new sequence can be undone by itself.
    EXPECT_EQ(f.desk.past.size(), 3u);
}

// The kind supplies length, loop, hue and emitter, and also the role: model motions go to the
// selected role, effects get role 0. A name already used in the same group gets a number.
TEST(CreateClips, PresetsAndKindExtras) {
    struct Case { const char* kind; int64_t role, ticks, hue; bool loop; const char* name; const char* emit; };
    const Case cases[] = {
        {"idle", 1, 108, 0, true, "待機 2", ""},  // the role already has a "待機"
        {"flicker", 1, 72, 1, true, "炎の揺らぎ", ""},
        {"breath", 0, 48, 0, false, "ブレス", "mouth"},
        {"ward", 0, 54, 0, false, "結界", "hand"},
        {"bolt", 0, 12, 0, false, "光の軌跡 2", ""},
    };
    for (const auto& c : cases) {
        deskFixture f;
        f.take(smallLibrary());
        f.desk.restore(f.cast);
        // The fixture stands on the sequences page after restore; createClips has to move to the
        // page that shows the new clip.
        f.desk.selection.role = 1;
        auto s = f.studio();
        s.createClips({c.kind});
        const animation::Clip& made = f.lib().ClipList().back();
        EXPECT_EQ(made.Kind, c.kind);
        EXPECT_EQ(made.Role, c.role) << c.kind;
        EXPECT_EQ(made.Ticks, c.ticks) << c.kind;
        EXPECT_EQ(made.Loop, c.loop) << c.kind;
        EXPECT_EQ(made.Hue, c.hue) << c.kind;
        EXPECT_EQ(made.Power, 100) << c.kind;
        EXPECT_EQ(made.Name, c.name) << c.kind;
        EXPECT_EQ(made.Emit, c.emit) << c.kind;
        EXPECT_EQ(f.desk.selection.page, c.role ? pageMotions : pageEffects) << c.kind;
        // Clip and effect are separate picks in the selection, so the new ID must land in the one
        // its page reads.
        EXPECT_EQ(c.role ? f.desk.selection.clip : f.desk.selection.effect, made.ID) << c.kind;
    }
}

// A new model motion takes over the facing of the clips its role already has, so that one actor
// does not turn around between motions.
TEST(CreateClips, NewClipsFaceAsTheirRole) {
    struct Case { const char* facing; bool reverse; const char* axis; };
    const Case cases[] = {{"+x", false, ""}, {"-x", true, ""}, {"+y", false, "y"}, {"-y", true, "y"}};
    for (const auto& c : cases) {
        deskFixture f;
        Library lib;
        animation::Clip idle = MakeClip(1, "待機", "idle", 1);
        // A facing is stored as two fields: the sign becomes Reverse and the letter becomes Axis,
        // with x written as an empty string. So -y gives Reverse true and Axis y.
        ASSERT_TRUE(idle.SetFacing(c.facing));
        lib.Clips = {idle};
        f.take(lib);
        f.desk.restore(f.cast);
        auto s = f.studio();
        s.createClips({"walk", "bolt"});
        const auto& clips = f.lib().ClipList();
        ASSERT_EQ(clips.size(), 3u);
        EXPECT_EQ(clips[1].Reverse, c.reverse) << c.facing;
        EXPECT_EQ(clips[1].Axis, c.axis) << c.facing;
        // An effect has no facing of its own.
        EXPECT_FALSE(clips[2].Reverse) << c.facing;
        EXPECT_EQ(clips[2].Axis, "") << c.facing;
    }
}

// Key lengths are the differences between rounded end times at 60 ticks a second. At 7 fps the
// ends 8.57, 17.14 and 25.71 round to 9, 17 and 26, which gives keys of 9, 8 and 9; rounding each
// hold alone would give 27 ticks and drift from the timeline.
TEST(CreateClips, APoseListIsKeyedFromThePoseTimeline) {
    struct Case { const char* name; std::vector<int64_t> holds; int64_t fps; std::vector<int64_t> keys; };
    const Case cases[] = {
        {"holds 1 1 2 at 10 fps", {1, 1, 2}, 10, {6, 6, 12}},
        {"holds of 1 at 7 fps end at 9, 17, 26", {1, 1, 1}, 7, {9, 8, 9}},
        {"a hold of 0 counts as 1", {0, 2}, 10, {6, 12}},
        {"a rate of 0 plays at 10 fps", {1, 1}, 0, {6, 6}},
    };
    for (const auto& c : cases) {
        deskFixture f;
        f.poses.fps = c.fps;
        for (size_t i = 0; i < c.holds.size(); ++i) {
            f.poses.frames.push_back({c.holds[i], i == 1 ? "release" : ""});
            // The timeline has one model fewer than frames, because the first frame brings none of
            // its own. The clip keeps the same relation.
            if (i > 0) f.poses.models.push_back(model(kActorSize));
        }
        f.desk.selection.page = pageMotions;
        // With an empty library, normalize is what sets the role the new clip is made for.
        f.desk.normalize(f.cast);
        auto s = f.studio();
        s.createClips({"poses"});
        ASSERT_EQ(f.lib().ClipList().size(), 1u) << c.name << ": " << f.status;
        const animation::Clip& clip = f.lib().ClipList()[0];
        std::vector<int64_t> keys;
        int64_t total = 0;
        for (const auto& k : clip.Keys) {
            keys.push_back(k.Ticks);
            total += k.Ticks;
        }
        EXPECT_EQ(keys, c.keys) << c.name;
        // The clip's length must equal the sum of its keys, or playback would run past the last
        // pose or cut it short.
        EXPECT_EQ(clip.Ticks, total) << c.name;
        EXPECT_EQ(clip.Keys[1].Cue, "release") << c.name;
        EXPECT_EQ(clip.Models.size(), c.holds.size() - 1) << c.name;
        EXPECT_EQ(clip.Role, 1) << c.name << ": the main layer's role";
        EXPECT_EQ(clip.Name, "ポーズ列") << c.name;
    }
}

// The clip must own its poses. If it shared the studio's document, later pose edits would show
// through in the library and in the versions kept for undo.
TEST(CreateClips, APoseListKeepsCopiesOfThePoses) {
    deskFixture f;
    // Held as a non-const document, so the test can edit it after the clip is made, as the studio
    // would.
    auto pose = std::make_shared<voxel::Document>(*voxel::New(8, 8, 16));
    f.poses.frames = {{1, ""}, {1, ""}};
    f.poses.models = {pose};
    f.desk.selection.page = pageMotions;
    auto s = f.studio();
    s.createClips({"poses"});
    ASSERT_EQ(f.lib().ClipList().size(), 1u);
    const auto before = f.lib().ClipList()[0].Models[0]->Cells.size();
    // The studio goes on editing its own pose.
    voxel::Op set;
    set.Kind = "set";
    set.At = {1, 1, 1};
    ASSERT_TRUE(pose->Apply(std::vector<voxel::Op>{set}));
    EXPECT_EQ(f.lib().ClipList()[0].Models[0]->Cells.size(), before);
}

// The request is refused as a whole: the idle could be made, but the missing poses stop it too. No
// library is created and the popup stays open for another choice.
TEST(CreateClips, APoseListNeedsPoses) {
    deskFixture f;
    f.popup = "motion-presets";
    auto s = f.studio();
    s.createClips({"idle", "poses"});
    EXPECT_EQ(f.status, "先に「ポーズ」で 2 コマ以上の動きを作ってください");
    EXPECT_EQ(f.desk.book, nullptr);
    EXPECT_EQ(f.popup, "motion-presets");
}

// The selected clip is an idle and cannot take a pose, so a new pose list is made beside it. It
// has two keys of 6 ticks but just one model, the appended pose.
TEST(AppendMotionPose, TheFirstPoseMakesAPoseList) {
    deskFixture f;
    f.take(smallLibrary());
    f.desk.restore(f.cast);
    f.desk.selection.page = pageMotions;
    f.desk.selection.clip = 1;
    auto s = f.studio();
    ASSERT_TRUE(s.appendMotionPose(*model(kActorSize)));
    const animation::Clip* c = f.desk.selectedClip();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Kind, "poses");
    EXPECT_EQ(c->Name, "ポーズ列");
    EXPECT_EQ(c->Ticks, 12);
    ASSERT_EQ(c->Keys.size(), 2u);
    EXPECT_EQ(c->Keys[0].Ticks, 6);
    EXPECT_EQ(c->Keys[1].Ticks, 6);
    EXPECT_EQ(c->Models.size(), 1u);
    // The playhead moves to the start of the appended pose: 6 after the first key, then 12 after
    // two.
    EXPECT_EQ(f.desk.selection.tick, 6);

    // The next pose goes into the same list, unless a new one was asked for.
    ASSERT_TRUE(s.appendMotionPose(*model(kActorSize)));
    EXPECT_EQ(f.desk.selectedClip()->Keys.size(), 3u);
    EXPECT_EQ(f.desk.selection.tick, 12);
    f.desk.newPoseList = true;
    ASSERT_TRUE(s.appendMotionPose(*model(kActorSize)));
    EXPECT_EQ(f.desk.selectedClip()->Name, "ポーズ列 2");
    // Two appends and one forced new list make three undo entries, so poses can be taken back one
    // at a time.
    EXPECT_EQ(f.desk.past.size(), 3u);
}

// A pose needs the motions page, which tells whose it is, and the actor's exact dimensions. Both
// checks come before any change, so the history stays empty.
TEST(AppendMotionPose, Refusals) {
    deskFixture f;
    f.take(smallLibrary());
    f.desk.restore(f.cast);
    auto s = f.studio();
    auto r = s.appendMotionPose(*model(kActorSize));  // on the sequences page
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "「動作」で対象を選んでポーズを追加してください");
    f.desk.selection.page = pageMotions;
    // The actor measures 8 by 8 by 16, so a height of 8 is refused.
    r = s.appendMotionPose(*model({8, 8, 8}));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "選択中のモデルと同じ寸法 [8 8 16] の立体を指定してください");
    EXPECT_TRUE(f.desk.past.empty());
}

// The playhead only counts on the sequences page; elsewhere its tick belongs to another item, so
// the event goes to the sequence's end. An event that would overlap its lane moves behind: the
// idle asked for at 20 meets the attack of the same actor and starts at 54.
TEST(AddEvent, PlacesAtThePlayheadOrTheEndAndAvoidsItsLane) {
    struct Case { const char* name; int64_t page, tick, clip; int64_t start; };
    // Sequence 4: the attack at 0-54 and the bolt at 60-72.
    const Case cases[] = {
        {"on the sequences page: at the playhead", pageSequences, 100, 1, 100},
        {"from another page: at the end", pageMotions, 100, 1, 72},
        {"overlapping its lane: behind the event", pageSequences, 20, 1, 54},
        {"another lane may overlap", pageSequences, 20, 3, 20},
    };
    for (const auto& c : cases) {
        deskFixture f;
        f.take(smallLibrary());
        f.desk.restore(f.cast);
        f.desk.selection.page = c.page;
        f.desk.selection.tick = c.tick;
        f.popup = "motion-place";
        auto s = f.studio();
        s.addEvent(c.clip);
        EXPECT_EQ(f.status, "配置しました。バーをドラッグして移動、右端で長さを調整できます") << c.name;
        const auto& events = *f.lib().Sequence(4)->Events;
        ASSERT_EQ(events.size(), 3u) << c.name;
        EXPECT_EQ(events[2].Start, c.start) << c.name;
        EXPECT_EQ(events[2].ID, 3) << c.name;
        EXPECT_EQ(f.desk.selection.page, pageSequences) << c.name;
        // The selection holds the position in the list, 2, while the new event's ID is 3.
        EXPECT_EQ(f.desk.selection.event, 2) << c.name;
        EXPECT_EQ(f.desk.selection.tick, c.start) << c.name;
        EXPECT_TRUE(f.popup.empty()) << c.name;
    }
}

// The selected roles become the event's source and target, except for an effect without a target,
// which gets its source twice.
TEST(AddEvent, AnEffectPlaysBetweenTheSelectedRoles) {
    deskFixture f;
    Library lib;
    lib.Clips = {MakeClip(1, "光の軌跡", "bolt", 0), MakeClip(2, "画面振動", "shake", 0)};
    f.take(lib);
    f.desk.selection = {pageEffects, 1, 2, 1, 0, 1, 0, -1, 0};
    auto s = f.studio();
    s.addEvent(1);
    // Without a sequence, one is made for it.
    ASSERT_EQ(f.lib().SequenceList().size(), 1u);
    EXPECT_EQ(f.lib().SequenceList()[0].Name, "新しい演出");
    s.addEvent(2);
    const auto& events = *f.lib().SequenceList()[0].Events;
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].Source, 2);
    EXPECT_EQ(events[0].Target, 1);
    EXPECT_EQ(events[1].Source, 2);
    EXPECT_EQ(events[1].Target, 2) << "a shake has no target of its own";
    s.addEvent(99);
    // Two entries for two placed events, so the sequence made by the first call belongs to the
    // same undo step as its event.
    EXPECT_EQ(f.desk.past.size(), 2u) << "an unknown clip places nothing";
}

// An edit of a linked event is written back into the offsets of its links; otherwise the next
// Resolve would return it to the old place. Moving by 12 turns the start offset 4 into 16 and the
// end offset 0 into 12.
TEST(ChangeEvent, ReBasesItsLinks) {
    Library lib = smallLibrary();
    lib.Clips->push_back(MakeClip(6, "待機", "idle", 2));
    auto& events = *(*lib.Sequences)[0].Events;
    events.push_back(Place(6, 0, 0, 3));
    // The rival's idle starts 4 ticks after the attack's impact and lasts until the bolt ends.
    events[2].Follow = Link(1, "impact", 0, 4);
    // No offset, so the idle ends with the bolt and its Length is worked out from the link.
    events[2].Until = Link(2, "end");
    ASSERT_TRUE(lib.Resolve(TwoRoles()));
    // Read after Resolve, because until then the event still has the start it was placed with, not
    // the one its link gives.
    const int64_t start = events[2].Start, end = events[2].Start + events[2].Length;

    // A Length of 0 means the clip's own length. An end link would contradict that, so it is
    // dropped and the idle runs its full 108 ticks from the same start.
    struct Case { const char* name; std::function<void(animation::Event&)> fn; int64_t follow, until; bool untilKept; int64_t start, end; };
    const Case cases[] = {
        {"moved by +12", [](animation::Event& e) { e.Start += 12; }, 16, 12, true, start + 12, end + 12},
        {"stretched by 6", [](animation::Event& e) { e.Length += 6; }, 4, 6, true, start, end + 6},
        {"length 0 drops the end link", [](animation::Event& e) { e.Length = 0; }, 4, 0, false, start, start + 108},
    };
    for (const auto& c : cases) {
        deskFixture f;
        f.take(lib);
        f.desk.restore(f.cast);
        f.desk.selection.event = 2;
        // Keeps the library from before the edit. Its link must still read 4 afterwards, or undo
        // would bring back an altered version.
        const auto kept = f.desk.book;
        auto s = f.studio();
        ASSERT_TRUE(s.changeEvent(c.fn)) << c.name << ": " << f.status;
        const animation::Event& e = f.lib().Sequence(4)->Events->at(2);
        ASSERT_TRUE(e.Follow) << c.name;
        EXPECT_EQ(e.Follow->Offset, c.follow) << c.name;
        EXPECT_EQ(bool(e.Until), c.untilKept) << c.name;
        if (e.Until) {
            EXPECT_EQ(e.Until->Offset, c.until) << c.name;
        }
        // The links give back where the edit put the event.
        EXPECT_EQ(e.Start, c.start) << c.name;
        EXPECT_EQ(e.End(*f.lib().Clip(6)), c.end) << c.name;
        // Only a changed start moves the playhead; stretching the end leaves it at the 0 set by
        // restore.
        EXPECT_EQ(f.desk.selection.tick, c.start == start ? 0 : c.start) << c.name << ": the playhead follows a move";
        EXPECT_EQ(kept->Sequence(4)->Events->at(2).Follow->Offset, 4) << c.name << ": the old library's link changed";
    }
}

// Move makes sense only for a clip that travels. Changing a walk to a run keeps the flag, changing
// it to an idle clears it within the same edit.
TEST(ChangeEvent, AnotherClipKeepsMoveOnlyWhenItTravels) {
    Library lib;
    lib.Clips = {MakeClip(1, "歩き", "walk", 1), MakeClip(2, "走り", "run", 1), MakeClip(3, "待機", "idle", 1)};
    animation::Event walk = Place(1, 0);
    walk.Move = true;
    lib.Sequences = {MakeSequence(4, "移動", {walk})};
    for (auto [clip, move] : {std::pair{2, true}, {3, false}}) {
        deskFixture f;
        f.take(lib);
        f.desk.restore(f.cast);
        f.desk.selection.event = 0;
        auto s = f.studio();
        // The init-capture copies the clip ID, since a C++17 lambda cannot capture a structured
        // binding directly.
        ASSERT_TRUE(s.changeEvent([c = clip](animation::Event& e) { e.Clip = c; })) << f.status;
        EXPECT_EQ(f.lib().Sequence(4)->Events->at(0).Move, move) << clip;
    }
}

// The bolt follows the attack's end by 6, so it runs from 60 to 72 and the copy starts at 72. A
// copy that kept the link would be resolved back to 60, on top of the original.
TEST(RepeatEvent, AppendsAnUnlinkedCopyAfterTheEvent) {
    Library lib = smallLibrary();
    (*lib.Sequences)[0].Events->at(1).Follow = Link(1, "end", 0, 6);
    ASSERT_TRUE(lib.Resolve(TwoRoles()));
    deskFixture f;
    f.take(lib);
    f.desk.restore(f.cast);
    f.desk.selection.event = 1;
    auto s = f.studio();
    s.repeatEvent();
    const auto& events = *f.lib().Sequence(4)->Events;
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[2].ID, 3);
    EXPECT_EQ(events[2].Start, 72);
    EXPECT_FALSE(events[2].Follow);
    EXPECT_EQ(events[2].Source, 1);
    EXPECT_EQ(events[2].Target, 2);
    EXPECT_EQ(f.desk.selection.event, 2);
    EXPECT_EQ(f.desk.selection.tick, 72);
}

// Events that followed the removed one lose their links but keep the start last resolved from
// them, so the rest of the sequence does not shift.
TEST(RemoveEvent, ReleasesTheLinksToIt) {
    Library lib = smallLibrary();
    auto& events = *(*lib.Sequences)[0].Events;
    events.push_back(Place(1, 0, 0, 3));
    events[1].Follow = Link(1, "impact");
    // The attack ends at 54, so this idle resolves to 64. The bolt follows the same event's
    // impact, which makes two links to release.
    events[2].Follow = Link(1, "end", 0, 10);
    ASSERT_TRUE(lib.Resolve(TwoRoles()));
    // Copied as plain numbers before the edit, to compare with the starts once the links are gone.
    const int64_t bolt = events[1].Start, idle = events[2].Start;
    deskFixture f;
    f.take(lib);
    f.desk.restore(f.cast);
    f.desk.selection.event = 0;
    auto s = f.studio();
    s.removeEvent();
    EXPECT_EQ(f.status, "削除した配置への追従 2 件を解除し、現在の時刻を保ちました");
    const auto& left = *f.lib().Sequence(4)->Events;
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].Start, bolt);
    EXPECT_EQ(left[1].Start, idle);
    EXPECT_FALSE(left[0].Follow);
    EXPECT_EQ(f.desk.selection.event, -1);

    // Index 0 is now the bolt. Nothing follows it, so its removal must also clear the earlier
    // message.
    f.desk.selection.event = 0;
    s.removeEvent();
    EXPECT_TRUE(f.status.empty()) << "no link released, no message";
}

// A clip placed in a sequence cannot be deleted, so no event is left pointing at a missing ID. The
// refusal records nothing and keeps the popup open.
TEST(DeleteMotion, AClipInUseStays) {
    deskFixture f;
    f.take(smallLibrary());
    f.desk.restore(f.cast);
    f.desk.selection.page = pageMotions;
    f.desk.selection.clip = 2;
    f.popup = "motion-delete";
    auto s = f.studio();
    s.deleteMotion();
    EXPECT_EQ(f.status, "演出で使用中です。先に配置を外してください");
    EXPECT_TRUE(f.desk.past.empty());
    EXPECT_EQ(f.popup, "motion-delete");

    f.desk.selection.page = pageSequences;
    // The attack is event 0. Once it is removed nothing uses clip 2, and the same deletion goes
    // through.
    f.desk.selection.event = 0;
    s.removeEvent();
    f.desk.selection.page = pageMotions;
    f.desk.selection.clip = 2;
    s.deleteMotion();
    EXPECT_EQ(f.status, "削除しました。⌘ / Ctrl Z で元に戻せます");
    EXPECT_EQ(f.lib().Clip(2), nullptr);
    EXPECT_EQ(f.desk.selection.clip, 1) << "the first remaining clip of the role";
    EXPECT_TRUE(f.popup.empty());
    // Steps back one edit. The deletion came last, so the clip returns while the removed event
    // stays removed.
    s.motionUndo(false);
    EXPECT_NE(f.lib().Clip(2), nullptr);
}

// A refused name is shown both in the status and as the desk's error text, and the popup stays
// open so the entry can be corrected. The ideographic space counts as blank, so a name made of
// blanks is empty after trimming.
TEST(RenameMotion, RefusalsKeepThePopupOpen) {
    struct Case { const char* name; std::string text; const char* message; };
    const Case cases[] = {
        {"33 characters", std::string(33, 'a'), "名前は 1〜32 文字で入力してください"},
        {"blanks only", "  \u3000 ", "名前は 1〜32 文字で入力してください"},
        {"another clip of the role", "待機", "「待機」はすでに使われています"},
    };
    for (const auto& c : cases) {
        deskFixture f;
        f.take(smallLibrary());
        f.desk.restore(f.cast);
        f.desk.selection.page = pageMotions;
        f.desk.selection.clip = 2;
        f.popup = "motion-name";
        auto s = f.studio();
        s.renameMotion(c.text);
        EXPECT_EQ(f.status, c.message) << c.name;
        EXPECT_EQ(f.desk.errorText, c.message) << c.name;
        EXPECT_EQ(f.popup, "motion-name") << c.name;
        EXPECT_EQ(f.lib().Clip(2)->Name, "攻撃") << c.name;
    }
}

// The page decides what is renamed: the sequence after restore, then the selected effect.
// Surrounding blanks are cut off before the name is stored.
TEST(RenameMotion, TrimsAndNamesTheShownItem) {
    deskFixture f;
    f.take(smallLibrary());
    f.desk.restore(f.cast);
    f.popup = "motion-name";
    auto s = f.studio();
    s.renameMotion("  決戦 ");
    EXPECT_EQ(f.lib().Sequence(4)->Name, "決戦");
    EXPECT_TRUE(f.popup.empty());
    f.desk.selection.page = pageEffects;
    // An effect may share a name with a model motion: the groups differ.
    s.renameMotion("待機");
    EXPECT_EQ(f.lib().Clip(3)->Name, "待機");
}

// A copy takes the next free ID and a numbered name, then becomes the selection. A sequence copy
// keeps the event and tick, as its contents are the same; a clip copy starts at 0.
TEST(DuplicateMotion, CopiesTheShownItem) {
    Library lib = smallLibrary();
    (*lib.Sequences)[0].Events->at(1).Follow = Link(1, "impact");
    ASSERT_TRUE(lib.Resolve(TwoRoles()));
    deskFixture f;
    f.take(lib);
    f.desk.restore(f.cast);
    f.desk.selection.event = 1;
    f.desk.selection.tick = 30;
    auto s = f.studio();
    s.duplicateMotion();
    ASSERT_EQ(f.lib().SequenceList().size(), 2u);
    const animation::Sequence& copy = f.lib().SequenceList()[1];
    EXPECT_EQ(copy.ID, 5);
    EXPECT_EQ(copy.Name, "開幕 2");
    ASSERT_EQ(copy.Events->size(), 2u);
    // Event IDs count within their own sequence, so the copied link still says 1 and now means the
    // copy's own attack.
    EXPECT_EQ(copy.Events->at(1).Follow->Event, 1);
    EXPECT_EQ(f.desk.selection.sequence, 5);
    EXPECT_EQ(f.desk.selection.event, 1);
    EXPECT_EQ(f.desk.selection.tick, 30);

    f.desk.selection.page = pageMotions;
    f.desk.selection.clip = 2;
    s.duplicateMotion();
    const animation::Clip& clip = f.lib().ClipList().back();
    // ID 5 went to the copied sequence just before, so the clip gets 6.
    EXPECT_EQ(clip.ID, 6);
    EXPECT_EQ(clip.Name, "攻撃 2");
    EXPECT_EQ(clip.Role, 1);
    EXPECT_EQ(f.desk.selection.clip, 6);
    EXPECT_EQ(f.desk.selection.tick, 0);
}

// The change is applied to whatever clip the page shows, here effect 3, and the result is checked
// before it is kept. Hue 9 is refused with a message, and the clip retains the 2 from the edit
// before.
TEST(ChangeClip, EditsTheSelectedClip) {
    deskFixture f;
    f.take(smallLibrary());
    f.desk.restore(f.cast);
    f.desk.selection.page = pageEffects;
    auto s = f.studio();
    s.changeClip([](animation::Clip& c) { c.Hue = 2; });
    EXPECT_EQ(f.lib().Clip(3)->Hue, 2);
    s.changeClip([](animation::Clip& c) { c.Hue = 9; });
    EXPECT_EQ(f.status, "「光の軌跡」の長さ・強さ・色を確認してください");
    EXPECT_EQ(f.lib().Clip(3)->Hue, 2);
}

}  // namespace
}  // namespace kubra::editor
