// Library edits through changeMotion and the undo history.
#include <gtest/gtest.h>

#include "desk_fixture.h"

namespace kubra::editor {
namespace {

using namespace testing;
using animation::Library;

// The returned edit holds its own copies of the ID and the name, so it can sit in a table and run
// later. The clip has to exist, as the lookup is not checked.
motionEdit renameClip(int64_t id, std::string name) {
    return [id, name](Library& lib, motionSelection&) { lib.Clip(id)->Name = name; };
}

TEST(ChangeMotion, RefusedEditChangesNothingButTheMessage) {
    deskFixture f;
    f.take(smallLibrary());
    f.desk.restore(f.cast);
    auto s = f.studio();
    ASSERT_TRUE(s.changeMotion(renameClip(1, "歩き出し")));
    ASSERT_TRUE(s.changeMotion(renameClip(1, "立ち")));
    // Two edits and one undo leave one state on each stack, so a refused edit that pushed to past
    // or emptied future would be noticed.
    s.motionUndo(false);
    ASSERT_EQ(f.desk.past.size(), 1u);
    ASSERT_EQ(f.desk.future.size(), 1u);

    struct Case { const char* name; motionEdit edit; const char* message; };
    const Case cases[] = {
        {"empty name", renameClip(1, ""), "名前は 1〜32 文字で入力してください"},
        {"name of another clip of the role", renameClip(1, "攻撃"), "「攻撃」はすでに使われています"},
        {"clip and sequence share an ID",
         [](Library& lib, motionSelection&) { lib.Clip(3)->ID = 4; }, "動作・効果・演出の ID が不正です"},
    };
    for (const auto& c : cases) {
        // A tick other than 0 lets the comparison catch a refusal that resets the selection.
        f.desk.selection.tick = 7;
        const auto book = f.desk.book;
        const motionSelection sel = f.desk.selection;
        const auto past = f.desk.past.back().book, future = f.desk.future.back().book;
        f.playing = true;
        EXPECT_FALSE(s.changeMotion(c.edit)) << c.name;
        EXPECT_EQ(f.status, c.message) << c.name;
        EXPECT_EQ(f.desk.errorText, c.message) << c.name;
        // Pointers are compared, so even replacing the library by an equal copy would fail.
        EXPECT_EQ(f.desk.book, book) << c.name;
        EXPECT_EQ(f.desk.selection, sel) << c.name;
        ASSERT_EQ(f.desk.past.size(), 1u) << c.name;
        ASSERT_EQ(f.desk.future.size(), 1u) << c.name;
        EXPECT_EQ(f.desk.past.back().book, past) << c.name;
        EXPECT_EQ(f.desk.future.back().book, future) << c.name;
    }
}

TEST(ChangeMotion, SuccessRecordsTheOldStateAndResetsPlayback) {
    deskFixture f;
    f.take(smallLibrary());
    f.desk.restore(f.cast);
    auto s = f.studio();
    // The fields are given values that differ from what a successful edit leaves, so each reset
    // can be seen. The state is taken last, just before the edit, because that is the one the
    // history should hold.
    f.desk.errorText = "old refusal";
    f.status = "old status";
    f.desk.previewLoop = true;
    f.desk.openingStill = true;
    f.desk.remainder = 30;
    f.playing = true;
    const motionState before = f.desk.state();

    ASSERT_TRUE(s.changeMotion(renameClip(1, "立ち")));
    EXPECT_EQ(f.lib().Clip(1)->Name, "立ち");
    ASSERT_EQ(f.desk.past.size(), 1u);
    // The history keeps the old library itself, not a copy of it, so this compares pointers.
    EXPECT_EQ(f.desk.past[0].book, before.book);
    EXPECT_EQ(f.desk.past[0].selection, before.selection);
    EXPECT_TRUE(f.desk.errorText.empty());
    EXPECT_TRUE(f.status.empty());
    EXPECT_FALSE(f.desk.previewLoop);
    EXPECT_FALSE(f.desk.openingStill);
    EXPECT_EQ(f.desk.remainder, 0);
    EXPECT_FALSE(f.playing);
}

TEST(ChangeMotion, ResolvesCueLinksIntoTheCopy) {
    deskFixture f;
    Library lib = smallLibrary();
    // The bolt starts at the attack's impact.
    auto& bolt = (*lib.Sequences)[0].Events->at(1);
    // A followed cue decides the event's Start: Resolve writes it from the cue's tick, and the
    // test reads the result through the same reference before handing the library over.
    bolt.Follow = Link(1, "impact");
    ASSERT_TRUE(lib.Resolve(TwoRoles()));
    const int64_t impact = bolt.Start;
    f.take(lib);
    f.desk.restore(f.cast);
    auto s = f.studio();
    // The edit moves event 0 and does not touch the bolt. The bolt can arrive 100 ticks later only
    // if changeMotion resolves the links again after the edit.
    ASSERT_TRUE(s.changeMotion([](Library& l, motionSelection&) { l.Sequence(4)->Events->at(0).Start = 100; }));
    EXPECT_EQ(f.lib().Sequence(4)->Events->at(1).Start, impact + 100);
}

TEST(ChangeMotion, NoStoredLibraryIsChangedInPlace) {
    deskFixture f;
    f.take(smallLibrary());
    f.desk.restore(f.cast);
    auto s = f.studio();
    // Each entry pairs a library with its JSON text at that moment. The shared pointer keeps the
    // library alive even after the history has dropped it, so the text can be compared at the end.
    std::vector<std::pair<std::shared_ptr<const Library>, std::string>> kept;
    auto keep = [&] { kept.emplace_back(f.desk.book, f.desk.book ? jsonOf(*f.desk.book) : ""); };

    keep();
    f.desk.selection.page = pageSequences;
    f.desk.selection.event = 0;
    s.changeEvent([](animation::Event& e) { e.Start = 10; });
    keep();
    s.syncEvent(1, "start", 0, 60);
    keep();
    s.addEvent(1);
    keep();
    s.repeatEvent();
    keep();
    s.duplicateMotion();
    keep();
    // Duplicating acts on what the page shows, so it runs once on the sequences page and once
    // here, to cover both kinds of copy.
    f.desk.selection.page = pageMotions;
    s.changeClip([](animation::Clip& c) { c.Ticks = 30; });
    keep();
    s.duplicateMotion();
    keep();
    s.renameMotion("  新しい名前  ");
    keep();
    // Undo and redo hand stored libraries back to the desk. The removal afterwards edits one of
    // those, where a change in place would damage what the history still holds.
    s.motionUndo(false);
    s.motionUndo(false);
    s.motionUndo(true);
    f.desk.selection.page = pageSequences;
    f.desk.selection.event = 0;
    s.removeEvent();
    keep();
    // Makes sure the edits really took place: eight edits, less two undone, plus one redone and
    // the removal, make 8. A refused edit would leave fewer states and less to compare.
    ASSERT_GE(f.desk.past.size(), 8u);
    for (size_t i = 0; i < kept.size(); ++i) {
        // A moment without a library was stored with an empty text and has nothing to compare.
        if (!kept[i].first) continue;
        EXPECT_EQ(jsonOf(*kept[i].first), kept[i].second) << "library " << i << " changed in place";
    }
}

TEST(ChangeMotion, AnEmptiedLibraryLeavesNone) {
    deskFixture f;
    Library lib;
    lib.Clips = {MakeClip(1, "待機", "idle", 1)};
    f.take(lib);
    f.desk.restore(f.cast);
    auto s = f.studio();
    s.deleteMotion();
    EXPECT_EQ(f.status, "削除しました。⌘ / Ctrl Z で元に戻せます");
    // Deleting the last clip leaves a null book rather than a library with empty lists, so code
    // that reads the book has to expect null. The length is then 0 and playback does not start.
    EXPECT_EQ(f.desk.book, nullptr);
    EXPECT_EQ(f.desk.length(), 0);
    s.togglePlayback();
    EXPECT_FALSE(f.playing);
    // A library without motion data is an edit like any other: it can be undone.
    s.motionUndo(false);
    ASSERT_NE(f.desk.book, nullptr);
    EXPECT_EQ(f.lib().ClipList().size(), 1u);
}

TEST(ChangeMotion, EditStartsFromAnEmptyLibraryWithoutOne) {
    deskFixture f;
    // No library is taken here, so the book starts as null. createClips has to make one, and the
    // undo has to bring back null, not an empty library.
    f.desk.selection.page = pageMotions;
    f.desk.normalize(f.cast);
    auto s = f.studio();
    s.createClips({"idle"});
    ASSERT_NE(f.desk.book, nullptr);
    EXPECT_EQ(f.lib().ClipList().size(), 1u);
    s.motionUndo(false);
    EXPECT_EQ(f.desk.book, nullptr);
}

TEST(MotionUndo, KeepsTheNewestFortyStates) {
    deskFixture f;
    f.take(smallLibrary());
    f.desk.restore(f.cast);
    auto s = f.studio();
    // One edit more than the history holds: the 41st pushes out the state from before the first
    // edit.
    for (int i = 1; i <= 41; ++i) ASSERT_TRUE(s.changeMotion(renameClip(1, "名前 " + std::to_string(i))));
    EXPECT_EQ(f.desk.past.size(), 40u);
    int undone = 0;
    // Runs until the stack is empty, so the count is the real number of stored states. Forty steps
    // back from the 41st name end at the first, and the original name is out of reach.
    while (!f.desk.past.empty()) {
        s.motionUndo(false);
        ++undone;
    }
    EXPECT_EQ(undone, 40);
    // The oldest edit can no longer be undone.
    EXPECT_EQ(f.lib().Clip(1)->Name, "名前 1");
    EXPECT_EQ(f.desk.future.size(), 40u);
    for (int i = 0; i < 40; ++i) s.motionUndo(true);
    EXPECT_EQ(f.lib().Clip(1)->Name, "名前 41");
    EXPECT_TRUE(f.desk.future.empty());
}

TEST(MotionUndo, UndoAndRedoStepExactlyThroughTheStates) {
    deskFixture f;
    f.take(smallLibrary());
    f.desk.restore(f.cast);
    auto s = f.studio();
    // Index 0 is the state before any edit and index i the one after edit i, so an undo of edit 3
    // should land on index 2.
    std::vector<motionState> states{f.desk.state()};
    for (int i = 1; i <= 3; ++i) {
        f.desk.selection.tick = i;  // each state has its own selection too
        ASSERT_TRUE(s.changeMotion(renameClip(2, "攻撃 " + std::to_string(i))));
        states.push_back(f.desk.state());
    }
    for (int i = 2; i >= 0; --i) {
        s.motionUndo(false);
        EXPECT_EQ(f.desk.book, states[size_t(i)].book) << "undo to " << i;
        // The tick is not compared, because an undo state is recorded at the moment of the edit.
        // The one for edit 2 holds tick 2, while states[1] was taken before the tick was set to 2.
        EXPECT_EQ(f.desk.selection.sequence, states[size_t(i)].selection.sequence);
        EXPECT_EQ(f.status, "モーション編集を元に戻しました");
    }
    for (int i = 1; i <= 3; ++i) {
        s.motionUndo(true);
        EXPECT_EQ(f.desk.book, states[size_t(i)].book) << "redo to " << i;
        EXPECT_EQ(f.status, "モーション編集をやり直しました");
    }
}

TEST(MotionUndo, EmptyStackDoesNothing) {
    deskFixture f;
    f.take(smallLibrary());
    f.desk.restore(f.cast);
    auto s = f.studio();
    f.status = "kept";
    f.playing = true;
    const motionState before = f.desk.state();
    // Both directions are tried on empty stacks. Playback has to go on as well, since an undo that
    // does something stops it.
    for (bool redo : {false, true}) {
        s.motionUndo(redo);
        EXPECT_EQ(f.status, "kept");
        EXPECT_TRUE(f.playing);
        EXPECT_EQ(f.desk.book, before.book);
        EXPECT_EQ(f.desk.selection, before.selection);
    }
}

TEST(MotionUndo, ForgetsPositionsAndLeavesNoClosedPage) {
    deskFixture f;
    f.take(smallLibrary());
    f.desk.restore(f.cast);
    auto s = f.studio();
    // The closed page is set before the edit so that it is part of the recorded state. Undo has to
    // replace it, or the desk would come back with no page open.
    f.desk.selection.page = pageNone;
    ASSERT_TRUE(s.changeMotion(renameClip(1, "立ち")));
    // These are filled after the edit, since they belong to the desk and not to the recorded
    // state. Remembered places could point at clips or events that the restored library lacks, so
    // undo clears them.
    f.desk.positions[4] = {30, 1};
    f.desk.roleClips[1] = 2;
    f.desk.previewLoop = false;
    f.desk.remainder = 17;
    f.playing = true;
    s.motionUndo(false);
    EXPECT_EQ(f.desk.selection.page, pageMotions);
    EXPECT_TRUE(f.desk.positions.empty());
    EXPECT_TRUE(f.desk.roleClips.empty());
    EXPECT_FALSE(f.desk.previewLoop);
    EXPECT_EQ(f.desk.remainder, 0);
    EXPECT_FALSE(f.playing);
}

TEST(MotionUndo, AnEditAfterUndoEmptiesRedo) {
    deskFixture f;
    f.take(smallLibrary());
    f.desk.restore(f.cast);
    auto s = f.studio();
    ASSERT_TRUE(s.changeMotion(renameClip(1, "a")));
    ASSERT_TRUE(s.changeMotion(renameClip(1, "b")));
    s.motionUndo(false);
    s.motionUndo(false);
    ASSERT_EQ(f.desk.future.size(), 2u);
    // The new edit starts from the original library, so the two undone states no longer follow
    // from it. The redo below then finds nothing and the name stays as it is.
    ASSERT_TRUE(s.changeMotion(renameClip(1, "c")));
    EXPECT_TRUE(f.desk.future.empty());
    s.motionUndo(true);
    EXPECT_EQ(f.lib().Clip(1)->Name, "c");
}

TEST(ChangeMotion, ForgetsPositionsOfRemovedSequences) {
    deskFixture f;
    Library lib = smallLibrary();
    // A second sequence is needed so that the selection has somewhere to go once the first is
    // deleted.
    lib.Sequences->push_back(MakeSequence(5, "終幕", {Place(1, 0, 0, 1)}));
    f.take(lib);
    f.desk.restore(f.cast);
    auto s = f.studio();
    ASSERT_EQ(f.desk.selection.sequence, 4);
    f.desk.selection.tick = 20;
    f.desk.selection.event = 1;
    // Sequence 5 is given a remembered place by hand, to show that the deletion drops the entry of
    // the removed sequence and keeps the others.
    f.desk.positions[5] = {3, 0};
    s.deleteMotion();
    // The deleted sequence's place is gone; the selection moves to the first one left.
    EXPECT_FALSE(f.desk.positions.contains(4));
    EXPECT_TRUE(f.desk.positions.contains(5));
    EXPECT_EQ(f.desk.selection.sequence, 5);
    // No event is selected after the move, although the place remembered for sequence 5 names
    // event 0.
    EXPECT_EQ(f.desk.selection.event, -1);
}

TEST(ChangeMotion, RemembersTheSequenceShownBeforeAPageChange) {
    deskFixture f;
    f.take(smallLibrary());
    f.desk.restore(f.cast);
    auto s = f.studio();
    f.desk.selection.tick = 33;
    f.desk.selection.event = 1;
    // The edit changes the page through the selection it is handed, so changeMotion has to store
    // the old place itself: tick 33 and event 1 under sequence 4, the one shown before the edit.
    ASSERT_TRUE(s.changeMotion([](Library&, motionSelection& sel) { sel.page = pageMotions; }));
    ASSERT_TRUE(f.desk.positions.contains(4));
    EXPECT_EQ(f.desk.positions[4], (sequencePosition{33, 1}));
}

}  // namespace
}  // namespace kubra::editor
