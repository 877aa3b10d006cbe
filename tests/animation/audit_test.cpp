/*
 * Runs AuditModels on small hand-built scenes and checks the issues it reports, the measurements
 * for each clip, and the sample and tick totals. A standing voxel figure is the base pose; the
 * helpers wrap it into pose lists, foot contacts and sequences, and codeCases pairs one scene with
 * the issue it must raise. Further tests pin down measurements that a list of issues would not
 * show, the exact JSON, repeatability and input that cannot be audited. The last test covers
 * Shape, which summarises a single pose.
 */
#include "animation/audit.h"

#include <gtest/gtest.h>

#include <functional>

#include "animation/rig.h"
#include "fixtures.h"
#include "motion_fixtures.h"

namespace kubra::animation {
namespace {

using testing::Box;
using testing::Model;
using testing::Share;
using voxel::Document;

// A one-coloured standing figure with room around it: legs at Y 3..4 and 7..8.
Document figure() {
    // Box takes inclusive bounds for X, Y and Z, then the colour. The parts share faces, so the
    // figure is one piece. It spans X 4..5, Y 1..10 and Z 0..10 of a 10 by 12 by 14 grid, which
    // leaves room to shift it by a cell and for clips to move it without being cut off.
    auto d = Model(10, 12, 14);
    Box(d, 4, 5, 3, 4, 0, 3, 1);
    Box(d, 4, 5, 7, 8, 0, 3, 1);
    Box(d, 4, 5, 3, 8, 4, 8, 1);
    Box(d, 4, 5, 1, 2, 5, 7, 1);
    Box(d, 4, 5, 9, 10, 5, 7, 1);
    Box(d, 4, 5, 4, 7, 9, 10, 1);
    return d;
}

// The name is made of kind and identifier, so clips of one scene get different names as long as
// their identifiers differ.
Clip clip(int64_t id, const std::string& kind, int64_t role = 1) {
    return testing::MakeClip(id, kind + std::to_string(id), kind, role);
}

// A pose list of the given key lengths whose extra poses are the given models.
Clip poses(int64_t id, std::vector<int64_t> ticks, std::vector<Document> models) {
    Clip c = clip(id, "poses");
    // MakeClip fills in a length of its own; it is cleared here and summed again from the keys, so
    // Ticks equals the total of the key lengths.
    c.Ticks = 0;
    for (int64_t t : ticks) {
        c.Keys.push_back({t, ""});
        c.Ticks += t;
    }
    // The caller passes one model fewer than keys: key 0 shows the role's model and Models[0]
    // belongs to key 1.
    for (auto& m : models) c.Models.push_back(Share(std::move(m)));
    return c;
}

Profile feet() {
    Profile p;
    // Sockets are points in cell units, not cell indices. The left leg fills cells X 4..5 and Y
    // 3..4, that is 4 to 6 and 3 to 5, so its centre is (5, 4); the right one is at (5, 8). The
    // hand is a socket without being a contact, so it must not be counted as a foot.
    p.Sockets = {{"foot_l", {5, 4, 0}}, {"foot_r", {5, 8, 0}}, {"hand", {4.5, 1.5, 6}}};
    p.Contacts = {"foot_l", "foot_r"};
    return p;
}

Event placed(int64_t clip, int64_t start, int64_t length) {
    Event e;
    e.Clip = clip;
    e.Start = start;
    e.Length = length;
    return e;
}

Sequence sequence(int64_t id, std::vector<Event> events) {
    Sequence s;
    s.ID = id;
    s.Name = "seq" + std::to_string(id);
    s.Events = std::move(events);
    return s;
}

// The figure with idle, attack, guard, knockback, a walk in place drawn as a pose list, and a
// sequence placing two of them for spans that show the same poses.
struct Scene {
    // Both parts go to AuditModels together: a clip's role selects its model in the map.
    Library lib;
    RoleModels models;
};

Scene cleanScene() {
    Scene s;
    auto arms = figure();
    // The added layer lies on top of the arms and touches the body, so the pose differs from the
    // base while it stays one piece with the same floor cells.
    Box(arms, 4, 5, 1, 2, 8, 8, 1);  // arms raised a layer
    Clip walk = poses(6, {12, 12}, {arms});
    walk.Action = "walk";
    walk.Loop = true;
    // With no travel, feet that stay where they are do not count as sliding.
    walk.Travel = 0.0;
    s.lib.Clips = std::vector<Clip>{clip(1, "idle"), clip(2, "attack"), clip(3, "guard"), clip(4, "knockback"), walk};
    // Neither span is short enough to drop a step: 200 ticks cover the whole 108-tick idle, and 30
    // ticks still reach all 24 steps of the attack.
    s.lib.Sequences = std::vector<Sequence>{sequence(10, {placed(1, 0, 200), placed(2, 200, 30)})};
    s.lib.SetProfile(1, feet());
    s.models = {{1, Share(figure())}};
    return s;
}

TEST(Audit, CleanSceneHasNoIssues) {
    const Scene s = cleanScene();
    auto a = AuditModels(s.lib, s.models);
    ASSERT_TRUE(a) << a.error().message();
    // Prints each unwanted issue with its place, which says more than a failed count would.
    for (const Issue& i : a->Issues) ADD_FAILURE() << i.Code << " at " << i.Tick << " of clip " << i.Clip << ": " << i.Detail;
    ASSERT_EQ(a->Models.size(), 1u);
    EXPECT_EQ(a->Models[0].Cells, int64_t(s.models.at(1)->Cells.size()));
    EXPECT_EQ(a->Models[0].Components, 1);
    EXPECT_EQ(a->Models[0].Revision, s.models.at(1)->Revision());
    ASSERT_EQ(a->Motions.size(), 5u);
    for (const MotionCheck& m : a->Motions) {
        EXPECT_GT(m.Distinct, 1) << m.Kind;
        EXPECT_EQ(m.MaxParts, 1) << m.Kind;
    }
    EXPECT_EQ(a->Motions[4].Kind, "walk") << "the game kind of the pose list";
    EXPECT_EQ(a->Motions[4].ContactPairs, 4) << "two feet, two pose pairs with the wrap to the first pose";
    // Own spans only: the sequence's placements show the same poses as the clips.
    EXPECT_EQ(a->Samples, 24 * 4 + 2);
    // Own lengths of idle, attack, guard, knockback and walk, then the 200 + 30 ticks of the
    // sequence: 524 in all. Unlike the samples, the ticks of a sequence are added even when its
    // poses have been seen already.
    EXPECT_EQ(a->Ticks, 108 + 54 + 72 + 36 + 24 + 230);
}

TEST(Audit, SameInputGivesTheSameBytes) {
    const Scene s = cleanScene();
    auto first = json::Encode(*AuditModels(s.lib, s.models));
    // The second scene is built afresh and its library cloned, so a result that depended on
    // addresses or on shared objects would show up as different bytes.
    const Scene again = cleanScene();
    auto second = json::Encode(*AuditModels(again.lib.Clone(), again.models));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, *second);
}

TEST(Audit, JSONNamesItsMembersInOrder) {
    auto dot = Model(3, 3, 3);
    // A single cell on the floor does not move under idle, so the 24 samples give one distinct
    // pose and the "static" issue.
    dot.Cells.set({1, 1, 0}, 2);
    Library lib;
    lib.Clips = std::vector<Clip>{clip(7, "idle")};
    const RoleModels models{{1, Share(dot)}};
    auto a = AuditModels(lib, models);
    ASSERT_TRUE(a) << a.error().message();
    auto bytes = json::Encode(*a);
    ASSERT_TRUE(bytes);
    // The revision is spliced in from the document, the rest is literal. The library has no
    // profile, and the text carries no members for contact pairs or slide.
    const std::string want =
        R"({"models":[{"role":1,"revision":")" + dot.Revision() +
        R"(","size":[3,3,3],"cells":1,"components":1,"surface_candidates":[]}],)"
        R"("motions":[{"role":1,"clip":7,"kind":"idle","samples":24,"distinct":1,"peak_clamped":0,)"
        R"("required_padding":[0,0,0],"peak_collapsed":0,"peak_bridged":0,"max_components":1,"max_foot_shift":0}],)"
        R"("issues":[{"role":1,"clip":7,"tick":0,"code":"static",)"
        R"("detail":"異なる姿勢が見つかりません。強さ・材質・余白を確認してください"}],"ticks":108,"samples":24})";
    EXPECT_EQ(*bytes, want);
}

// --- each code on a fixture made to show it

struct CodeCase {
    const char* code;
    // A function rather than a ready scene, so each scene is built when its case runs.
    std::function<Scene()> make;
    // 0 when the issue concerns the base model and not a clip.
    int64_t clip;
    int64_t tick;
    int64_t sequence = 0;
    // Left empty to skip the comparison of the text.
    std::string detail = "";
};

// Adds neither profile nor sequence; cases that need one set it on the returned scene. The model
// always stands for role 1.
Scene withClips(std::vector<Clip> clips, Document model = figure()) {
    Scene s;
    s.lib.Clips = std::move(clips);
    s.models = {{1, Share(std::move(model))}};
    return s;
}

// Builds a new document of the same size instead of moving cells in place, where a moved cell
// could overwrite one not yet visited. The figure has room for the shifts of one cell used here.
Document shifted(const Document& d, int64_t dx, int64_t dz) {
    auto out = emptyLike(d);
    for (const auto& [p, c] : d.Cells) out.Cells.set({p.X + dx, p.Y, p.Z + dz}, c);
    return out;
}

// A scene may raise other codes besides its own; the test looks for the named one and requires it
// exactly once. SlideTextAndPeak picks a case by its position, so new cases belong at the end.
std::vector<CodeCase> codeCases() {
    std::vector<CodeCase> cases;
    cases.push_back({"disconnected",
                     [] {
                         auto d = figure();
                         // The top corner of the grid, far from the figure, which makes a second
                         // piece.
                         d.Cells.set({0, 0, 13}, 1);
                         return withClips({}, d);
                     },
                     0, 0, 0, "基本モデルが 2 個の塊に分かれています。浮いた部品や独立した小物を確認してください"});
    cases.push_back({"surface",
                     [] {
                         auto d = Model(7, 7, 3);
                         Box(d, 0, 6, 0, 6, 0, 0, 1);
                         d.Cells.set({3, 3, 0}, 4);  // a lone colour in a flat slab
                         return withClips({}, d);
                     },
                     0, 0});
    cases.push_back({"cue_missing",
                     [] {
                         Clip c = poses(3, {5, 5}, {figure()});
                         // The list has a "release" but no "impact"; one missing cue is enough for
                         // the issue.
                         c.Keys[1].Cue = "release";
                         return withClips({c});
                     },
                     3, 0, 0, "放出または命中が再生区間にありません"});
    cases.push_back({"cell_limit",
                     [] {
                         Clip idle = clip(2, "idle");
                         // The tick follows from the step: 108 ticks over 24 steps are 4.5 ticks
                         // each, so step 5 begins at 22.5 and tick 23 is the first to show it.
                         idle.Power = 200;
                         return withClips({idle}, testing::Block(128, 128, 12, 16));
                     },
                     2, 23});  // step 5 of 24 lifts the upper layers a whole cell
    cases.push_back({"clamped",
                     [] {
                         auto d = Model(3, 3, 10);
                         // The block fills its grid completely, so any lean pushes cells over the
                         // edge. The attack has 54 ticks, 2.25 for each of 24 steps; step 3 begins
                         // at 6.75 and is first seen at tick 7.
                         Box(d, 0, 2, 0, 2, 0, 9, 1);
                         Clip a = clip(4, "attack");
                         a.Power = 200;
                         return withClips({a}, d);
                     },
                     4, 7});  // the wind-up first leans a whole cell back at step 3
    cases.push_back({"contact_missing",
                     [] {
                         Scene s = withClips({clip(5, "walk")});
                         Profile p = feet();
                         p.Sockets["foot_l"] = {0.5, 0.5, 0};  // nothing stands there
                         s.lib.SetProfile(1, p);
                         return s;
                     },
                     5, 0, 0, "足裏 \"foot_l\" が床のセルに触れていません"});
    cases.push_back({"split",
                     [] {
                         // Clearing the whole layer Z 8 cuts the head at Z 9..10 off the body,
                         // whose arms end at Z 7. The pose has two pieces where the base model has
                         // one, and it starts at tick 5 with the second key.
                         auto two = figure();
                         for (int64_t y = 0; y < 12; ++y)
                             for (int64_t x = 0; x < 10; ++x) two.Cells.erase({x, y, 8});
                         return withClips({poses(6, {5, 5}, {two})});
                     },
                     6, 5, 0, "元の立体より面でつながる塊が増えています"});
    // Raised by one cell, the lowest layer is at Z 1 instead of 0.
    cases.push_back({"floor",
                     [] { return withClips({poses(7, {5, 5}, {shifted(figure(), 0, 1)})}); },
                     7, 5, 0, "接地面の高さが変わっています"});
    cases.push_back({"foot_shift",
                     [] { return withClips({poses(8, {5, 5}, {shifted(figure(), 1, 0)})}); },
                     8, 5, 0, "接地位置が 0.5 セルを超えて動きました"});
    // The empty model belongs to the third key, which starts after two keys of 5 ticks, at tick
    // 10.
    cases.push_back({"empty",
                     [] { return withClips({poses(9, {5, 5, 5}, {figure(), Model(10, 12, 14)})}); },
                     9, 10, 0, "空の姿勢があります"});
    cases.push_back({"sliding",
                     [] {
                         Clip c = poses(11, {6, 6}, {figure()});
                         c.Action = "walk";
                         c.Travel = 0.0;
                         // Index 1 is the second pose. Its left foot lies at X 5.6 against 5 in
                         // the profile, and with no travel the full 0.6 counts as slide. The right
                         // foot is not overridden and stays.
                         c.PoseSockets[1] = {{"foot_l", {5.6, 4, 0}}};
                         Scene s = withClips({c});
                         s.lib.SetProfile(1, feet());
                         return s;
                     },
                     11, 0, 0, "足裏 \"foot_l\" が接地中に 0.60 セルずれます。歩幅と保持時間を確認してください"});
    cases.push_back({"static",
                     [] {
                         auto d = Model(3, 3, 3);
                         d.Cells.set({1, 1, 0}, 1);
                         return withClips({clip(12, "idle")}, d);
                     },
                     12, 0});
    // Five poses of one tick squeezed into 3 ticks cannot all be shown. The tick reported is the
    // start of the event in the sequence, 40, not a tick of the clip.
    cases.push_back({"skipped_pose",
                     [] {
                         Scene s = withClips({poses(13, {1, 1, 1, 1, 1}, {figure(), figure(), figure(), figure()})});
                         s.lib.Sequences = std::vector<Sequence>{sequence(20, {placed(13, 40, 3)})};
                         return s;
                     },
                     13, 40, 20, "短縮により表示されない姿勢があります"});
    return cases;
}

TEST(Audit, EachCodeFiresOnItsFixture) {
    for (const CodeCase& c : codeCases()) {
        const Scene s = c.make();
        auto a = AuditModels(s.lib, s.models);
        ASSERT_TRUE(a) << c.code << ": " << a.error().message();
        const Issue* found = nullptr;
        for (const Issue& i : a->Issues)
            if (i.Code == c.code) {
                // Going on after the first match catches duplicates as well.
                EXPECT_EQ(found, nullptr) << c.code << " reported twice";
                found = &i;
            }
        // Has to be an ASSERT, since the lines below dereference the pointer.
        ASSERT_NE(found, nullptr) << c.code << " did not fire";
        EXPECT_EQ(found->Role, 1) << c.code;
        EXPECT_EQ(found->Clip, c.clip) << c.code;
        EXPECT_EQ(found->Tick, c.tick) << c.code;
        EXPECT_EQ(found->Sequence, c.sequence) << c.code;
        if (!c.detail.empty()) EXPECT_EQ(found->Detail, c.detail) << c.code;
    }
}

TEST(Audit, SlideIsMeasuredAfterTheTravel) {
    // The foot drifts 0.6 cells backwards against a travel that carries it 0.6 forward.
    Clip c = poses(11, {6, 6}, {figure()});
    c.Action = "walk";
    c.Travel = 1.2;  // per period of 12 ticks: 0.6 over the 6 between the poses
    // Both feet move from X 5 to 4.4, and the travel of 0.6 brings them back to 5.
    c.PoseSockets[1] = {{"foot_l", {4.4, 4, 0}}, {"foot_r", {4.4, 8, 0}}};
    Scene s = withClips({c});
    s.lib.SetProfile(1, feet());
    auto a = AuditModels(s.lib, s.models);
    ASSERT_TRUE(a);
    for (const Issue& i : a->Issues) EXPECT_NE(i.Code, "sliding") << i.Detail;
    // The clip does not loop, so two feet over one pair of poses give 2, where the looping walk of
    // the clean scene has 4.
    EXPECT_EQ(a->Motions[0].ContactPairs, 2);
    EXPECT_EQ(a->Motions[0].MaxSlide, 0) << "both feet stay where the travel puts them";
}

TEST(Audit, SlideTextAndPeak) {
    // Index 10 is the "sliding" case; a case inserted before it would change the scene used here.
    const Scene s = codeCases()[10].make();
    auto a = AuditModels(s.lib, s.models);
    ASSERT_TRUE(a);
    // EXPECT_EQ compares doubles exactly, and 5.6 - 5 in doubles falls just short of 0.6, so a
    // plain difference without rounding would fail here.
    EXPECT_EQ(a->Motions[0].MaxSlide, 0.6);
    EXPECT_EQ(a->Motions[0].ContactPairs, 2);
}

TEST(Audit, WalkDoesNotReportFootShiftButAttackDoes) {
    auto moved = shifted(figure(), 1, 0);
    Clip walk = poses(1, {5, 5}, {moved});
    walk.Action = "walk";
    Clip attack = poses(2, {5, 5}, {moved});
    attack.Action = "attack";
    attack.Keys[0].Cue = "release";
    attack.Keys[1].Cue = "impact";
    // The library and the models come from two scenes; both hold the same figure as role 1, so
    // they fit together.
    auto a = AuditModels(withClips({walk, attack}).lib, withClips({}).models);
    ASSERT_TRUE(a) << a.error().message();
    std::vector<int64_t> shiftClips;
    for (const Issue& i : a->Issues)
        if (i.Code == "foot_shift") shiftClips.push_back(i.Clip);
    EXPECT_EQ(shiftClips, std::vector<int64_t>{2});
    // The shift of one cell is measured for both clips; the action decides whether it becomes an
    // issue.
    EXPECT_EQ(a->Motions[0].MaxFootShift, 1);
    EXPECT_EQ(a->Motions[1].MaxFootShift, 1);
}

TEST(Audit, EventSpansAreAuditedOncePerLengthAndReportedPerEvent) {
    // An attack placed for 2 ticks sees only anticipation and release.
    Scene s = withClips({clip(1, "attack")});
    // Three events share the length 2 and with it one audit, yet each gets its own report at its
    // own start: 5 and 30 in sequence 10, 7 in sequence 11. The event of 30 ticks shows the whole
    // attack and misses no cue.
    s.lib.Sequences = std::vector<Sequence>{sequence(10, {placed(1, 5, 2), placed(1, 30, 2)}),
                                            sequence(11, {placed(1, 7, 2), placed(1, 100, 30)})};
    auto a = AuditModels(s.lib, s.models);
    ASSERT_TRUE(a) << a.error().message();
    std::vector<std::pair<int64_t, int64_t>> cues;  // (tick, sequence)
    for (const Issue& i : a->Issues)
        if (i.Code == "cue_missing") cues.emplace_back(i.Tick, i.Sequence);
    EXPECT_EQ(cues, (std::vector<std::pair<int64_t, int64_t>>{{5, 10}, {30, 10}, {7, 11}}));
    // The own span of 54 ticks is 24 samples; the 2-tick span adds 2, once; 30 ticks reach 24 steps.
    EXPECT_EQ(a->Motions[0].Samples, 24);
    EXPECT_EQ(a->Samples, 26);
}

TEST(Audit, LoopingIdleOverAShortSpanIsNotStatic) {
    auto dot = Model(3, 3, 3);
    dot.Cells.set({1, 1, 0}, 1);
    Scene s = withClips({clip(1, "idle")}, dot);
    // An idle placed for less than its length is cut off, unlike an attack, which is squeezed into
    // its span. At 4.5 ticks a step, tick 19 is still in step 4, so a single pose over this span
    // says nothing about the clip.
    s.lib.Sequences = std::vector<Sequence>{sequence(10, {placed(1, 0, 20)})};
    auto a = AuditModels(s.lib, s.models);
    ASSERT_TRUE(a);
    int statics = 0;
    for (const Issue& i : a->Issues) statics += i.Code == "static";
    EXPECT_EQ(statics, 1) << "only the clip's own full span is static";
    EXPECT_EQ(a->Samples, 24 + 5) << "20 ticks of a 108-tick loop show steps 0 to 4";
}

TEST(Audit, FailsForMissingOrEmptyModels) {
    Library lib;
    EXPECT_EQ(AuditModels(lib, {}).error().message(), "評価するモデルがありません");
    EXPECT_EQ(AuditModels(lib, {{2, Share(Model(2, 2, 2))}}).error().message(), "モデル 2 は空です");
    // A null model is reported like one without cells, and a good model under role 1 does not hide
    // it.
    EXPECT_EQ(AuditModels(lib, {{1, Share(figure())}, {3, nullptr}}).error().message(), "モデル 3 は空です");
    // The library's own validation errors come back as they are.
    Library bad;
    // Role 4 has no model. Validate takes sizes by role instead of models, so the expected message
    // is taken from a direct call with the same role and size.
    bad.Clips = std::vector<Clip>{clip(1, "walk", 4)};
    auto r = AuditModels(bad, {{1, Share(figure())}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), bad.Validate({{1, figure().Size}}).error().message());
}

TEST(Audit, ZeroLengthAndRiglessInputStayFinite) {
    // A clip of one tick, a model with no legs (a flat plate) and a one-cell model.
    auto plate = Model(6, 6, 2);
    // The plate floats at Z 1 and has no separate legs for a walk to move.
    Box(plate, 0, 5, 0, 5, 1, 1, 1);
    Clip tiny = clip(1, "walk");
    tiny.Ticks = 1;
    Scene s = withClips({tiny, clip(2, "flap"), clip(3, "flicker")}, plate);
    s.lib.SetProfile(1, [] {
        Profile p;
        p.Sockets = {{"foot", {3, 3, 1}}};
        p.Contacts = {"foot"};
        return p;
    }());
    auto a = AuditModels(s.lib, s.models);
    ASSERT_TRUE(a) << a.error().message();
    // JSON has no form for NaN or infinity, so an encoding that succeeds serves as the check for
    // finite numbers.
    auto bytes = json::Encode(*a);
    ASSERT_TRUE(bytes) << "every number of the audit is finite";
    // One tick can show one step, whatever the number of steps a walk has.
    EXPECT_EQ(a->Motions[0].Samples, 1);
}

// --- pieces

TEST(Shape, CountsPiecesAndFootprint) {
    auto d = Model(8, 8, 4);
    Box(d, 0, 1, 0, 0, 0, 0, 1);
    d.Cells.set({5, 5, 1}, 1);
    d.Cells.set({1, 1, 0}, 2);  // touches (1,0,0) along Y
    const ShapeSummary s = Shape(d);
    EXPECT_EQ(s.Floor, 0);
    EXPECT_EQ(s.FloorCells, 3);
    // The mean over the floor cells (0,0), (1,0) and (1,1), taken from cell indices and not from
    // cell centres: X is (0 + 1 + 1) / 3 and Y is (0 + 0 + 1) / 3. The cell at Z 1 is left out of
    // it but counts as the second piece.
    EXPECT_DOUBLE_EQ(s.FootX, 2.0 / 3);
    EXPECT_DOUBLE_EQ(s.FootY, 1.0 / 3);
    EXPECT_EQ(s.Pieces, 2);
    // The fingerprint tells colours and positions apart.
    auto recoloured = d;
    recoloured.Cells.set({1, 1, 0}, 3);
    EXPECT_NE(Shape(recoloured).Fingerprint, s.Fingerprint);
    EXPECT_EQ(Shape(d.Clone()).Fingerprint, s.Fingerprint);
    // Cells touching only along an edge are separate pieces.
    auto diagonal = Model(3, 3, 3);
    diagonal.Cells.set({0, 0, 0}, 1);
    diagonal.Cells.set({1, 1, 0}, 1);
    diagonal.Cells.set({2, 2, 2}, 1);
    EXPECT_EQ(Shape(diagonal).Pieces, 3);
}

}  // namespace
}  // namespace kubra::animation
