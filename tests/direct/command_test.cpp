// The direct command's usage faults, and the hand-over of frames between the tool thread
// and the window loop.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "base/flags.h"
#include "editor/direct/direct_command.h"
#include "editor/direct/direct_game.h"
#include "editor/direct/motion_director.h"
#include "editor/shell/studio.h"
#include "engine/game.h"
#include "scene/fixtures.h"
#include "support/scratch_dir.h"

namespace kubra::editor {
namespace {

TEST(DirectCommand, UsageFaultsComeBeforeAnyFileIsRead) {
    const auto dir = kubra::testing::FreshDir("kubra-direct-usage");
    // A directory named like a scene, with a file without extension inside it.
    std::filesystem::create_directories(dir / "takes.kubscene");
    const std::string inside = (dir / "takes.kubscene" / "scene").string();
    // Each list holds a fault of form: no arguments, an empty scene, a wrong or missing extension,
    // a stray argument, or an --out that does not end in .kubscene. Case counts, so KUBSCENE
    // fails, and the extension is taken from the last part of the path, so the directory name in
    // `inside` does not help.
    const std::vector<std::vector<std::string>> faults = {
        {},
        {"--scene", ""},
        {"--scene", "missing.KUBSCENE"},
        {"--scene", "missing.kubscene", "extra"},
        {"--scene", "missing.kubscene", "--out", "new.zip"},
        {"--scene", "missing.kubscene", "--out", "new.kubscene.bak"},
        {"--scene", inside},
        {"--scene", "missing"},
    };
    for (const auto& args : faults) {
        auto r = directCommand(args);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), kDirectUsage) << (args.empty() ? "no arguments" : args.back());
    }
    // This call has the right form, so it gets past the usage check and fails on the absent scene
    // instead. Only the difference from the usage text is checked, not the wording of the load
    // error.
    auto missing = directCommand({"--scene", (dir / "missing.kubscene").string()});
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().message(), kDirectUsage) << "a load error passes unchanged";
}

TEST(DirectCommand, ASceneWithoutMotionIsRefusedBeforeTheWindow) {
    const auto dir = kubra::testing::FreshDir("kubra-direct-still");
    const std::string path = (dir / "still.kubscene").string();
    ASSERT_TRUE(writeNewScene(path, testing::MinimalScene()));
    auto r = directCommand({"--scene", path});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "動作がありません");
}

TEST(DirectCommand, HelpIsTheFlagSetsHelp) {
    auto r = directCommand({"-h"});
    ASSERT_FALSE(r);
    // A request for help comes back as an error value, so a caller has to ask IsHelp before it
    // reports a failure.
    EXPECT_TRUE(base::FlagSet::IsHelp(r.error()));
}

// Builds a new library per call, with a reference count of its own, while the temporary scene
// still exists. The cancellation test below relies on there being no other owner.
std::shared_ptr<const animation::Library> someLibrary() {
    return std::make_shared<const animation::Library>(*testing::FullScene().manifest.Animation);
}

TEST(DirectHandOver, TheWindowAnswersAShot) {
    auto s = newStudio("");
    ASSERT_TRUE(s);
    directGame game(**s);  // the studio is only touched by Draw, which this test plays itself
    std::thread window([&] {
        for (;;) {
            // take() returns at once with or without a shot, so the loop polls and yields until
            // render has offered one.
            if (auto shot = game.shots.take()) {
                EXPECT_EQ(shot->id, 4);
                EXPECT_EQ(shot->tick, 7);
                shot->reply->send(base::Image(2, 1, {9, 9, 9, 255}));
                return;
            }
            std::this_thread::yield();
        }
    });
    // render blocks this thread until the reply is sent, so the window's part needs its own
    // thread. Width 2 shows that the returned frame is the image sent there.
    auto frame = game.render({}, someLibrary(), 4, 7);
    window.join();
    ASSERT_TRUE(frame) << frame.error().message();
    EXPECT_EQ(frame->Width, 2);
}

// A drawn frame keeps serving the shots that come while its tick lasts: the window waits
// for the next shot until a deadline, and never past it.
TEST(DirectHandOver, TheWindowTakesAShotOfferedWhileItWaits) {
    auto s = newStudio("");
    ASSERT_TRUE(s);
    directGame game(**s);
    EXPECT_FALSE(game.shots.takeUntil(std::chrono::steady_clock::now())) << "nothing offered, a deadline passed";
    for (int64_t tick : {3, 4}) {
        // The lambda holds tick by reference, so the call has to end within its round;
        // asking.get() sees to that.
        auto asking = std::async(std::launch::async, [&] { return game.render({}, someLibrary(), 4, tick); });
        auto shot = game.shots.takeUntil(std::chrono::steady_clock::now() + std::chrono::seconds(20));
        ASSERT_TRUE(shot) << "the window gave up before the shot came";
        EXPECT_EQ(shot->tick, tick);
        shot->reply->send(base::Image(1, 1));
        ASSERT_TRUE(asking.get());
    }
    EXPECT_FALSE(game.shots.take());
}

TEST(DirectHandOver, AWaitingRenderWakesAtOnceWhenItsCallEnds) {
    auto s = newStudio("");
    ASSERT_TRUE(s);
    directGame game(**s);
    // Before the window took the shot: the shot is taken back.
    {
        std::stop_source stop;
        auto waiting = std::async(std::launch::async, [&] { return game.render(stop.get_token(), someLibrary(), 4, 0); });
        // Still pending after 30 ms: with nobody taking the shot, render blocks and does not give
        // up by itself.
        EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(30)), std::future_status::timeout);
        stop.request_stop();
        ASSERT_EQ(waiting.wait_for(std::chrono::seconds(2)), std::future_status::ready);
        auto r = waiting.get();
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), kCancelled);
        EXPECT_FALSE(game.shots.take()) << "a withdrawn shot was still offered";
    }
    // After the window took it: the library stays alive with the shot, the late reply is dropped.
    {
        std::stop_source stop;
        std::weak_ptr<const animation::Library> watch;
        auto waiting = std::async(std::launch::async, [&] {
            auto lib = someLibrary();
            watch = lib;
            // The move hands over the only strong reference, so once render has returned, nothing
            // but the taken shot can keep the library alive.
            return game.render(stop.get_token(), std::move(lib), 4, 0);
        });
        std::optional<directShot> shot;
        while (!(shot = game.shots.take())) std::this_thread::yield();
        // The stop must follow a successful take(); asked for earlier, render would withdraw the
        // shot and the loop above would never get one.
        stop.request_stop();
        ASSERT_EQ(waiting.wait_for(std::chrono::seconds(2)), std::future_status::ready);
        EXPECT_FALSE(waiting.get());
        EXPECT_FALSE(watch.expired()) << "the window would draw from a freed library";
        EXPECT_FALSE(shot->reply->send(base::Image(1, 1))) << "the reply of a call that gave up is closed";
        // Dropping the shot releases the last reference, which shows that nothing else in the game
        // kept the library.
        shot.reset();
        EXPECT_TRUE(watch.expired());
    }
}

TEST(DirectHandOver, UpdateEndsTheLoopWithTheServersResult) {
    auto s = newStudio("");
    ASSERT_TRUE(s);
    {
        directGame game(**s);
        EXPECT_TRUE(game.Update()) << "nothing yet: the loop goes on";
        // An empty optional means that the server ended without error. Update still returns an
        // error value, since that is how the loop is told to end, and IsTermination tells it apart
        // from a failure such as the one in the next block.
        game.done.send(std::nullopt);
        auto r = game.Update();
        ASSERT_FALSE(r);
        EXPECT_TRUE(engine::IsTermination(r.error())) << "a clean end ends the loop without error";
    }
    {
        directGame game(**s);
        game.done.send(base::Error("read standard input: boom"));
        auto r = game.Update();
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), "read standard input: boom");
    }
}

}  // namespace
}  // namespace kubra::editor
