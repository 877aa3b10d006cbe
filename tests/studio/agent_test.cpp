/*
 * Drives an Agent from both of its sides: the user's calls in C++ and an assistant's JSON-RPC
 * calls over HTTP on the local port. A queued brief fixes an asset and its revision; a proposal
 * that names both is held in memory as a preview, and Apply writes it to the workspace. The tests
 * follow that path and check at each refusal that neither the brief nor the saved model moved. The
 * HTTP helpers need the port and token that a started server hands out, so a brief is queued and
 * the server started before they are used.
 */
#include "studio/agent.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>

#include "base/json.h"
#include "base/png.h"
#include "studio/mcp.h"
#include "studio/starter_models.h"
#include "support/http_client.h"
#include "support/raw_http.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;

namespace kubra::studio {
namespace {

using base::json::Value;

// Every test works in its own scratch workspace with its own agent. The helpers splice their
// arguments into JSON text as they are, so callers must pass valid JSON fragments.
class AgentTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = kubra::testing::FreshDir("kubra-agent");
        auto ws = Workspace::Open(root_.string());
        ASSERT_TRUE(ws) << ws.error().message();
        ws_ = *ws;
        // The listed assets are sorted by scope: one from the pack goes to tree_, any other to
        // cat_. If there were several of a kind, the last would win. The cat can be edited; the
        // tree stands for assets that must first be copied.
        for (const Asset& a : ws_->List()) (a.Scope == "pack" ? tree_ : cat_) = a;
        agent_ = std::make_unique<Agent>(ws_);
    }
    void TearDown() override {
        // The agent goes first, so that it is gone before the directory it works on is removed.
        agent_.reset();
        fs::remove_all(root_);
    }

    // The prompt has blanks around it on purpose; the test of the reading tools expects it back
    // without them.
    void startWithBrief() {
        ASSERT_TRUE(agent_->Queue(cat_.ID, "  make the ears blue  "));
        ASSERT_TRUE(agent_->Start());
        std::tie(url_, token_) = agent_->Connection();
        ASSERT_FALSE(url_.empty());
        // Skips the 17 characters of the prefix; std::stoi then reads the digits of the port and
        // stops at the first character that is not one.
        port_ = std::stoi(url_.substr(std::string("http://127.0.0.1:").size()));
    }

    // Opens a client of its own for each request, so threads can post at the same time without
    // sharing a connection.
    kubra::testing::http::Result post(const std::string& body, kubra::testing::http::Headers headers) {
        kubra::testing::http::Client cli("127.0.0.1", port_);
        return cli.Post("/mcp", headers, body, "application/json");
    }
    kubra::testing::http::Headers auth() const { return {{"Authorization", "Bearer " + token_}}; }

    // One JSON-RPC call over HTTP; the parsed response.
    Value rpc(const std::string& method, const std::string& params) {
        // The id is always 7, which lets a test check that the answer carries it back. Status 200
        // is expected even when the answer holds a JSON-RPC error or a failed tool; requests that
        // are to fail at the HTTP level go through post instead.
        auto res = post(R"({"jsonrpc":"2.0","id":7,"method":")" + method + R"(","params":)" + params + "}", auth());
        EXPECT_TRUE(res);
        if (!res) return {};
        EXPECT_EQ(res->status, 200) << res->body;
        EXPECT_EQ(res->get_header_value("Cache-Control"), "no-store");
        auto v = base::json::Parse(res->body);
        EXPECT_TRUE(v) << res->body;
        return v ? *v : Value();
    }
    // Returns the result object of a tool call. A tool that fails still has one, marked by
    // isError, while an unknown tool gives a JSON-RPC error without a result and must be tested
    // through rpc.
    Value call(const std::string& tool, const std::string& args) {
        Value v = rpc("tools/call", R"({"name":")" + tool + R"(","arguments":)" + args + "}");
        const Value* result = v.find("result");
        EXPECT_TRUE(result) << *base::json::Encode(v);
        return result ? *result : Value();
    }
    // A missing isError counts as success.
    static bool isError(const Value& result) {
        const Value* e = result.find("isError");
        return e && e->asBool();
    }
    // Looks at the first content entry alone and gives an empty string when that is not text, as
    // with an image. The callers use it for error messages and for text results.
    static std::string firstText(const Value& result) {
        const Value* c = result.find("content");
        if (!c || c->items().empty()) return "";
        const Value* t = c->items()[0].find("text");
        return t ? t->text() : "";
    }
    // Loads the model through the workspace on every call, so it tells what is saved and not what
    // the agent holds as a preview.
    std::string catRevision() const { return ws_->Load(cat_.ID)->Revision(); }
    // Takes ID and base from the brief as it is at the time of the call. Arguments built earlier
    // go stale once another brief is queued.
    std::string editArgs(const std::string& ops) const {
        const Brief b = agent_->Current();
        return R"({"brief_id":")" + b.ID + R"(","base_revision":")" + b.Base + R"(","operations":)" + ops + "}";
    }

    fs::path root_;
    std::shared_ptr<Workspace> ws_;
    Asset cat_, tree_;
    std::unique_ptr<Agent> agent_;
    std::string url_, token_;
    int port_ = 0;
};

TEST_F(AgentTest, QueueChecksThePromptAndKeepsOneBrief) {
    const std::string kanji = "猫";
    // The character takes three bytes in UTF-8, so 3200 of them are 9600 bytes. A limit counted in
    // bytes would refuse the first case.
    std::string longest;
    for (int i = 0; i < 3200; ++i) longest += kanji;
    struct Case {
        const char* name;
        std::string prompt;
        bool ok;
    };
    const Case cases[] = {
        {"3200 code points", longest, true},
        {"3201 code points", longest + kanji, false},
        {"only spaces", " \t\n ", false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        // The first case leaves a pending brief behind. Without this call the next prompt would be
        // refused for that brief and not for its own length.
        agent_->Discard();
        auto r = agent_->Queue(cat_.ID, c.prompt);
        EXPECT_EQ(bool(r), c.ok) << c.name;
        if (!r) {
            EXPECT_EQ(r.error().message(), "enter a prompt of 1 to 3200 characters") << c.name;
        }
    }

    agent_->Discard();
    ASSERT_TRUE(agent_->Queue(cat_.ID, "  tidy the tail \n"));
    const Brief first = agent_->Current();
    EXPECT_EQ(first.Prompt, "tidy the tail");
    EXPECT_EQ(first.Status, "queued");
    EXPECT_EQ(first.Base, catRevision());
    EXPECT_EQ(first.ID.size(), 32u);

    // The pending brief wins over the new prompt, and the refusal must leave its ID, prompt and
    // status as they were.
    auto again = agent_->Queue(cat_.ID, "something else");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message(), "discard or apply the pending request first");
    EXPECT_TRUE(agent_->Current() == first) << "a refused queue changed the brief";

    agent_->Discard();
    auto pack = agent_->Queue(tree_.ID, "grow");
    ASSERT_FALSE(pack);
    EXPECT_EQ(pack.error().message(), "copy this pack asset into a project before requesting changes");
    // Nothing was pending when the pack asset was refused, so an empty status shows that the
    // attempt left no half-made brief.
    EXPECT_EQ(agent_->Current().Status, "");
}

TEST_F(AgentTest, GuardAnswersWithExactStatusesAndBodies) {
    startWithBrief();
    std::string wrongToken = token_;
    // Changes one character and keeps the length, so the whole token has to be compared for this
    // to be refused.
    wrongToken[0] = wrongToken[0] == 'a' ? 'b' : 'a';
    std::string upperToken = token_;
    // The cast to unsigned char is needed because std::toupper is undefined for negative values
    // other than EOF.
    for (auto& ch : upperToken) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    if (upperToken == token_) upperToken[0] = 'A';  // a token of digits only

    struct Case {
        const char* name;
        std::string path;
        kubra::testing::http::Headers headers;
        int status;
        const char* body;
    };
    const std::string port = std::to_string(port_);
    // The cases also fix the order of the checks. A wrong host or path gives 404 even with the
    // right token, and an Origin gives 403 even when the token is missing, so host and path come
    // first, then the origin, then the token. Even an Origin of "null" or of the server's own
    // address is refused.
    const Case cases[] = {
        {"host name instead of the address", "/mcp", {{"Host", "localhost:" + port}, {"Authorization", "Bearer " + token_}}, 404, "404 page not found\n"},
        {"trailing slash", "/mcp/", {{"Authorization", "Bearer " + token_}}, 404, "404 page not found\n"},
        {"other path", "/", {{"Authorization", "Bearer " + token_}}, 404, "404 page not found\n"},
        {"origin before the token", "/mcp", {{"Origin", "http://127.0.0.1:" + port}}, 403, "browser origins are not allowed\n"},
        {"origin with the token", "/mcp", {{"Origin", "null"}, {"Authorization", "Bearer " + token_}}, 403, "browser origins are not allowed\n"},
        {"no token", "/mcp", {}, 401, "missing or invalid workspace token\n"},
        {"wrong token of the same length", "/mcp", {{"Authorization", "Bearer " + wrongToken}}, 401, "missing or invalid workspace token\n"},
        {"token in other letter case", "/mcp", {{"Authorization", "Bearer " + upperToken}}, 401, "missing or invalid workspace token\n"},
        {"token without the scheme", "/mcp", {{"Authorization", token_}}, 401, "missing or invalid workspace token\n"},
    };
    // The body is a valid ping in all cases, so the refusals come from the address and headers
    // alone.
    const std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
    for (const auto& c : cases) {
        kubra::testing::http::Client cli("127.0.0.1", port_);
        auto res = cli.Post(c.path, c.headers, ping, "application/json");
        ASSERT_TRUE(res) << c.name;
        EXPECT_EQ(res->status, c.status) << c.name;
        EXPECT_EQ(res->body, c.body) << c.name;
        EXPECT_EQ(res->get_header_value("Content-Type"), "text/plain; charset=utf-8") << c.name;
    }
}

TEST_F(AgentTest, SpeaksJsonRpcWithoutSessions) {
    startWithBrief();
    struct Version {
        const char* asked;
        const char* answered;
    };
    // A version the server knows is answered with itself; an unknown one such as 1999-01-01 is
    // answered with 2025-11-25, and the client decides whether to go on.
    for (const Version& v : {Version{"2025-06-18", "2025-06-18"}, Version{"2024-11-05", "2024-11-05"},
                             Version{"1999-01-01", "2025-11-25"}}) {
        Value r = rpc("initialize", std::string(R"({"protocolVersion":")") + v.asked +
                                        R"(","capabilities":{},"clientInfo":{"name":"t","version":"1"}})");
        const Value* result = r.find("result");
        ASSERT_TRUE(result);
        EXPECT_EQ(result->find("protocolVersion")->text(), v.answered);
        EXPECT_EQ(result->find("serverInfo")->find("name")->text(), "kubra-editor-studio");
        EXPECT_EQ(result->find("serverInfo")->find("version")->text(), "0.2.0");
        EXPECT_TRUE(result->find("capabilities")->find("tools"));
        EXPECT_EQ(r.find("id")->text(), "7");
    }

    // A message without an id is a notification and has no JSON-RPC answer, so the server just
    // accepts it with 202 and an empty body.
    auto note = post(R"({"jsonrpc":"2.0","method":"notifications/initialized"})", auth());
    ASSERT_TRUE(note);
    EXPECT_EQ(note->status, 202);
    EXPECT_EQ(note->body, "");

    EXPECT_EQ(*base::json::Encode(*rpc("ping", "{}").find("result")), "{}");
    // An unknown method is a JSON-RPC error inside a 200 answer, unlike the malformed requests
    // below, which get 400.
    EXPECT_EQ(rpc("resources/list", "{}").find("error")->find("code")->asInt(), -32601);

    struct Bad {
        const char* body;
        int64_t code;
    };
    // Text that is not JSON gives -32700. JSON that is no single valid request gives -32600: a
    // batch in an array, another protocol version, or an object without version and method.
    for (const Bad& b : {Bad{"{not json", -32700}, Bad{R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])", -32600},
                         Bad{R"({"jsonrpc":"1.0","id":1,"method":"ping"})", -32600}, Bad{R"({"id":1})", -32600}}) {
        auto res = post(b.body, auth());
        ASSERT_TRUE(res) << b.body;
        EXPECT_EQ(res->status, 400) << b.body;
        auto v = base::json::Parse(res->body);
        ASSERT_TRUE(v) << res->body;
        EXPECT_EQ(v->find("error")->find("code")->asInt(), b.code) << b.body;
    }

    kubra::testing::http::Client cli("127.0.0.1", port_);
    auto get = cli.Get("/mcp", auth());
    ASSERT_TRUE(get);
    EXPECT_EQ(get->status, 405);
    EXPECT_EQ(get->get_header_value("Allow"), "POST");

    // One byte past the limit. The body is blank and would fail as JSON too, so 413 shows that the
    // size is judged before parsing.
    std::string big(kMaxRequestBytes + 1, ' ');
    auto tooBig = post(big, auth());
    ASSERT_TRUE(tooBig);
    EXPECT_EQ(tooBig->status, 413);
}

TEST_F(AgentTest, ListsToolsWithSchemasFromTheirRecords) {
    startWithBrief();
    Value r = rpc("tools/list", "{}");
    const Value* tools = r.find("result")->find("tools");
    ASSERT_TRUE(tools);
    std::vector<std::string> names;
    for (const Value& t : tools->items()) names.push_back(t.find("name")->text());
    // The order is part of the check, and the lines below pick tools by their index in this list.
    EXPECT_EQ(names, (std::vector<std::string>{"read_active_brief", "inspect_selected_asset", "inspect_front_patch",
                                               "inspect_surface", "submit_proposal"}));
    const Value& patch = tools->items()[2];
    // Compared as encoded text, so the order of the keys counts as well as their content.
    EXPECT_EQ(*base::json::Encode(*patch.find("inputSchema")),
              R"({"type":"object","properties":{"x":{"type":"integer"},"z":{"type":"integer"},)"
              R"("width":{"type":"integer"},"height":{"type":"integer"}},"required":["x","z","width","height"],)"
              R"("additionalProperties":false})");
    const Value& submit = *tools->items()[4].find("inputSchema");
    EXPECT_EQ(*base::json::Encode(*submit.find("required")), R"(["brief_id","base_revision","operations"])");
    const Value* op = submit.find("properties")->find("operations")->find("items");
    ASSERT_TRUE(op);
    // Only the kind is required, because the kinds need different fields: a set has one cell, a
    // fill has two corners.
    EXPECT_EQ(*base::json::Encode(*op->find("required")), R"(["kind"])");
    EXPECT_EQ(op->find("properties")->find("kind")->find("description")->text(), "set, erase, fill, or material");
    EXPECT_TRUE(submit.find("properties")->find("selected_board")->find("description"));

    // Results are described too: keys that may be left out are not required.
    EXPECT_EQ(*base::json::Encode(*tools->items()[0].find("outputSchema")->find("required")),
              R"(["brief_id","prompt","asset_name","base_revision","status"])");
    const Value& patchOut = *patch.find("outputSchema");
    EXPECT_EQ(*base::json::Encode(*patchOut.find("required")), R"(["base_revision","patch_x_z_width_height","front_cells"])");
    EXPECT_EQ(patchOut.find("properties")->find("patch_x_z_width_height")->find("maxItems")->asInt(), 4);
}

TEST_F(AgentTest, ReadingToolsAnswerAboutTheBriefAndItsAsset) {
    // Set before the brief is queued, since the brief is expected to carry the preset.
    ASSERT_TRUE(ws_->SetArtPreset(cat_.ID, "character"));
    startWithBrief();
    const Brief b = agent_->Current();
    EXPECT_EQ(b.ArtPreset, "character");

    Value brief = call("read_active_brief", "{}");
    ASSERT_FALSE(isError(brief)) << firstText(brief);
    const Value* s = brief.find("structuredContent");
    EXPECT_EQ(s->find("brief_id")->text(), b.ID);
    EXPECT_EQ(s->find("prompt")->text(), "make the ears blue");
    EXPECT_EQ(s->find("asset_name")->text(), "Harbor Cat");
    EXPECT_EQ(s->find("base_revision")->text(), b.Base);
    EXPECT_EQ(s->find("status")->text(), "queued");
    EXPECT_EQ(s->find("art_preset")->text(), "character");
    EXPECT_NE(s->find("art_guidance")->text().find("inspect_front_patch"), std::string::npos);
    // Clients that read only text content still get the full answer, because the structured result
    // is repeated there as JSON.
    EXPECT_EQ(firstText(brief), *base::json::Encode(*s)) << "a result without content of its own repeats it as text";

    const voxel::Document cat = *ws_->Load(cat_.ID);
    Value asset = call("inspect_selected_asset", "{}");
    ASSERT_FALSE(isError(asset)) << firstText(asset);
    // Here the text is the complete encoded model, and the structured part beside it is a summary.
    EXPECT_EQ(firstText(asset), *cat.Encode());
    const Value* summary = asset.find("structuredContent");
    EXPECT_EQ(summary->find("voxel_count")->asInt(), int64_t(cat.Cells.size()));
    EXPECT_EQ(*base::json::Encode(*summary->find("size")), "[16,16,16]");
    EXPECT_EQ(summary->find("palette")->items().size(), cat.Palette.size());
    // The key is present exactly when the model names materials; it is left out rather than sent
    // empty.
    EXPECT_EQ(summary->find("materials") != nullptr, cat.MaterialNames().has_value());

    // The whole front face: every entry is the cell of least Y in its column, in Z then X order.
    Value patch = call("inspect_front_patch", R"({"x":0,"z":0,"width":16,"height":16})");
    ASSERT_FALSE(isError(patch)) << firstText(patch);
    const Value* cells = patch.find("structuredContent")->find("front_cells");
    ASSERT_FALSE(cells->items().empty());
    // Counts the occupied columns and serves as the index of the next expected entry. A column
    // with cells at y 2 and y 7 gives one entry, for y 2, and a column without cells gives none.
    int64_t columns = 0;
    for (int64_t z = 0; z < 16; ++z)
        for (int64_t x = 0; x < 16; ++x)
            for (int64_t y = 0; y < 16; ++y)
                if (cat.Cells.contains({x, y, z})) {
                    // Checked before indexing, so a list that is too short fails the test instead
                    // of being read past its end.
                    ASSERT_LT(size_t(columns), cells->items().size());
                    const Value& e = cells->items()[size_t(columns++)];
                    EXPECT_EQ(*base::json::Encode(*e.find("at")), "[" + std::to_string(x) + "," + std::to_string(y) +
                                                                      "," + std::to_string(z) + "]");
                    EXPECT_EQ(e.find("color")->asInt(), cat.Cells.get({x, y, z}));
                    break;
                }
    // The loop proves that each expected entry is there; equal counts prove that there are no
    // others.
    EXPECT_EQ(size_t(columns), cells->items().size());

    // With no operations the trial is the saved model itself, so its revision must equal the
    // brief's base.
    Value surface = call("inspect_surface", editArgs("[]"));
    ASSERT_FALSE(isError(surface)) << firstText(surface);
    EXPECT_EQ(surface.find("structuredContent")->find("revision")->text(), b.Base);
    EXPECT_FALSE(surface.find("structuredContent")->find("truncated")->asBool());
}

// Every inspection answers about the file as it is at that moment, however often the same
// file was inspected before: a model rewritten in place under the brief is refused, its old
// bytes written back are answered as at first, and a brief queued on the new model sees it.
TEST_F(AgentTest, InspectionFollowsTheModelFileAsItIsNow) {
    startWithBrief();
    const std::string path = *ws_->Path(cat_.ID);
    const voxel::Document cat = *ws_->Load(cat_.ID);
    voxel::Document recoloured = cat;
    const voxel::Pos at = (*cat.Cells.begin()).first;
    // Picks a colour that differs from the present one, so the bytes and the revision are sure to
    // change.
    recoloured.Cells.set(at, cat.Cells.get(at) == 1 ? 2 : 1);
    // Writes the file behind the workspace's back. The stream is a temporary and closes at the end
    // of the statement, so the bytes are in the file before the next inspection.
    const auto write = [&](const std::string& bytes) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    };
    const auto inspect = [&] { return call("inspect_selected_asset", "{}"); };

    for (int i = 0; i < 2; ++i) EXPECT_EQ(firstText(inspect()), *cat.Encode());
    write(*recoloured.Encode());
    Value stale = inspect();
    EXPECT_TRUE(isError(stale));
    EXPECT_EQ(firstText(stale), "the asset changed; ask the user to discard and requeue");
    // Putting the old bytes back makes the brief valid again, so the check must rest on the
    // content; a test of the modification time alone would still refuse.
    write(*cat.Encode());
    Value back = inspect();
    ASSERT_FALSE(isError(back)) << firstText(back);
    EXPECT_EQ(firstText(back), *cat.Encode());

    write(*recoloured.Encode());
    agent_->Discard();
    ASSERT_TRUE(agent_->Queue(cat_.ID, "again"));
    Value fresh = inspect();
    ASSERT_FALSE(isError(fresh)) << firstText(fresh);
    EXPECT_EQ(firstText(fresh), *recoloured.Encode());
    // The new brief was queued after the rewrite, so its base is the new revision and the model
    // that was refused as stale is now answered.
    EXPECT_EQ(fresh.find("structuredContent")->find("base_revision")->text(), recoloured.Revision());

    // An unreadable model must give the workspace's own load error, even though an earlier version
    // of the file was answered just before.
    write("{broken");
    Value broken = inspect();
    EXPECT_TRUE(isError(broken));
    EXPECT_EQ(firstText(broken), ws_->Load(cat_.ID).error().message());
}

TEST_F(AgentTest, AssistantsInspectingAtOnceAllGetTheWholeAnswer) {
    startWithBrief();
    // Handle is called directly, without HTTP, so the threads meet in the tool code itself.
    const auto mcp = agent_->mcpServer(token_);
    const std::string body =
        R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"inspect_selected_asset","arguments":{}}})";
    const std::string expected = mcp->Handle(body).Body;
    // Makes sure the reference answer holds the whole model. An error text would also equal itself
    // in all 160 calls and prove nothing.
    ASSERT_NE(expected.find(base::json::Encode(Value::string(*ws_->Load(cat_.ID)->Encode())).value()), std::string::npos);
    std::atomic<int> wrong{0};
    {
        // The threads are joined when this inner block ends, so the count is final when it is read
        // below.
        std::vector<std::jthread> assistants;
        for (int t = 0; t < 8; ++t)
            assistants.emplace_back([&] {
                for (int i = 0; i < 20; ++i)
                    if (mcp->Handle(body).Body != expected) ++wrong;
            });
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(AgentTest, BadArgumentsGiveErrorResultsAndChangeNothing) {
    startWithBrief();
    const std::string before = catRevision();
    // A copy of the whole brief, compared after each case, so a change to any compared field would
    // show and not just one to the status.
    const Brief brief = agent_->Current();
    std::string tooMany = "[";
    // All 1025 operations are valid in themselves and set the same cell, so the batch is refused
    // for its size alone.
    for (int i = 0; i < 1025; ++i) tooMany += std::string(i ? "," : "") + R"({"kind":"set","at":[0,0,0],"color":1})";
    tooMany += "]";
    // With x at the largest int64_t, x + width does not fit the type. The range check must refuse
    // such values without relying on that sum.
    const std::string huge = std::to_string(std::numeric_limits<int64_t>::max());
    struct Case {
        const char* name;
        const char* tool;
        std::string args;
        std::string message;  // empty: any message
    };
    // The grid is 16 cells wide, so x 1 with width 16 would end at 17. Width 33 breaks the limit
    // per axis whatever the size of the asset.
    const std::string patchMsg = "front patch must fit inside the asset and be 1..32 cells per axis";
    // The page cases insert their key at position 1, just after the opening brace, which gives
    // {"surface_page":-1,"brief_id":... and leaves the rest valid. The cases with the wrong brief
    // or a named board spell out their arguments because editArgs fills in the current ones and no
    // board.
    const Case cases[] = {
        {"string for an integer", "inspect_front_patch", R"({"x":"0","z":0,"width":1,"height":1})", ""},
        {"missing key", "inspect_front_patch", R"({"x":0,"z":0,"width":1})", ""},
        {"unknown key", "read_active_brief", R"({"path":"/etc/passwd"})", ""},
        {"null key", "inspect_front_patch", R"({"x":null,"z":0,"width":1,"height":1})", ""},
        {"negative x", "inspect_front_patch", R"({"x":-1,"z":0,"width":1,"height":1})", patchMsg},
        {"width 0", "inspect_front_patch", R"({"x":0,"z":0,"width":0,"height":1})", patchMsg},
        {"width 33", "inspect_front_patch", R"({"x":0,"z":0,"width":33,"height":1})", patchMsg},
        {"one past the edge", "inspect_front_patch", R"({"x":1,"z":0,"width":16,"height":1})", patchMsg},
        {"x that would overflow", "inspect_front_patch", R"({"x":)" + huge + R"(,"z":0,"width":2,"height":1})", patchMsg},
        {"z that would overflow", "inspect_front_patch", R"({"x":0,"z":)" + huge + R"(,"width":1,"height":32})", patchMsg},
        {"operations not a list", "submit_proposal", editArgs(R"({"kind":"set"})"), ""},
        {"oversized batch", "submit_proposal", editArgs(tooMany), "expected bounded operations array"},
        {"cell outside the grid", "submit_proposal", editArgs(R"([{"kind":"set","at":[99,0,0],"color":1}])"), ""},
        {"unknown kind", "inspect_surface", editArgs(R"([{"kind":"paint","at":[0,0,0],"color":1}])"), ""},
        {"wrong brief", "submit_proposal", R"({"brief_id":"0123","base_revision":")" + brief.Base +
                                               R"(","operations":[{"kind":"set","at":[0,0,0],"color":1}]})",
         "brief ID or asset revision changed"},
        {"named board", "submit_proposal", R"({"brief_id":")" + brief.ID + R"(","base_revision":")" + brief.Base +
                                               R"(","operations":[],"selected_board":"b1"})",
         "選定済みの比較 ID と空の操作リストが必要です"},
        {"no changes", "submit_proposal", editArgs("[]"), "proposal has no changes"},
        {"negative page", "inspect_surface", editArgs("[]").insert(1, R"("surface_page":-1,)"), ""},
        {"page that would overflow", "inspect_surface", editArgs("[]").insert(1, R"("surface_page":)" + huge + ","), ""},
        {"page as text", "inspect_surface", editArgs("[]").insert(1, R"("surface_page":"2",)"), ""},
    };
    for (const auto& c : cases) {
        // Bad arguments come back as a failed result with a text the assistant can read, not as a
        // JSON-RPC error. call checks that a result exists.
        Value r = call(c.tool, c.args);
        EXPECT_TRUE(isError(r)) << c.name;
        EXPECT_FALSE(firstText(r).empty()) << c.name;
        if (!c.message.empty()) {
            EXPECT_EQ(firstText(r), c.message) << c.name;
        }
        EXPECT_TRUE(agent_->Current() == brief) << c.name << ": the brief changed";
        EXPECT_EQ(catRevision(), before) << c.name << ": the asset changed";
    }
    // A tool that does not exist is an error of the protocol, so the answer has an error with code
    // -32602 and no result.
    Value unknown = rpc("tools/call", R"({"name":"delete_everything","arguments":{}})");
    EXPECT_EQ(unknown.find("error")->find("code")->asInt(), -32602);
}

TEST_F(AgentTest, ProposalIsStagedThenAppliedByTheUser) {
    startWithBrief();
    const std::string before = catRevision();
    // Paint one occupied cell another colour.
    const voxel::Document cat = *ws_->Load(cat_.ID);
    // Recolouring a cell that is already filled changes exactly one voxel, which the count below
    // relies on.
    const auto [pos, color] = *cat.Cells.begin();
    const int64_t other = color == 1 ? 2 : 1;
    const std::string ops = R"([{"kind":"set","at":[)" + std::to_string(pos.X) + "," + std::to_string(pos.Y) + "," +
                            std::to_string(pos.Z) + R"(],"color":)" + std::to_string(other) + "}]";

    Value r = call("submit_proposal", editArgs(ops));
    ASSERT_FALSE(isError(r)) << firstText(r);
    const Value* s = r.find("structuredContent");
    EXPECT_EQ(s->find("changed_voxels")->asInt(), 1);
    EXPECT_FALSE(s->find("applied")->asBool());
    // The picture comes first in the content, so firstText would be empty for a successful
    // proposal.
    const Value& image = r.find("content")->items()[0];
    EXPECT_EQ(image.find("type")->text(), "image");
    EXPECT_EQ(image.find("mimeType")->text(), "image/png");

    const Brief b = agent_->Current();
    EXPECT_EQ(b.Status, "proposed");
    EXPECT_EQ(b.Changed, 1);
    ASSERT_TRUE(b.Preview);
    // The revision told to the assistant is the one in the brief, and after Apply the saved model
    // must have it too.
    EXPECT_EQ(b.Result, s->find("result_revision")->text());
    EXPECT_EQ(b.Preview->Cells.get(pos), other);
    EXPECT_EQ(catRevision(), before) << "a proposal wrote to the workspace";

    // While proposed, reading still works and trying refuses.
    EXPECT_EQ(call("read_active_brief", "{}").find("structuredContent")->find("status")->text(), "proposed");
    // The same arguments worked a moment ago; they are refused now because the brief already has
    // its proposal.
    Value second = call("submit_proposal", editArgs(ops));
    EXPECT_EQ(firstText(second), "brief ID or asset revision changed");

    ASSERT_TRUE(agent_->Apply());
    EXPECT_EQ(catRevision(), b.Result);
    EXPECT_EQ(agent_->Current().Status, "applied");
    // Applying drops the preview and ends the request: the assistant finds no active brief, and a
    // second Apply has nothing to write.
    EXPECT_FALSE(agent_->Current().Preview);
    EXPECT_EQ(firstText(call("read_active_brief", "{}")), "there is no active GUI request");
    auto noMore = agent_->Apply();
    ASSERT_FALSE(noMore);
    EXPECT_EQ(noMore.error().message(), "no proposal to apply");

    // A new brief replaces the applied one.
    ASSERT_TRUE(agent_->Queue(cat_.ID, "next"));
    EXPECT_EQ(agent_->Current().Base, b.Result);
}

TEST_F(AgentTest, StaleProposalFailsOnApplyAndOverwritesNothing) {
    startWithBrief();
    const Brief queued = agent_->Current();
    Value r = call("submit_proposal", editArgs(R"([{"kind":"set","at":[0,0,0],"color":1}])"));
    ASSERT_FALSE(isError(r)) << firstText(r);

    // The user saves other work on the asset after the brief was queued.
    voxel::Document mine = *ws_->Load(cat_.ID);
    ASSERT_TRUE(mine.Apply(std::vector<voxel::Op>{{.Kind = "set", .At = {15, 15, 15}, .Color = 2}}));
    // Saving with the brief's base succeeds because the proposal has written nothing. From here on
    // the saved revision differs from that base, which is why Apply must fail.
    ASSERT_TRUE(ws_->Save(cat_.ID, mine, queued.Base));

    auto applied = agent_->Apply();
    EXPECT_FALSE(applied);
    EXPECT_EQ(catRevision(), mine.Revision()) << "the stale proposal overwrote newer work";
    // The failed Apply keeps the proposal and its preview, so the user still has it and decides
    // what to do with it.
    EXPECT_EQ(agent_->Current().Status, "proposed");
    EXPECT_TRUE(agent_->Current().Preview);
}

TEST_F(AgentTest, StoppedServerRefusesItsTools) {
    startWithBrief();
    const std::string oldToken = token_;
    const int oldPort = port_;
    ASSERT_TRUE(agent_->Stop());
    EXPECT_EQ(agent_->Connection(), (std::pair<std::string, std::string>{}));
    // A server object made with the old token stands for a connection that outlives Stop. The
    // brief is still queued, so the refusal comes from the stopped connection and not from a
    // missing request.
    auto orphan = agent_->mcpServer(oldToken);
    auto reply = orphan->Handle(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"read_active_brief"}})");
    EXPECT_NE(reply.Body.find("MCP connection was stopped"), std::string::npos) << reply.Body;

    // A restart hands out a new token and perhaps another port, so both are read again; the old
    // token is then tried on the new server.
    ASSERT_TRUE(agent_->Start());
    std::tie(url_, token_) = agent_->Connection();
    EXPECT_NE(token_, oldToken);
    port_ = std::stoi(url_.substr(std::string("http://127.0.0.1:").size()));
    auto res = post(R"({"jsonrpc":"2.0","id":1,"method":"ping"})", {{"Authorization", "Bearer " + oldToken}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 401);
    (void)oldPort;
}

TEST_F(AgentTest, SurfacePageComparesTheTrialWithTheSavedModel) {
    startWithBrief();
    const std::string before = catRevision();
    // Asking for a page adds a surface sheet to the answer, and the candidates list is then empty.
    // The edit is a trial: the saved revision is checked below to be the same as before.
    Value r = call("inspect_surface", R"({"brief_id":")" + agent_->Current().ID + R"(","base_revision":")" +
                                          agent_->Current().Base +
                                          R"(","operations":[{"kind":"set","at":[0,0,0],"color":1}],"surface_page":1})");
    ASSERT_FALSE(isError(r)) << firstText(r);
    const Value& image = r.find("content")->items()[0];
    EXPECT_EQ(image.find("type")->text(), "image");
    const Value* sheet = r.find("structuredContent")->find("surface");
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->find("page")->asInt(), 1);
    EXPECT_TRUE(sheet->find("delta")) << "a trial edit is compared with the saved model";
    EXPECT_TRUE(r.find("structuredContent")->find("candidates")->items().empty());
    EXPECT_EQ(catRevision(), before);

    // A page past the last one is an error, not an empty sheet.
    Value far = call("inspect_surface", R"({"brief_id":")" + agent_->Current().ID + R"(","base_revision":")" +
                                            agent_->Current().Base + R"(","operations":[],"surface_page":9000})");
    EXPECT_TRUE(isError(far));
}

TEST_F(AgentTest, RacingProposalsStageExactlyOne) {
    startWithBrief();
    // Built once before the threads start, so all clients name the same brief and base and compete
    // for it.
    const std::string args = editArgs(R"([{"kind":"set","at":[0,0,0],"color":1}])");
    constexpr int kClients = 8;
    // The vector has its full size before the threads start and each writes its own element, so it
    // needs no lock.
    std::vector<Value> results(kClients);
    {
        std::vector<std::jthread> clients;
        for (int i = 0; i < kClients; ++i)
            clients.emplace_back([&, i] { results[size_t(i)] = call("submit_proposal", args); });
    }
    int staged = 0;
    for (const Value& r : results) {
        if (!isError(r)) {
            ++staged;
            continue;
        }
        const std::string msg = firstText(r);
        // Which refusal a loser gets depends on when the winner staged its proposal, so both texts
        // are right.
        EXPECT_TRUE(msg == "brief is no longer pending or already has a proposal" ||
                    msg == "brief ID or asset revision changed")
            << msg;
    }
    EXPECT_EQ(staged, 1);
    EXPECT_EQ(agent_->Current().Status, "proposed");
}

TEST_F(AgentTest, OversizedHeadersAreRefusedWithoutReachingTools) {
    startWithBrief();
    kubra::testing::http::Headers headers = auth();
    // A single field of 20,000 bytes. Either outcome below is accepted, but the brief must stay
    // queued.
    headers.emplace("X-Padding", std::string(20'000, 'a'));
    auto res = post(R"({"jsonrpc":"2.0","id":1,"method":"ping"})", headers);
    // The server either answers with a client error or drops the connection.
    if (res) {
        EXPECT_GE(res->status, 400);
    }
    EXPECT_EQ(agent_->Current().Status, "queued");
    kubra::testing::http::Headers many = auth();
    // Six fields of 3000 bytes come to 18,000 together, though each is much shorter than the one
    // above. It is their sum that is refused, and here the answer is fixed at 431.
    for (int i = 0; i < 6; ++i) many.emplace("X-Padding-" + std::to_string(i), std::string(3000, 'a'));
    auto sum = post(R"({"jsonrpc":"2.0","id":1,"method":"ping"})", many);
    ASSERT_TRUE(sum);
    EXPECT_EQ(sum->status, 431);
    EXPECT_EQ(sum->body, "431 Request Header Fields Too Large\n");
    EXPECT_EQ(sum->get_header_value("Content-Type"), "text/plain; charset=utf-8");
    // And it still serves others.
    EXPECT_TRUE(rpc("ping", "{}").find("result"));
}

TEST_F(AgentTest, ModelTextIsSentUpTo3000Cells) {
    using voxel::Op;
    // One model on each side of the limit: 3000 cells are still written out, 3001 are not.
    for (const size_t cells : {size_t(3000), size_t(3001)}) {
        voxel::Document doc = *voxel::New(16, 16, 16);
        std::vector<Op> ops = {
            {.Kind = "fill", .At = {0, 0, 0}, .To = {15, 15, 10}, .Color = 1},   // 2816
            {.Kind = "fill", .At = {0, 0, 11}, .To = {15, 10, 11}, .Color = 1},  // 176
            {.Kind = "fill", .At = {0, 11, 11}, .To = {7, 11, 11}, .Color = 1},  // 8
        };
        if (cells == 3001) ops.push_back({.Kind = "set", .At = {8, 11, 11}, .Color = 2});
        ASSERT_TRUE(doc.Apply(ops));
        ASSERT_EQ(doc.Cells.size(), cells);
        auto asset = ws_->ImportProjectAsset("Harbor Lab", "Block " + std::to_string(cells), *doc.Encode());
        ASSERT_TRUE(asset) << asset.error().message();
        // The brief of the round before is still queued and would block the next one.
        agent_->Discard();
        ASSERT_TRUE(agent_->Queue(asset->ID, "look"));
        // The server is started in the first round alone. The second goes on with the same port
        // and token, so the change of brief is seen over a running connection.
        if (token_.empty()) {
            ASSERT_TRUE(agent_->Start());
            std::tie(url_, token_) = agent_->Connection();
            port_ = std::stoi(url_.substr(std::string("http://127.0.0.1:").size()));
        }
        Value r = call("inspect_selected_asset", "{}");
        ASSERT_FALSE(isError(r)) << firstText(r);
        EXPECT_EQ(r.find("structuredContent")->find("voxel_count")->asInt(), int64_t(cells));
        if (cells == 3000) {
            EXPECT_EQ(firstText(r), *doc.Encode());
        } else {
            EXPECT_EQ(firstText(r), "Coordinate output disabled above 3000 voxels.");
        }
        EXPECT_FALSE(r.find("structuredContent")->find("materials")) << "all slots are matte";
    }
    auto missing = agent_->Queue("0123456789abcdef0123456789abcdef", "look");
    EXPECT_FALSE(missing);
}

TEST_F(AgentTest, BodiesPastTheLimitNeverReachTheTools) {
    startWithBrief();
    // A proposal padded past the limit: if any of it reached the protocol, the brief would
    // become proposed.
    const std::string proposal = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"submit_proposal","arguments":)" +
                                 editArgs(R"([{"kind":"set","at":[0,0,0],"color":1}])") + "}}";
    // Blanks after a JSON value are allowed, so the padded body would still be a valid proposal.
    // It is exactly one byte longer than the limit.
    const std::string padded = proposal + std::string(kMaxRequestBytes + 1 - proposal.size(), ' ');
    const std::string head = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                             "\r\nAuthorization: Bearer " + token_ + "\r\nContent-Type: application/json\r\n";
    std::string chunked;
    // Each chunk is its size in hexadecimal, a line break, the bytes and another line break; a
    // full piece of 65536 bytes starts with 10000. The chunk of size 0 added after the loop ends
    // the body.
    for (size_t at = 0; at < padded.size(); at += 65536) {
        const std::string piece = padded.substr(at, 65536);
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        chunked += size + piece + "\r\n";
    }
    chunked += "0\r\n\r\n";
    struct Case {
        const char* name;
        std::string request;
    };
    // A length in the header shows at once that the body is too big. The chunked form announces no
    // total, so the server has to count while it reads; both must end in the same refusal.
    const Case cases[] = {
        {"chunked", head + "Transfer-Encoding: chunked\r\n\r\n" + chunked},
        {"with a length", head + "Content-Length: " + std::to_string(padded.size()) + "\r\n\r\n" + padded},
    };
    for (const auto& c : cases) {
        kubra::testing::RawClient raw(port_);
        raw.send(c.request);
        const std::string res = raw.response();
        EXPECT_TRUE(res.starts_with("HTTP/1.1 413 Payload Too Large\r\n")) << c.name << ": " << res;
        EXPECT_NE(res.find("Cache-Control: no-store\r\n"), std::string::npos) << c.name;
        EXPECT_NE(res.find("Content-Length: 0\r\n"), std::string::npos) << c.name;
        EXPECT_EQ(agent_->Current().Status, "queued") << c.name << ": part of the body reached the tools";
    }
    // The same proposal within the limit is taken, so the refusals above were the limit's.
    auto res = post(proposal, auth());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(agent_->Current().Status, "proposed");
}

TEST_F(AgentTest, TheGuardAnswersBeforeABodyIsRead) {
    startWithBrief();
    // A request without the token that announces a body far past the limit is refused for the
    // token, from its header alone.
    kubra::testing::RawClient raw(port_);
    // No byte of the announced body is ever sent. A server that waited for the body before
    // checking the token could not give this answer.
    ASSERT_TRUE(raw.send("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                         "\r\nContent-Type: application/json\r\nContent-Length: 100000000\r\n\r\n"));
    const std::string res = raw.response();
    EXPECT_TRUE(res.starts_with("HTTP/1.1 401 Unauthorized\r\n")) << res;
    EXPECT_TRUE(res.ends_with("\r\n\r\nmissing or invalid workspace token\n")) << res;
    EXPECT_TRUE(raw.closedQuietly());
}

TEST_F(AgentTest, TwoHostFieldsAreRefusedEvenWhenTheFirstIsRight) {
    startWithBrief();
    const std::string host = "127.0.0.1:" + std::to_string(port_);
    const std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
    // The second field is once a different host and once the same one. Token and body are valid
    // both times, so the repeated field alone is the reason for the 400; taking the first or the
    // last value would let one of the requests through.
    for (const std::string second : {"localhost:" + std::to_string(port_), host}) {
        kubra::testing::RawClient raw(port_);
        ASSERT_TRUE(raw.send("POST /mcp HTTP/1.1\r\nHost: " + host + "\r\nHost: " + second + "\r\nAuthorization: Bearer " +
                             token_ + "\r\nContent-Type: application/json\r\nContent-Length: " +
                             std::to_string(ping.size()) + "\r\n\r\n" + ping));
        const std::string res = raw.response();
        EXPECT_TRUE(res.starts_with("HTTP/1.1 400 Bad Request\r\n")) << second << ": " << res;
        EXPECT_TRUE(raw.closedQuietly()) << second;
    }
}

}  // namespace
}  // namespace kubra::studio
