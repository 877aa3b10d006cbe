// The built-in motion example as the window opens it: on the still of its bolt in flight, the
// first play starting over, and the header naming the example rather than a copy.
#include "editor/game/set_motion.h"  // before the studio, whose name hides the studio namespace

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include "game/set_fixture.h"
#include "editor/scene/scene_studio.h"
#include "editor/shell/header.h"
#include "editor/shell/workbench.h"
#include "editor/stage/stage_studio.h"
#include "support/input_script.h"
#include "support/studio_script.h"

namespace kubra::editor {
namespace {

using kubra::testing::key;

TEST(MotionExampleOpen, OpensOnTheBoltsStillAndTheFirstPlayStartsOver) {
    auto s = testing::WindowStudio(false);
    if (::testing::Test::IsSkipped() || !s->orbit) return;
    openMotionExample(*s);
    ASSERT_TRUE(s->game) << s->bench.status;
    const motionDesk& desk = s->game->motion;
    EXPECT_EQ(s->bench.mode, 3);
    EXPECT_EQ(desk.selection.page, pageSequences);
    EXPECT_EQ(desk.selection.sequence, 18);
    EXPECT_EQ(desk.selection.event, 11);
    EXPECT_EQ(desk.selection.tick, 123);
    const animation::Clip* shown = desk.selectedClip();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->Name, "光の矢");
    EXPECT_EQ(s->bench.status, "Space で先頭から再生    ·    下のバーを選ぶと、右側で開始と長さを調整できます");

    int64_t tick = -1;
    bool playing = false;
    std::string status;
    kubra::testing::playStudio(*s, {[] { key(SDL_SCANCODE_SPACE, true); },
                                    [&] {
                                        key(SDL_SCANCODE_SPACE, false);
                                        playing = s->flipbook.playing;
                                        tick = desk.selection.tick;
                                        status = s->bench.status;
                                    }});
    EXPECT_TRUE(playing);
    EXPECT_LT(tick, 10) << "the first play did not start over";
    EXPECT_EQ(status, "Space で再生・停止    ·    目盛りの印をクリックすると合図に移動できます");
}

// The header's project label: a set from a production result or a built-in example goes by
// that work's title; a scene opened from a file is a copy of it.
TEST(MotionExampleOpen, TheProjectLabelNamesTheWorkASetCameFrom) {
    struct Case {
        const char* name;
        setOrigin origin;
        const char* label;
    } cases[] = {
        {"motion example", {.title = "燐光の一撃", .motion = true}, "燐光の一撃"},
        {"demo", {.title = "暁の渡り場", .demo = true}, "暁の渡り場"},
        {"production result", {.title = "rediz", .production = true}, "rediz"},
        {"scene file", {.title = "hero-take"}, "旅人の燐光・コピー"},
        {"no origin", {}, "旅人の燐光・コピー"},
    };
    for (const auto& c : cases) {
        auto s = std::move(*newStudio(""));
        s->model.sceneName = "旅人の燐光";
        s->desk.origin = c.origin;
        EXPECT_EQ(activeProjectLabel(*s), c.label) << c.name;
    }
    // With no scene open the origin no longer names anything.
    auto s = std::move(*newStudio(""));
    s->desk.origin = {.title = "燐光の一撃", .motion = true};
    EXPECT_EQ(activeProjectLabel(*s), "ローカルファイル");

    // Opened from the window, the example reads as itself.
    auto w = testing::WindowStudio(false);
    if (::testing::Test::IsSkipped() || !w->orbit) return;
    openMotionExample(*w);
    EXPECT_EQ(activeProjectLabel(*w), "燐光の一撃");
}

}  // namespace
}  // namespace kubra::editor
