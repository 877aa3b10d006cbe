#include "editor/shell/studio.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "base/digest.h"
#include "base/files.h"
#include "editor/produce/production_catalog.h"
#include "voxel/model_file.h"

namespace kubra::editor {

int64_t initialSlice(const voxel::Document& doc) {
    const int64_t depth = doc.Size[2];
    std::vector<std::set<int64_t>> colours(size_t(std::max<int64_t>(depth, 0)));
    std::vector<int64_t> cells(colours.size(), 0);
    for (const auto& [p, c] : doc.Cells) {
        colours[size_t(p.Z)].insert(c);
        ++cells[size_t(p.Z)];
    }
    int64_t best = 0, bestScore = -1;
    const int64_t area = doc.Size[0] * doc.Size[1];
    for (int64_t z = 0; z < depth; ++z) {
        const int64_t score = int64_t(colours[size_t(z)].size()) * area + cells[size_t(z)];
        if (score > bestScore) {
            bestScore = score;
            best = z;
        }
    }
    return doc.Cells.empty() ? 0 : best;
}

base::Result<std::unique_ptr<studio>> newStudio(const std::string& path) {
    auto s = std::make_unique<studio>();
    s->stage.turn = 1;
    s->catalog = std::make_shared<productionCatalog>();
    if (path.empty()) {
        s->model.doc = std::make_shared<voxel::Document>(voxel::Sample());
        s->editing.z = std::min<int64_t>(s->model.doc->Size[2] - 1, 6);
        s->model.saved = std::make_shared<voxel::Document>(s->model.doc->Clone());
        s->bench.status = "サンプルを開きました";
        return s;
    }
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec) return base::sysError("abs", path, ec.value());
    char resolved[PATH_MAX];
    if (!::realpath(absolute.c_str(), resolved)) return base::sysError("lstat", absolute.string(), errno);
    // Read, load, read again: a file that changed in between is refused rather than
    // opened with a base revision that does not match what is on disk.
    auto read = [&]() -> base::Result<std::string> {
        auto file = base::OpenRegularFile(resolved);
        if (!file) {
            if (file.error().is(base::ErrorKind::Unsafe)) return base::Error("expected a regular project file");
            return file.error();
        }
        return file->Read(voxel::kMaxModelBytes + 1);
    };
    const std::string first = TRY(read());
    voxel::Document doc = TRY(voxel::Decode(first));
    const std::string second = TRY(read());
    if (base::Sha256Hex(first) != base::Sha256Hex(second)) return base::Error("project changed during open; try again");
    s->model.doc = std::make_shared<voxel::Document>(std::move(doc));
    s->editing.z = initialSlice(*s->model.doc);
    s->model.base = s->model.doc->Revision();
    s->model.saved = std::make_shared<voxel::Document>(s->model.doc->Clone());
    s->model.path = resolved;
    return s;
}

void studio::invalidateModel() {
    dropDerived();
    editing.paintedOnly = false;
    editing.paintedCells.clear();
}

void previewChanged(stageState& stage, gameView* game) {
    stage.previewDirty = true;
    if (game) game->previewDirty = true;
}

void studio::invalidatePainted(std::span<const voxel::Op> painted) {
    dropDerived();
    if (editing.paintedOnly)
        for (const auto& op : painted) editing.paintedCells.push_back({op.At[0], op.At[1], op.At[2]});
}

void studio::dropDerived() {
    model.forgetComparison();
    previewChanged(stage, game.get());
    // Also a paint stroke, which changes Main in place: the variant must be made again, and
    // the set must take Main again even when the stage has already taken it.
    edges.source = nullptr;
    if (game) game->shownDoc = nullptr;
    // The desk's fit, Main's thumbnails and the diorama's frames show the old cells.
    desk.dropMain();
    // The slice grid, the layer strip, the front surface, the proposal layers and the hint
    // were made from the old model; the viewport needs the whole model again.
    editing.gridDocument.reset();
    editing.layersDoc.reset();
    editing.frontDoc.reset();
    editing.changes = {};
    editing.hint.reset();
    stage.version = 0;
    stage.history = -1;
    stage.wipe.reset();
    // Main changes in place: the base viewport may hold the old cells under the same identity.
    stage.wipe.baseDoc = nullptr;
}

void studio::slice(int64_t level) {
    const int64_t depth = model.doc ? model.doc->Size[2] : 1;
    editing.z = std::clamp<int64_t>(level, 0, depth - 1);
    editing.stroke = false;
    editing.pointerStroke = false;
    editing.lastValid = false;
}

void studio::pagePalette(int64_t step) {
    const int64_t length = model.doc ? int64_t(model.doc->Palette.size()) : 0;
    const int64_t lastPage = (std::max<int64_t>(length - 1, 0) / 12) * 12;
    editing.paletteFirst = std::clamp<int64_t>(editing.paletteFirst + step, 0, lastPage);
}

void border(base::Image& img, base::RGBA c, int x, int y, int w, int h) {
    for (int i = x; i < x + w; ++i) {
        img.set(i, y, c);
        img.set(i, y + h - 1, c);
    }
    for (int j = y; j < y + h; ++j) {
        img.set(x, j, c);
        img.set(x + w - 1, j, c);
    }
}

base::RGBA voxelColor(uint8_t r, uint8_t g, uint8_t b, double shade) {
    auto ch = [&](uint8_t v) { return uint8_t(std::clamp(double(v) * shade, 0.0, 255.0)); };
    return {ch(r), ch(g), ch(b), 255};
}

orbitViewport* viewportInUse(studio& s) {
    if (s.game && s.game->main && (s.bench.mode == 2 || s.bench.mode == 3)) return s.game->main.get();
    return s.orbit.get();
}

}  // namespace kubra::editor
