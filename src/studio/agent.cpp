#include "studio/agent.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <thread>

#include "base/text.h"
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

// A fixed set of workers; the accept loop waits while every worker holds a connection,
// so a local process can open no more than kMaxConnections at once and never adds threads.
class connectionPool final : public httplib::TaskQueue {
public:
    explicit connectionPool(size_t n) {
        for (size_t i = 0; i < n; ++i) threads_.emplace_back([this] { work(); });
        limit_ = n;
    }
    void enqueue(std::function<void()> fn) override {
        std::unique_lock lock(mu_);
        room_.wait(lock, [&] { return busy_ + jobs_.size() < limit_; });
        jobs_.push_back(std::move(fn));
        ready_.notify_one();
    }
    void shutdown() override {
        {
            std::lock_guard lock(mu_);
            closing_ = true;
        }
        ready_.notify_all();
        for (auto& t : threads_) t.join();
    }

private:
    void work() {
        for (;;) {
            std::function<void()> fn;
            {
                std::unique_lock lock(mu_);
                ready_.wait(lock, [&] { return closing_ || !jobs_.empty(); });
                if (jobs_.empty()) return;
                fn = std::move(jobs_.front());
                jobs_.pop_front();
                ++busy_;
            }
            fn();
            {
                std::lock_guard lock(mu_);
                --busy_;
            }
            room_.notify_one();
        }
    }

    std::mutex mu_;
    std::condition_variable ready_, room_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    size_t busy_ = 0, limit_ = 0;
    bool closing_ = false;
};

// Refusals read like the plain errors of an HTTP server: the text and a line end.
void refuse(httplib::Response& res, int status, std::string_view text) {
    res.status = status;
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_content(std::string(text) + "\n", "text/plain; charset=utf-8");
}

constexpr time_t kReadTimeoutSeconds = 4;
constexpr time_t kKeepAliveSeconds = 1;
constexpr size_t kMaxHeaderBytes = 16'384;

}  // namespace

struct Agent::serving {
    httplib::Server http;
    std::unique_ptr<McpServer> mcp;
    std::thread thread;
    std::atomic<bool> ended{false};
};

Agent::Agent(std::shared_ptr<Workspace> w) : w_(std::move(w)) {}

Agent::~Agent() { (void)Stop(); }

Result<void> Agent::Start() {
    std::lock_guard lock(mu);
    if (server_) return {};
    for (auto& e : ended_) e->thread.join();
    ended_.clear();

    const std::string token = TRY(AssetID());
    auto s = std::make_shared<serving>();
    s->http.new_task_queue = [] { return new connectionPool(kMaxConnections); };
    const int port = s->http.bind_to_any_port("127.0.0.1");
    if (port <= 0) return Error("listen tcp 127.0.0.1:0: cannot bind");
    const std::string host = "127.0.0.1:" + std::to_string(port);
    s->mcp = mcpServer(token, RenderGame, CallBudget);

    s->http.set_read_timeout(kReadTimeoutSeconds, 0);
    // A call that renders may take up to its budget; the answer must still get out after it.
    const auto write = std::chrono::duration_cast<std::chrono::microseconds>(CallBudget + kWriteMargin);
    s->http.set_write_timeout(time_t(write.count() / 1'000'000), time_t(write.count() % 1'000'000));
    s->http.set_payload_max_length(kMaxRequestBytes);
    // Answers are written in pieces; without this each round trip waits on a delayed ack.
    s->http.set_tcp_nodelay(true);
    // Stop waits for idle kept-alive connections to time out; keep that wait short.
    s->http.set_keep_alive_timeout(kKeepAliveSeconds);
    s->http.set_pre_routing_handler([host, token](const httplib::Request& req, httplib::Response& res) {
        using R = httplib::Server::HandlerResponse;
        // The library caps each header line but not their sum.
        size_t headerBytes = req.method.size() + req.target.size() + req.version.size() + 4;
        for (const auto& [name, value] : req.headers) headerBytes += name.size() + value.size() + 4;
        if (headerBytes > kMaxHeaderBytes) {
            refuse(res, 431, "431 Request Header Fields Too Large");
            return R::Handled;
        }
        if (req.get_header_value("Host") != host || req.path != "/mcp") {
            refuse(res, 404, "404 page not found");
            return R::Handled;
        }
        if (!req.get_header_value("Origin").empty()) {
            refuse(res, 403, "browser origins are not allowed");
            return R::Handled;
        }
        if (!sameSecret(req.get_header_value("Authorization"), "Bearer " + token)) {
            refuse(res, 401, "missing or invalid workspace token");
            return R::Handled;
        }
        res.set_header("Cache-Control", "no-store");
        return R::Unhandled;
    });
    McpServer* mcp = s->mcp.get();
    s->http.Post("/mcp", [mcp](const httplib::Request& req, httplib::Response& res) {
        if (req.has_header("MCP-Protocol-Version")) {
            const std::string asked = req.get_header_value("MCP-Protocol-Version");
            bool known = false;
            for (auto v : kProtocolVersions) known = known || v == asked;
            if (!known) return refuse(res, 400, "unsupported protocol version " + base::Quote(asked));
        }
        const auto reply = mcp->Handle(req.body);
        res.status = reply.Status;
        if (!reply.Body.empty()) res.set_content(reply.Body, "application/json");
    });
    // A server without sessions offers no event stream and nothing to delete.
    auto notAllowed = [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Allow", "POST");
        refuse(res, 405, "method not allowed");
    };
    s->http.Get("/mcp", notAllowed);
    s->http.Delete("/mcp", notAllowed);
    s->http.Put("/mcp", notAllowed);
    s->http.Patch("/mcp", notAllowed);
    s->http.Options("/mcp", notAllowed);

    serving* raw = s.get();
    s->thread = std::thread([this, raw] {
        raw->http.listen_after_bind();
        raw->ended = true;
        std::lock_guard lock(mu);
        if (server_.get() == raw) {
            ended_.push_back(std::move(server_));
            url_.clear();
            token_.clear();
        }
    });
    // The server ignores a stop that comes before its loop runs, so Start returns only once
    // the loop runs (or has already ended).
    while (!raw->http.is_running() && !raw->ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    server_ = std::move(s);
    url_ = "http://" + host + "/mcp";
    token_ = token;
    return {};
}

Result<void> Agent::Stop() {
    std::shared_ptr<serving> s;
    std::vector<std::shared_ptr<serving>> ended;
    {
        std::lock_guard lock(mu);
        s = std::move(server_);
        ended = std::move(ended_);
        url_.clear();
        token_.clear();
    }
    if (s) {
        s->http.stop();
        s->thread.join();
    }
    for (auto& e : ended) e->thread.join();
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
