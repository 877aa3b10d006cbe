// Surface analysis, the software preview, the review sheet and GLB export on a model at the
// cell limit, on a checkerboard whose every cell shows, and on the sample.
#include <benchmark/benchmark.h>

#include <png.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <streambuf>

#include "base/png.h"

#include "voxel/glb.h"
#include "voxel/preview.h"
#include "voxel/surface.h"
#include "voxel/surface_sheet.h"

using namespace kubra::voxel;

namespace {

// Names every field of a fill operation, with Material left empty because a fill goes by colour.
Op fill(std::array<int64_t, 3> at, std::array<int64_t, 3> to, int64_t color) {
    return {.Material = "", .Kind = "fill", .At = at, .To = to, .Color = color};
}

// 128 × 128 × 12 filled in four colours, minus a few cells of the top layer: 196,600 cells.
Document limitModel() {
    Document d = *New(128, 128, 12);
    std::vector<Op> ops;
    for (int64_t z = 0; z < 12; ++z) ops.push_back(fill({0, 0, z}, {127, 127, z}, z % 4));
    if (!d.Apply(ops)) std::abort();
    // Takes the cells straight out of the cell store instead of through Apply. The last one, i =
    // 7, is {66, 54, 11}.
    for (int64_t i = 0; i < 8; ++i) d.Cells.erase({i * 9 + 3, i * 7 + 5, 11});
    return d;
}

// Every other cell of 128 × 128 × 12: 98,304 cells, all six faces of each visible.
Document checkerModel() {
    Document d = *New(128, 128, 12);
    // Each row starts at x = 0 or 1 by the parity of y + z, so a filled cell has an even x + y +
    // z. A step along one axis flips that parity, so no two filled cells share a face. That makes
    // 64 cells a row, and 64 × 128 × 12 = 98,304.
    for (int64_t z = 0; z < 12; ++z)
        for (int64_t y = 0; y < 128; ++y)
            for (int64_t x = (y + z) % 2; x < 128; x += 2) d.Cells.set({x, y, z}, (x + y) % 12);
    return d;
}

// All three models are built on the first call, whichever one is asked for. As model is first
// called before a timing loop, the building isn't measured.
const Document& model(int which) {
    static const Document limit = limitModel(), checker = checkerModel(), sample = Sample();
    return which == 0 ? limit : which == 1 ? checker : sample;
}
// Must keep the same order as model, or the results carry the wrong label.
const char* modelName(int which) { return which == 0 ? "limit" : which == 1 ? "checker" : "sample"; }

// Counts what is written and keeps nothing.
class CountingBuf : public std::streambuf {
public:
    size_t bytes = 0;

protected:
    // Reports all n characters as taken, so the stream stays good and the writer carries on as
    // with a real target.
    std::streamsize xsputn(const char*, std::streamsize n) override {
        bytes += size_t(n);
        return n;
    }
    // The buffer never sets up a put area, so single characters put into the stream end up here
    // one at a time. Returning c signals success; a byte 0xFF arrives as 255, which differs from
    // the end-of-file value.
    int overflow(int c) override {
        ++bytes;
        return c;
    }
};

void BM_SurfaceHints(benchmark::State& state) {
    const Document& d = model(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(SurfaceHints(d, kSurfaceScanLimit));
    state.SetLabel(modelName(int(state.range(0))));
}

void BM_CompareSurface(benchmark::State& state) {
    const Document& d = model(int(state.range(0)));
    // Both sides are the same document, so this times a comparison that has no differences to
    // report.
    for (auto _ : state) benchmark::DoNotOptimize(CompareSurface(d, d));
    state.SetLabel(modelName(int(state.range(0))));
}

void BM_OrbitPreview(benchmark::State& state) {
    const Document& d = model(int(state.range(0)));
    // The second benchmark argument is handed to OrbitPreview as its step, and the label shows it.
    const int64_t step = state.range(1);
    for (auto _ : state) benchmark::DoNotOptimize(OrbitPreview(d, step));
    state.SetLabel(fmt::format("{} step {}", modelName(int(state.range(0))), step));
}

void BM_PreviewPNG(benchmark::State& state) {
    const Document& d = model(int(state.range(0)));
    for (auto _ : state) {
        // A new buffer and stream each round; the output is thrown away, so no disk write enters
        // the time.
        CountingBuf buf;
        std::ostream out(&buf);
        auto r = Preview(d, out);
        benchmark::DoNotOptimize(r);
    }
    state.SetLabel(modelName(int(state.range(0))));
}

// A 1440 × 900 window picture: a stored window of the sample on the canvas colour.
const kubra::base::Image& windowPicture() {
    static const kubra::base::Image img = [] {
        // The path is derived from where this source file was compiled, so the source tree must
        // still be there at run time.
        const auto file = std::filesystem::path(__FILE__).parent_path().parent_path() / "tests/data/window/sample-look1.png";
        std::ifstream in(file, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        auto stored = kubra::base::DecodePNG(bytes.str());
        // Without the stored picture there is nothing to measure, so a failed decode ends the
        // whole program.
        if (!stored) std::abort();
        // Starts out filled with the canvas colour, which stays visible wherever the stored
        // picture doesn't reach.
        kubra::base::Image out(1440, 900, {0x14, 0x15, 0x16, 255});
        // Copies row by row because the two pictures may differ in width: row 10 starts at byte 10
        // × 1440 × 4 = 57,600 in the target, but at 10 × stored width × 4 in the source. A larger
        // stored picture is cut off at the right and bottom.
        for (int y = 0; y < stored->Height && y < out.Height; ++y)
            std::memcpy(&out.Pix[size_t(y) * 1440 * 4], &stored->Pix[size_t(y) * size_t(stored->Width) * 4],
                        size_t(std::min(stored->Width, out.Width)) * 4);
        return out;
    }();
    return img;
}

void BM_EncodePNG(benchmark::State& state) {
    const kubra::base::Image& img = windowPicture();
    size_t bytes = 0;
    for (auto _ : state) bytes = kubra::base::EncodePNG(img)->size();
    state.counters["KiB"] = double(bytes) / 1024;
    state.SetLabel("1440x900 window picture");
}

// The yardstick: one plain libpng write of the same picture into a buffer already large enough.
void BM_EncodePNGReference(benchmark::State& state) {
    const kubra::base::Image& img = windowPicture();
    png_image pi;
    // libpng expects the structure to be zeroed before its version and picture fields are set.
    std::memset(&pi, 0, sizeof pi);
    pi.version = PNG_IMAGE_VERSION;
    pi.width = 1440, pi.height = 900, pi.format = PNG_FORMAT_RGBA;
    // The macro works out the upper bound from width, height and format, so those must be set
    // first. Allocating here keeps memory growth out of the timed loop.
    std::string buf(PNG_IMAGE_PNG_SIZE_MAX(pi), '\0');
    size_t bytes = 0;
    for (auto _ : state) {
        // The call reads the capacity from size and writes the PNG's length back into it, so it
        // starts again from the full buffer each round.
        png_alloc_size_t size = buf.size();
        // The zeros ask for no conversion to 8 bits and for tightly packed rows; RGBA needs no
        // colour map, hence the null pointer.
        if (!png_image_write_to_memory(&pi, buf.data(), &size, 0, img.Pix.data(), 0, nullptr)) std::abort();
        bytes = size;
    }
    state.counters["KiB"] = double(bytes) / 1024;
    state.SetLabel("single libpng write");
}

void BM_SurfacePage(benchmark::State& state) {
    const Document& d = model(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(SurfacePage(d, 1));
    state.SetLabel(modelName(int(state.range(0))));
}

void BM_GLB(benchmark::State& state) {
    const Document& d = model(int(state.range(0)));
    size_t bytes = 0;
    for (auto _ : state) {
        CountingBuf buf;
        std::ostream out(&buf);
        auto r = GLB(d, out, 0.1);
        if (!r) state.SkipWithError(r.error().message().c_str());
        // buf lives for one round only, so its count is saved here for the byte rate, which is
        // measured in GLB bytes written.
        bytes = buf.bytes;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.SetLabel(modelName(int(state.range(0))));
}

// The arguments are model numbers: 0 limit, 1 checker, 2 sample. The checkerboard is run only here
// and in BM_OrbitPreview.
BENCHMARK(BM_SurfaceHints)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompareSurface)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);
// Each pair is the model and the step, so {2, 3} is the sample at step 3.
BENCHMARK(BM_OrbitPreview)->Args({0, 0})->Args({0, 3})->Args({1, 0})->Args({2, 0})->Args({2, 3})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewPNG)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodePNG)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodePNGReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SurfacePage)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GLB)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
