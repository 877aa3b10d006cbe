// The assistant link in the running window, driven by mouse and key events: the agent
// settings start the server, copy the client configuration through the engine's clipboard
// and send the prompt; an assistant on the official SDK client reads the brief and
// proposes; the window compares and applies. Then the stop, which must not wait on
// pictures the window would have to draw.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <future>
#include <semaphore>
#include <thread>

#include "../engine/headless.h"
#include "support/http_client.h"
#include "base/json.h"
#include "editor/shell/frame_loop.h"
#include "editor/shell/game_request.h"
#include "editor/shell/workbench.h"
#include "fixture.h"
#include "window_session.h"

namespace kubra::editor {
namespace {

using base::json::Value;
using kubra::testing::key;
using kubra::testing::mouseButton;
using kubra::testing::moveMouse;
using kubra::testing::scriptedGame;

void typeText(std::vector<step>& steps, const std::string& text) {
    steps.push_back([text] {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        std::snprintf(e.text.text, sizeof e.text.text, "%s", text.c_str());
        SDL_PushEvent(&e);
    });
}

// Control, the key and their releases, all within one frame.
void quickCtrlKey(SDL_Scancode k) {
    key(SDL_SCANCODE_LCTRL, true);
    key(k, true);
    key(k, false);
    key(SDL_SCANCODE_LCTRL, false);
}

int portOf(const std::string& url) {
    const std::string head = "http://127.0.0.1:";
    EXPECT_TRUE(url.starts_with(head) && url.ends_with("/mcp")) << url;
    return std::stoi(url.substr(head.size()));
}

// The status of one JSON-RPC call to the server at port, or -1 when nothing answered.
int rpcStatus(int port, const std::string& token, const std::string& body = R"({"jsonrpc":"2.0","id":1,"method":"ping"})") {
    kubra::testing::http::Client cli("127.0.0.1", port);
    cli.set_read_timeout(2, 0);
    auto res = cli.Post("/mcp", {{"Authorization", "Bearer " + token}}, body, "application/json");
    return res ? res->status : -1;
}

// Runs the SDK client of tests/mcp with the configuration; its one line of output.
Value assistant(const std::filesystem::path& config, const std::string& ops = "") {
    const std::string script = std::string(KUBRA_TEST_DATA) + "/../mcp/window_client.mjs";
    std::string command = "node '" + script + "' '" + config.string() + "'";
    if (!ops.empty()) command += " '" + ops + "'";
    FILE* p = ::popen(command.c_str(), "r");
    EXPECT_TRUE(p);
    if (!p) return {};
    std::string out;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    EXPECT_EQ(::pclose(p), 0) << out;
    auto v = base::json::Parse(out);
    EXPECT_TRUE(v) << out;
    return v ? *v : Value();
}

// Window coordinates at 1440 × 900.
constexpr Point kDockSettings{986, 784};   // "MCP 設定" in the edit mode's dock
constexpr Point kStartStop{386, 334};      // "ローカル MCP を開始" / "接続を停止"
constexpr Point kCopy{571, 334};           // "接続設定をコピー"
constexpr Point kPrompt{700, 550};         // the settings' prompt field
constexpr Point kSendCompare{1051, 654};   // "依頼を送る" / "提案を比較する"
constexpr Point kModelDockMain{1343, 839};  // the model mode's dock, over the shelf in the brief's popup: main button
constexpr Point kHeaderAgent{1114, 30};     // the header's "依頼する", which opens the brief on the desk

TEST(AgentWindow, StartCopySendCompareApplyAndStopFromTheWindow) {
    windowSession run;
    studio& s = run.s;
    std::string url, token, clipboard;
    bool portBeforeClick = true;
    std::vector<step> steps;
    steps.push_back([&] { portBeforeClick = !s.workspace.agent->Connection().first.empty(); });
    ctrlKey(steps, SDL_SCANCODE_2);
    click(steps, kDockSettings);
    std::string viewAfterDock;
    steps.push_back([&] { viewAfterDock = s.workspace.view; });
    click(steps, kStartStop);
    std::string startMessage;
    steps.push_back([&] {
        std::tie(url, token) = s.workspace.agent->Connection();
        startMessage = s.workspace.message;
    });
    click(steps, kCopy);
    std::string copyMessage;
    steps.push_back([&] {
        copyMessage = s.workspace.message;
        char* t = SDL_GetClipboardText();
        clipboard = t ? t : "";
        SDL_free(t);
    });
    click(steps, kPrompt);
    typeText(steps, "  耳を青く  ");
    click(steps, kSendCompare);
    run.play(std::move(steps));

    EXPECT_FALSE(portBeforeClick) << "no port is open before the click";
    EXPECT_EQ(s.bench.mode, 1);
    EXPECT_EQ(viewAfterDock, "agent");
    EXPECT_EQ(startMessage, "接続設定を更新しました");
    ASSERT_FALSE(url.empty());
    const int port = portOf(url);
    EXPECT_EQ(copyMessage, "一時トークンを含む設定をコピーしました");
    EXPECT_EQ(clipboard, clientConfig(url, token)) << "the clipboard holds the configuration byte for byte";
    ASSERT_EQ(token.size(), 32u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(s.workspace.message, "外部エージェントが取得できる状態になりました");
    ASSERT_EQ(s.workspace.agent->Current().Status, "queued");

    // An assistant set up from the clipboard alone.
    const std::filesystem::path config = run.w.dir / "client.json";
    std::ofstream(config, std::ios::binary) << clipboard;
    const Value first = assistant(config);
    const Value* b = first.find("brief");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->find("prompt")->text(), "耳を青く");
    EXPECT_EQ(b->find("status")->text(), "queued");
    EXPECT_EQ(b->find("asset_name")->text(), "Harbor Cat");
    EXPECT_EQ(*base::json::Encode(*first.find("server")), R"({"name":"kubra-editor-studio","version":"0.2.0"})");
    EXPECT_EQ(*base::json::Encode(*first.find("tools")),
              R"(["read_active_brief","inspect_selected_asset","inspect_front_patch","inspect_surface",)"
              R"("direct_art","preview_game","submit_proposal"])");

    const voxel::Pos p = run.w.firstCell();
    const int64_t next = (*s.model.doc->Cells.get(p) + 1) % int64_t(s.model.doc->Palette.size());
    const std::string ops = R"([{"kind":"set","at":[)" + std::to_string(p.X) + "," + std::to_string(p.Y) + "," +
                            std::to_string(p.Z) + R"(],"color":)" + std::to_string(next) + "}]";
    const Value second = assistant(config, ops);
    ASSERT_TRUE(second.find("proposal"));
    EXPECT_FALSE(second.find("proposal")->find("isError")->asBool()) << *base::json::Encode(second);
    const kubra::studio::Brief proposed = s.workspace.agent->Current();
    ASSERT_EQ(proposed.Status, "proposed");

    // Compare, have the stage show it, apply; then stop.
    const std::string oldToken = token;
    steps.clear();
    click(steps, kSendCompare);  // "提案を比較する" where "依頼を送る" stood
    // Only the stage records the brief whose proposal it has shown, on a frame that draws it:
    // "適用して保存" below works only once it has. The loop draws at least every fourth tick.
    for (int i = 0; i < 4; ++i) steps.push_back([] {});
    int modeAfterCompare = -1, versionAfterCompare = -1;
    std::string viewAfterCompare = "?";
    steps.push_back([&] {
        modeAfterCompare = s.bench.mode;
        versionAfterCompare = s.stage.version;
        viewAfterCompare = s.workspace.view;
    });
    click(steps, kHeaderAgent);    // the proposal was seen: the brief's popup
    click(steps, kModelDockMain);  // "適用して保存"
    std::string statusAfterApply;
    steps.push_back([&] { statusAfterApply = s.bench.status; });
    click(steps, {1358, 758});  // "MCP 設定" of the model mode's dock
    click(steps, kStartStop);   // "接続を停止"
    run.play(std::move(steps));

    EXPECT_EQ(modeAfterCompare, 0);
    EXPECT_EQ(versionAfterCompare, 2);
    EXPECT_EQ(viewAfterCompare, "");
    EXPECT_EQ(statusAfterApply, "提案を適用して保存しました");
    EXPECT_EQ(s.workspace.agent->Current().Status, "applied");
    EXPECT_EQ(s.model.doc->Cells.get(p), next);
    EXPECT_EQ(*s.workspace.store->Load(s.workspace.active.ID)->Cells.get(p), next);
    EXPECT_EQ(s.model.undoLabels.back(), "提案を適用");
    EXPECT_TRUE(s.workspace.agent->Connection().first.empty());
    EXPECT_EQ(rpcStatus(port, oldToken), -1) << "the old port refuses connections";

    // A new start draws a new token; the old one is refused by the new server.
    toggleConnection(s);
    const auto [url2, token2] = s.workspace.agent->Connection();
    ASSERT_FALSE(url2.empty());
    EXPECT_NE(token2, oldToken);
    EXPECT_EQ(rpcStatus(portOf(url2), oldToken), 401);
    EXPECT_EQ(rpcStatus(portOf(url2), token2), 200);
}

TEST(AgentWindow, ApplyStaysDisabledUntilTheStageHasShownTheProposal) {
    windowSession run;
    studio& s = run.s;
    const voxel::Pos p = run.w.firstCell();
    const auto brief = run.w.propose(R"([{"kind":"set","at":[)" + std::to_string(p.X) + "," + std::to_string(p.Y) +
                                     "," + std::to_string(p.Z) + R"(],"color":0}])");
    ASSERT_TRUE(validDraft(s.workspace, s.model, brief));
    // The stage shows only the earlier version: the proposal has not been seen.
    s.stage.version = 1;
    std::vector<step> steps;
    steps.push_back([&] { popup(s, "brief"); });
    click(steps, kModelDockMain);
    run.play(std::move(steps));
    EXPECT_EQ(s.stage.reviewed, "");
    EXPECT_EQ(s.workspace.agent->Current().Status, "proposed") << "a disabled button runs nothing";
    EXPECT_TRUE(s.model.undo.empty());

    // Once the stage has drawn the proposal (with no popup over it), the same click in the
    // brief's popup applies it.
    s.stage.version = 0;
    steps.clear();
    steps.push_back([&] { popup(s, ""); });
    for (int i = 0; i < 4; ++i) steps.push_back([] {});  // the loop draws at least every fourth tick
    click(steps, kHeaderAgent);
    click(steps, kModelDockMain);
    run.play(std::move(steps));
    EXPECT_EQ(s.stage.reviewed, "") << "applying clears what was reviewed";
    EXPECT_EQ(s.workspace.agent->Current().Status, "applied");
}

TEST(AgentWindow, CtrlSRightAfterApplyingSavesAtOnce) {
    // Applying from the brief's dock, then Ctrl+S at once, or after Ctrl+Z took the proposal back:
    // the first Ctrl+S saves, as the save menu does.
    for (const bool undoFirst : {false, true}) {
        windowSession run;
        studio& s = run.s;
        const voxel::Pos p = run.w.firstCell();
        const int64_t before = *s.model.doc->Cells.get(p);
        const int64_t next = (before + 1) % int64_t(s.model.doc->Palette.size());
        // The brief is sent from the settings' prompt, as a user sends it; the shortcuts and
        // the apply click arrive as a desktop tool sends them, each whole within one frame.
        std::vector<step> steps;
        steps.push_back([] { quickCtrlKey(SDL_SCANCODE_2); });
        steps.push_back([] {});
        click(steps, kDockSettings);
        click(steps, kStartStop);
        click(steps, kPrompt);
        typeText(steps, "耳を青く");
        click(steps, kSendCompare);
        run.play(std::move(steps));
        ASSERT_EQ(s.workspace.agent->Current().Status, "queued");
        run.w.answer(R"([{"kind":"set","at":[)" + std::to_string(p.X) + "," + std::to_string(p.Y) + "," +
                     std::to_string(p.Z) + R"(],"color":)" + std::to_string(next) + "}]");
        steps.clear();
        click(steps, kSendCompare);                           // "提案を比較する"
        for (int i = 0; i < 4; ++i) steps.push_back([] {});  // the stage draws the proposal
        click(steps, kHeaderAgent);                           // the brief's popup holds the dock
        steps.push_back([] { moveMouse(kModelDockMain.X, kModelDockMain.Y); });
        steps.push_back([] {
            mouseButton(kModelDockMain.X, kModelDockMain.Y, true);  // "適用して保存"
            mouseButton(kModelDockMain.X, kModelDockMain.Y, false);
        });
        steps.push_back([] {});
        steps.push_back([] {  // the brief's popup closes; the shortcuts act again
            key(SDL_SCANCODE_ESCAPE, true);
            key(SDL_SCANCODE_ESCAPE, false);
        });
        steps.push_back([] {});
        if (undoFirst) steps.push_back([] { quickCtrlKey(SDL_SCANCODE_Z); });
        std::string statusBeforeSave = "?";
        steps.push_back([&] {
            statusBeforeSave = s.bench.status;
            s.bench.status.clear();
        });
        steps.push_back([] { quickCtrlKey(SDL_SCANCODE_S); });
        steps.push_back([] {});
        run.play(std::move(steps));
        const char* tag = undoFirst ? "after Ctrl+Z" : "straight after applying";
        ASSERT_EQ(s.workspace.agent->Current().Status, "applied") << tag;
        EXPECT_NE(statusBeforeSave, "?") << tag;
        EXPECT_FALSE(s.model.dirty()) << tag << ": the first Ctrl+S did not save";
        EXPECT_FALSE(s.bench.status.empty()) << tag << ": Ctrl+S said nothing";
        EXPECT_EQ(*s.workspace.store->Load(s.workspace.active.ID)->Cells.get(p), undoFirst ? before : next) << tag;
    }
}

// A tool call that waits for the window to draw its picture, on its own thread.
struct waitingPreview {
    std::binary_semaphore entered{0};
    std::future<kubra::testing::http::Result> call;
    // What the window's hook answered the tool: empty for a picture, else the error's text.
    std::promise<std::string> answered;

    waitingPreview(studio& s) {
        auto inner = s.workspace.agent->RenderGame;
        s.workspace.agent->RenderGame = [this, inner](auto deadline, const voxel::Document& d,
                                                      const kubra::studio::GameView& v) {
            entered.release();
            auto r = inner(deadline, d, v);
            answered.set_value(r ? std::string() : r.error().message());
            return r;
        };
    }
    void send(studio& s) {
        const auto [url, token] = s.workspace.agent->Connection();
        const auto brief = s.workspace.agent->Current();
        const int port = portOf(url);
        const std::string body = R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"preview_game",)"
                                 R"("arguments":{"brief_id":")" + brief.ID + R"(","base_revision":")" + brief.Base +
                                 R"("}}})";
        call = std::async(std::launch::async, [port, token, body] {
            kubra::testing::http::Client cli("127.0.0.1", port);
            cli.set_read_timeout(60, 0);
            return cli.Post("/mcp", {{"Authorization", "Bearer " + token}}, body, "application/json");
        });
        entered.acquire();
    }
};

TEST(AgentWindow, StoppingReleasesAPreviewTheWindowHasNotDrawn) {
    windowSession run;
    studio& s = run.s;
    waitingPreview preview(s);
    toggleConnection(s);
    ASSERT_TRUE(s.workspace.agent->Queue(s.workspace.active.ID, "a picture please"));
    const auto [url, token] = s.workspace.agent->Connection();
    preview.send(s);

    // The loop does not draw in between: the stop runs where the window would draw.
    toggleConnection(s);
    EXPECT_EQ(s.workspace.message, "接続設定を更新しました");
    // The stop released the waiting picture at once; a call still waiting for it would have
    // failed for lateness at the shot limit instead.
    EXPECT_EQ(preview.answered.get_future().get(), "the connection was stopped before the window drew the preview");
    // The stop closed the call's connection: the client got no answer, or the call's error.
    auto res = preview.call.get();
    if (res) EXPECT_NE(res->body.find(R"("isError":true)"), std::string::npos) << res->body;
    EXPECT_EQ(rpcStatus(portOf(url), token), -1) << "the port is closed";

    // The next start has a channel the window answers.
    waitingPreview again(s);
    toggleConnection(s);
    ASSERT_FALSE(s.workspace.agent->Connection().first.empty());
    again.send(s);
    run.playUntil([&] { return again.call.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    ASSERT_EQ(again.call.wait_for(std::chrono::seconds(0)), std::future_status::ready) << "the window never answered";
    auto drawn = again.call.get();
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->body.find(R"("isError":true)"), std::string::npos) << drawn->body.substr(0, 300);
}

}  // namespace
}  // namespace kubra::editor

namespace kubra::editor {
namespace {

// Pixels of one drawn frame of the workbench.
base::Image drawFrame(studio& s) {
    engine::Image screen = engine::Image::New(1440, 900);
    s.ui.uiMotion.now = wallClock();
    uiFrame f = studioFrame(s, &screen);
    workbenchPass(s, f);
    return screen.ReadPixels();
}

bool sameRegion(const base::Image& a, const base::Image& b, const Rect& r) {
    for (int y = r.Min.Y; y < r.Max.Y; ++y)
        for (int x = r.Min.X; x < r.Max.X; ++x)
            if (!(a.at(x, y) == b.at(x, y))) return false;
    return true;
}

TEST(ModalFrame, TheWorkbenchUnderTheModalFollowsWhatChangesBeneath) {
    windowSession run;
    studio& s = run.s;
    s.ui.setBatch(true);  // no hover fading, no caret
    openModal(s, "agent");
    const base::Image first = drawFrame(s);
    const base::Image again = drawFrame(s);
    const Rect whole = MakeRect(0, 0, 1440, 900);
    EXPECT_TRUE(sameRegion(first, again, whole)) << "the kept picture draws the same frame";

    // Starting the server lights the footer and changes the dock, both under the shade.
    toggleConnection(s);
    const base::Image started = drawFrame(s);
    const Rect light = MakeRect(1440 - 190, 900 - 26, 1440, 900);
    EXPECT_FALSE(sameRegion(again, started, light)) << "the footer under the modal kept the stopped light";
    s.workspace.underlayKey.clear();
    const base::Image fresh = drawFrame(s);
    EXPECT_TRUE(sameRegion(started, fresh, whole)) << "the frame differs from one drawn afresh";
}

}  // namespace
}  // namespace kubra::editor

namespace kubra::editor {
namespace {

void dropFile(std::vector<step>& steps, const std::string& path) {
    steps.push_back([path] {
        SDL_Event e{};
        e.type = SDL_DROPFILE;
        e.drop.file = SDL_strdup(path.c_str());  // the engine frees it
        SDL_PushEvent(&e);
    });
}

TEST(WorkspaceModal, ANewProjectFromTheFormThenADroppedModelLandsInIt) {
    windowSession run;
    studio& s = run.s;
    const std::filesystem::path file = run.w.dir / "Fox.kubra";
    std::ofstream(file, std::ios::binary) << *voxel::Sample().Encode();
    openModal(s, "workspace");
    std::vector<step> steps;
    click(steps, {520, 594});  // "＋ 新規プロジェクト"
    typeText(steps, "Dock Lab");
    click(steps, {964, 655});  // "作成"
    std::string message, project;
    steps.push_back([&] {
        message = s.workspace.message;
        project = currentProject(s.workspace);
    });
    dropFile(steps, file.string());
    run.play(std::move(steps));

    EXPECT_EQ(message, "プロジェクトを作成しました");
    EXPECT_EQ(project, "Dock Lab");
    EXPECT_EQ(s.workspace.active.Name, "Fox");
    EXPECT_EQ(s.workspace.active.Project, "Dock Lab");
    EXPECT_EQ(s.bench.status, "Fox を独立した素材として取り込みました");
    EXPECT_EQ(s.workspace.view, "") << "opening the imported model closes the modal";
}

}  // namespace
}  // namespace kubra::editor
