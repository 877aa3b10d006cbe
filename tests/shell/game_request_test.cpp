// Game previews handed from a tool thread to the window loop and drawn headless.
#include "editor/shell/game_request.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>
#include <numbers>
#include <thread>

#include "../engine/headless.h"
#include "base/json.h"
#include "base/png.h"
#include "studio/art_board.h"
#include "studio/mcp.h"
#include "studio/starter_models.h"
#include "support/scratch_dir.h"

namespace kubra::editor {
namespace {

using kubra::studio::GameView;
using Clock = std::chrono::steady_clock;

// Tests how a game preview asked for on one thread is drawn by the thread that owns the GL
// context. gameRequestHook yields a callable that posts a shot into the studio's agentShots and
// waits for its answer; drawGameRequest takes a waiting shot and renders it. The fixture plays the
// window loop in serve, so a tool must run on another thread or its request times out. Other tests
// call candidateCamera and renderCandidate directly to check camera settings and scale.
class GameRequest : public ::testing::Test {
protected:
    void SetUp() override {
        kubra::testing::requireGraphics();
        // Being static, the viewport is built once for the whole test program; each test then gets
        // its own viewport derived from it, so this one must stay alive as long as the tests run.
        static auto compiled = newOrbit();
        ASSERT_TRUE(compiled) << compiled.error().message();
        s_.orbit = std::make_unique<orbitViewport>(derivedViewport(*compiled));
        // Game mode starts off, so a candidate camera that reports it on must have switched it on
        // itself.
        s_.orbit->game = false;
    }

    // Plays the window loop on this thread (which owns the GL context) until the tool is done.
    template <typename T>
    T serve(std::future<T>& tool) {
        while (tool.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) drawGameRequest(s_);
        // get empties the future, so a given future can be served only once; it also rethrows an
        // exception raised on the tool thread.
        return tool.get();
    }

    studio s_;
};

// Counts pixels that are at least half opaque, so faint antialiased fringes do not make an almost
// empty picture look drawn.
int drawnPixels(const base::Image& img) {
    int n = 0;
    for (int y = 0; y < img.Height; ++y)
        for (int x = 0; x < img.Width; ++x) n += img.at(x, y).A >= 128;
    return n;
}

TEST_F(GameRequest, ToolThreadGetsTheWindowsRenderOfTheCandidate) {
    const voxel::Document cat = kubra::studio::harborCat();
    const GameView view{.Ink = 1, .Direction = 2, .Finish = 2, .Look = "quarter"};
    auto hook = gameRequestHook(s_);
    // The hook blocks until its picture arrives, hence the separate thread. Capturing by reference
    // is sound because serve waits for the result before cat, view and hook leave scope.
    auto tool = std::async(std::launch::async, [&] { return hook(Clock::now() + std::chrono::seconds(60), cat, view); });
    auto png = serve(tool);
    ASSERT_TRUE(png) << png.error().message();
    auto img = base::DecodePNG(*png);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->Width, 480);
    EXPECT_EQ(img->Height, 270);
    // Guards against a picture of the right size with nothing in it; 2000 is a small part of the
    // 480 x 270 = 129600 pixels.
    EXPECT_GT(drawnPixels(*img), 2000);
    std::ofstream("/tmp/game-request.png", std::ios::binary) << *png;

    // The same picture as the window's own render of that candidate.
    orbitViewport direct = renderCandidate(*s_.orbit, cat, view);
    const base::Image want = direct.surface.ReadPixels();
    // Compares decoded pixels rather than PNG bytes, so the check does not depend on how the file
    // was compressed.
    EXPECT_EQ(img->Pix, want.Pix);
    // The images are released explicitly, and the two checks after it confirm that both handles
    // are empty afterwards.
    direct.disposeImages();
    EXPECT_FALSE(direct.surface);
    EXPECT_FALSE(direct.atlas);
}

TEST_F(GameRequest, NobodyDrawingFailsAtTheLimitAndTheNextRequestSucceeds) {
    const voxel::Document cat = kubra::studio::harborCat();
    auto hook = gameRequestHook(s_, std::chrono::milliseconds(50));
    // The hook is called on the test's own thread, so no frame can be drawn while it waits. The 50
    // ms limit ends the wait long before the 60 second deadline, which shows that the earlier of
    // the two wins.
    auto unanswered = hook(Clock::now() + std::chrono::seconds(60), cat, GameView{.Ink = 1, .Finish = 2});
    ASSERT_FALSE(unanswered);
    EXPECT_EQ(unanswered.error().message(), "the window did not draw the preview in time");
    // The tool's own deadline ends the wait the same way.
    auto hookLong = gameRequestHook(s_);
    // The deadline is already reached when the hook looks at it, so the call fails even though
    // this hook carries its default limit.
    auto past = hookLong(Clock::now(), cat, GameView{});
    ASSERT_FALSE(past);

    // Frames resume: the next request goes through.
    auto tool = std::async(std::launch::async,
                           [&] { return hookLong(Clock::now() + std::chrono::seconds(60), cat, GameView{.Ink = 1}); });
    auto png = serve(tool);
    ASSERT_TRUE(png) << png.error().message();
    // The shot that timed out was taken back: no frame draws it later.
    EXPECT_FALSE(s_.agentShots->try_recv());
}

TEST_F(GameRequest, ManyToolsAreServedOnePerFrame) {
    const voxel::Document cat = kubra::studio::harborCat();
    auto hook = gameRequestHook(s_);
    std::vector<std::future<base::Result<std::string>>> tools;
    // d is captured by value because the loop variable changes while the threads run; the requests
    // ask for directions 0, 2 and 4.
    for (int d = 0; d < 3; ++d)
        tools.push_back(std::async(std::launch::async, [&, d] {
            return hook(Clock::now() + std::chrono::seconds(60), cat, GameView{.Ink = 1, .Direction = d * 2});
        }));
    // Serving the first future may also draw the shots of the others, since they share one queue.
    // A later future can therefore be ready at once, and the order in which the threads posted
    // does not matter.
    for (auto& t : tools) {
        auto png = serve(t);
        ASSERT_TRUE(png) << png.error().message();
    }
    // Nothing left waiting: an idle frame takes nothing.
    drawGameRequest(s_);
    EXPECT_FALSE(s_.agentShots->try_recv());
}

TEST_F(GameRequest, CandidateCameraTakesTheViewsSettings) {
    const voxel::Document cat = kubra::studio::harborCat();
    struct Case {
        const char* name;
        GameView view;
        int look, mix, shadow, ink;
        double yaw;
    };
    // The yaw of a candidate at direction 0; a direction adds an eighth of a turn per step.
    // Direction 1 gives -2.02 + 0.785 = -1.235 and direction 4 gives -2.02 + 3.142 = 1.122.
    const double base = -2.02;
    // Mix and shadow count only together with a look that is recognised. The "plastic" row passes
    // 30 and 70 as the toon sky row does, but falls back to look 7 with 100 and 50. Ink is clamped
    // to 0..8, so -3 becomes 0 and 12 becomes 8.
    const Case cases[] = {
        {"toon sky in any case", {.Ink = 1, .Look = "tOoN sKy", .Mix = 30, .Shadow = 70}, 8, 30, 70, 1, base},
        {"unknown look keeps quarter", {.Ink = 1, .Look = "plastic", .Mix = 30, .Shadow = 70}, 7, 100, 50, 1, base},
        {"ink below 1 is off", {.Ink = -3}, 7, 100, 50, 0, base},
        {"ink above 8 is 8", {.Ink = 12}, 7, 100, 50, 8, base},
        {"direction 4 turns by pi", {.Ink = 1, .Direction = 4}, 7, 100, 50, 1, base + std::numbers::pi},
        {"direction 1 turns by 45 degrees", {.Ink = 1, .Direction = 1}, 7, 100, 50, 1, base + std::numbers::pi / 4},
    };
    for (const auto& c : cases) {
        // Only the camera is set up here, nothing is read back; the viewport comes out marked
        // dirty so that a later draw does not reuse an old picture.
        orbitViewport v = candidateCamera(*s_.orbit, cat, c.view);
        EXPECT_EQ(v.look, c.look) << c.name;
        EXPECT_EQ(v.toonMix, c.mix) << c.name;
        EXPECT_EQ(v.toonCut, c.shadow) << c.name;
        EXPECT_EQ(v.inkWidth, c.ink) << c.name;
        EXPECT_DOUBLE_EQ(v.yaw, c.yaw) << c.name;
        EXPECT_DOUBLE_EQ(v.pitch, 0.444) << c.name;
        EXPECT_DOUBLE_EQ(v.zoom, 0.86) << c.name;
        EXPECT_TRUE(v.game && v.ortho && v.dirty) << c.name;
    }
    orbitViewport lit = candidateCamera(*s_.orbit, cat, GameView{.Outline = kubra::studio::Outline::Brush, .Light = 2, .Finish = 0});
    EXPECT_EQ(lit.light, 2);
    EXPECT_EQ(lit.finish, 0);
    EXPECT_EQ(lit.line, 2);
}

TEST_F(GameRequest, PairedModelsComeOutAtOneScale) {
    const voxel::Document cat = kubra::studio::harborCat();
    voxel::Document small = cat;
    // Keep only the lower half of the cat: a smaller model framed by the whole one.
    std::vector<voxel::Op> ops;
    // Erasures are collected first and applied in one go, because changing small.Cells while
    // walking cells would be unsafe if both were the same map; here the walk reads cat and the
    // edit goes to small.
    for (const auto& [p, c] : cat.Cells)
        if (p.Z >= 8) ops.push_back(voxel::Op{.Kind = "erase", .At = {p.X, p.Y, p.Z}});
    ASSERT_TRUE(small.Apply(ops));
    // Each model names the other as its pair, so both renders see the same two models in swapped
    // roles and must arrive at the same zoom.
    const GameView pairedWithSmall{.Paired = &small, .Ink = 1, .Finish = 2};
    const GameView pairedWithCat{.Paired = &cat, .Ink = 1, .Finish = 2};
    orbitViewport a = renderCandidate(*s_.orbit, cat, pairedWithSmall);
    orbitViewport b = renderCandidate(*s_.orbit, small, pairedWithCat);
    EXPECT_DOUBLE_EQ(a.zoom, b.zoom);
    orbitViewport alone = renderCandidate(*s_.orbit, small, GameView{.Ink = 1, .Finish = 2});
    // Alone, the half cat may not come out at a larger zoom value than when it shares a scale with
    // the whole one.
    EXPECT_LE(alone.zoom, b.zoom);
    // Framed by a model, the zoom never drops below the starting zoom.
    orbitViewport framed = renderCandidate(*s_.orbit, small, GameView{.Framing = &cat, .Ink = 1, .Finish = 2});
    EXPECT_GE(framed.zoom, 0.86);
}

// An art board through the agent's tools with the window loop drawing every picture.
TEST_F(GameRequest, ArtBoardOfRealRendersThroughTheAgent) {
    const auto root = kubra::testing::FreshDir("kubra-game-request");
    auto ws = kubra::studio::Workspace::Open(root.string());
    ASSERT_TRUE(ws) << ws.error().message();
    std::string cat;
    // The loop keeps the last asset outside the pack scope, whose ID the agent is then asked to
    // work on.
    for (const auto& a : (*ws)->List())
        if (a.Scope != "pack") cat = a.ID;
    auto agent = std::make_shared<kubra::studio::Agent>(*ws);
    // The hook must be in place before mcpServer is built below, because that call is handed
    // agent->RenderGame.
    agent->RenderGame = gameRequestHook(s_);
    ASSERT_TRUE(agent->Queue(cat, "make the tail stand out"));
    ASSERT_TRUE(agent->Start());
    // The brief's ID and base revision are read after Start, since the request below has to name
    // both.
    const auto b = agent->Current();
    auto server = agent->mcpServer(agent->Connection().second, agent->RenderGame);
    const std::string body = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"direct_art",)"
                             R"("arguments":{"brief_id":")" + b.ID + R"(","base_revision":")" + b.Base +
                             R"(","action":"start","goal":"a cat that reads at game size","directions":[0,4]}}})";
    // Handle runs on its own thread because the pictures it asks for are drawn by serve on this
    // one; calling it directly would leave nobody to draw them.
    auto tool = std::async(std::launch::async, [&] { return server->Handle(body); });
    const auto reply = serve(tool);
    auto v = base::json::Parse(reply.Body);
    ASSERT_TRUE(v) << reply.Body;
    const auto& result = *v->find("result");
    // A failed tool call still comes back as a parseable reply with a result, so the flag has to
    // be checked before the report is read.
    ASSERT_FALSE(result.find("isError")->asBool()) << reply.Body.substr(0, 400);
    const auto& report = *result.find("structuredContent");
    // The request names two directions, 0 and 4, and the report holds four rows.
    ASSERT_EQ(report.find("rows")->items().size(), 4u);
    // A blocked row carries a "blocked" entry; its absence shows that the row got its pictures.
    // The whole row is printed on failure because the label alone does not give the reason.
    for (const auto& row : report.find("rows")->items())
        EXPECT_FALSE(row.find("blocked")) << row.find("label")->text() << " " << *base::json::Encode(row);
    ASSERT_TRUE(agent->board());
    std::ofstream("/tmp/art-board-gpu.png", std::ios::binary) << agent->board()->Sheet;
    ASSERT_TRUE(agent->Stop());
    std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace kubra::editor
