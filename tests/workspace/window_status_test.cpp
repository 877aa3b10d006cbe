// What the window tells the user when it refuses or cannot read something, driven by
// scripted mouse and key events over a fresh workspace.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <fstream>

#include "editor/shell/workbench.h"
#include "window_session.h"

namespace kubra::editor {
namespace {

TEST(WindowStatus, AnUnreadableBankIsReportedWhenTheMotionPagesOpen) {
    windowSession run;
    studio& s = run.s;
    std::ofstream(run.w.store().actionsPath(s.workspace.active.ID), std::ios::binary) << "0123456789";
    std::vector<step> steps;
    ctrlKey(steps, SDL_SCANCODE_4);
    steps.push_back([] {});
    run.play(std::move(steps));
    ASSERT_EQ(s.bench.mode, 3);
    const std::string head = "動作集を読み込めませんでした  ";
    EXPECT_TRUE(s.bench.status.starts_with(head)) << s.bench.status;
    EXPECT_GT(s.bench.status.size(), head.size()) << "the error itself is missing";
}

TEST(WindowStatus, ARefusalWithTheModalClosedGoesToTheStatusLine) {
    windowSession run;
    studio& s = run.s;
    auto other = run.w.store().NewProjectAsset("Harbor Lab", "Other");
    ASSERT_TRUE(other) << other.error().message();
    const std::string active = s.workspace.active.ID;
    run.w.edit();
    // The rail of mode 1 lists the project's assets once the workbench has refreshed them.
    Point row{-1, -1};
    std::vector<step> steps;
    ctrlKey(steps, SDL_SCANCODE_2);
    steps.push_back([&] {
        const Rect L = s.layout.left;
        for (size_t i = 0; i < s.workspace.assets.size(); ++i)
            if (s.workspace.assets[i].ID == other->ID) row = {L.Min.X + 60, L.Min.Y + 89 + 44 * int(i) + 20};
        kubra::testing::moveMouse(row.X, row.Y);
    });
    steps.push_back([&] { kubra::testing::mouseButton(row.X, row.Y, true); });
    steps.push_back([&] { kubra::testing::mouseButton(row.X, row.Y, false); });
    steps.push_back([] {});
    run.play(std::move(steps));
    ASSERT_NE(row.X, -1) << "the other asset is not in the rail";
    EXPECT_EQ(s.workspace.active.ID, active) << "nothing opens over unsaved edits";
    EXPECT_EQ(s.workspace.view, "");
    EXPECT_EQ(s.bench.status, "未保存の編集があります。保存するか、元に戻してから切り替えてください");
    EXPECT_EQ(s.workspace.message, "") << "the closed modal got the refusal";

    // With the modal open, its own message line still carries it.
    s.bench.status.clear();
    openModal(s, "workspace");
    loadAsset(s, *other);
    EXPECT_EQ(s.workspace.message, "未保存の編集があります。保存するか、元に戻してから切り替えてください");
    EXPECT_EQ(s.bench.status, "");
}

}  // namespace
}  // namespace kubra::editor
