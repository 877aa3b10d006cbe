#include "studio/agent.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>

#include "base/text.h"
#include "net/server.h"
#include "base/utf8.h"
#include "studio/art_board.h"
#include "studio/asset_id.h"
#include "studio/mcp.h"
#include "voxel/model_file.h"

namespace kubra::studio {

Result<void> callContext::alive() const {
    if (std::chrono::steady_clock::now() >= deadline) return Error("the call ran past its time limit");
    return {};
}

bool sameSecret(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

namespace {

// Refusals read like the plain errors of an HTTP server: the text and a line end.
net::Response refusal(int status, std::string_view text) {
    net::Response res{.Status = status};
    res.Set("Content-Type", "text/plain; charset=utf-8");
    res.Set("X-Content-Type-Options", "nosniff");
    res.Body = std::string(text) + "\n";
    return res;
}

// The methods an HTTP server knows; anything else is a malformed request.
bool knownMethod(std::string_view m) {
    for (std::string_view k : {"GET", "HEAD", "POST", "PUT", "DELETE", "CONNECT", "OPTIONS", "TRACE", "PATCH"})
        if (m == k) return true;
    return false;
}

// Looks at the header before any body is read: a request that is not for this server, comes
// from a browser or lacks the token never gets its body taken in.
std::optional<net::Response> guard(const net::Request& req, uint16_t port, const std::string& token) {
    if (!knownMethod(req.Method)) return net::Response{.Status = 400};
    if (port == 0 || req.Header("Host") != "127.0.0.1:" + std::to_string(port) || req.Path != "/mcp")
        return refusal(404, "404 page not found");
    if (!req.Header("Origin").empty()) return refusal(403, "browser origins are not allowed");
    if (!sameSecret(req.Header("Authorization"), "Bearer " + token))
        return refusal(401, "missing or invalid workspace token");
    return std::nullopt;
}

// What passed the guard: the protocol for POST, a refusal for every other method, since a
// server without sessions offers no event stream and nothing to delete.
net::Response serve(McpServer& mcp, const net::Request& req) {
    net::Response res;
    if (req.Method != "POST") {
        res = refusal(405, "method not allowed");
        res.Set("Allow", "POST");
    } else if (req.Has("MCP-Protocol-Version") &&
               std::find(kProtocolVersions.begin(), kProtocolVersions.end(), req.Header("MCP-Protocol-Version")) ==
                   kProtocolVersions.end()) {
        res = refusal(400, "unsupported protocol version " + base::Quote(req.Header("MCP-Protocol-Version")));
    } else {
        auto reply = mcp.Handle(req.Body);
        res.Status = reply.Status;
        if (!reply.Body.empty()) {
            res.Set("Content-Type", "application/json");
            res.Body = std::move(reply.Body);
        }
    }
    res.Set("Cache-Control", "no-store");
    return res;
}

}  // namespace

struct Agent::serving {
    std::shared_ptr<McpServer> mcp;
    std::unique_ptr<net::Server> http;
};

Agent::Agent(std::shared_ptr<Workspace> w) : w_(std::move(w)) {}

Agent::~Agent() {
    (void)Stop();
    // Tool calls of stopped servers may still run (and take the lock); they end before the
    // agent does.
    std::vector<std::shared_ptr<serving>> ended;
    {
        std::lock_guard lock(mu);
        ended = std::move(ended_);
    }
    ended.clear();
}

Result<void> Agent::Start() {
    std::lock_guard lock(mu);
    if (server_) return {};
    std::erase_if(ended_, [](const auto& e) { return e->http->Idle(); });

    const std::string token = TRY(AssetID());
    auto s = std::make_shared<serving>();
    s->mcp = mcpServer(token, RenderGame, CallBudget);
    // Known once the server listens; a connection may come in before it is recorded.
    auto port = std::make_shared<std::atomic<uint16_t>>(0);

    net::Options o;
    o.MaxBodyBytes = kMaxRequestBytes;
    o.Workers = kToolWorkers;
    // A call that renders may take up to its budget; the answer must still get out after it.
    o.WriteDeadline = CallBudget + kWriteMargin;
    o.Admit = [port, token](const net::Request& req) { return guard(req, *port, token); };
    o.Refuse = [](int status, const net::Request&) {
        if (status == 431) return refusal(431, "431 Request Header Fields Too Large");
        net::Response res{.Status = status};
        // A body too large is judged only after the guard let the request pass.
        if (status == 413) res.Set("Cache-Control", "no-store");
        return res;
    };
    std::shared_ptr<McpServer> mcp = s->mcp;
    s->http = std::make_unique<net::Server>(std::move(o), [mcp](const net::Request& req) { return serve(*mcp, req); });
    const auto bound = s->http->Start();
    if (!bound) return bound.error();
    *port = *bound;
    server_ = std::move(s);
    url_ = "http://127.0.0.1:" + std::to_string(*bound) + "/mcp";
    token_ = token;
    return {};
}

Result<void> Agent::Stop() {
    std::shared_ptr<serving> s;
    {
        std::lock_guard lock(mu);
        s = std::move(server_);
        url_.clear();
        token_.clear();
    }
    if (!s) return {};
    // Closes the listener and every connection at once; calls still running fail when they
    // next look at the brief, and the server is let go once they have ended.
    s->http->Stop();
    std::lock_guard lock(mu);
    std::erase_if(ended_, [](const auto& e) { return e->http->Idle(); });
    if (!s->http->Idle()) ended_.push_back(std::move(s));
    return {};
}

std::pair<std::string, std::string> Agent::Connection() const {
    std::lock_guard lock(mu);
    return {url_, token_};
}

Result<void> Agent::Queue(std::string_view assetID, std::string_view rawPrompt) {
    const std::string_view prompt = base::TrimSpace(rawPrompt);
    const size_t runes = base::RuneCount(prompt);
    if (runes < 1 || runes > kMaxPromptRunes) return Error("enter a prompt of 1 to 3200 characters");
    const Asset a = TRY(w_->Info(assetID));
    if (a.Scope == "pack") return Error("copy this pack asset into a project before requesting changes");
    const voxel::Document doc = TRY(w_->Load(a.ID));
    const std::string base = doc.Revision();
    const std::string id = TRY(AssetID());

    std::lock_guard lock(mu);
    if (brief_.Status == "queued" || brief_.Status == "proposed") return Error("discard or apply the pending request first");
    auto preset = w_->ArtPreset(a.ID);
    board_.reset();
    brief_ = Brief{.ID = id, .AssetID = a.ID, .Prompt = std::string(prompt), .ArtPreset = preset ? *preset : "",
                   .Base = base, .Status = "queued"};
    return {};
}

Brief Agent::Current() const {
    std::lock_guard lock(mu);
    return brief_;
}

void Agent::Discard() {
    std::lock_guard lock(mu);
    brief_ = Brief{};
    board_.reset();
}

Result<void> Agent::Apply() {
    std::lock_guard lock(mu);
    if (brief_.Status != "proposed" || !brief_.Preview) return Error("no proposal to apply");
    if (brief_.Preview->Revision() != brief_.Result) return Error("proposal hash changed");
    TRY(w_->Save(brief_.AssetID, *brief_.Preview, brief_.Base));
    brief_.Preview.reset();
    brief_.Status = "applied";
    return {};
}

Result<Brief> Agent::currentFor(const std::string& token) const {
    std::lock_guard lock(mu);
    if (token.empty() || !sameSecret(token, token_)) return Error("MCP connection was stopped");
    if (brief_.Status != "queued" && brief_.Status != "proposed") return Error("there is no active GUI request");
    return brief_;
}

Result<Agent::Trial> Agent::simulate(const std::string& token, const std::string& briefID, const std::string& base,
                                     std::string_view batch) const {
    Brief b = TRY(currentFor(token));
    if (b.Status != "queued" || briefID != b.ID || base != b.Base) return Error("brief ID or asset revision changed");
    voxel::Document doc = TRY(w_->Load(b.AssetID));
    if (doc.Revision() != b.Base) return Error("the asset changed; ask the user to discard and requeue");
    if (batch.empty() || batch == "[]") return Trial{std::move(b), std::move(doc), 0};
    const std::vector<voxel::Op> ops = TRY(voxel::DecodeOps(batch));
    const int64_t changed = TRY(doc.Apply(ops));
    return Trial{std::move(b), std::move(doc), changed};
}

Result<void> Agent::propose(const std::string& token, const Brief& tried, std::shared_ptr<const voxel::Document> model,
                            int64_t changed, const artBoard* from) {
    const std::string result = model->Revision();  // encoded before the lock is taken
    std::lock_guard lock(mu);
    if (token.empty() || !sameSecret(token, token_) || brief_.ID != tried.ID || brief_.Base != tried.Base ||
        brief_.Status != "queued" || (from && board_.get() != from))
        return Error("brief is no longer pending or already has a proposal");
    brief_.Changed = changed;
    brief_.Preview = std::move(model);
    brief_.Result = result;
    brief_.Status = "proposed";
    return {};
}

Result<std::shared_ptr<const artBoard>> Agent::boardFor(const std::string& token, const Brief& tried) const {
    std::lock_guard lock(mu);
    if (token.empty() || !sameSecret(token, token_) || !(brief_ == tried)) return Error("依頼が変更されました");
    return board_;
}

std::shared_ptr<const artBoard> Agent::board() const {
    std::lock_guard lock(mu);
    return board_;
}

Result<void> Agent::storeBoard(const std::string& token, const Brief& tried, const artBoard* was,
                               std::shared_ptr<const artBoard> next) {
    std::lock_guard lock(mu);
    if (token.empty() || !sameSecret(token, token_) || !(brief_ == tried) || board_.get() != was)
        return Error("依頼または比較が更新されました");
    board_ = std::move(next);
    return {};
}

}  // namespace kubra::studio
