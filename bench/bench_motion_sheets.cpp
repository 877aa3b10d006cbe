// The eight-direction sheet of Main and seven poses of a 40 × 24 × 40 model against eight
// single sprite sheets of the same run (goal ≤ 1.1×): measuring, fitting and pasting the
// rows must cost next to nothing beside the renders.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "support/offscreen_main.h"
#include "support/window_studio.h"
#include "base/log.h"
#include "editor/game/exports.h"
#include "editor/game/game_view.h"
#include "editor/game/set.h"
#include "editor/motion/motion_sheets.h"
#include "editor/shell/studio.h"
#include "editor/shell/workbench.h"
#include "engine/game.h"
#include "gamepack/export_file.h"

namespace kubra::editor {
namespace {

namespace fs = std::filesystem;

// The body is the same for all values of arm; just the ten-cell arm on its right side tilts. With
// arm from -3 to 3 its tip ends between z 15 and z 33, so at 3 it rises above the body's top layer
// at 31 and that pose is taller than the rest.
voxel::Document figure(int64_t arm) {
    voxel::Document d = *voxel::New(40, 24, 40);
    for (int64_t z = 0; z < 32; ++z)
        for (int64_t y = 6; y < 18; ++y)
            for (int64_t x = 12; x < 28; ++x) d.Cells.set({x, y, z}, z < 16 ? 0 : 1);
    // The integer division makes the arm climb in steps: for arm 2 the offsets along i run 0, 0,
    // 1, 2, 2, 3, 4, 4, 5, 6. The clamp keeps z inside the 40 layers for steeper values.
    for (int64_t i = 0; i < 10; ++i) d.Cells.set({28 + i, 12, std::clamp<int64_t>(24 + arm * i / 3, 0, 39)}, 2);
    return d;
}

// The main model gets arm 0 and the poses get arms -3 to 3, so pose 4 has the same cells as the
// main model. The saved document is a copy of its own, not a second pointer to the edited one.
std::unique_ptr<studio> poseStudio() {
    auto s = bench::batchWindow();
    s->model.doc = std::make_shared<voxel::Document>(figure(0));
    s->model.saved = std::make_shared<voxel::Document>(*s->model.doc);
    toggleGame(*s);
    for (int64_t i = 1; i <= 7; ++i) s->flipbook.poses.push_back(std::make_shared<voxel::Document>(figure(i - 4)));
    return s;
}

// The process id keeps two runs started side by side out of each other's folder.
fs::path scratch() {
    const fs::path dir = fs::temp_directory_path() / ("bench-motion-sheets-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return dir;
}

void BM_SheetOfSevenPoses(benchmark::State& state) {
    auto s = poseStudio();
    const fs::path dir = scratch();
    int n = 0;
    for (auto _ : state) {
        // A new name per iteration means the export does not meet a file of the same name.
        const fs::path out = dir / ("sheet-" + std::to_string(n++) + ".png");
        if (auto r = exportMotion(*s, out.string()); !r) return state.SkipWithError(r.error().message().c_str());
        state.PauseTiming();
        fs::remove(out);
        state.ResumeTiming();
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_SheetOfSevenPoses)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference: the set's own sprite sheet of each of the eight models, each written.
void BM_EightSpriteSheets(benchmark::State& state) {
    auto s = poseStudio();
    // Main comes first and the seven poses follow, so one iteration below makes eight sheets, the
    // same models that the combined sheet shows.
    std::vector<std::shared_ptr<voxel::Document>> models{s->model.doc};
    models.insert(models.end(), s->flipbook.poses.begin(), s->flipbook.poses.end());
    const fs::path dir = scratch();
    int n = 0;
    for (auto _ : state) {
        for (const auto& m : models) {
            // The sheet is taken from the set, so the model has to be uploaded into its main view
            // first; that upload is part of the measured time.
            s->game->main->upload(*m);
            const fs::path out = dir / ("one-" + std::to_string(n++) + ".png");
            if (auto r = kubra::gamepack::writeNewExport(out.string(), kubra::gamepack::savePNG(spriteSheet(*s->game))); !r)
                return state.SkipWithError(r.error().message().c_str());
            state.PauseTiming();
            fs::remove(out);
            state.ResumeTiming();
        }
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_EightSpriteSheets)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kubra::editor

int main(int argc, char** argv) { return kubra::bench::runOffscreen(argc, argv); }
