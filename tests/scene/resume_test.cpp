/*
 * Checks which resume points a scene accepts, by setting manifest.Resume on a fixture scene and
 * asking both checkResume() and encode(). A resume point may name a moment in a sequence, a single
 * clip, or both, and whatever it names must exist in the library and lie within its length.
 */
#include <functional>

#include <gtest/gtest.h>

#include "editor/scene/scene_archive.h"
#include "fixtures.h"

namespace kubra::editor {
namespace {

using testing::FullScene;

// The full scene's library: sequence 4 ("duel", 32 ticks, two events), clip 1 a pose list of
// role 1 (20 ticks), clip 2 an idle of role 2, clip 3 a bolt effect (12 ticks); roles 1 and
// 2 are actors, role 3 the stage.
TEST(CheckResume, AcceptsOnlyPointsInsideTheScene) {
    struct Case {
        const char* name;
        std::optional<motionResume> resume;
        bool valid;
    };
    // Ticks run from 0 up to but not including the length: 31 of 32 is valid, 32 is not. Events
    // count from 1, with 0 for none, so Event 2 is the last of two and 3 is refused. A pose-list
    // clip takes no roles, while an effect needs an actor at both ends and cannot be shown in the
    // set.
    const Case cases[] = {
        {"none", std::nullopt, true},
        {"sequence moment", motionResume{.Sequence = 4, .Tick = 31, .Event = 2}, true},
        {"sequence with no event", motionResume{.Sequence = 4, .Tick = 0}, true},
        {"tick at the sequence's end", motionResume{.Sequence = 4, .Tick = 32}, false},
        {"negative tick", motionResume{.Sequence = 4, .Tick = -1}, false},
        {"event past the list", motionResume{.Sequence = 4, .Event = 3}, false},
        {"unknown sequence", motionResume{.Sequence = 9}, false},
        {"tick without sequence", motionResume{.Tick = 3, .Clip = 1}, false},
        {"model motion", motionResume{.Clip = 1, .ClipTick = 19, .InSet = true}, true},
        {"clip tick at the clip's end", motionResume{.Clip = 1, .ClipTick = 20}, false},
        {"model motion with roles", motionResume{.Clip = 1, .Source = 1}, false},
        {"effect between actors", motionResume{.Clip = 3, .ClipTick = 11, .Source = 2, .Target = 1}, true},
        {"effect onto the stage", motionResume{.Clip = 3, .Source = 1, .Target = 3}, false},
        {"effect from nobody", motionResume{.Clip = 3, .Target = 2}, false},
        {"effect shown in the set", motionResume{.Clip = 3, .Source = 1, .Target = 2, .InSet = true}, false},
        {"unknown clip", motionResume{.Clip = 7}, false},
        {"only in set", motionResume{.InSet = true}, false},
        {"empty record", motionResume{}, false},
        {"roles without clip", motionResume{.Sequence = 4, .Source = 1, .Target = 2}, false},
        {"both parts", motionResume{.Sequence = 4, .Tick = 30, .Clip = 3, .ClipTick = 5, .Source = 1, .Target = 2},
         true},
    };
    for (const auto& c : cases) {
        sceneArchive a = FullScene();
        // Replaces the resume point that the full scene already has, also with nullopt.
        a.manifest.Resume = c.resume;
        auto r = a.checkResume();
        EXPECT_EQ(bool(r), c.valid) << c.name;
        if (!r) {
            // All refusals share one message, so the case name is what tells them apart.
            EXPECT_EQ(r.error().message(), "演出の再開位置が不正です") << c.name;
        }
        // The writer applies the same rule.
        EXPECT_EQ(bool(a.encode()), c.valid) << c.name;
    }
}

// Clip 1 exists in the full scene, but the minimal scene has no library to look it up in.
TEST(CheckResume, NeedsALibrary) {
    sceneArchive a = testing::MinimalScene();
    a.manifest.Resume = motionResume{.Clip = 1};
    auto r = a.encode();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "演出の再開位置が不正です");
}

}  // namespace
}  // namespace kubra::editor
