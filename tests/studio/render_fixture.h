/*
 * Gives each test a fresh workspace and an agent whose render callback is replaced by one that
 * logs the request and returns a flat sketch. A test sets the special directions or the draw hook,
 * calls `start()` to queue a brief and learn the port and token, and then posts JSON-RPC with
 * `call()` or `list()`. The static helpers take the reply apart, while `drawn()` tells what the
 * callback was asked for. The log is shared between callback and test, so both reach it under one
 * mutex.
 */
#pragma once
// An agent serving a queued brief on the harbour cat with a software stand-in for the
// window's renderer, driven over loopback.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "base/json.h"
#include "support/http_client.h"
#include "base/png.h"
#include "studio/agent.h"
#include "support/scratch_dir.h"

namespace kubra::studio::testing {

using base::json::Value;

// What the renderer was asked for, one entry per image.
struct drawnView {
    GameView view;  // Framing and Paired are only compared with null
    size_t cells = 0;
    // Noted before the two pointers in `view` are cleared, so a test can still tell whether they
    // were given.
    bool framed = false, paired = false;
};

// Draws the model's front (X, Z) cells as 4-pixel blocks on a transparent 480×270 image,
// shifted by the direction and greyed without toon mix, so that views and settings differ.
inline std::string sketch(const voxel::Document& doc, const GameView& view, bool touchEdge) {
    base::Image img(480, 270);
    std::map<std::pair<int64_t, int64_t>, std::pair<int64_t, int64_t>> front;  // (x, z) → (y, colour)
    for (const auto& [p, c] : doc.Cells) {
        auto [it, fresh] = front.try_emplace({p.X, p.Z}, p.Y, c);
        // The cell with the smallest Y wins, whatever order the cells come in. With (3, 5, 2) in
        // colour 1 and (3, 2, 2) in colour 4, the entry for (3, 2) ends as Y 2, colour 4.
        if (!fresh && p.Y < it->second.first) it->second = {p.Y, c};
    }
    for (const auto& [xz, yc] : front) {
        const voxel::RGB rgb = doc.Palette[size_t(yc.second)];
        base::RGBA c{rgb.R, rgb.G, rgb.B, 255};
        // Halves the colours but leaves alpha at 255, so the mix changes the shade and not the
        // outline.
        if (view.Mix == 0) c = {uint8_t(rgb.R / 2), uint8_t(rgb.G / 2), uint8_t(rgb.B / 2), 255};
        // Z grows upwards while image rows grow downwards, hence the 15 - z. Cell x 2, z 15 in
        // direction 1 starts at 180 + 8 + 8 = 196, 60; the same cell at z 0 starts at row 120.
        const int x0 = 180 + int(view.Direction) * 8 + 4 * int(xz.first), y0 = 60 + 4 * (15 - int(xz.second));
        img.fillRect(x0, y0, x0 + 4, y0 + 4, c);
    }
    if (touchEdge) img.set(479, 100, {255, 255, 255, 255});
    return *base::EncodePNG(img);
}

class RenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = kubra::testing::FreshDir("kubra-render");
        auto ws = Workspace::Open(root_.string());
        ASSERT_TRUE(ws) << ws.error().message();
        ws_ = *ws;
        // The seed holds one asset outside the pack, so this ends with the cat.
        for (const Asset& a : ws_->List())
            if (a.Scope != "pack") cat_ = a;
        agent_ = std::make_unique<Agent>(ws_);
        agent_->RenderGame = [this](std::chrono::steady_clock::time_point deadline, const voxel::Document& doc,
                                    const GameView& view) -> Result<std::string> {
            int n;
            {
                std::lock_guard lock(mu_);
                drawn_.push_back({view, doc.Cells.size(), view.Framing != nullptr, view.Paired != nullptr});
                // The caller owns what these point to, and the log outlives the call, so the
                // pointers are not kept.
                drawn_.back().view.Framing = drawn_.back().view.Paired = nullptr;
                // Counted under the lock, so two draws at once get different numbers. The request
                // is logged before the hook runs, so one that fails is in the log too.
                n = int(drawn_.size());
            }
            // Runs after the lock is released, because a hook that calls `drawn()` would otherwise
            // lock the same mutex twice. An error from the hook becomes the render result.
            if (onDraw_) TRY(onDraw_(n, deadline));
            if (view.Direction == blankDirection_) return *base::EncodePNG(base::Image(480, 270));
            if (view.Direction == smallDirection_) return *base::EncodePNG(base::Image(480, 269));
            return sketch(doc, view, clipDirection_ == view.Direction);
        };
    }
    void TearDown() override {
        // The agent goes first: its callback uses this fixture's members, and its workspace lives
        // in the folder removed next.
        agent_.reset();
        std::filesystem::remove_all(root_);
    }

    // Set the hook and special directions before calling this. A failed assertion here returns
    // from `start()` alone, so the calling test carries on with port 0.
    void start() {
        ASSERT_TRUE(agent_->Queue(cat_.ID, "make the ears blue"));
        ASSERT_TRUE(agent_->Start());
        auto [url, token] = agent_->Connection();
        token_ = token;
        port_ = std::stoi(url.substr(std::string("http://127.0.0.1:").size()));
    }

    // `args` is pasted in as it stands and must be a complete JSON object. A failed request or a
    // reply without a result records a test failure and gives a null value.
    Value call(const std::string& tool, const std::string& args) {
        kubra::testing::http::Client cli("127.0.0.1", port_);
        cli.set_read_timeout(120, 0);
        auto res = cli.Post("/mcp", {{"Authorization", "Bearer " + token_}},
                            R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":")" + tool +
                                R"(","arguments":)" + args + "}}",
                            "application/json");
        EXPECT_TRUE(res);
        if (!res) return {};
        auto v = base::json::Parse(res->body);
        EXPECT_TRUE(v) << res->body;
        const Value* result = v ? v->find("result") : nullptr;
        EXPECT_TRUE(result) << res->body;
        return result ? *result : Value();
    }
    // Unlike `call()`, returns the whole JSON-RPC reply, so the tools are found under its result
    // member.
    Value list() {
        kubra::testing::http::Client cli("127.0.0.1", port_);
        auto res = cli.Post("/mcp", {{"Authorization", "Bearer " + token_}},
                            R"({"jsonrpc":"2.0","id":1,"method":"tools/list","params":{}})", "application/json");
        EXPECT_TRUE(res);
        return res ? *base::json::Parse(res->body) : Value();
    }

    static bool isError(const Value& r) {
        const Value* e = r.find("isError");
        return e && e->asBool();
    }
    static std::string text(const Value& r) {
        const Value* c = r.find("content");
        if (!c || c->items().empty() || !c->items()[0].find("text")) return "";
        return c->items()[0].find("text")->text();
    }
    // The member must be present, and the reference points into `r`, which has to stay alive while
    // it is used.
    static const Value& structured(const Value& r) { return *r.find("structuredContent"); }
    // The decoded images of a result, in order.
    static std::vector<base::Image> images(const Value& r) {
        std::vector<base::Image> out;
        for (const Value& c : r.find("content")->items()) {
            if (c.find("type")->text() != "image") continue;
            EXPECT_EQ(c.find("mimeType")->text(), "image/png");
            auto png = base::DecodePNG(decode64(c.find("data")->text()));
            EXPECT_TRUE(png);
            if (png) out.push_back(std::move(*png));
        }
        return out;
    }
    // Base64: each character adds six bits, and a byte is taken off the top once eight are
    // waiting. "TWE=" gives "M" after two characters and "a" after three; the padding is skipped
    // like any other foreign character.
    static std::string decode64(const std::string& s) {
        std::string out;
        uint32_t acc = 0;
        int bits = 0;
        for (char ch : s) {
            int v;
            if (ch >= 'A' && ch <= 'Z') v = ch - 'A';
            else if (ch >= 'a' && ch <= 'z') v = ch - 'a' + 26;
            else if (ch >= '0' && ch <= '9') v = ch - '0' + 52;
            else if (ch == '+') v = 62;
            else if (ch == '/') v = 63;
            else continue;
            acc = acc << 6 | uint32_t(v);
            bits += 6;
            if (bits >= 8) {
                bits -= 8;
                out += char(acc >> bits & 0xff);
            }
        }
        return out;
    }

    // The JSON of the brief's identity with `rest` appended inside the object.
    std::string args(const std::string& rest = "") const {
        // Read anew on each call, so the arguments match the brief current at that moment.
        const Brief b = agent_->Current();
        return R"({"brief_id":")" + b.ID + R"(","base_revision":")" + b.Base + "\"" +
               (rest.empty() ? "" : "," + rest) + "}";
    }
    std::string catRevision() const { return ws_->Load(cat_.ID)->Revision(); }
    std::vector<drawnView> drawn() {
        std::lock_guard lock(mu_);
        return drawn_;
    }

    std::filesystem::path root_;
    std::shared_ptr<Workspace> ws_;
    Asset cat_;
    std::unique_ptr<Agent> agent_;
    std::string token_;
    int port_ = 0;
    std::mutex mu_;
    std::vector<drawnView> drawn_;
    // Directions drawn touching the right edge, drawn empty, or drawn one row short.
    int64_t clipDirection_ = -1, blankDirection_ = -1, smallDirection_ = -1;
    // Runs before each image is drawn with the image's 1-based number.
    std::function<Result<void>(int, std::chrono::steady_clock::time_point)> onDraw_;
};

}  // namespace kubra::studio::testing
