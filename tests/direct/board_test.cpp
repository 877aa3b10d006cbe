// The life of a board through the tool's calls, with a render that paints each frame in a
// colour of its take and tick instead of drawing the stage.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/png.h"
#include "editor/direct/motion_director.h"
#include "editor/direct/take_preview.h"
#include "scene/fixtures.h"
#include "support/scratch_dir.h"

namespace kubra::editor {
namespace {

using json::Value;

// The colour of a frame: red from the tick, green from the take's library.
base::RGBA frameColour(const animation::Library* book, int64_t tick) {
    // The library's address stands for the take, so tests can work out the expected colour from
    // the same pointer. The colours differ from run to run and must not be written down as
    // constants.
    const auto h = std::hash<const void*>{}(book);
    // Red does not repeat within 256 ticks, because 3 is odd and the byte wraps at 256. The shift
    // binds tighter than the bar, so blue is the shifted hash with its lowest bit set.
    return {uint8_t(tick * 3 + 1), uint8_t(h >> 4), uint8_t(h >> 12 | 1), 255};
}

// Counts the renders and can make one of them fail. The atomics keep the count right even when
// frames are rendered from several threads.
struct fakeWindow {
    std::atomic<int> frames = 0;
    std::atomic<int> failAt = -1;  // the frame whose render fails
    // The returned function points back at this object, so the window has to outlive the director
    // that holds it.
    renderFunc render() {
        return [this](std::stop_token stop, std::shared_ptr<const animation::Library> book, int64_t, int64_t tick)
                   -> base::Result<base::Image> {
            // Checked before the count goes up, so a cancelled render is not counted.
            if (stop.stop_requested()) return cancelledError();
            // The count from before the increment is compared, so failAt 3 fails the fourth
            // render, and −1 matches none. The failed render is counted as well.
            if (frames++ == failAt) return base::Error("the window is gone");
            return base::Image(480, 270, frameColour(book.get(), tick));
        };
    }
};

// Stands in for the encoder: counts its runs and keeps the size of what it was given.
struct fakeEncoder {
    int runs = 0;
    int64_t frames = 0;
    std::vector<std::string> frameBytes;
    // Like the window's render, the function refers to this object, which must live as long as the
    // director. The frame writer is ignored, so the renders a test counts on a video board do not
    // depend on the encoder asking for frames.
    videoEncoder encode() {
        return [this](const gamepack::Context& ctx, int w, int h, const gamepack::FrameWriter&) -> base::Result<std::string> {
            (void)ctx;
            ++runs;
            // Three columns of 320 pixels side by side make 960; a label strip of 16 over a
            // picture of 180 makes 196.
            EXPECT_EQ(w, 960);
            EXPECT_EQ(h, 196);
            return std::string("mp4");
        };
    }
};

// The whole open board as JSON, so that one string comparison shows whether a refused call changed
// anything in it.
std::string boardText(const motionDirector& d) { return *json::Encode(d.current()); }

// Fields not given keep their defaults; an empty board ID is what the test for a missing ID relies
// on.
directInput action(std::string name, std::string board = {}) {
    directInput in;
    in.action = std::move(name);
    in.board = std::move(board);
    return in;
}

// Reviews citing each take's first sample tick.
std::vector<takeReview> reviews(const directResult& b, std::array<std::array<int64_t, 3>, 3> scores) {
    std::vector<takeReview> out;
    // The first sample is one of the ticks shown on the sheet, so these reviews pass the check on
    // cited ticks. The result must hold three takes.
    for (size_t i = 0; i < 3; ++i)
        out.push_back({scores[i][0], scores[i][1], scores[i][2], b.takes[i].samples[0], "見える差"});
    return out;
}

bool boardID(const std::string& id) {
    // 26 characters of the base32 alphabet carry 130 bits, enough for a 128-bit value.
    if (id.size() != 26) return false;
    return std::all_of(id.begin(), id.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '2' && c <= '7'); });
}

TEST(DirectBoard, LifeFromCatalogThroughFourRoundsToFinish) {
    fakeWindow window;
    fakeEncoder encoder;
    // The empty path means there is nowhere to save, which the case for saving without --out
    // needs. The fakes are declared first, so they are destroyed after the director that calls
    // them.
    motionDirector d(testing::FullScene(), "", window.render(), encoder.encode());
    std::stop_source live;
    auto call = [&](const directInput& in) { return d.call(live.get_token(), in); };

    // The catalog needs no board and opens none.
    auto catalog = call(action("catalog"));
    ASSERT_TRUE(catalog);
    EXPECT_TRUE(catalog->second.catalog);
    EXPECT_TRUE(catalog->second.board.empty());

    directInput start = action("start");
    start.goal = "一撃で倒す";
    start.target = 4;
    auto opened = call(start);
    ASSERT_TRUE(opened) << opened.error().message();
    const directResult first = opened->second;
    EXPECT_EQ(first.round, 1);
    EXPECT_TRUE(boardID(first.board)) << first.board;
    ASSERT_EQ(first.takes.size(), 3u);
    EXPECT_EQ(first.takes[0].intent, "原案");
    EXPECT_EQ(first.takes[1].intent, "効果を抑えて動作を見せる");
    EXPECT_EQ(first.takes[1].affected_sequences, std::vector<int64_t>{4});
    EXPECT_TRUE(first.takes[0].affected_sequences.empty());
    ASSERT_TRUE(opened->first);
    EXPECT_TRUE(opened->first->mp4.empty());
    EXPECT_EQ(encoder.runs, 0) << "without video no encoder starts";
    // Three takes of five samples each give at most 15 renders for a sheet.
    EXPECT_LE(window.frames.load(), 15);

    // Every refusal, in the order the checks are made, leaves the board as it was.
    const std::string open = boardText(d);
    auto withReviews = [&](directInput in, std::vector<takeReview> r) {
        in.reviews = std::move(r);
        return in;
    };
    // The lowest scores are 3, 4 and 3, so B wins and also meets the minimum for a finish. Cases
    // built on these reviews are therefore refused for the reason they name and not for the
    // scores.
    auto good = reviews(first, {{{3, 3, 3}, {4, 4, 4}, {3, 4, 5}}});
    auto offSheet = good;
    // Picks a tick that lies inside take B but is not on the sheet: the last one, or tick 1 when
    // the last is itself the fifth sample.
    offSheet[1].tick = first.takes[1].duration - 1 == first.takes[1].samples[4] ? 1 : first.takes[1].duration - 1;
    auto invalidAndOffSheet = offSheet;
    // B cites a tick off the sheet and C has a score out of range. The expected message names C,
    // which shows that the scores of all takes are checked before any cited tick.
    invalidAndOffSheet[2].intent = 0;
    directInput saveRevise = withReviews(action("revise", first.board), good);
    // Everything else in this call is valid, so the refusal can come from the save flag alone.
    saveRevise.save = true;
    directInput otherFocus = withReviews(action("revise", first.board), good);
    otherFocus.focus = "tempo";
    directInput focusAndIdeas = withReviews(action("revise", first.board), good);
    focusAndIdeas.focus = "choreography";
    focusAndIdeas.ideas = {{"a", {}}, {"b", {}}};
    directInput again = start;
    // A space and an ideographic space, so the goal looks filled in but is blank. It is sent after
    // the stop below, because an open board gives the same message and would hide the reason.
    directInput blank = action("start");
    blank.goal = " \u3000";
    struct Case {
        const char* name;
        directInput in;
        std::string message;
    };
    // For the finish below 4 the lowest scores are 3, 3 and 2. C has the highest total, 12, and is
    // still no candidate, since the lowest score is what counts.
    const Case cases[] = {
        {"save outside finish comes first", saveRevise, "保存は finish のみです"},
        {"a second start", again, "進行中の比較を終了し、ゲーム上の目的を指定してください"},
        {"no board ID", withReviews(action("revise"), good), "比較 ID が古いか未指定です"},
        {"a wrong board ID", withReviews(action("revise", "AAAAAAAAAAAAAAAAAAAAAAAAAA"), good), "比較 ID が古いか未指定です"},
        {"an unknown action", action("rewind", first.board), "操作が不正です"},
        {"two reviews", withReviews(action("revise", first.board), {good[0], good[1]}), "A・B・C の批評が必要です"},
        {"a bad score before a tick off the sheet", withReviews(action("revise", first.board), invalidAndOffSheet),
         "C の採点・時刻・批評を確認してください"},
        {"a tick off the sheet", withReviews(action("revise", first.board), offSheet), "画像にある時刻を引用してください"},
        {"finish below 4", withReviews(action("finish", first.board), reviews(first, {{{3, 3, 3}, {4, 4, 3}, {2, 5, 5}}})),
         "最低評価が4未満です。改善または停止してください"},
        {"saving without --out", [&] {
             directInput in = withReviews(action("finish", first.board), good);
             in.save = true;
             return in;
         }(), "起動時に --out が必要です"},
        {"a focus other than choreography", otherFocus, "focus は choreography のみで、ideas と併用できません"},
        {"choreography with ideas", focusAndIdeas, "focus は choreography のみで、ideas と併用できません"},
        {"a stop with a wrong ID", action("stop", "BBBBBBBBBBBBBBBBBBBBBBBBBB"), "比較 ID が古いか未指定です"},
    };
    for (const auto& c : cases) {
        auto r = call(c.in);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().message(), c.message) << c.name;
        // Each case runs against the same open board, so a change made by one refusal would also
        // upset the cases after it.
        EXPECT_EQ(boardText(d), open) << c.name << ": the board changed";
    }
    auto withBoard = call(action("catalog"));
    ASSERT_TRUE(withBoard);
    EXPECT_EQ(withBoard->second.board, first.board) << "a catalog names the open board";
    EXPECT_EQ(boardText(d), open);

    auto stopped = call(action("stop", first.board));
    ASSERT_TRUE(stopped);
    // Empty fields are left out of the JSON, so a stopped board encodes as an empty object.
    EXPECT_EQ(*json::Encode(stopped->second), "{}");
    EXPECT_TRUE(d.current().board.empty());
    auto blankGoal = call(blank);
    ASSERT_FALSE(blankGoal);
    EXPECT_EQ(blankGoal.error().message(), "進行中の比較を終了し、ゲーム上の目的を指定してください");
    // Target 3 is an effect, and a board can be opened only on a staging or a model's motion;
    // target 4 passes that check above.
    directInput effect = start;
    effect.target = 3;
    auto effectTarget = call(effect);
    ASSERT_FALSE(effectTarget);
    EXPECT_EQ(effectTarget.error().message(), "演出またはモデルの動作を指定してください");
    // The same ID and reviews fitted the board while it was open, so the refusal comes from the
    // stop.
    auto afterStop = call(withReviews(action("revise", first.board), good));
    ASSERT_FALSE(afterStop);
    EXPECT_EQ(afterStop.error().message(), "比較 ID が古いか未指定です") << "a stopped board is gone";

    // Four rounds, each with a board of its own; the earlier one goes stale.
    auto reopened = call(start);
    ASSERT_TRUE(reopened) << reopened.error().message();
    directResult board = reopened->second;
    // Collects the ID of each round to show that none comes back.
    std::vector<std::string> seen = {board.board};
    for (int round = 2; round <= 4; ++round) {
        const std::string previous = board.board;
        // B wins every round here and becomes take A of the next board, so its issues are kept as
        // text before the board is replaced.
        const auto winnerIssues = *json::Encode(board.takes[1].issues);
        // B and C both total 12, and B wins because its lowest score is 4 against C's 3.
        auto next = call(withReviews(action("revise", previous), reviews(board, {{{3, 3, 3}, {4, 4, 4}, {3, 4, 5}}})));
        ASSERT_TRUE(next) << "round " << round << ": " << next.error().message();
        EXPECT_EQ(next->second.round, round);
        EXPECT_EQ(next->second.winner, "B");
        // Each finished round adds one entry, so the second board carries one and the fourth
        // carries three.
        EXPECT_EQ(next->second.history.size(), size_t(round - 1));
        EXPECT_TRUE(boardID(next->second.board));
        EXPECT_EQ(std::count(seen.begin(), seen.end(), next->second.board), 0) << "a board ID came back";
        EXPECT_EQ(*json::Encode(next->second.takes[0].issues), winnerIssues) << "take A keeps its audit";
        seen.push_back(next->second.board);
        // The scores would pass, so the old ID is all that is wrong with this call.
        auto stale = call(withReviews(action("revise", previous), reviews(board, {{{4, 4, 4}, {4, 4, 4}, {4, 4, 4}}})));
        ASSERT_FALSE(stale);
        EXPECT_EQ(stale.error().message(), "比較 ID が古いか未指定です");
        // The next round must use the new board's ID and cite its sample ticks, so the old copy is
        // replaced here.
        board = next->second;
    }
    // The limit stops a fifth round but leaves the fourth board open, which is why the finish
    // below can still use its ID.
    auto fifth = call(withReviews(action("revise", board.board), reviews(board, {{{4, 4, 4}, {4, 4, 4}, {4, 4, 4}}})));
    ASSERT_FALSE(fifth);
    EXPECT_EQ(fifth.error().message(), "比較は4回までです。採用条件を満たさなければ stop してください");

    auto finished = call(withReviews(action("finish", board.board), reviews(board, {{{4, 4, 4}, {4, 4, 4}, {4, 4, 4}}})));
    ASSERT_TRUE(finished) << finished.error().message();
    EXPECT_EQ(finished->second.winner, "A") << "a full tie keeps A";
    // Three revisions and the finish itself make four entries.
    EXPECT_EQ(finished->second.history.size(), 4u);
    EXPECT_FALSE(finished->second.saved);
    EXPECT_FALSE(finished->first) << "finish carries no pictures";
    EXPECT_TRUE(d.current().board.empty());
    auto after = call(action("catalog"));
    ASSERT_TRUE(after);
    EXPECT_TRUE(after->second.board.empty());
}

TEST(DirectBoard, AVideoBoardTakesAnyTickInsideTheTake) {
    fakeWindow window;
    fakeEncoder encoder;
    motionDirector d(testing::FullScene(), "", window.render(), encoder.encode());
    directInput start = action("start");
    start.goal = "見せ場";
    start.target = 4;
    start.video = true;
    // A default stop token has no source behind it, so this call cannot be cancelled.
    auto opened = d.call({}, start);
    ASSERT_TRUE(opened) << opened.error().message();
    // One run covers the whole board, because the three takes share a single video.
    EXPECT_EQ(encoder.runs, 1);
    EXPECT_EQ(opened->first->mp4, "mp4");
    EXPECT_TRUE(opened->second.video);
    int64_t frames = 0;
    for (const auto& t : opened->second.takes) frames += t.duration;
    // The sum of the lengths and not three times the longest: a take that ends early repeats its
    // last picture without rendering it again.
    EXPECT_EQ(window.frames.load(), frames) << "with video every tick of every take is rendered";

    auto r = reviews(opened->second, {{{4, 4, 4}, {4, 4, 4}, {4, 4, 4}}});
    // On a board without video such a tick would be refused as not on the sheet. With video, each
    // tick inside the take can be seen and so can be cited.
    for (size_t i = 0; i < 3; ++i) r[i].tick = opened->second.takes[i].duration - 2;  // not among the samples
    directInput finish = action("finish", opened->second.board);
    finish.reviews = r;
    auto done = d.call({}, finish);
    ASSERT_TRUE(done) << done.error().message();
}

TEST(DirectBoard, AFailedPreviewOrACancelledCallLeavesTheBoard) {
    fakeWindow window;
    motionDirector d(testing::FullScene(), "", window.render());
    directInput start = action("start");
    start.goal = "見せ場";
    start.target = 4;
    // The count starts at 0, so the fourth frame fails, after some pictures are already done.
    window.failAt = 3;
    auto failed = d.call({}, start);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), "the window is gone");
    // The board becomes current only once its preview has succeeded, so a failed start leaves
    // nothing that would have to be stopped first.
    EXPECT_TRUE(d.current().board.empty());

    std::stop_source cancelled;
    // The stop is requested before the call, so the director receives a token that is already
    // cancelled.
    cancelled.request_stop();
    auto stopped = d.call(cancelled.get_token(), start);
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().message(), kCancelled);

    // Without ffmpeg the encoder's own message reaches the assistant.
    motionDirector noEncoder(testing::FullScene(), "", window.render(),
                             [](const gamepack::Context& ctx, int w, int h, const gamepack::FrameWriter& frames) {
                                 gamepack::EncoderSettings s;
                                 // A program name that does not exist takes the real encoder code
                                 // down its path for a failed start.
                                 s.Program = "kubra-test-no-such-encoder";
                                 return gamepack::encodeVideoWith(s, ctx, w, h, frames);
                             });
    // Switches the failure off, so the errors below can come only from the encoder.
    window.failAt = -1;
    start.video = true;
    auto noVideo = noEncoder.call({}, start);
    ASSERT_FALSE(noVideo);
    EXPECT_NE(noVideo.error().message().find("ffmpeg"), std::string::npos) << noVideo.error().message();
    EXPECT_TRUE(noEncoder.current().board.empty());
    start.video = false;
    EXPECT_TRUE(noEncoder.call({}, start)) << "the PNG alone needs no encoder";
}

TEST(DirectBoard, SavingWritesANewSceneWithTheWinnersLibraryOnce) {
    fakeWindow window;
    const auto dir = kubra::testing::FreshDir("kubra-direct-save");
    const std::string out = (dir / "chosen.kubscene").string();
    // A path for the result makes saving possible, unlike the empty one in the tests above.
    motionDirector d(testing::FullScene(), out, window.render());
    // Runs one board from start to saved finish, with the take at index winner (0 for A, 2 for C)
    // chosen by its scores. Errors are returned, not asserted, so that the caller can check a
    // refusal.
    auto takeAndFinish = [&](int winner) -> base::Result<std::pair<std::optional<takePreview>, directResult>> {
        directInput start = action("start");
        start.goal = "見せ場";
        start.target = 4;
        auto opened = d.call({}, start);
        if (!opened) return opened.error();
        // All takes reach the minimum of 4, so the 5s decide the winner and no tie falls back to
        // A.
        std::array<std::array<int64_t, 3>, 3> scores = {{{4, 4, 4}, {4, 4, 4}, {4, 4, 4}}};
        scores[size_t(winner)] = {5, 5, 5};
        directInput finish = action("finish", opened->second.board);
        finish.reviews = reviews(opened->second, scores);
        finish.save = true;
        auto r = d.call({}, finish);
        // A refused finish keeps the board open, and a later start would then be refused. The stop
        // clears it, while the finish's own error is what the caller gets.
        if (!r) d.call({}, action("stop", opened->second.board));
        return r;
    };
    auto saved = takeAndFinish(2);
    ASSERT_TRUE(saved) << saved.error().message();
    EXPECT_TRUE(saved->second.saved);
    EXPECT_EQ(saved->second.winner, "C");

    // Binary mode keeps the bytes exact, both for reading the scene and for the comparison at the
    // end.
    std::ifstream in(out, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string written = bytes.str();
    auto scene = readScene(written);
    ASSERT_TRUE(scene) << scene.error().message();
    EXPECT_FALSE(scene->manifest.Resume) << "the resume point is left out";
    ASSERT_TRUE(scene->manifest.Animation);
    EXPECT_EQ(scene->manifest.Animation->Clip(3)->Power, 187) << "the stronger effect of take C";
    // The unchanged scene has 150, so the 187 above comes from the take and not from the fixture.
    EXPECT_EQ(testing::FullScene().manifest.Animation->Clip(3)->Power, 150);

    // Take B would write a different library to the same path. The save must fail because the file
    // exists, and must leave its contents alone.
    auto second = takeAndFinish(1);
    ASSERT_FALSE(second);
    EXPECT_TRUE(second.error().is(base::ErrorKind::Exists)) << second.error().message();
    // A new stream reads the file from disk again; the first one is already at its end.
    std::ifstream again(out, std::ios::binary);
    std::stringstream still;
    still << again.rdbuf();
    EXPECT_EQ(still.str(), written) << "the saved file was touched";
}

TEST(DirectBoard, ToolResultsAndSchema) {
    fakeWindow window;
    motionDirector d(testing::FullScene(), "", window.render());
    // The server works on the same director, so a board opened through a request shows up in
    // d.current() below.
    auto server = d.server();
    // Sends one JSON-RPC request body and parses the reply. Both are dereferenced unchecked, so
    // bodies here must lead to a valid JSON reply.
    auto post = [&](std::string body) { return *json::Parse(server->Handle(body).Body); };

    const Value init = post(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})");
    EXPECT_EQ(init.find("result")->find("serverInfo")->find("name")->text(), "kubra-direct");
    EXPECT_EQ(init.find("result")->find("serverInfo")->find("version")->text(), "0.1.0");

    const Value list = post(R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})");
    const auto& tools = list.find("result")->find("tools")->items();
    // One tool covers the whole life of a board; the action field tells the calls apart.
    ASSERT_EQ(tools.size(), 1u);
    const Value& tool = tools[0];
    EXPECT_EQ(tool.find("name")->text(), "direct_motion");
    // The size is in bytes and fixes the description's exact length, so any edit to that text has
    // to change this number too.
    EXPECT_EQ(tool.find("description")->text().size(), 423u);
    EXPECT_EQ(*json::Encode(*tool.find("outputSchema")), R"({"type":"object"})");
    const Value& schema = *tool.find("inputSchema");
    EXPECT_EQ(*json::Encode(*schema.find("required")), R"(["action"])");
    // Closed to unknown fields, which the refusal of the extra speed field below puts to the test.
    EXPECT_FALSE(schema.find("additionalProperties")->asBool());
    const Value& props = *schema.find("properties");
    // Compares the list as JSON text, so the order of the required names matters as well as the
    // names.
    auto required = [](const Value& record) { return *json::Encode(*record.find("required")); };
    const Value& review = *props.find("reviews")->find("items");
    EXPECT_EQ(required(review), R"(["intent","clarity","timing","tick","critique"])");
    const Value& idea = *props.find("ideas")->find("items");
    EXPECT_EQ(required(idea), R"(["intent","edits"])");
    const Value& edit = *idea.find("properties")->find("edits")->find("items");
    EXPECT_EQ(required(edit), R"(["clip"])");
    const Value& bend = *edit.find("properties")->find("bend");
    EXPECT_EQ(required(bend), R"(["axis","root","tip","keys"])");
    EXPECT_EQ(bend.find("properties")->find("root")->find("description")->text(), "Fixed slice coordinate in voxels.");
    const Value& key = *bend.find("properties")->find("keys")->find("items");
    EXPECT_EQ(required(key), R"(["pose","u","v"])");
    // Pointers avoid copying the values into the list. Each nested record has to be closed on its
    // own, because closing the outer object says nothing about the objects inside it.
    for (const Value* record : {&schema, &review, &idea, &edit, &bend, &key})
        EXPECT_FALSE(record->find("additionalProperties")->asBool());
    EXPECT_EQ(props.find("action")->find("description")->text(), "catalog, start, revise, finish or stop");

    // A catalog is the result's JSON text; a refusal one text item and nothing else.
    const Value catalog =
        post(R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"direct_motion","arguments":{"action":"catalog"}}})");
    const Value& result = *catalog.find("result");
    EXPECT_FALSE(result.find("isError")->asBool());
    EXPECT_TRUE(result.find("structuredContent")->find("catalog"));
    // With no board open the empty ID is left out altogether, not sent as an empty string.
    EXPECT_FALSE(result.find("structuredContent")->find("board"));
    EXPECT_EQ(result.find("content")->items()[0].find("type")->text(), "text");

    // The adjacent raw strings join into one request body. The board opened here stays open for
    // the refusals below.
    const Value start = post(R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"direct_motion",)"
                             R"("arguments":{"action":"start","goal":"見せ場","target":4}}})");
    const Value& opened = *start.find("result");
    ASSERT_FALSE(opened.find("isError")->asBool()) << *json::Encode(opened);
    // On a start the picture comes first in the content, while the board's data travels as
    // structured content.
    EXPECT_EQ(opened.find("content")->items()[0].find("mimeType")->text(), "image/png");
    EXPECT_EQ(opened.find("structuredContent")->find("round")->asInt(), 1);

    struct Case {
        const char* name;
        std::string arguments;
        std::string text;
    };
    // An empty text means the wording is not checked, only that the call is refused as a tool
    // error with a single item.
    const Case refusals[] = {
        {"a second start", R"({"action":"start","goal":"x","target":4})", "進行中の比較を終了し、ゲーム上の目的を指定してください"},
        {"an unknown field", R"({"action":"catalog","speed":3})", ""},
        {"no action", R"({"board":"x"})", ""},
        {"a review of the wrong type", R"({"action":"revise","reviews":[{"intent":"high"}]})", ""},
        {"an edit without its clip", R"({"action":"revise","ideas":[{"intent":"a","edits":[{"ticks":3}]}]})", ""},
    };
    for (const auto& c : refusals) {
        const Value r = post(R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"direct_motion","arguments":)" +
                             c.arguments + "}}");
        const Value& res = *r.find("result");
        EXPECT_TRUE(res.find("isError")->asBool()) << c.name;
        EXPECT_FALSE(res.find("structuredContent")) << c.name;
        ASSERT_EQ(res.find("content")->items().size(), 1u) << c.name;
        if (!c.text.empty()) EXPECT_EQ(res.find("content")->items()[0].find("text")->text(), c.text) << c.name;
    }
    // The ID is read from the director at this point, which also shows that the refusals left the
    // board open.
    const Value stop = post(R"({"jsonrpc":"2.0","id":6,"method":"tools/call","params":{"name":"direct_motion","arguments":)"
                            R"({"action":"stop","board":")" + d.current().board + R"("}}})");
    EXPECT_EQ(*json::Encode(*stop.find("result")->find("structuredContent")), "{}");
}

TEST(TakePreview, SheetTilesAndHeldVideoFrames) {
    fakeWindow window;
    motionDirector d(testing::FullScene(), "", window.render());
    // Filled in by hand, without a start, so that the takes' lengths can be chosen for the drawing
    // checks.
    directResult board;
    board.target = 2;
    board.board = "TESTBOARD";
    auto scene = testing::FullScene();
    for (int64_t ticks : {60, 45, 30}) {
        // Each take gets its own copy of the library, hence its own address and its own colour
        // from frameColour. The scene's library keeps its length.
        animation::Library lib = *scene.manifest.Animation;
        lib.Clip(2)->Ticks = ticks;
        auto take = describeTake(std::make_shared<const animation::Library>(lib), 2, "t");
        ASSERT_TRUE(take) << take.error().message();
        board.takes.push_back(*take);
    }
    auto pictures = d.preview({}, false, board);
    ASSERT_TRUE(pictures) << pictures.error().message();
    EXPECT_LE(window.frames.load(), 15);
    auto sheet = base::DecodePNG(pictures->png);
    ASSERT_TRUE(sheet);
    // Five samples of 240 pixels make the width, and three rows of 151 the height: a label strip
    // of 16 over a picture of 135.
    EXPECT_EQ(sheet->Width, 1200);
    EXPECT_EQ(sheet->Height, 453);
    const base::RGBA fill{29, 37, 49, 255}, white{255, 255, 255, 255};
    // Counts pure white pixels with the right and bottom bounds excluded; each comparison adds 0
    // or 1. It finds label text without depending on the exact shape of the letters.
    auto whiteIn = [&](const base::Image& img, int x0, int x1, int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += img.at(x, y) == white;
        return n;
    };
    for (size_t j = 0; j < 3; ++j)
        for (size_t l = 0; l < 5; ++l) {
            const int x = int(l) * 240, y = int(j) * 151;
            const base::RGBA want = frameColour(board.takes[j].book.get(), board.takes[j].samples[l]);
            // The middle of the picture: 16 pixels of label strip, then half of 135.
            EXPECT_EQ(sheet->at(x + 120, y + 16 + 67), want) << "take " << j << " sample " << l;
            EXPECT_EQ(sheet->at(x + 239, y + 150), want) << "the frame fills the tile";
            EXPECT_EQ(sheet->at(x + 200, y + 3), fill) << "label strip";
            EXPECT_EQ(sheet->at(x + 2, y + 8), fill) << "left of the label";
            EXPECT_GT(whiteIn(*sheet, x + 6, x + 55, y, y + 16), 20) << "the label is written";
            // The video frames carry their end mark in this part of the strip, as the last loop
            // checks, so it must stay empty on the sheet.
            EXPECT_EQ(whiteIn(*sheet, x + 76, x + 97, y, y + 16), 0) << "no end mark on the sheet";
        }

    auto frames = d.frames({}, true, board);
    ASSERT_TRUE(frames) << frames.error().message();
    // The takes last 60, 45 and 30 ticks, and the shorter ones are held until the longest is over.
    ASSERT_EQ(frames->video.size(), 60u) << "as long as the longest take";
    struct Case {
        size_t frame;
        int column;
        int64_t tick;  // shown in that column
        bool end;
    };
    // Take B has 45 ticks, so its last is 44. Frame 44 shows it without a mark, and from frame 45
    // on the same picture is held with the mark. Take A fills the video to its final frame and so
    // gets no mark.
    const Case cases[] = {
        {0, 0, 0, false},   {44, 1, 44, false}, {45, 1, 44, true}, {59, 1, 44, true},
        {29, 2, 29, false}, {30, 2, 29, true},  {59, 0, 59, false},
    };
    for (const auto& c : cases) {
        const base::Image& f = frames->video[c.frame];
        ASSERT_EQ(f.Width, 960);
        ASSERT_EQ(f.Height, 196);
        const int x = c.column * 320;
        // The middle of a 320 × 180 picture below the label strip.
        EXPECT_EQ(f.at(x + 160, 16 + 90), frameColour(board.takes[size_t(c.column)].book.get(), c.tick))
            << "frame " << c.frame << " column " << c.column;
        EXPECT_EQ(whiteIn(f, x + 76, x + 97, 0, 16) > 0, c.end) << "end mark of frame " << c.frame;
    }
}

}  // namespace
}  // namespace kubra::editor
