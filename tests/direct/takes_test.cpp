// Takes and ideas on small libraries: sample ticks, lengths, every refusal of an
// alternative, automatic ideas, the choice of the winner and the staging ideas.
#include <gtest/gtest.h>

#include "animation/fixtures.h"
#include "animation/motion_fixtures.h"
#include "editor/direct/choreography.h"
#include "editor/direct/takes.h"

namespace kubra::editor {
namespace {

using animation::Clip;
using animation::Library;
using animation::testing::MakeClip;
using animation::testing::MakePoses;
using animation::testing::MakeSequence;
using animation::testing::Place;

// Moves the library into shared, constant ownership, the form in which describeTake receives it.
std::shared_ptr<const Library> share(Library lib) { return std::make_shared<const Library>(std::move(lib)); }

Library withClips(std::vector<Clip> clips, std::vector<animation::Sequence> sequences = {}) {
    Library lib;
    lib.Clips = std::move(clips);
    // Sequences keeps its default value when none are given, so a library of clips alone is not
    // marked as having an empty list.
    if (!sequences.empty()) lib.Sequences = std::move(sequences);
    return lib;
}

// MakeClip sets a length of its own, which is overwritten here so that a case can choose the exact
// number of ticks.
Clip ofLength(int64_t id, int64_t ticks) {
    Clip c = MakeClip(id, "idle" + std::to_string(id), "idle", 1);
    c.Ticks = ticks;
    return c;
}

// A pose list of 60 ticks whose keys carry the given cues.
Clip cuedPoses(std::vector<std::pair<int64_t, std::string>> keys) {
    std::vector<int64_t> ticks;
    for (auto& k : keys) ticks.push_back(k.first);
    Clip c = MakePoses(1, "cued", ticks, {8, 8, 16});
    // Key i gets cue i, which relies on MakePoses making one key per length. A cue falls on the
    // tick where its key starts: with lengths 4, 6 and 50, the third key starts at tick 10.
    for (size_t i = 0; i < keys.size(); ++i) c.Keys[i].Cue = keys[i].second;
    return c;
}

// Without cues the five samples divide the span from 0 to the last tick evenly, rounded down: for
// 360 ticks, 359 / 4 gives 89 and 359 * 3 / 4 gives 269. A single tick gives 0 five times.
TEST(DescribeTake, SampleTicks) {
    struct Case {
        const char* name;
        Clip clip;
        std::vector<int64_t> samples;
    };
    // With cues the samples follow the action. A release at 4 and an impact at 10 give 3, 4 and
    // 10, then 16, six ticks after the impact, and the last tick 59. A recovery cue at 14 replaces
    // the 16. With no release, the first two are 0 and 9, the tick before the impact.
    const Case cases[] = {
        {"one tick", ofLength(1, 1), {0, 0, 0, 0, 0}},
        {"nine ticks", ofLength(1, 9), {0, 2, 4, 6, 8}},
        {"the longest take", ofLength(1, 360), {0, 89, 179, 269, 359}},
        {"an impact alone", cuedPoses({{10, ""}, {50, "impact"}}), {0, 9, 10, 16, 59}},
        {"a release before the impact", cuedPoses({{4, ""}, {6, "release"}, {50, "impact"}}), {3, 4, 10, 16, 59}},
        {"a recovery after the impact", cuedPoses({{4, ""}, {6, "release"}, {4, "impact"}, {46, "recovery"}}),
         {3, 4, 10, 14, 59}},
    };
    for (const auto& c : cases) {
        auto take = describeTake(share(withClips({c.clip})), 1, "原案");
        ASSERT_TRUE(take) << c.name << ": " << take.error().message();
        EXPECT_EQ(take->samples, c.samples) << c.name;
        EXPECT_EQ(take->duration, c.clip.Ticks) << c.name;
        EXPECT_EQ(take->intent, "原案");
        // A clip described on its own gets one event that starts at 0, so later steps can treat it
        // like a sequence.
        ASSERT_EQ(take->events.size(), 1u);
        EXPECT_EQ(take->events[0].Clip, 1);
        EXPECT_EQ(take->events[0].Start, 0);
    }
}

TEST(DescribeTake, ASequenceLastsToItsLatestEndCountingMutedEvents) {
    Clip a = ofLength(1, 20);
    Clip b = ofLength(2, 30);
    // The muted event sets the length with 30 + 40 = 70, well past the 5 + 20 = 25 of the last
    // audible one. Clip 2's own 30 ticks would give only 60.
    animation::Event muted = Place(2, 30, 40);
    muted.Muted = true;
    auto lib = share(withClips({a, b}, {MakeSequence(9, "s", {Place(1, 0), muted, Place(1, 5)})}));
    auto take = describeTake(lib, 9, "原案");
    ASSERT_TRUE(take) << take.error().message();
    EXPECT_EQ(take->duration, 70);
    ASSERT_EQ(take->clips.size(), 1u) << "a clip is listed once, muted ones not at all";
    EXPECT_EQ(take->clips[0].ID, 1);
    // The event list keeps muted entries, unlike the clip list, so the two sizes must not be
    // expected to agree.
    EXPECT_EQ(take->events.size(), 3u);
}

TEST(DescribeTake, Refusals) {
    Clip effect = MakeClip(3, "bolt", "bolt", 0);
    animation::Event muted = Place(1, 0);
    muted.Muted = true;
    auto lib = share(withClips({ofLength(1, 20), effect, ofLength(4, 361)},
                               {MakeSequence(5, "muted", {muted}), MakeSequence(6, "empty", {})}));
    struct Case {
        const char* name;
        int64_t id;
        const char* message;
    };
    // The order of the checks shows in the last two cases. An empty sequence has length 0 and
    // fails the range before anyone looks for clips, while the muted one has a valid length of 20
    // and fails only because no clip is left to play. 361 is the first length past the limit.
    const Case cases[] = {
        {"no such ID", 77, "演出またはモデルの動作を指定してください"},
        {"an effect clip on its own", 3, "演出またはモデルの動作を指定してください"},
        {"longer than 360 ticks", 4, "比較は 1〜360 tick の動作・演出に対応します"},
        {"an empty sequence", 6, "比較は 1〜360 tick の動作・演出に対応します"},
        {"every event muted", 5, "再生できるクリップがありません"},
    };
    for (const auto& c : cases) {
        auto take = describeTake(lib, c.id, "原案");
        ASSERT_FALSE(take) << c.name;
        EXPECT_EQ(take.error().message(), c.message) << c.name;
    }
}

// A take of a pose list of role 1 (three keys) and an attack of role 1, in one sequence.
struct fixture {
    // The size given for role 1 equals the grid of the poses below, so the clips fit the roles
    // that variant() receives.
    animation::Roles roles{{1, {8, 8, 16}}};
    takeInfo base;
    fixture() {
        // The three keys last 6 + 6 + 8 = 20 ticks, the base length that the edit tests compare
        // against.
        Clip poses = MakePoses(1, "wave", {6, 6, 8}, {8, 8, 16});
        Clip attack = MakeClip(2, "hit", "attack", 1);
        auto take = describeTake(share(withClips({poses, attack}, {MakeSequence(9, "s", {Place(1, 0, 0, 1), Place(2, 30, 0, 2)})})),
                                 9, "原案");
        // A constructor cannot use the ASSERT macros of googletest, hence EXPECT.
        EXPECT_TRUE(take) << take.error().message();
        base = *take;
    }
};

// Names the clip and leaves the rest of the edit at its defaults; the caller sets the change it
// needs.
takeEdit edit(int64_t clip) {
    takeEdit e;
    e.clip = clip;
    return e;
}

TEST(Variant, Refusals) {
    fixture f;
    // Takes the edit by value and returns the changed copy, so a case can be written as one
    // expression.
    auto with = [](takeEdit e, auto change) {
        change(e);
        return e;
    };
    struct Case {
        const char* name;
        std::string intent;
        std::vector<takeEdit> edits;
        std::string message;
    };
    // Naming a wrong or repeated clip is refused even when the edit changes nothing. Holds count
    // as given once the list is set, even an empty one, so an attack is refused for an empty list
    // too. The hold of zero comes in a list of the right length, so it reaches the range check,
    // and 2 ticks cannot give three poses one tick each.
    const Case cases[] = {
        {"a blank intent", "  ", {with(edit(1), [](auto& e) { e.ticks = 30; })}, "比較の狙いと変更が必要です"},
        {"no edits", "速く", {}, "比較の狙いと変更が必要です"},
        {"a clip outside the take", "速く", {edit(5)}, "対象外または重複したクリップです"},
        {"a clip edited twice", "速く", {edit(1), edit(1)}, "対象外または重複したクリップです"},
        {"ticks past 3600", "速く", {with(edit(1), [](auto& e) { e.ticks = 3601; })}, "再生時間が範囲外です"},
        {"negative ticks", "速く", {with(edit(1), [](auto& e) { e.ticks = -1; })}, "再生時間が範囲外です"},
        {"holds with ticks", "速く",
         {with(edit(1), [](auto& e) { e.ticks = 30, e.holds = std::vector<int64_t>{1, 2, 3}; })},
         "各ポーズの長さだけを指定してください"},
        {"holds of the wrong count", "速く", {with(edit(1), [](auto& e) { e.holds = std::vector<int64_t>{1, 2}; })},
         "各ポーズの長さだけを指定してください"},
        {"an empty list of holds", "速く", {with(edit(1), [](auto& e) { e.holds = std::vector<int64_t>{}; })},
         "各ポーズの長さだけを指定してください"},
        {"holds on an attack", "速く", {with(edit(2), [](auto& e) { e.holds = std::vector<int64_t>{}; })},
         "各ポーズの長さだけを指定してください"},
        {"a hold of zero", "速く", {with(edit(1), [](auto& e) { e.holds = std::vector<int64_t>{4, 0, 4}; })},
         "ポーズの長さが範囲外です"},
        {"fewer ticks than keys", "速く", {with(edit(1), [](auto& e) { e.ticks = 2; })}, "ポーズ数より短くできません"},
        {"a lean the library refuses", "踏み込む", {with(edit(2), [](auto& e) { e.lean = 31; })},
         "候補 踏み込む: 「hit」前傾は防御・攻撃に身長の±30%以内で指定してください"},
    };
    for (const auto& c : cases) {
        // The clips are compared as JSON text, which would reveal any encoded field that a refused
        // edit had already changed.
        const std::string before = *json::Encode(f.base.clips);
        auto take = variant(c.intent, c.edits, 9, f.roles, f.base);
        ASSERT_FALSE(take) << c.name;
        EXPECT_EQ(take.error().message(), c.message) << c.name;
        EXPECT_EQ(*json::Encode(f.base.clips), before) << c.name << ": the base take changed";
    }
}

TEST(Variant, EditsGoToACopyAndTheTakeIsDescribedAgain) {
    fixture f;
    takeEdit holds = edit(1);
    // One hold per key: 10 + 10 + 10 makes the clip 30 ticks long, in place of the 20 of the base.
    holds.holds = std::vector<int64_t>{10, 10, 10};
    takeEdit lean = edit(2);
    lean.lean = 12;
    lean.power = 140;
    auto take = variant("溜める", {holds, lean}, 9, f.roles, f.base);
    ASSERT_TRUE(take) << take.error().message();
    EXPECT_EQ(take->book->Clip(1)->Ticks, 30);
    EXPECT_EQ(take->book->Clip(2)->Lean, 12);
    EXPECT_EQ(take->book->Clip(2)->Power, 140);
    // The take's own clip list must come from the edited library as well; a list copied from the
    // base would still say 20.
    EXPECT_EQ(take->clips[0].Ticks, 30);
    EXPECT_EQ(f.base.book->Clip(1)->Ticks, 20) << "the base library changed";
    EXPECT_EQ(f.base.book->Clip(2)->Lean, 0);
    EXPECT_NE(take->book, f.base.book);
}

TEST(AutoIdeas, TempoOfClipsAndPowerOfEffects) {
    Clip slow = ofLength(1, 300);
    auto clipTake = describeTake(share(withClips({slow})), 1, "原案");
    ASSERT_TRUE(clipTake);
    // The flag tells whether the take is a sequence. A single clip gets ideas about its length, at
    // three quarters and five quarters: 300 becomes 225 and 375, the latter cut to 360.
    auto tempo = autoIdeas(false, *clipTake);
    ASSERT_EQ(tempo.size(), 2u);
    EXPECT_EQ(tempo[0].intent, "短い動作");
    EXPECT_EQ(tempo[1].intent, "長い動作");
    EXPECT_EQ(tempo[0].edits.at(0).ticks, 225);
    EXPECT_EQ(tempo[1].edits.at(0).ticks, 360) << "375 is clamped to the longest take";

    Clip weak = MakeClip(2, "spark", "bolt", 0);
    weak.Power = 10;
    Clip strong = MakeClip(3, "flash", "bolt", 0);
    strong.Power = 190;
    auto seqTake = describeTake(
        share(withClips({ofLength(1, 40), weak, strong}, {MakeSequence(9, "s", {Place(1, 0), Place(2, 0), Place(3, 0)})})),
        9, "原案");
    ASSERT_TRUE(seqTake);
    // In a sequence the power of the effect clips is scaled by the same factors, rounded down and
    // kept within 10 to 200: 190 gives 142 and 237, and 10 gives 7 and 12 before the limits apply.
    auto power = autoIdeas(true, *seqTake);
    EXPECT_EQ(power[0].intent, "効果を抑えて動作を見せる");
    EXPECT_EQ(power[1].intent, "効果を強めて衝撃を見せる");
    ASSERT_EQ(power[0].edits.size(), 2u) << "actor clips get no edit";
    EXPECT_EQ(power[0].edits[0].power, 10);   // 7 raised to 10
    EXPECT_EQ(power[0].edits[1].power, 142);
    EXPECT_EQ(power[1].edits[0].power, 12);
    EXPECT_EQ(power[1].edits[1].power, 200);  // 237 lowered to 200
}

TEST(CompareTakes, MakesThreeDistinctTakes) {
    fixture f;
    takeEdit same = edit(2);
    // The edit is not empty, yet it changes nothing, so it passes as an edit and must be caught by
    // comparing the resulting takes.
    same.lean = 0;  // take A's own value
    takeEdit forward = edit(2);
    forward.lean = 10;
    struct Case {
        const char* name;
        std::vector<takeIdea> ideas;
        const char* message;
    };
    // Sameness is judged by the effect, not by the intent: the third case differs only in its
    // wording. An empty list does not count as too few ideas; ideas are then made automatically,
    // and with no effect clip in the sequence they have no edits, which gives the message about a
    // missing change.
    const Case cases[] = {
        {"one idea", {{"前へ", {forward}}}, "別案を2件指定してください"},
        {"an idea equal to A", {{"同じ", {same}}, {"前へ", {forward}}}, "同一案です。変更内容を見直してください"},
        {"two ideas with the same effect", {{"前へ", {forward}}, {"また前へ", {forward}}},
         "同一案です。変更内容を見直してください"},
        {"a sequence without effects", {}, "比較の狙いと変更が必要です"},
    };
    for (const auto& c : cases) {
        auto takes = compareTakes(c.ideas, 9, f.roles, f.base);
        ASSERT_FALSE(takes) << c.name;
        EXPECT_EQ(takes.error().message(), c.message) << c.name;
    }
    takeEdit back = edit(2);
    back.lean = -10;
    auto takes = compareTakes({{"前へ", {forward}}, {"引く", {back}}}, 9, f.roles, f.base);
    ASSERT_TRUE(takes) << takes.error().message();
    ASSERT_EQ(takes->size(), 3u);
    // Take A is the base itself, so it shares the library instead of holding a copy. The edits
    // stay with the other takes and can be read back from them.
    EXPECT_EQ((*takes)[0].book, f.base.book) << "take A shares the base library";
    EXPECT_EQ((*takes)[1].intent, "前へ");
    EXPECT_EQ((*takes)[2].edits.at(0).lean, -10);
}

// Only the duration is set, as the limit that the tick of a review is checked against.
std::vector<takeInfo> threeTakes(int64_t duration) {
    takeInfo t;
    t.duration = duration;
    return {t, t, t};
}

TEST(ChooseTake, Winner) {
    struct Case {
        const char* name;
        std::vector<takeReview> reviews;
        size_t winner;
        int64_t minimum;
    };
    // Takes are ranked by their lowest score, then by the sum, then by position. In the third case
    // B wins with a lowest score of 3 and a sum of 9 against A's 2 and 12. In the last, the lowest
    // score is 2 throughout and the sums 6, 9 and 12 decide for C.
    const Case cases[] = {
        {"best minimum, then best sum",
         {{3, 3, 4, 0, "a"}, {4, 4, 4, 0, "b"}, {4, 4, 4, 0, "c"}}, 1, 4},
        {"a full tie keeps A", {{4, 4, 4, 0, "a"}, {4, 4, 4, 0, "b"}, {4, 4, 4, 0, "c"}}, 0, 4},
        {"the minimum outweighs the sum", {{5, 5, 2, 0, "a"}, {3, 3, 3, 0, "b"}, {5, 5, 1, 0, "c"}}, 1, 3},
        {"the sum breaks a tie on the minimum", {{2, 2, 2, 0, "a"}, {2, 5, 2, 0, "b"}, {2, 5, 5, 0, "c"}}, 2, 2},
    };
    for (const auto& c : cases) {
        auto choice = chooseTake(threeTakes(10), c.reviews);
        ASSERT_TRUE(choice) << c.name << ": " << choice.error().message();
        EXPECT_EQ(choice->winner, c.winner) << c.name;
        EXPECT_EQ(choice->minimum, c.minimum) << c.name;
    }
}

TEST(ChooseTake, Refusals) {
    const takeReview good{4, 4, 4, 3, "読みやすい"};
    // Copies the good review and spoils one field, so a refusal can only come from that field.
    auto bad = [&](auto change) {
        takeReview r = good;
        change(r);
        return r;
    };
    struct Case {
        const char* name;
        std::vector<takeReview> reviews;
        const char* message;
    };
    // Scores run from 1 to 5, so 0 and 6 are the nearest refused values. A take of 10 ticks has
    // ticks 0 to 9, which makes 10 the first one outside. Reviews are checked in order, so with B
    // and C both at fault the message names B.
    const Case cases[] = {
        {"two reviews", {good, good}, "A・B・C の批評が必要です"},
        {"a score of 0 on A", {bad([](auto& r) { r.intent = 0; }), good, good}, "A の採点・時刻・批評を確認してください"},
        {"a score of 6 on B", {good, bad([](auto& r) { r.timing = 6; }), good}, "B の採点・時刻・批評を確認してください"},
        {"a tick past the take", {good, good, bad([](auto& r) { r.tick = 10; })}, "C の採点・時刻・批評を確認してください"},
        {"a negative tick", {good, bad([](auto& r) { r.tick = -1; }), good}, "B の採点・時刻・批評を確認してください"},
        {"a blank critique", {bad([](auto& r) { r.critique = " \t"; }), good, good}, "A の採点・時刻・批評を確認してください"},
        {"the first fault is named", {good, bad([](auto& r) { r.clarity = 9; }), bad([](auto& r) { r.clarity = 0; })},
         "B の採点・時刻・批評を確認してください"},
    };
    for (const auto& c : cases) {
        auto choice = chooseTake(threeTakes(10), c.reviews);
        ASSERT_FALSE(choice) << c.name;
        EXPECT_EQ(choice.error().message(), c.message) << c.name;
    }
}

TEST(Choreography, LeanAndArcPushInOppositeDirectionsWithinTheirRanges) {
    Clip attack = MakeClip(1, "hit", "attack", 1);
    // The start values lie near the limits, so that one direction is cut and the other is not. A
    // lean of 25 moves by 10 to 35, cut to 30, and to 15. An arc of -85 moves by 12 to -97, cut to
    // -90, and to -73.
    attack.Lean = 25;
    Clip breath = MakeClip(2, "breath", "breath", 0);
    breath.Arc = -85;
    Clip idle = MakeClip(3, "idle", "idle", 1);
    auto take = describeTake(share(withClips({attack, breath, idle}, {MakeSequence(9, "s", {Place(1, 0), Place(2, 0), Place(3, 0)})})),
                             9, "原案");
    ASSERT_TRUE(take) << take.error().message();
    auto ideas = choreography(*take);
    EXPECT_EQ(ideas[0].intent, "前へ踏み込み低く放つ");
    EXPECT_EQ(ideas[1].intent, "体を引き弧を描いて放つ");
    ASSERT_EQ(ideas[0].edits.size(), 2u) << "an idle gets no edit";
    EXPECT_EQ(ideas[0].edits[0].lean, 30);
    EXPECT_EQ(ideas[1].edits[0].lean, 15);
    EXPECT_EQ(ideas[0].edits[1].arc, -90);
    EXPECT_EQ(ideas[1].edits[1].arc, -73);
    // An attack is changed by its lean alone and a breath by its arc alone; the other field has to
    // stay unset.
    EXPECT_FALSE(ideas[0].edits[0].arc);
    EXPECT_FALSE(ideas[0].edits[1].lean);
}

// A pose list of n keys on a 18 × 18 × 16 grid with one cell in the middle of every model.
Clip posesOf(size_t n, std::array<int64_t, 3> cell = {9, 9, 12}) {
    std::vector<int64_t> ticks(n, 4);
    Clip c = MakePoses(1, "wave", ticks, {18, 18, 16});
    for (auto& m : c.Models) {
        // The models are shared as constant documents, so the cell is set in a copy and the
        // pointer is replaced; a document used elsewhere stays as it was.
        voxel::Document d = *m;
        d.Cells.set({cell[0], cell[1], cell[2]}, 0);
        m = std::make_shared<const voxel::Document>(std::move(d));
    }
    return c;
}

// Keeps only the pose numbers of the keys, so that their placement can be compared apart from the
// offsets.
std::vector<int64_t> keyPoses(const animation::Bend& b) {
    std::vector<int64_t> poses;
    for (const auto& k : b.Keys) poses.push_back(k.Pose);
    return poses;
}

TEST(PoseIdea, PivotAndKeys) {
    EXPECT_FALSE(poseIdea({}, 1, posesOf(2))) << "two poses have no middle";

    auto three = poseIdea({}, 1, posesOf(3));
    ASSERT_TRUE(three);
    EXPECT_EQ(three->Axis, "z");
    EXPECT_EQ(three->Root, 2);  // 16 / 8
    EXPECT_EQ(three->Tip, 8);   // 16 / 2
    // The main key sits on the middle pose. With three poses the one before it is pose 0, already
    // the first key, so no separate wind-up is added.
    EXPECT_EQ(keyPoses(*three), (std::vector<int64_t>{0, 1, 2})) << "no wind-up key before pose 1";
    EXPECT_EQ(three->Keys[1].U, 2) << "18 / 9 along x";
    EXPECT_EQ(three->Keys[1].V, 0);

    Clip released = posesOf(8);
    released.Keys[5].Cue = "release";
    auto eight = poseIdea({}, -1, released);
    ASSERT_TRUE(eight);
    // The release on pose 5 takes the place of the middle: the wind-up goes on pose 4, and poses 0
    // and 7 close the bend. The direction -1 gives the main key -2 and the wind-up +2.
    EXPECT_EQ(keyPoses(*eight), (std::vector<int64_t>{0, 4, 5, 7}));
    EXPECT_EQ(eight->Keys[1].U, 2) << "the wind-up goes the other way";
    EXPECT_EQ(eight->Keys[2].U, -2);

    // A release on the first or last pose leaves no room for a key on both sides, so it is ignored
    // and the main key falls back to pose 3.
    for (size_t ignored : {size_t(0), size_t(7)}) {
        Clip c = posesOf(8);
        c.Keys[ignored].Cue = "release";
        auto b = poseIdea({}, 1, c);
        ASSERT_TRUE(b);
        EXPECT_EQ(keyPoses(*b), (std::vector<int64_t>{0, 2, 3, 7})) << "release on key " << ignored;
    }

    Clip alongY = posesOf(3);
    alongY.Axis = "y";
    auto y = poseIdea({}, 1, alongY);
    ASSERT_TRUE(y);
    EXPECT_EQ(y->Keys[1].U, 0);
    EXPECT_EQ(y->Keys[1].V, 2) << "y is the second offset axis of a vertical bend";
}

TEST(PoseIdea, SocketsTurnTheBendAcrossTheBody) {
    // The sockets lie 12 apart along x, from 8 to 20. The root comes a quarter of the way along, 8
    // + 3 = 11, and the tip at three quarters, 8 + 9 = 17.
    animation::Sockets apart{{"mouth", {20, 4, 8}}, {"back", {8, 4, 8}}};
    Clip c = posesOf(3);
    auto b = poseIdea(apart, 1, c);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->Axis, "x");
    EXPECT_EQ(b->Root, 11);
    EXPECT_EQ(b->Tip, 17);
    EXPECT_EQ(b->Keys[1].U, 0);
    EXPECT_EQ(b->Keys[1].V, -1) << "along z the sign turns; 16 / 9 is 1";

    Clip reversed = c;
    reversed.Reverse = true;
    EXPECT_EQ(poseIdea(apart, 1, reversed)->Keys[1].V, 1) << "reverse turns it back";

    // Only 4 apart along x, the sockets do not turn the bend, and neither does a single socket
    // without its partner; both cases keep the vertical axis.
    animation::Sockets close{{"mouth", {12, 4, 8}}, {"back", {8, 4, 8}}};
    EXPECT_EQ(poseIdea(close, 1, c)->Axis, "z");
    animation::Sockets one{{"mouth", {20, 4, 8}}};
    EXPECT_EQ(poseIdea(one, 1, c)->Axis, "z");
}

TEST(PoseIdea, NoBendWhenAMovedCellTouchesTheGridEdge) {
    // On a grid 18 wide, x = 0 and x = 17 are the outer columns. The free space is counted towards
    // the nearer edge, since the bend can swing both ways, so a moving cell there leaves an amount
    // of 0 and no bend.
    EXPECT_FALSE(poseIdea({}, 1, posesOf(3, {0, 9, 12})));
    EXPECT_FALSE(poseIdea({}, 1, posesOf(3, {17, 9, 12})));
    auto near = poseIdea({}, 1, posesOf(3, {1, 9, 12}));
    ASSERT_TRUE(near);
    EXPECT_EQ(near->Keys[1].U, 1) << "the amount shrinks to what the cell can move";
    // The cell is in the outer column again, but its height 1 is below the root at 2, so it does
    // not limit the amount.
    EXPECT_TRUE(poseIdea({}, 1, posesOf(3, {0, 9, 1}))) << "cells below the root do not move";
}

}  // namespace
}  // namespace kubra::editor
