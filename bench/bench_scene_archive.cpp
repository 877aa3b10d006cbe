// Scene archives: writing and reading (with every check) a four-layer scene of 4 × 50,000
// cells, a pose list of 16 extra poses of the main model and a library of 64 clips; the
// goal is 150 ms each way for painted models.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "base/files.h"
#include "editor/scene/scene_archive.h"

using namespace kubra;
using namespace kubra::editor;

namespace {

// About 50,000 cells of a 64 × 64 × 64 grid. Painted: a solid body whose radius wobbles with
// the seed, coloured in bands with one cell in eight speckled, as painted models are.
// Scattered: cells strewn at random over a 40 × 40 × 64 box in random colours, the worst
// case for deflate.
voxel::Document model(uint32_t seed, bool scattered) {
    voxel::Document d = *voxel::New(64, 64, 64);
    uint32_t x = seed * 2654435761u + 1;
    auto next = [&] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    if (scattered) {
        while (d.Cells.size() < 50'000) {
            const uint32_t r = next();
            const int64_t cx = 12 + int64_t(r % 40), cy = 12 + int64_t((r >> 8) % 40), cz = int64_t((r >> 16) % 64);
            d.Cells.set({cx, cy, cz}, int64_t((r >> 24) % 12));
        }
        return d;
    }
    const double wobble = double(seed % 7) * 0.15;
    for (int64_t z = 0; z < 64 && d.Cells.size() < 50'000; ++z)
        for (int64_t y = 0; y < 64 && d.Cells.size() < 50'000; ++y)
            for (int64_t x0 = 0; x0 < 64 && d.Cells.size() < 50'000; ++x0) {
                const double dx = double(x0) - 31.5, dy = (double(y) - 31.5) * 1.2, dz = (double(z) - 31.5) * 0.8;
                const double r = 27.0 + wobble * std::sin(double(x0 + z) * 0.4);
                if (dx * dx + dy * dy + dz * dz > r * r) continue;
                const uint32_t n = next();
                d.Cells.set({x0, y, z}, n % 8 == 0 ? int64_t(n >> 8) % 12 : z / 8);
            }
    return d;
}

animation::Clip clip(int64_t id, std::string kind, int64_t role) {
    animation::Clip c;
    c.ID = id;
    c.Name = kind + " " + std::to_string(id);
    c.Kind = kind;
    c.Role = role;
    const animation::Preset p = animation::PresetOf(c.Kind);
    c.Ticks = p.Ticks;
    c.Loop = p.Loop;
    c.Power = 100;
    return c;
}

sceneArchive makeScene(bool scattered) {
    sceneArchive s;
    sceneManifest& m = s.manifest;
    m.Schema = std::string(kSceneV2);
    for (int i = 0; i < 4; ++i) {
        layerTransform l;
        l.Role = i + 1;
        l.Stage = i == 3;
        l.Name = "layer " + std::to_string(i);
        l.Offset = {int64_t(i) * 30 - 45, 0};
        l.Zoom = 1;
        l.Ink = 2;
        m.Layers.push_back(l);
        s.layers.push_back(model(uint32_t(i + 1), scattered));
    }
    m.Glow = 1;
    m.Motion.Fps = 12;
    m.Motion.Frames.assign(17, {2, ""});
    m.Motion.Frames[8].Cue = "impact";
    m.Look = "Toon Ink";
    m.Outline = "Auto";
    for (int i = 0; i < 16; ++i) s.poses.push_back(model(uint32_t(100 + i), scattered));

    // 64 clips: per actor role 16 motions (four of them pose lists with two extra
    // poses of a few cells), and 16 role-less effects.
    animation::Library lib;
    std::vector<animation::Clip> clips;
    const char* motions[] = {"idle", "walk", "run", "attack", "guard", "knockback", "flicker", "flap"};
    int64_t id = 1;
    for (int64_t role = 1; role <= 3; ++role)
        for (int k = 0; k < 16; ++k) {
            if (k < 4) {
                animation::Clip c = clip(id++, "poses", role);
                c.Keys = {{10, ""}, {10, "release"}, {10, "impact"}};
                c.Ticks = 30;
                for (int n = 0; n < 2; ++n) {
                    voxel::Document pose = *voxel::New(64, 64, 64);
                    for (int64_t z = 0; z < 10; ++z) pose.Cells.set({int64_t(k), int64_t(n), z}, 1);
                    c.Models.push_back(std::make_shared<const voxel::Document>(std::move(pose)));
                }
                clips.push_back(std::move(c));
            } else {
                clips.push_back(clip(id++, motions[k % 8], role));
            }
        }
    const char* effects[] = {"bolt", "burst", "light", "zoom", "shake", "cutin", "breath", "ward"};
    for (int k = 0; k < 16; ++k) {
        animation::Clip c = clip(id++, effects[k % 8], 0);
        if (c.Kind == "breath") c.Medium = "flame";
        clips.push_back(std::move(c));
    }
    lib.Clips = std::move(clips);
    m.Animation = std::move(lib);
    if (auto r = s.encode(); !r) {
        fprintf(stderr, "bench scene: %s\n", r.error().message().c_str());
        std::abort();
    }
    return s;
}

const sceneArchive& scene(int64_t kind) {
    static const sceneArchive painted = makeScene(false), scattered = makeScene(true);
    return kind == 0 ? painted : scattered;
}

void BM_WriteScene(benchmark::State& state) {
    const sceneArchive& a = scene(state.range(0));
    size_t size = 0;
    for (auto _ : state) {
        auto bytes = a.encode();
        if (!bytes) state.SkipWithError(bytes.error().message().c_str());
        size = bytes->size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["archive_bytes"] = double(size);
    state.SetLabel(state.range(0) == 0 ? "painted" : "scattered");
}

void BM_ReadScene(benchmark::State& state) {
    const std::string bytes = *scene(state.range(0)).encode();
    for (auto _ : state) {
        auto a = readScene(bytes);
        if (!a) state.SkipWithError(a.error().message().c_str());
        benchmark::DoNotOptimize(a);
    }
    state.counters["archive_bytes"] = double(bytes.size());
    size_t cells = 0;
    for (const auto& l : scene(state.range(0)).layers) cells += l.Cells.size();
    state.counters["layer_cells"] = double(cells);
    state.SetLabel(state.range(0) == 0 ? "painted" : "scattered");
}

// A 50 MB scene file written to disk: 0 straight into the target, as exports were written
// before (created exclusively, written, closed); 1 as every export is written now (unnamed
// beside the target, synced, linked, the folder synced); 2 the unnamed file and its link
// without the syncs. The bytes are the scattered
// scene's archive repeated to 50 MB; the file is removed between rounds, untimed.
void BM_WriteSceneFile(benchmark::State& state) {
    const std::string one = *scene(1).encode();
    std::string bytes;
    while (bytes.size() < (50u << 20)) bytes += one;
    bytes.resize(50u << 20);
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kubra-bench-write-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string target = (dir / "out.kubscene").string();
    for (auto _ : state) {
        if (state.range(0) == 0) {
            const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0 || !base::WriteAll(fd, bytes, target) || ::close(fd) != 0) state.SkipWithError("direct write failed");
        } else if (state.range(0) == 2) {
            // The unnamed file and its link alone, without the syncs: what the path costs
            // apart from waiting for the disk.
            const int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
            const std::string self = "/proc/self/fd/" + std::to_string(fd);
            if (fd < 0 || !base::WriteAll(fd, bytes, target) ||
                ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) != 0 || ::close(fd) != 0)
                state.SkipWithError("unnamed write failed");
        } else {
            auto f = base::NewFile::Create(target);
            if (!f || !f->Write(bytes) || !f->Commit()) state.SkipWithError("new file failed");
        }
        state.PauseTiming();
        std::filesystem::remove(target);
        state.ResumeTiming();
    }
    std::filesystem::remove_all(dir);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    state.SetLabel(state.range(0) == 0 ? "direct" : state.range(0) == 1 ? "whole only" : "unnamed, unsynced");
}

}  // namespace

BENCHMARK(BM_WriteSceneFile)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteScene)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadScene)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
