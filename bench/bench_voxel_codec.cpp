// Model file codec: Decode, Encode, Revision and Apply on a model at the cell limit and on
// the sample, beside a bare nlohmann::json::parse of the same bytes as the reference.
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <map>
#include <string>

#include "voxel/model_file.h"

using namespace kubra::voxel;

namespace {

// 128 × 128 × 12 filled, minus a few columns: 196,608 − 8 cells, in four colours.
const Document& limitModel() {
    // Built once on the first call and then shared by the benchmarks and by main, so none of them
    // may change it.
    static const Document d = [] {
        Document doc = *New(128, 128, 12);
        std::vector<Op> ops;
        // Colours repeat every four layers: layers 0, 4 and 8 get colour 0, layers 3, 7 and 11 get
        // colour 3.
        for (int64_t z = 0; z < 12; ++z)
            ops.push_back({.Material = "", .Kind = "fill", .At = {0, 0, z}, .To = {127, 127, z}, .Color = z % 4});
        // Eight distinct single cells, all in layer 5, from {0, 0, 5} to {63, 49, 5}, which leaves
        // 196,600.
        for (int64_t i = 0; i < 8; ++i) ops.push_back({.Material = "", .Kind = "erase", .At = {i * 9, i * 7, 5}, .To = {}, .Color = 0});
        ops.push_back({.Material = "metal", .Kind = "material", .At = {}, .To = {}, .Color = 2});
        if (!doc.Apply(ops)) std::abort();
        return doc;
    }();
    return d;
}

// 0 picks the limit model and any other number the sample. The numbers are the benchmarks' Arg
// values, and modelName must follow the same rule.
const Document& model(int which) {
    static const Document sample = Sample();
    return which == 0 ? limitModel() : sample;
}

const char* modelName(int which) { return which == 0 ? "limit" : "sample"; }

void BM_Decode(benchmark::State& state) {
    // Encoded before the loop, so only Decode is timed. BM_NlohmannParse prepares its text the
    // same way, which keeps the two times comparable.
    const std::string text = *model(int(state.range(0))).Encode();
    for (auto _ : state) {
        auto d = Decode(text);
        if (!d) state.SkipWithError(d.error().message().c_str());
        benchmark::DoNotOptimize(d);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.SetLabel(modelName(int(state.range(0))));
}

void BM_NlohmannParse(benchmark::State& state) {
    const std::string text = *model(int(state.range(0))).Encode();
    for (auto _ : state) {
        // Builds only the generic JSON tree and no Document from it, which makes it the yardstick
        // for Decode.
        auto j = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(j);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.SetLabel(modelName(int(state.range(0))));
}

void BM_Encode(benchmark::State& state) {
    const Document& d = model(int(state.range(0)));
    size_t bytes = 0;
    for (auto _ : state) {
        auto text = d.Encode();
        // The model doesn't change, so the size from the last round stands for every round in the
        // byte rate below.
        bytes = text->size();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.SetLabel(modelName(int(state.range(0))));
}

void BM_EncodeRevision(benchmark::State& state) {
    const Document& d = model(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(d.Revision());
    // This Encode runs after the loop and only supplies the byte count; it adds nothing to the
    // measured time.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.Encode()->size()));
    state.SetLabel(modelName(int(state.range(0))));
}

void BM_Apply(benchmark::State& state) {
    // One painted stroke of 32 set operations on the model.
    const Document& base = model(int(state.range(0)));
    // The stroke runs diagonally over the top layer, and the remainders keep it inside small
    // models. On the limit model, i = 31 gives {31, 93, 11}.
    std::vector<Op> stroke;
    for (int64_t i = 0; i < 32; ++i)
        stroke.push_back({.Material = "", .Kind = "set", .At = {i % base.Size[0], (i * 3) % base.Size[1], base.Size[2] - 1}, .To = {}, .Color = 1});
    // Works on a copy, since the shared model is const and other benchmarks read it. Only the
    // first round changes colours; later rounds paint the same cells with colour 1 again.
    Document d = base.Clone();
    for (auto _ : state) {
        auto r = d.Apply(stroke);
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(stroke.size()));
    state.SetLabel(modelName(int(state.range(0))));
}

// The argument becomes part of the run's name, as in BM_Decode/0, and main looks the times up by
// these names. Renaming a benchmark or renumbering its models must be matched there.
BENCHMARK(BM_Decode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannParse)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeRevision)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Apply)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Keeps each run's time per iteration, for the goals printed at the end.
class GoalReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ms;
    void ReportRuns(const std::vector<Run>& runs) override {
        // The adjusted time comes in the unit the benchmark was registered with, so the values are
        // milliseconds only while each registration says kMillisecond. A later run of the same
        // name replaces the earlier one.
        for (const auto& r : runs) ms[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A benchmark left out by a filter gives 0. Testing count first keeps the lookup from adding
    // an empty entry to the map.
    auto t = [&](const char* name) { return reporter.ms.count(name) ? reporter.ms[name] : 0.0; };
    const double parse = t("BM_NlohmannParse/0"), decode = t("BM_Decode/0");
    const double encRev = t("BM_EncodeRevision/0");
    // The goals need all three times, so a filtered run prints none of them; this also rules out a
    // division by zero.
    if (parse > 0 && decode > 0 && encRev > 0) {
        std::printf("\nlimit model (%zu cells, %zu bytes):\n", limitModel().Cells.size(), limitModel().Encode()->size());
        std::printf("  Decode %.2f ms vs bare parse %.2f ms: %.2fx the parse time (goal <= 1)  %s\n", decode, parse,
                    decode / parse, decode <= parse ? "ok" : "MISSED");
        // The goal is strict: with a parse of 40 ms, 19 ms is ok at 0.47x after rounding, while
        // exactly 20 ms is MISSED.
        std::printf("  Encode+Revision %.2f ms: %.2fx the parse time (goal < 0.5)  %s\n", encRev, encRev / parse,
                    encRev < parse / 2 ? "ok" : "MISSED");
    }
    benchmark::Shutdown();
    return 0;
}
