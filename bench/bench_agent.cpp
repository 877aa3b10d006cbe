// Round trips of the assistant server over loopback: `tools/call` of inspect_selected_asset
// on the starter cat, one client after another and eight at once. Counters: failed requests
// and the process's resident memory before and after the run.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <vector>
#include <filesystem>
#include <fstream>
#include <memory>

#include "studio/agent.h"
#include "studio/mcp.h"
#include "studio/focus_sheet.h"
#include "base/png.h"

namespace {

using namespace kubra::studio;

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

std::atomic<int64_t> failures{0};

void BM_InspectSelectedAsset(benchmark::State& state) {
    server& s = shared();
    const double before = residentMiB();
    httplib::Client cli("127.0.0.1", s.port);
    // A connection per request: the cost a client without keep-alive pays, and the worst case.
    cli.set_keep_alive(false);
    cli.set_tcp_nodelay(true);
    const httplib::Headers headers = {{"Authorization", "Bearer " + s.token}};
    const std::string body =
        R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"inspect_selected_asset","arguments":{}}})";
    std::vector<double> trips;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto res = cli.Post("/mcp", headers, body, "application/json");
        trips.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (!res || res->status != 200 || res->body.find("\"isError\":false") == std::string::npos) ++failures;
        benchmark::DoNotOptimize(res);
    }
    if (state.thread_index() == 0 && !trips.empty()) {
        std::nth_element(trips.begin(), trips.begin() + long(trips.size() / 2), trips.end());
        state.counters["median_ms"] = trips[trips.size() / 2];
        state.counters["failed"] = double(failures.load());
        state.counters["rss_before_MiB"] = before;
        state.counters["rss_after_MiB"] = residentMiB();
    }
}

// The same call without HTTP: what the tool itself costs.
void BM_InspectSelectedAssetInProcess(benchmark::State& state) {
    server& s = shared();
    auto mcp = s.agent->mcpServer(s.token);
    const std::string body =
        R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"inspect_selected_asset","arguments":{}}})";
    for (auto _ : state) benchmark::DoNotOptimize(mcp->Handle(body));
}
BENCHMARK(BM_InspectSelectedAssetInProcess)->Name("agent/in_process")->Unit(benchmark::kMillisecond);

BENCHMARK(BM_InspectSelectedAsset)->Name("agent/sequential")->Iterations(1000)->Repetitions(3)->ReportAggregatesOnly(false)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InspectSelectedAsset)->Name("agent/8_clients")->Threads(8)->MinTime(10.0)->UseRealTime()->Unit(benchmark::kMillisecond);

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
