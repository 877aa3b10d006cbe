// Round trips of the assistant server over loopback: `tools/call` of inspect_selected_asset
// on the starter cat, one client after another and eight at once, the eight again while 64
// sockets trickle their headers a byte a second, and the memory that 1,000 idle connections
// cost; and a ping the same ways, for what the front alone costs. Counters: the median round trip, failed requests and the process's resident memory.
// The client is a plain socket that sends one request per connection, so the figures are the
// server's and not a client library's.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/png.h"
#include "studio/agent.h"
#include "studio/focus_sheet.h"
#include "studio/mcp.h"

namespace {

using namespace kubra::studio;
using namespace std::chrono_literals;

struct server {
    std::filesystem::path root;
    std::unique_ptr<Agent> agent;
    int port = 0;
    std::string token;
};

server& shared() {
    static server s = [] {
        server s;
        s.root = std::filesystem::temp_directory_path() / ("kubra-bench-agent-" + std::to_string(::getpid()));
        std::filesystem::remove_all(s.root);
        std::filesystem::create_directories(s.root);
        auto ws = *Workspace::Open(s.root.string());
        std::string cat;
        for (const Asset& a : ws->List())
            if (a.Scope == "project") cat = a.ID;
        s.agent = std::make_unique<Agent>(ws);
        (void)s.agent->Queue(cat, "bench");
        (void)s.agent->Start();
        auto [url, token] = s.agent->Connection();
        s.port = std::stoi(url.substr(std::string("http://127.0.0.1:").size()));
        s.token = token;
        return s;
    }();
    return s;
}

double residentMiB() {
    std::ifstream in("/proc/self/statm");
    long pages = 0, resident = 0;
    in >> pages >> resident;
    return double(resident) * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

int connectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

const std::string kInspectBody =
    R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"inspect_selected_asset","arguments":{}}})";
const std::string kPingBody = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";

std::string callRequest(const server& s, const std::string& body = kInspectBody) {
    return "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(s.port) + "\r\nAuthorization: Bearer " + s.token +
           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// One request on a new connection; true for a 200 answer whose tool call succeeded.
bool roundTrip(int port, const std::string& request) {
    const int fd = connectTo(port);
    if (fd < 0) return false;
    bool ok = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size());
    std::string answer;
    char buf[65536];
    while (ok) {
        pollfd p{.fd = fd, .events = POLLIN, .revents = 0};
        if (::poll(&p, 1, 10'000) <= 0) break;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        answer.append(buf, size_t(n));
    }
    ::close(fd);
    // Both answers end with their success: the tool's result closes with its error flag.
    return answer.starts_with("HTTP/1.1 200 ") &&
           (answer.ends_with(R"("isError":false}})") || answer.ends_with(R"("result":{}})"));
}

// Sockets that send one header byte a second, reopened when the server closes them.
class trickle {
public:
    trickle(int port, int sockets) : port_(port) {
        for (int i = 0; i < sockets; ++i) fds_.push_back(connectTo(port));
        thread_ = std::thread([this] { run(); });
    }
    ~trickle() {
        stop_ = true;
        thread_.join();
        for (int fd : fds_)
            if (fd >= 0) ::close(fd);
    }
    int cut() const { return cut_; }

private:
    void run() {
        const std::string header = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
        size_t at = 0;
        while (!stop_) {
            for (int& fd : fds_) {
                if (fd < 0 || ::send(fd, header.data() + at % header.size(), 1, MSG_NOSIGNAL) != 1) {
                    if (fd >= 0) {
                        ::close(fd);
                        ++cut_;
                    }
                    fd = connectTo(port_);
                }
            }
            ++at;
            for (int i = 0; i < 20 && !stop_; ++i) std::this_thread::sleep_for(50ms);
        }
    }

    int port_;
    std::vector<int> fds_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> cut_{0};
};

struct trips {
    std::mutex mu;
    std::vector<double> ms;
    int64_t failed = 0;
    void add(double t, bool ok) {
        std::lock_guard lock(mu);
        ms.push_back(t);
        if (!ok) ++failed;
    }
    double median() {
        std::lock_guard lock(mu);
        if (ms.empty()) return 0;
        std::nth_element(ms.begin(), ms.begin() + long(ms.size() / 2), ms.end());
        return ms[ms.size() / 2];
    }
};

void measure(benchmark::State& state, int trickling, const std::string& body = kInspectBody) {
    server& s = shared();
    static trips t;
    static std::unique_ptr<trickle> slow;
    static double before = 0;
    if (state.thread_index() == 0) {
        std::lock_guard lock(t.mu);
        t.ms.clear();
        t.failed = 0;
        before = residentMiB();
        if (trickling > 0) slow = std::make_unique<trickle>(s.port, trickling);
    }
    const std::string request = callRequest(s, body);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const bool ok = roundTrip(s.port, request);
        t.add(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(), ok);
    }
    if (state.thread_index() == 0) {
        state.counters["median_ms"] = t.median();
        state.counters["failed"] = double(t.failed);
        state.counters["rss_before_MiB"] = before;
        state.counters["rss_after_MiB"] = residentMiB();
        if (slow) {
            state.counters["trickling_cut"] = slow->cut();
            slow.reset();
        }
    }
}

void BM_InspectSelectedAsset(benchmark::State& state) { measure(state, 0); }
void BM_InspectSelectedAssetWhileTrickling(benchmark::State& state) { measure(state, 64); }
// A ping instead of the tool: what the front alone costs a round trip.
void BM_Ping(benchmark::State& state) { measure(state, 0, kPingBody); }

// The same call without HTTP: what the tool itself costs.
void BM_InspectSelectedAssetInProcess(benchmark::State& state) {
    server& s = shared();
    auto mcp = s.agent->mcpServer(s.token);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(mcp->Handle(kInspectBody));
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // One call's wall time, averaged over the threads that ran at once.
    state.counters["call_ms"] = benchmark::Counter(ms / double(state.iterations()), benchmark::Counter::kAvgThreads);
}

// 1,000 connections opened at once that send nothing: the memory they cost the server while
// it holds them, and whether a normal call still gets through.
void BM_IdleConnections(benchmark::State& state) {
    server& s = shared();
    const std::string request = callRequest(s);
    for (auto _ : state) {
        const double before = residentMiB();
        std::vector<int> fds;
        for (int i = 0; i < 1000; ++i) fds.push_back(connectTo(s.port));
        std::this_thread::sleep_for(200ms);  // let the server take them in
        const double held = residentMiB();
        const bool served = roundTrip(s.port, request);
        for (int fd : fds)
            if (fd >= 0) ::close(fd);
        state.counters["rss_growth_MiB"] = held - before;
        state.counters["served_while_held"] = served ? 1 : 0;
    }
}

BENCHMARK(BM_InspectSelectedAssetInProcess)->Name("agent/in_process")->Unit(benchmark::kMillisecond);
// Eight calls at once without HTTP: how far the tool alone slows when eight run together, the
// floor under the eight clients' round trips.
BENCHMARK(BM_InspectSelectedAssetInProcess)->Name("agent/in_process_8_threads")->Threads(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InspectSelectedAsset)->Name("agent/sequential")->Iterations(1000)->Repetitions(3)->ReportAggregatesOnly(false)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InspectSelectedAsset)->Name("agent/8_clients")->Threads(8)->MinTime(10.0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InspectSelectedAssetWhileTrickling)->Name("agent/8_clients_64_trickling")->Threads(8)->MinTime(10.0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ping)->Name("agent/ping_sequential")->Iterations(1000)->Repetitions(3)->ReportAggregatesOnly(false)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ping)->Name("agent/ping_8_clients")->Threads(8)->MinTime(5.0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleConnections)->Name("agent/1000_idle_connections")->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

// The focus sheet of a four-direction comparison: eight 480×270 PNGs decoded, compared and
// drawn into one sheet, which is encoded.
void BM_FocusSheet(benchmark::State& state) {
    kubra::base::Image before(480, 270), after(480, 270);
    before.fillRect(180, 60, 300, 220, {200, 120, 60, 255});
    after.fillRect(180, 60, 300, 220, {200, 120, 60, 255});
    after.fillRect(230, 100, 238, 108, {250, 140, 170, 255});
    const std::string a = *kubra::base::EncodePNG(before), b = *kubra::base::EncodePNG(after);
    const std::vector<std::string> images = {a, b, a, b, a, b, a, b};
    for (auto _ : state) {
        auto sheet = focusSheet({0, 2, 4, 6}, images);
        if (!sheet) state.SkipWithError(sheet.error().message().c_str());
        benchmark::DoNotOptimize(sheet);
    }
}
BENCHMARK(BM_FocusSheet)->Name("agent/focus_sheet_4_views")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
