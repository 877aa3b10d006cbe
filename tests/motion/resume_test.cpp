// Where a saved scene returns the desk to.
#include <gtest/gtest.h>

#include "desk_fixture.h"

namespace kubra::editor {
namespace {

using namespace testing;
using animation::Library;

// Sequence 4 (72 ticks, two events) and sequence 5 (120 ticks, three events).
Library resumeLibrary() {
    Library lib = smallLibrary();
    // The last event starts at tick 66 and runs for 54, which makes the length 66 + 54 = 120.
    lib.Sequences->push_back(MakeSequence(5, "終幕", {Place(1, 0, 60, 1), PlaceEffect(3, 10, 2, 1), Place(2, 66, 54, 3)}));
    return lib;
}

// Comparing the JSON text also checks which fields are left out, such as a tick of 0.
std::string encoded(const std::optional<motionResume>& r) { return r ? *base::json::Encode(*r) : "none"; }

TEST(ResumePoint, NamesTheSequenceAndTheClipShown) {
    struct Case {
        const char* name;
        // The last three values are the sequence, the event's index and the tick. The index counts
        // from 0 with -1 for no event, while the saved point counts from 1, so index 2 is written
        // as "event":3.
        motionSelection selection;
        // Tick and event last seen in a sequence, by sequence ID. On a clip page the selection's
        // tick belongs to the clip, so the sequence's moment comes from here. A remembered 500 in
        // the 72-tick sequence 4 is saved as 71.
        std::map<int64_t, sequencePosition> positions;
        bool inSet;
        const char* json;
    };
    const Case cases[] = {
        {"sequences page, third event", {pageSequences, 1, 1, 2, 1, 3, 5, 2, 90}, {}, false,
         R"({"sequence":5,"tick":90,"event":3})"},
        {"sequences page, no event at tick 0", {pageSequences, 1, 1, 2, 1, 3, 5, -1, 0}, {}, false,
         R"({"sequence":5})"},
        {"effects page after leaving a sequence", {pageEffects, 1, 1, 2, 1, 3, 4, -1, 5}, {{4, {30, -1}}}, false,
         R"({"sequence":4,"tick":30,"clip":3,"clip_tick":5,"source":1,"target":2})"},
        {"a model motion in the set, no moment known", {pageMotions, 1, 1, 2, 2, 3, 4, -1, 7}, {}, true,
         R"({"sequence":4,"clip":2,"clip_tick":7,"in_set":true})"},
        {"a remembered tick past the end is clamped", {pageMotions, 1, 1, 2, 1, 3, 4, -1, 0}, {{4, {500, 1}}}, false,
         R"({"sequence":4,"tick":71,"event":2,"clip":1})"},
    };
    for (const auto& c : cases) {
        deskFixture f;
        f.take(resumeLibrary());
        f.desk.selection = c.selection;
        f.desk.positions = c.positions;
        f.desk.inSet = c.inSet;
        EXPECT_EQ(encoded(f.desk.resumePoint()), c.json) << c.name;
    }
}

TEST(ResumePoint, NoneWithoutAnythingToReturnTo) {
    deskFixture f;
    EXPECT_FALSE(f.desk.resumePoint());
    Library lib;
    lib.Clips = {MakeClip(1, "待機", "idle", 1)};
    f.take(lib);
    // A library with a clip is not enough: with no page open there is still no point to save.
    f.desk.selection.page = pageNone;
    EXPECT_FALSE(f.desk.resumePoint());
}

TEST(Resume, BothPartsOpenTheClipAndKeepTheSequenceForLater) {
    deskFixture f;
    f.take(resumeLibrary());
    // The tests call restore() first to set up the desk for the cast, then resume() to move it to
    // the saved point.
    f.desk.restore(f.cast);
    motionResume r;
    r.Sequence = 5;
    r.Tick = 90;
    r.Event = 3;
    r.Clip = 3;
    r.ClipTick = 5;
    r.Source = 2;
    r.Target = 1;
    f.desk.resume(f.cast, r);
    // Clip 3 is an effect, so the clip decides which page opens, and it takes precedence over the
    // sequence.
    EXPECT_EQ(f.desk.selection.page, pageEffects);
    EXPECT_EQ(f.desk.selection.effect, 3);
    EXPECT_EQ(f.desk.selection.tick, 5);
    EXPECT_EQ(f.desk.selection.source, 2);
    EXPECT_EQ(f.desk.selection.target, 1);
    // Saved again, the point comes back byte for byte.
    EXPECT_EQ(encoded(f.desk.resumePoint()), encoded(r));

    auto s = f.studio();
    s.motionTab(pageSequences);
    // The sequence's moment was kept aside while the clip was shown, and opening the sequences
    // page brings it back. Saved event 3 becomes index 2.
    EXPECT_EQ(f.desk.selection.sequence, 5);
    EXPECT_EQ(f.desk.selection.tick, 90);
    EXPECT_EQ(f.desk.selection.event, 2);
}

TEST(Resume, AModelMotionTakesItsRoleAndTheSetView) {
    deskFixture f;
    Library lib = resumeLibrary();
    // This clip belongs to role 2, so resuming it has to change the selected role as well as the
    // page.
    lib.Clips->push_back(MakeClip(6, "待機", "idle", 2));
    f.take(lib);
    f.desk.restore(f.cast);
    motionResume r;
    r.Clip = 6;
    r.ClipTick = 40;
    r.InSet = true;
    f.desk.resume(f.cast, r);
    EXPECT_EQ(f.desk.selection.page, pageMotions);
    EXPECT_EQ(f.desk.selection.role, 2);
    EXPECT_EQ(f.desk.selection.clip, 6);
    EXPECT_EQ(f.desk.selection.tick, 40);
    EXPECT_TRUE(f.desk.inSet);
    // The roles of 0 are repaired to the set's.
    EXPECT_EQ(f.desk.selection.source, 2);
    EXPECT_EQ(f.desk.selection.target, 1);
    // The point named no sequence, so sequence 4 is the one saved, without a tick because no
    // moment in it is known.
    EXPECT_EQ(encoded(f.desk.resumePoint()), R"({"sequence":4,"clip":6,"clip_tick":40,"in_set":true})");
}

TEST(Resume, ASequenceOnly) {
    deskFixture f;
    f.take(resumeLibrary());
    f.desk.restore(f.cast);
    motionResume r;
    r.Sequence = 5;
    // The last valid tick of the 120-tick sequence, which must survive without being clamped.
    r.Tick = 119;
    f.desk.resume(f.cast, r);
    EXPECT_EQ(f.desk.selection.page, pageSequences);
    EXPECT_EQ(f.desk.selection.sequence, 5);
    EXPECT_EQ(f.desk.selection.event, -1);
    EXPECT_EQ(f.desk.selection.tick, 119);
    EXPECT_EQ(encoded(f.desk.resumePoint()), encoded(r));
    // Nothing to resume changes nothing.
    const motionSelection before = f.desk.selection;
    // An empty point must leave the whole selection alone, not reset it to defaults.
    f.desk.resume(f.cast, std::nullopt);
    EXPECT_EQ(f.desk.selection, before);
}

}  // namespace
}  // namespace kubra::editor
