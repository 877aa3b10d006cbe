#include "net/server.h"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

namespace kubra::net {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using clock = std::chrono::steady_clock;

namespace {

bool sameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// A field of an answer may not end the header early.
std::string headerSafe(std::string_view s) {
    std::string out;
    for (char c : s)
        if (c != '\r' && c != '\n') out += c;
    return out;
}

bool beforeLetters(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [&](char x, char y) { return lower(x) < lower(y); });
}

// The status line, then the fields sorted by name as plain HTTP servers write them.
std::string serialize(const Response& r, bool head, bool close) {
    const auto status = http::int_to_status(unsigned(r.Status));
    Fields fields;
    for (const auto& [name, value] : r.Headers) fields.emplace_back(headerSafe(name), headerSafe(value));
    fields.emplace_back("Content-Length", std::to_string(r.Body.size()));
    if (close) fields.emplace_back("Connection", "close");
    std::stable_sort(fields.begin(), fields.end(), [](const auto& a, const auto& b) { return beforeLetters(a.first, b.first); });
    std::string out = "HTTP/1.1 " + std::to_string(r.Status) + " " + std::string(http::obsolete_reason(status)) + "\r\n";
    for (const auto& [name, value] : fields) out += name + ": " + value + "\r\n";
    out += "\r\n";
    if (!head) out += r.Body;
    return out;
}

constexpr size_t kReadChunk = 4096;

}  // namespace

std::string_view Request::Header(std::string_view name) const {
    for (const auto& [n, v] : Headers)
        if (sameLetters(n, name)) return v;
    return {};
}

bool Request::Has(std::string_view name) const {
    for (const auto& [n, v] : Headers)
        if (sameLetters(n, name)) return true;
    return false;
}

class connection;

struct Server::state {
    // Declared first: connections still queued on the loop leave this map while the loop
    // is destroyed.
    std::mutex mu;
    std::unordered_map<connection*, std::weak_ptr<connection>> open;

    Options opt;
    Handler handler;
    // The loops that read and answer connections, each on a thread of its own; a connection
    // stays on the loop it was given, so its steps never run at once. Declared before the
    // accepting loop: an accept still queued there holds a socket of one of these.
    std::vector<std::unique_ptr<asio::io_context>> readers;
    std::vector<std::jthread> readerThreads;
    // The loop that accepts, and reads its share of the connections too.
    asio::io_context ioc{1};
    tcp::acceptor acceptor{ioc};
    asio::steady_timer acceptPause{ioc};
    std::optional<asio::thread_pool> pool;
    std::jthread loop;
    size_t nextLoop = 0;  // touched by the accepting loop only
    bool started = false;
    std::atomic<bool> stopped{false};
    std::atomic<size_t> handling{0};  // requests handed to the pool and not yet answered

    void accept();
    // Closes what is open on the loop and ends it; runs on that loop.
    void end(asio::io_context& on);
};

// One accepted connection. Everything but the handler runs on the event loop.
class connection : public std::enable_shared_from_this<connection> {
public:
    connection(Server::state& s, asio::io_context& loop, tcp::socket socket)
        : s_(s), loop_(loop), plain_(loop), timer_(loop) {
        if (s.opt.Tls) tls_.emplace(std::move(socket), *s.opt.Tls);
        else plain_ = std::move(socket);
    }
    ~connection() { leave(); }

    void start() {
        const auto opened = clock::now();
        if (!tls_) return begin(opened, false);
        arm(opened + s_.opt.HeaderDeadline);
        tls_->async_handshake(asio::ssl::stream_base::server, [self = shared_from_this(), opened](boost::system::error_code ec) {
            if (ec) return self->close();
            self->begin(opened, false);
        });
    }

    // Waiting for a request to arrive (none is read whole yet, none is being answered): the
    // kind a full server may close to make room. Since when, for picking the oldest. Asked
    // from the accepting loop, whichever loop the connection is on.
    bool waiting() const { return awaiting_ && !closing_; }
    clock::time_point since() const { return since_; }
    asio::io_context& loop() const { return loop_; }

    // Answers go out in one write, but a kept-alive client should never wait on a delayed
    // acknowledgement; and a worker's write must never block.
    void tune(boost::system::error_code& ec) {
        socket().set_option(tcp::no_delay(true), ec);
        if (!ec) socket().non_blocking(true, ec);
    }

    void close() {
        std::lock_guard lock(socketMu_);
        closing_ = true;
        boost::system::error_code ignored;
        timer_.cancel();
        socket().close(ignored);
        leave();
    }

private:
    // Gives up the connection's place among the open ones. A connection that ended must not
    // count against the limit until its last owner lets it go: a client that connects again
    // as soon as it read its answer's end would find the server full.
    void leave() {
        std::lock_guard lock(s_.mu);
        s_.open.erase(this);
    }

    tcp::socket& socket() { return tls_ ? tls_->next_layer() : plain_; }

    template <class Buffers, class Done>
    void readSome(const Buffers& b, Done&& done) {
        if (tls_) tls_->async_read_some(b, std::forward<Done>(done));
        else plain_.async_read_some(b, std::forward<Done>(done));
    }
    template <class Done>
    void writeAll(Done&& done) {
        if (tls_) asio::async_write(*tls_, asio::buffer(out_), std::forward<Done>(done));
        else asio::async_write(plain_, asio::buffer(out_), std::forward<Done>(done));
    }

    // Closes the connection when the time point passes, unless something re-arms first.
    void arm(clock::time_point at) {
        timer_.expires_at(at);
        armedAt_ = at;
        timer_.async_wait([self = shared_from_this()](boost::system::error_code ec) {
            if (!ec) self->close();
        });
    }

    // The deadline of the request being read. It reaches the timer only once the connection
    // has to wait for bytes: a request that is read whole at once never sets the timer, and
    // so never cancels it either, which would wake the loop for nothing.
    void due(clock::time_point at) {
        due_ = at;
        if (armedAt_) arm(at);
    }
    void disarm() {
        if (!armedAt_) return;
        armedAt_.reset();
        timer_.cancel();
    }

    // A new request starts: on a fresh connection at its opening, on a kept-alive one at the
    // previous answer.
    void begin(clock::time_point from, bool keptAlive) {
        start_ = from;
        since_ = from;
        awaiting_ = true;
        headerBytes_ = 0;
        sentContinue_ = false;
        idle_ = keptAlive;
        parser_.emplace();
        parser_->header_limit(std::uint32_t(std::min<size_t>(s_.opt.MaxHeaderBytes, UINT32_MAX)));
        parser_->body_limit(boost::none);
        due(from + (keptAlive ? std::min(s_.opt.IdleTimeout, s_.opt.HeaderDeadline) : s_.opt.HeaderDeadline));
        if (buf_.size() > 0) {
            idle_ = false;
            due(start_ + s_.opt.HeaderDeadline);
            return parse();
        }
        read();
    }

    void read() {
        // What already arrived is taken at once: a client that sent its request whole with
        // the connection is served without waiting for the loop to hear of it.
        if (!tls_ && plain_.non_blocking()) {
            boost::system::error_code ec;
            const size_t n = plain_.read_some(buf_.prepare(kReadChunk), ec);
            if (ec != asio::error::would_block && ec != asio::error::try_again) {
                if (ec) return close();
                buf_.commit(n);
                return took();
            }
        }
        if (armedAt_ != due_) arm(due_);
        readSome(buf_.prepare(kReadChunk), [self = shared_from_this()](boost::system::error_code ec, size_t n) {
            if (ec) return self->close();
            self->buf_.commit(n);
            self->took();
        });
    }

    // Bytes were read: a kept-alive connection's request has begun.
    void took() {
        if (idle_) {
            idle_ = false;
            due(start_ + s_.opt.HeaderDeadline);
        }
        parse();
    }

    // Feeds what was read to the parser. The parser's own header limit counts only bytes it
    // has not yet taken in, so the front counts the header bytes itself; and the body limit
    // is set only once the header passed, so that a refused header never has its announced
    // length judged first.
    void parse() {
        boost::system::error_code ec;
        while (buf_.size() > 0) {
            const bool inHeader = !parser_->is_header_done();
            const size_t n = parser_->put(buf_.data(), ec);
            buf_.consume(n);
            if (inHeader) {
                headerBytes_ += n;
                const bool done = parser_->is_header_done();
                if (headerBytes_ + (done ? 0 : buf_.size()) > s_.opt.MaxHeaderBytes) return refuse(431);
                if (done && !ec) {
                    if (!admitted()) return;
                    // The body has the rest of the whole-request time.
                    due(start_ + s_.opt.RequestDeadline);
                    parser_->eager(true);
                    if (!parser_->is_done()) continue;
                }
            }
            if (ec == http::error::need_more) break;
            if (ec == http::error::body_limit) return refuse(413);
            if (ec == http::error::header_limit) return refuse(431);
            if (ec) return refuse(400);
            if (parser_->is_done()) return dispatch();
            if (n == 0) break;
        }
        if (parser_->is_header_done() && !sentContinue_ && sameLetters(parser_->get()[http::field::expect], "100-continue")) {
            // The client waits for this before it sends the body.
            sentContinue_ = true;
            if (armedAt_ != due_) arm(due_);
            out_ = "HTTP/1.1 100 Continue\r\n\r\n";
            return writeAll([self = shared_from_this()](boost::system::error_code ec, size_t) {
                if (ec) return self->close();
                self->read();
            });
        }
        read();
    }

    // The owner's look at the header, then the body limit. False when an answer was sent.
    bool admitted() {
        // Which Host counts would depend on who reads the header: such a request is no
        // request at all.
        if (parser_->get().count(http::field::host) > 1) {
            refuse(400);
            return false;
        }
        if (s_.opt.Admit) {
            if (auto early = s_.opt.Admit(head())) {
                // Without a body to skip, the connection can stay for the next request.
                const auto& m = parser_->get();
                const bool bodiless = !m.chunked() && parser_->content_length().value_or(0) == 0;
                if (bodiless && m.keep_alive()) {
                    disarm();
                    const bool isHead = m.method() == http::verb::head;
                    awaiting_ = false;
                    parser_.reset();
                    answer(*early, isHead, true);
                } else {
                    send(*early);
                }
                return false;
            }
        }
        const auto length = parser_->content_length();
        if (length && *length > s_.opt.MaxBodyBytes) {
            refuse(413);
            return false;
        }
        // A chunked body is counted in decoded bytes as its chunks arrive.
        parser_->body_limit(s_.opt.MaxBodyBytes);
        return true;
    }

    Request head() const {
        Request r;
        if (!parser_ || !parser_->is_header_done()) return r;
        const auto& m = parser_->get();
        r.Method = std::string(m.method_string());
        r.Target = std::string(m.target());
        r.Path = r.Target.substr(0, r.Target.find('?'));
        for (const auto& f : m) r.Headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
        return r;
    }

    // Answers by itself and closes; nothing more of the request is read.
    void refuse(int status) {
        Response r;
        if (s_.opt.Refuse) r = s_.opt.Refuse(status, head());
        r.Status = status;
        send(r);
    }

    // Sends a final answer, stops reading and closes after the linger.
    void send(const Response& r) {
        closing_ = true;
        out_ = serialize(r, parser_ && parser_->is_header_done() && parser_->get().method() == http::verb::head, true);
        arm(clock::now() + s_.opt.WriteDeadline);
        writeAll([self = shared_from_this()](boost::system::error_code ec, size_t) {
            if (ec) return self->close();
            boost::system::error_code ignored;
            self->socket().shutdown(tcp::socket::shutdown_send, ignored);
            self->arm(clock::now() + self->s_.opt.RefusalLinger);
        });
    }

    void dispatch() {
        disarm();
        Request req = head();
        req.Body = std::move(parser_->get().body());
        const bool keepAlive = parser_->get().keep_alive();
        awaiting_ = false;
        parser_.reset();
        ++s_.handling;
        asio::post(*s_.pool, [self = shared_from_this(), req = std::move(req), keepAlive]() mutable {
            Response res;
            try {
                res = self->s_.handler(req);
            } catch (...) {
                res = Response{.Status = 500};
            }
            --self->s_.handling;
            if (self->s_.stopped) return;
            std::string out = serialize(res, req.Method == "HEAD", !keepAlive);
            const size_t sent = self->tryWrite(out, !keepAlive);
            // A last answer that went out whole leaves the loop nothing to do but close.
            if (!keepAlive && sent == out.size()) return self->close();
            asio::post(self->loop_, [self, out = std::move(out), sent, keepAlive]() mutable {
                self->finish(std::move(out), sent, keepAlive);
            });
        });
    }

    // On the worker that made the answer: writes what the socket takes at once, and ends the
    // sending side after a last answer, so a client gets its answer (and its end) without
    // waiting for the loop to wake. Never blocks; what is left the loop writes. Plain
    // connections only.
    size_t tryWrite(const std::string& out, bool last) {
        if (tls_) return 0;
        std::lock_guard lock(socketMu_);
        if (closing_) return 0;
        size_t done = 0;
        while (done < out.size()) {
            boost::system::error_code ec;
            const size_t n = plain_.write_some(asio::buffer(out.data() + done, out.size() - done), ec);
            if (ec) break;  // full or failed: the loop's write finishes or notices
            done += n;
        }
        if (last && done == out.size()) {
            leave();
            boost::system::error_code ignored;
            plain_.shutdown(tcp::socket::shutdown_send, ignored);
        }
        return done;
    }

    void answer(const Response& res, bool head, bool keepAlive) { finish(serialize(res, head, !keepAlive), 0, keepAlive); }

    // Writes the rest of an answer of which `sent` bytes are out, then goes on to the next
    // request or closes.
    void finish(std::string out, size_t sent, bool keepAlive) {
        if (closing_) return;
        if (sent == out.size()) return written(keepAlive);
        out_ = out.substr(sent);
        arm(clock::now() + s_.opt.WriteDeadline);
        writeAll([self = shared_from_this(), keepAlive](boost::system::error_code ec, size_t) {
            if (ec) return self->close();
            self->written(keepAlive);
        });
    }

    void written(bool keepAlive) {
        if (keepAlive) return begin(clock::now(), true);
        leave();
        boost::system::error_code ignored;
        socket().shutdown(tcp::socket::shutdown_send, ignored);
        close();
    }

    Server::state& s_;
    asio::io_context& loop_;
    tcp::socket plain_;
    std::optional<asio::ssl::stream<tcp::socket>> tls_;
    asio::steady_timer timer_;
    boost::beast::flat_buffer buf_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::string out_;
    clock::time_point start_;
    clock::time_point due_;
    std::optional<clock::time_point> armedAt_;  // what the timer is set for, if anything
    std::atomic<clock::time_point> since_{};
    std::atomic<bool> awaiting_{false};
    size_t headerBytes_ = 0;
    bool sentContinue_ = false;
    bool idle_ = false;
    // A worker writes to the socket while the loop may close it (Stop, a full server).
    std::mutex socketMu_;
    std::atomic<bool> closing_{false};
};

void Server::state::accept() {
    // Connections go to the loops in turn, so no one loop reads for every client.
    const size_t n = nextLoop++ % (readers.size() + 1);
    asio::io_context& loop = n == 0 ? ioc : *readers[n - 1];
    acceptor.async_accept(loop, [this, &loop](boost::system::error_code ec, tcp::socket socket) {
        if (!acceptor.is_open()) return;
        if (ec) {
            // Out of descriptors, most likely: give the open connections a moment to end.
            acceptPause.expires_after(std::chrono::milliseconds(50));
            acceptPause.async_wait([this](boost::system::error_code e) {
                if (!e) accept();
            });
            return;
        }
        // A full server makes room by closing its oldest connection that has no request under
        // way, so a flood of idle sockets cannot keep a real client out; when every one is
        // busy, the newcomer is closed.
        std::vector<std::weak_ptr<connection>> all;
        bool full = false;
        {
            std::lock_guard lock(mu);
            full = open.size() >= opt.MaxConnections;
            if (full)
                for (auto& [raw, weak] : open) all.push_back(weak);
        }
        std::shared_ptr<connection> c, oldest;
        for (auto& weak : all)
            if (auto o = weak.lock(); o && o->waiting() && (!oldest || o->since() < oldest->since())) oldest = std::move(o);
        if (!full || oldest) {
            c = std::make_shared<connection>(*this, loop, std::move(socket));
            std::lock_guard lock(mu);
            open.emplace(c.get(), c);
        }
        if (oldest) asio::post(oldest->loop(), [oldest] { oldest->close(); });
        if (c) {
            boost::system::error_code ignored;
            c->tune(ignored);
            // A connection of another loop starts there: reading every new connection here,
            // one after another, would make clients that connect at once wait on each other.
            if (&loop == &ioc) c->start();
            else asio::post(loop, [c] { c->start(); });
        } else {
            boost::system::error_code ignored;
            socket.close(ignored);
        }
        accept();
    });
}

Server::Server(Options options, Handler handler) : s_(std::make_unique<state>()) {
    s_->opt = std::move(options);
    s_->handler = std::move(handler);
    s_->pool.emplace(std::max<size_t>(1, s_->opt.Workers));
    for (size_t i = 1; i < s_->opt.Loops; ++i) s_->readers.push_back(std::make_unique<asio::io_context>(1));
}

Server::~Server() {
    Stop();
    s_->pool->join();
}

Result<uint16_t> Server::Start() {
    const std::string where = "listen tcp " + s_->opt.Address + ":" + std::to_string(s_->opt.Port);
    if (s_->started) return Error(where + ": the server was started before");
    boost::system::error_code ec;
    const auto address = asio::ip::make_address(s_->opt.Address, ec);
    if (ec) return Error(where + ": " + ec.message());
    const tcp::endpoint endpoint(address, s_->opt.Port);
    s_->acceptor.open(endpoint.protocol(), ec);
    if (!ec) s_->acceptor.bind(endpoint, ec);
    if (!ec) s_->acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        boost::system::error_code ignored;
        s_->acceptor.close(ignored);
        return Error(where + ": " + ec.message());
    }
    const uint16_t port = s_->acceptor.local_endpoint().port();
    s_->started = true;
    s_->accept();
    s_->loop = std::jthread([s = s_.get()] { s->ioc.run(); });
    for (auto& r : s_->readers) {
        // Kept running while it has no connection yet.
        s_->readerThreads.emplace_back([r = r.get()] {
            auto work = asio::make_work_guard(*r);
            r->run();
        });
    }
    return port;
}

bool Server::Idle() const { return s_->handling == 0; }

void Server::state::end(asio::io_context& on) {
    // Connections of other loops are held too, until the lock is let go: one that ends on
    // its loop meanwhile may find its last owner here, and its destructor takes the lock.
    std::vector<std::shared_ptr<connection>> all, others;
    {
        std::lock_guard lock(mu);
        for (auto& [raw, weak] : open)
            if (auto c = weak.lock()) (&c->loop() == &on ? all : others).push_back(std::move(c));
    }
    for (auto& c : all) c->close();
    on.stop();
}

void Server::Stop() {
    if (!s_->loop.joinable()) return;
    s_->stopped = true;
    // The accepting loop ends first, so no connection is handed to a loop that has ended.
    asio::post(s_->ioc, [s = s_.get()] {
        boost::system::error_code ignored;
        s->acceptor.close(ignored);
        s->acceptPause.cancel();
        s->end(s->ioc);
    });
    s_->loop.join();
    for (auto& r : s_->readers) asio::post(*r, [s = s_.get(), r = r.get()] { s->end(*r); });
    s_->readerThreads.clear();
}

}  // namespace kubra::net
