// The desk's way to the assistant (the header's assistant button and the footer's light) and
// the preview set the diorama opens, driven by scripted mouse and key events.
#include <gtest/gtest.h>

#include <filesystem>

#include "../engine/headless.h"
#include "editor/desk/desk_layout.h"
#include "editor/desk/flipbook.h"
#include "editor/desk/shelf.h"
#include "editor/game/game_view.h"
#include "editor/scene/scene_studio.h"
#include "editor/shell/frame_loop.h"
#include "editor/shell/header.h"
#include "editor/shell/stage.h"
#include "editor/shell/studio.h"
#include "editor/shell/workbench.h"
#include "editor/workspace/open_asset.h"
#include "studio/agent.h"
#include "support/input_script.h"
#include "support/scratch_dir.h"
#include "support/studio_script.h"

namespace kubra::editor {
namespace {

using kubra::testing::key;
using kubra::testing::mouseButton;
using kubra::testing::moveMouse;
using kubra::testing::scriptedGame;

// Plays mouse and key steps through a studio and compares its state with what the steps should
// lead to. A test builds a list in which clicks alternate with small functions that record or
// change state, and hands it to play; the assertions come after the whole script has run. The
// fixture adds a workspace, an imported asset as Main and a running assistant with one queued
// request, while its tests add the proposal themselves. Click positions come from the layout
// functions or from fixed points for a 1440x900 window, so the tests start the workbench at that
// size.
const auto play = kubra::testing::playStudio;

// Moving, pressing and releasing are separate steps, so the studio sees the pointer on the target
// before the press and the press before the release. The point is captured by value because the
// steps run after click has returned.
std::vector<scriptedGame::step> click(engine::Point p) {
    return {[=] { moveMouse(p.X, p.Y); }, [=] { mouseButton(p.X, p.Y, true); }, [=] { mouseButton(p.X, p.Y, false); }};
}

engine::Point centre(const engine::Rect& r) { return {(r.Min.X + r.Max.X) / 2, (r.Min.Y + r.Max.Y) / 2}; }

std::unique_ptr<studio> gpuStudio() {
    auto s = std::move(*newStudio(""));
    auto orbit = newOrbit();
    EXPECT_TRUE(orbit) << orbit.error().message();
    if (orbit) s->orbit = std::make_unique<orbitViewport>(std::move(*orbit));
    return s;
}

// Measured in a 1440x900 window; another window size would need another point.
constexpr engine::Point kFooterLight{1300, 887};

TEST(DeskBriefInput, AssistantButtonTogglesTheBriefAndTheLightOpensIt) {
    testing::requireGraphics();
    auto s = gpuStudio();
    ASSERT_TRUE(s->orbit);
    ASSERT_TRUE(startWorkbench(*s, "edit", "1440x900"));
    const studioHeader h = header(s->layout);
    // Both fields get values that the click must replace, so the checks for -1 and an empty status
    // cannot pass by chance.
    s->stage.history = 2;
    s->bench.status = "something earlier";

    struct seen {
        int mode;
        std::string popup;
        int history;
        std::string status;
    };
    std::vector<seen> log;
    std::vector<scriptedGame::step> steps;
    // Each call appends one click and then one snapshot, so log[k] is the state after the k-th
    // call, counted from 0. The snapshot reads the studio when the step runs, not when it is
    // added.
    auto add = [&](std::vector<scriptedGame::step> more) {
        steps.insert(steps.end(), more.begin(), more.end());
        steps.push_back([&] { log.push_back({s->bench.mode, s->bench.popup, s->stage.history, s->bench.status}); });
    };
    add(click(centre(h.agent)));  // 0: from the slice editor: the desk, Main in focus, the brief
    add(click(centre(h.agent)));  // 1: the brief is open: the button closes it
    add(click(kFooterLight));     // 2: the idle light opens it too
    play(*s, steps);

    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].mode, 0);
    EXPECT_EQ(log[0].popup, "brief");
    EXPECT_EQ(log[0].history, -1) << "leaving the slice editor focuses Main";
    EXPECT_EQ(log[0].status, "");
    EXPECT_EQ(log[1].popup, "");
    EXPECT_EQ(log[2].mode, 0);
    EXPECT_EQ(log[2].popup, "brief");
}

// A workspace asset open as Main, with the assistant running so that a brief can be queued
// and a proposal stored for it.
struct DeskBriefProposal : ::testing::Test {
    // The asset is imported from the studio's own model and loaded as Main, then the assistant
    // starts and gets a request for that asset's ID, so the open asset and the request agree. A
    // fatal failure here skips the test body, but TearDown still runs, hence its null check on
    // agent.
    void SetUp() override {
        testing::requireGraphics();
        dir = kubra::testing::FreshDir("kubra-desk-brief");
        auto ws = kubra::studio::Workspace::Open((dir / "ws").string());
        ASSERT_TRUE(ws) << ws.error().message();
        s = gpuStudio();
        ASSERT_TRUE(s->orbit);
        s->workspace.store = *ws;
        auto bytes = s->model.doc->Encode();
        ASSERT_TRUE(bytes);
        auto asset = (*ws)->ImportProjectAsset("Harbor Lab", "box", *bytes);
        ASSERT_TRUE(asset) << asset.error().message();
        ASSERT_TRUE(startWorkbench(*s, "edit", "1440x900"));
        loadAsset(*s, *asset);
        ASSERT_EQ(s->workspace.active.ID, asset->ID);
        agent = std::make_shared<kubra::studio::Agent>(*ws);
        ASSERT_TRUE(agent->Start());
        s->workspace.agent = agent;
        ASSERT_TRUE(agent->Queue(asset->ID, "make the lid red"));
    }
    void TearDown() override {
        // The assistant is stopped before the workspace folder it works on is deleted.
        if (agent) (void)agent->Stop();
        std::filesystem::remove_all(dir);
    }
    // Answers the queued request with a copy of Main whose cell (0, 0, 0) is 1; a test can later
    // recognise the applied proposal by that cell. A failed ASSERT leaves only this helper, not
    // the calling test.
    void propose() {
        auto model = std::make_shared<voxel::Document>(s->model.doc->Clone());
        model->Cells.set({0, 0, 0}, 1);
        auto r = agent->propose(agent->Connection().second, agent->Current(), model, 1);
        ASSERT_TRUE(r) << r.error().message();
    }
    std::filesystem::path dir;
    std::unique_ptr<studio> s;
    // Shared with s->workspace.agent, so a proposal made through this pointer is the one the
    // studio sees.
    std::shared_ptr<kubra::studio::Agent> agent;
};

TEST_F(DeskBriefProposal, AnUnseenProposalIsShownInCompareOnceThenTheBriefOpens) {
    // Taken while the slice editor is open and used after the switch to the desk as well, so the
    // buttons have to stay at the same place in both.
    const studioHeader h = header(s->layout);
    struct seen {
        int mode;
        std::string popup;
        int version;
        std::string status;
        bool expanded;
    };
    std::vector<seen> log;
    std::vector<scriptedGame::step> steps;
    auto add = [&](std::vector<scriptedGame::step> more) {
        steps.insert(steps.end(), more.begin(), more.end());
        steps.push_back([&] { log.push_back({s->bench.mode, s->bench.popup, s->stage.version, s->bench.status, s->desk.expanded});
        });
    };
    add(click(centre(h.agent)));          // 0: queued, nothing to preview yet: the brief
    add(click(centre(h.agent)));          // 1: closed again
    // The stage takes a proposal it shows as seen; the expanded diorama hides the stage.
    steps.push_back([&] {
        showDiorama(*s, true);
        propose();
    });
    add(click(centre(h.agent)));          // 2: the unseen proposal: compare, with the way to apply it
    steps.push_back([&] { s->stage.reviewed = agent->Current().ID; });
    add(click(centre(h.agent)));          // 3: already reviewed: the brief
    // Puts the state back to that before step 2, with the brief closed, version 0, the diorama
    // expanded and the proposal unseen, so that step 4 differs from it only in the control
    // clicked.
    steps.push_back([&] {
        popup(*s, "");
        setVersion(*s, 0);
        showDiorama(*s, true);
        s->stage.reviewed.clear();
    });
    add(click(kFooterLight));             // 4: the light's "提案を確認" leads to the preview too
    play(*s, steps);

    const std::string hint = "プレビューを見てから右下の「提案を確認」で適用できます";
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[0].mode, 0);
    EXPECT_EQ(log[0].popup, "brief");
    EXPECT_EQ(log[0].version, 0);
    EXPECT_EQ(log[1].popup, "");
    EXPECT_EQ(log[2].popup, "");
    EXPECT_EQ(log[2].version, 2);
    EXPECT_EQ(log[2].status, hint);
    EXPECT_FALSE(log[2].expanded) << "the diorama gives way to the stage";
    EXPECT_EQ(log[3].popup, "brief");
    EXPECT_EQ(log[4].popup, "");
    EXPECT_EQ(log[4].version, 2);
    EXPECT_EQ(log[4].status, hint);
}

TEST_F(DeskBriefProposal, TheShelfStaysWhileTheAssistantRunsAndTheBriefAppliesTheProposal) {
    const studioHeader h = header(s->layout);
    // Where the desk's layout puts the dock (the fixture starts in the slice editor).
    const auto desk = studioBounds(1440, 900, 0);
    const deskLayout d = deskBounds(desk, false);
    const engine::Point manage{d.shelf.Max.X - 50, desk.dock.Min.Y + 22};
    const Rect prompt = desk.prompt;
    const engine::Point apply{prompt.Max.X + 77, (prompt.Min.Y + prompt.Max.Y) / 2};
    std::string modal, popupAfterReview;
    // The proposal counts as seen, so the assistant's button opens the brief at once.
    std::vector<scriptedGame::step> steps = {[&] {
        propose();
        s->stage.reviewed = agent->Current().ID;
    }};
    auto add = [&](std::vector<scriptedGame::step> more) { steps.insert(steps.end(), more.begin(), more.end()); };
    auto escape = std::vector<scriptedGame::step>{[] { key(SDL_SCANCODE_ESCAPE, true); },
                                                  [] { key(SDL_SCANCODE_ESCAPE, false); }};
    add(click(centre(h.agent)));  // the desk with the brief over the shelf
    // The brief lies over the shelf, so it has to be closed before the click on the shelf's button
    // can reach it.
    add(escape);
    add(click(manage));  // the shelf's own button
    steps.push_back([&] { modal = s->workspace.view; });
    add(escape);
    add(click(centre(h.agent)));
    steps.push_back([&] { popupAfterReview = s->bench.popup; });
    add(click(apply));  // the brief's "適用して保存"
    // One more step after the release, so the studio can handle the click before the script ends.
    steps.push_back([] {});
    play(*s, steps);

    EXPECT_EQ(modal, "workspace") << "the assistant at work leaves the dock to the shelf";
    EXPECT_EQ(popupAfterReview, "brief");
    EXPECT_EQ(s->bench.status, "提案を適用して保存しました");
    EXPECT_EQ(s->model.doc->Cells.get({0, 0, 0}), std::optional<int64_t>(1)) << "Main is the proposal";
}

TEST_F(DeskBriefProposal, AProposalForAnotherAssetOpensTheBrief) {
    propose();
    // The proposal is unseen, which would otherwise lead to compare; the only difference is that
    // the open asset's ID no longer matches the one the request was queued for.
    s->workspace.active.ID = "someone else";
    const studioHeader h = header(s->layout);
    play(*s, click(centre(h.agent)));
    EXPECT_EQ(s->bench.popup, "brief");
    EXPECT_NE(s->stage.version, 2);
}

TEST(PreviewSetInput, TheDioramaMakesTheSetOnceInTheAdoptedLook) {
    testing::requireGraphics();
    auto s = gpuStudio();
    ASSERT_TRUE(s->orbit);
    ASSERT_TRUE(startWorkbench(*s, "model", "1440x900"));
    s->desk.acceptedLook = 7;
    const studioHeader h = header(s->layout);
    ASSERT_FALSE(s->game);

    const gameView* first = nullptr;
    bool expanded = false;
    std::vector<scriptedGame::step> steps = click(centre(h.diorama));
    // Remembers the set after the first click; the second click must leave the same object in
    // place, which the address shows.
    steps.push_back([&] {
        first = s->game.get();
        expanded = s->desk.expanded;
    });
    steps.push_back([] { key(SDL_SCANCODE_ESCAPE, true); });
    steps.push_back([] { key(SDL_SCANCODE_ESCAPE, false); });
    for (auto step : click(centre(h.diorama))) steps.push_back(step);
    play(*s, steps);

    ASSERT_TRUE(first);
    EXPECT_TRUE(expanded);
    EXPECT_EQ(s->game.get(), first) << "an existing set is kept";
    EXPECT_EQ(s->game->layers.size(), 1u);
    EXPECT_EQ(int(s->game->main->look), 7);
    ASSERT_TRUE(s->game->saved) << "without an open set, the new set counts as saved";
    EXPECT_EQ(s->game->saved->main, "");
    EXPECT_FALSE(sceneSettingsChanged(*s)) << "so the footer does not call it unsaved";
}

TEST(PreviewSetInput, WithPosesTheCompactDioramaMakesASetWithoutASavedState) {
    testing::requireGraphics();
    auto s = gpuStudio();
    ASSERT_TRUE(s->orbit);
    auto pose = std::make_shared<voxel::Document>(s->model.doc->Clone());
    // One pose besides Main already counts as an open set, which is what separates this case from
    // the test above.
    pose->Cells.set({0, 0, 0}, 1);
    ASSERT_TRUE(addPose(s->flipbook, s->model, pose));
    selectFrame(s->flipbook, 0);
    ASSERT_TRUE(startWorkbench(*s, "model", "1440x900"));
    ASSERT_FALSE(s->game);
    const deskLayout d = deskBounds(studioBounds(1440, 900, 0), false);
    play(*s, click(centre(d.player)));
    EXPECT_TRUE(s->desk.expanded);
    ASSERT_TRUE(s->game);
    EXPECT_FALSE(s->game->saved) << "an open set was never saved as it stands";
}

}  // namespace
}  // namespace kubra::editor
