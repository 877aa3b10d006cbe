// preview_game and the call budget, with a software renderer standing in for the window.
#include <atomic>
#include <future>
#include <thread>

#include "render_fixture.h"
#include "studio/starter_models.h"

namespace kubra::studio::testing {
namespace {

// An operation recolouring the cat's front cell of the first column, and that cell.
std::pair<std::string, voxel::Pos> frontRecolour() {
    // Picks the cell with the smallest Y and writes a one-operation JSON list that recolours it.
    // The strict comparison keeps the first such cell in iteration order when several share that
    // Y.
    const voxel::Document cat = harborCat();
    std::optional<voxel::Pos> best;
    for (const auto& [p, c] : cat.Cells)
        if (!best || p.Y < best->Y) best = p;
    // The next palette index, wrapping at the end: in a palette of 8, colour 7 becomes 0. With two
    // or more colours the result differs from the old one, so the operation is a real change.
    const int64_t color = (*cat.Cells.get(*best) + 1) % int64_t(cat.Palette.size());
    return {R"([{"kind":"set","at":[)" + std::to_string(best->X) + "," + std::to_string(best->Y) + "," +
                std::to_string(best->Z) + R"(],"color":)" + std::to_string(color) + "}]",
            *best};
}

TEST_F(RenderTest, RenderingToolsAreOfferedOnlyWithAHookAndDescribeTheirResults) {
    start();
    Value r = list();
    std::vector<std::string> names;
    for (const Value& t : r.find("result")->find("tools")->items()) {
        names.push_back(t.find("name")->text());
        EXPECT_TRUE(t.find("outputSchema")) << names.back();
    }
    // The order counts as well as the names, because the schema checks below fetch direct_art as
    // item 4 and preview_game as item 5.
    EXPECT_EQ(names, (std::vector<std::string>{"read_active_brief", "inspect_selected_asset", "inspect_front_patch",
                                               "inspect_surface", "direct_art", "preview_game", "submit_proposal"}));
    const Value& preview = r.find("result")->find("tools")->items()[5];
    // Compared as encoded text, so an extra required field or another order fails too. Everything
    // else, such as directions and look, stays optional.
    EXPECT_EQ(*base::json::Encode(*preview.find("inputSchema")->find("required")), R"(["brief_id","base_revision"])");
    EXPECT_EQ(preview.find("inputSchema")->find("properties")->find("ink")->find("description")->text(),
              "Outline width from 0 (off) to 8 pixels, default 1");
    EXPECT_EQ(*base::json::Encode(*preview.find("outputSchema")->find("required")),
              R"(["brief_id","base_revision","result_revision","changed_voxels","applied"])");
    const Value& art = r.find("result")->find("tools")->items()[4];
    EXPECT_EQ(*base::json::Encode(*art.find("inputSchema")->find("required")),
              R"(["brief_id","base_revision","action"])");
    const Value* grade = art.find("inputSchema")->find("properties")->find("grades")->find("items");
    EXPECT_EQ(*base::json::Encode(*grade->find("required")), R"(["intent","readability","craft","evidence"])");

    // A server started without the hook offers neither.
    ASSERT_TRUE(agent_->Stop());
    // The hook is cleared while the server is stopped, so the restarted one begins without it.
    agent_->RenderGame = nullptr;
    ASSERT_TRUE(agent_->Start());
    // The connection is read again after the restart, because requests are sent with the fixture's
    // token_ and port_.
    auto [url, token] = agent_->Connection();
    token_ = token;
    // Cuts off the fixed prefix; stoi then stops at the first character that isn't a digit, so a
    // path after the port does no harm.
    port_ = std::stoi(url.substr(std::string("http://127.0.0.1:").size()));
    // Seven tools less direct_art and preview_game.
    EXPECT_EQ(list().find("result")->find("tools")->items().size(), 5u);
}

TEST_F(RenderTest, ComparisonReturnsSavedAndCandidatePairsInOrderAndTheFocusSheetLast) {
    start();
    const Brief before = agent_->Current();
    // The brief and the asset's revision are noted before the call so the end of the test can show
    // that a preview with operations changes neither.
    const std::string revision = catRevision();
    const auto [ops, cell] = frontRecolour();
    // Four directions, each drawn saved and as candidate, give 8 pictures; the focus sheet makes
    // 9. The sheet has one 274-pixel row per direction, 1096 in height.
    Value r = call("preview_game", args(R"("directions":[0,2,4,6],"compare_original":true,"focus_changes":true,)"
                                        R"("operations":)" + ops));
    ASSERT_FALSE(isError(r)) << text(r);
    const auto imgs = images(r);
    ASSERT_EQ(imgs.size(), 9u);
    EXPECT_EQ(imgs[8].Width, 1144);
    EXPECT_EQ(imgs[8].Height, 274 * 4);
    const auto views = drawn();
    ASSERT_EQ(views.size(), 8u);
    // Both pictures of a pair are drawn before the next direction begins.
    const int64_t order[] = {0, 0, 2, 2, 4, 4, 6, 6};
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(views[i].view.Direction, order[i]) << i;
        EXPECT_TRUE(views[i].paired) << i;  // each drawn with the other at one scale
        EXPECT_FALSE(views[i].framed) << i;
    }
    // Saved first, candidate second: the stand-in shows the change only in the second.
    const int x = 180 + 4 * int(cell.X), y = 60 + 4 * (15 - int(cell.Z));
    EXPECT_NE(imgs[0].at(x + 1, y + 1), imgs[1].at(x + 1, y + 1));
    // Picture 2 is the saved one of direction 2, so the same unchanged cell is compared, 1 + 16 =
    // 17 pixels from x.
    EXPECT_EQ(imgs[0].at(x + 1, y + 1), imgs[2].at(x + 17, y + 1));  // direction 2 shifts by 16

    const Value& s = structured(r);
    EXPECT_EQ(s.find("brief_id")->text(), before.ID);
    EXPECT_EQ(s.find("base_revision")->text(), before.Base);
    EXPECT_EQ(s.find("changed_voxels")->asInt(), 1);
    EXPECT_FALSE(s.find("applied")->asBool());
    // The candidate gets a revision of its own although it isn't applied.
    EXPECT_NE(s.find("result_revision")->text(), before.Base);
    ASSERT_EQ(s.find("views")->items().size(), 4u);
    const Value& v0 = s.find("views")->items()[0];
    EXPECT_EQ(v0.find("direction")->asInt(), 0);
    // One recoloured cell covers 4 × 4 = 16 pixels. All change by the same amount, so the peak
    // falls on the first in row order, the block's top left corner (x, y).
    EXPECT_EQ(v0.find("changed_pixels")->asInt(), 16);
    EXPECT_EQ(*base::json::Encode(*v0.find("peak_xy")), "[" + std::to_string(x) + "," + std::to_string(y) + "]");
    EXPECT_EQ(s.find("views")->items()[3].find("direction")->asInt(), 6);

    EXPECT_TRUE(agent_->Current() == before);
    EXPECT_EQ(catRevision(), revision);
}

TEST_F(RenderTest, SettingsReachTheRendererAsAsked) {
    start();
    // Look and outline are accepted in any of these letter cases, whereas light and finish are
    // refused below when capitalised. The explicit zeros for shadow and ink must arrive as 0 and
    // not turn into the defaults 50 and 1.
    Value r = call("preview_game", args(R"("look":"Toon Sky","compare_palette":true,"toon_mix":70,)"
                                        R"("toon_shadow":0,"ink":0,"light":"dusk","finish":"cel",)"
                                        R"("outline":"TONE","direction":3)"));
    ASSERT_FALSE(isError(r)) << text(r);
    EXPECT_EQ(images(r).size(), 2u);
    auto views = drawn();
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0].view.Mix, 0);  // the unlit palette first
    EXPECT_EQ(views[1].view.Mix, 70);
    for (const auto& v : views) {
        EXPECT_EQ(v.view.Look, "toon sky");
        EXPECT_EQ(v.view.Shadow, 0);
        EXPECT_EQ(v.view.Ink, 0);
        // Light and finish reach the renderer as positions in their lists: dusk is 1 in day, dusk,
        // night, and cel is 1 in raw, cel, aa4.
        EXPECT_EQ(v.view.Light, 1);
        EXPECT_EQ(v.view.Finish, 1);
        EXPECT_EQ(v.view.Outline, Outline::Tone);
        EXPECT_EQ(v.view.Direction, 3);
    }
    // A comparison asked for without focus_changes reports no per-direction views.
    EXPECT_FALSE(structured(r).find("views"));

    // Defaults: the original alone from direction 0 in the quarter look.
    r = call("preview_game", args());
    ASSERT_FALSE(isError(r)) << text(r);
    views = drawn();
    // drawn() keeps growing across calls: two pictures from the palette comparison and one from
    // this call, so the new one is at index 2.
    ASSERT_EQ(views.size(), 3u);
    EXPECT_EQ(views[2].view.Look, "quarter");
    EXPECT_EQ(views[2].view.Ink, 1);
    EXPECT_EQ(views[2].view.Finish, 2);
    EXPECT_EQ(views[2].view.Mix, 100);
    EXPECT_EQ(views[2].view.Shadow, 50);
    EXPECT_EQ(structured(r).find("changed_voxels")->asInt(), 0);

    r = call("preview_game", args(R"("look":"Dark Fantasy")"));
    ASSERT_FALSE(isError(r)) << text(r);
    EXPECT_EQ(drawn().back().view.Look, "dark fantasy");
}

TEST_F(RenderTest, BadPreviewRequestsFailInOrderAndDrawNothing) {
    start();
    const Brief before = agent_->Current();
    struct Case {
        std::string rest, message;
    };
    // Some rows have more than one setting in play to pin which check answers: direction 8 is
    // reported even though directions is given as well. An empty message means that any error text
    // will do.
    const Case cases[] = {
        {R"("focus_changes":true)", "focus_changes requires comparison"},
        {R"("direction":8,"directions":[0])", "direction must be 0..7"},
        {R"("direction":-1)", "direction must be 0..7"},
        {R"("directions":[])", "use 1..8 directions and at most one comparison mode"},
        {R"("directions":[0,1,2,3,4,5,6,7,0])", "use 1..8 directions and at most one comparison mode"},
        {R"("compare_original":true,"compare_palette":true,"look":"toon ink")",
         "use 1..8 directions and at most one comparison mode"},
        {R"("directions":[0,8])", "directions must be distinct values from 0 to 7"},
        {R"("directions":[2,2])", "directions must be distinct values from 0 to 7"},
        {R"("light":"Day")", "expected day, dusk or night"},
        {R"("operations":[{"kind":"paint","at":[0,0,0],"color":1}],"finish":"x")", ""},
        {R"("finish":"AA4")", "expected raw, cel or aa4"},
        {R"("outline":"thick")", "expected auto, solid, brush, voxel or tone"},
        {R"("ink":9)", "ink must be 0..8"},
        {R"("ink":-1)", "ink must be 0..8"},
        {R"("look":"toon ink","toon_mix":101)", "toon parameters must be 0..100"},
        {R"("look":"toon sky","toon_shadow":-1)", "toon parameters must be 0..100"},
        {R"("toon_mix":0)", "toon controls require toon sky or toon ink"},
        {R"("look":"anime","compare_palette":true)", "toon controls require toon sky or toon ink"},
        {R"("look":"neutral")", "expected quarter, toon sky, toon ink, anime, pixel flat, storybook, dark fantasy, "
                                "gothic, realistic, cinematic, miniature or dark pixel"},
        {R"("ink":"1")", ""},
    };
    for (const auto& c : cases) {
        Value r = call("preview_game", args(c.rest));
        EXPECT_TRUE(isError(r)) << c.rest;
        if (!c.message.empty()) EXPECT_EQ(text(r), c.message) << c.rest;
        else EXPECT_FALSE(text(r).empty()) << c.rest;
    }
    // Written by hand to pair a wrong brief id with the correct revision, so the id alone must
    // cause the refusal.
    Value wrongBrief = call("preview_game", R"({"brief_id":"x","base_revision":")" + before.Base + "\"}");
    EXPECT_EQ(text(wrongBrief), "brief ID or asset revision changed");
    // Checked once after all the requests, so a single picture drawn by any refused one fails
    // here.
    EXPECT_TRUE(drawn().empty());
    EXPECT_TRUE(agent_->Current() == before);
}

TEST_F(RenderTest, RendererErrorsAndBriefChangesEndThePreview) {
    start();
    // The renderer's own message must reach the caller word for word.
    onDraw_ = [](int, auto) -> Result<void> { return Error("the window did not draw in time"); };
    EXPECT_EQ(text(call("preview_game", args())), "the window did not draw in time");

    // The brief discarded while the first of two images is drawn: the second is refused.
    onDraw_ = [this](int n, auto) -> Result<void> {
        // n counts drawings over the whole test. The failed call above used 1, so 2 is the first
        // picture of this call.
        if (n == 2) agent_->Discard();
        return {};
    };
    EXPECT_EQ(text(call("preview_game", args(R"("directions":[0,4])"))), "brief changed during preview");
    // One drawing from the failed call and one from this call: direction 4 never reached the
    // renderer.
    EXPECT_EQ(drawn().size(), 2u);

    // Discarded while the last image is drawn: caught by the check after rendering.
    ASSERT_TRUE(agent_->Queue(cat_.ID, "again"));
    onDraw_ = [this](int n, auto) -> Result<void> {
        // The third drawing is this call's only picture. No later picture is left to notice the
        // change, which is why the message differs from the one above.
        if (n == 3) agent_->Discard();
        return {};
    };
    EXPECT_EQ(text(call("preview_game", args())), "brief or asset changed during preview");
}

TEST_F(RenderTest, CallsPastTheirBudgetFailBeforeStoringAnything) {
    using namespace std::chrono_literals;
    // The budget leaves the quick pictures room even on a loaded machine under the
    // sanitizers; the slow one outlasts it whatever came before.
    agent_->CallBudget = 4000ms;
    // A window that answers every picture, however late: the last of a board's six pictures
    // comes after the call's budget is spent.
    std::atomic<int> slowFrom{6};
    // slowFrom is captured by reference, so the test moves the slow point between calls without
    // replacing the hook. It is atomic because the drawing may happen on a different thread from
    // the test.
    onDraw_ = [&](int n, auto) -> Result<void> {
        // 4200 ms is longer than the whole 4000 ms budget, so one slow picture is enough to spend
        // it.
        if (n >= slowFrom) std::this_thread::sleep_for(4200ms);
        return {};
    };
    start();
    const Brief before = agent_->Current();

    Value art = call("direct_art", args(R"("action":"start","goal":"a harbour cat for a quiet town",)"
                                        R"("directions":[0,4],"variants":[{"look":"anime"},{"look":"gothic"}])"));
    EXPECT_EQ(text(art), "the call ran past its time limit");
    // All six pictures were drawn, so the time limit has to be checked again after the last one,
    // before the board is stored.
    EXPECT_EQ(drawn().size(), 6u);
    EXPECT_EQ(agent_->board(), nullptr);  // nothing stored that the assistant never received

    // A slow window mid-call: the next picture is not even asked for.
    slowFrom = int(drawn().size()) + 1;
    Value preview = call("preview_game", args(R"("directions":[0,1,2,3,4,5,6,7])"));
    EXPECT_EQ(text(preview), "the call ran past its time limit");
    // Only one of the eight directions was drawn; the other seven were given up once the budget
    // was spent.
    EXPECT_EQ(drawn().size(), 7u);
    EXPECT_TRUE(agent_->Current() == before);

    // Calls within the budget still work.
    slowFrom = 1000;
    // With the slow point at 1000 no picture sleeps, which shows that an overrun call leaves the
    // server usable.
    Value quick = call("preview_game", args());
    EXPECT_FALSE(isError(quick)) << text(quick);
}

TEST_F(RenderTest, StopReturnsWhileACallWaitsForTheWindow) {
    start();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> entered{false}, stopped{false}, stopReturnedFirst{false};
    // Holds the call inside the renderer until the test releases it. If Stop waited for the call,
    // stopped would still be false when the wait gives up, and stopReturnedFirst would record
    // that.
    onDraw_ = [&](int, auto) -> Result<void> {
        entered = true;
        // A window that never answers; the wait gives up so a faulty Stop fails the test
        // instead of hanging it.
        released.wait_for(std::chrono::seconds(10));
        stopReturnedFirst = stopped.load();
        return {};
    };
    kubra::testing::http::Result answer;
    // The request blocks until it is answered or cut off, so it needs its own thread while the
    // test thread calls Stop.
    std::jthread client([&] {
        kubra::testing::http::Client cli("127.0.0.1", port_);
        answer = cli.Post("/mcp", {{"Authorization", "Bearer " + token_}},
                          R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"preview_game","arguments":)" +
                              args() + "}}",
                          "application/json");
    });
    while (!entered) std::this_thread::yield();
    // Reached only after the hook has set entered, so a call is certainly inside the renderer when
    // Stop runs.
    ASSERT_TRUE(agent_->Stop());
    // Must be set before the release below, or the hook could wake and read false although Stop
    // had returned.
    stopped = true;
    EXPECT_EQ(agent_->Connection().first, "");
    // The client has to end while the window is still blocked, which shows that Stop cut the
    // connection. Joining also makes it correct to read answer here.
    client.join();
    EXPECT_FALSE(answer) << "the call of a stopped server was answered";
    // Comes before the reset, which would otherwise wait until the hook's ten seconds ran out.
    release.set_value();
    // After this the hook is finished, so stopReturnedFirst has its final value and the locals
    // captured by reference are no longer in use.
    agent_.reset();  // waits for the call to end
    EXPECT_TRUE(stopReturnedFirst) << "Stop waited for the window";
}

}  // namespace
}  // namespace kubra::studio::testing
