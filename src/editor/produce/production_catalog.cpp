/*
 * Reads a finished output folder back for browsing. The catalog is validated as a whole first;
 * choosing a row then checks that row against its full record and starts loading the cover, while
 * the scene is loaded by a separate call. Loads run on detached threads that share a two-turn
 * gate, a stop flag and a result channel with the catalog. Releasing the catalog raises the flag
 * and lets go of the channels, and the next load makes new ones.
 */
#include "editor/produce/production_catalog.h"

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "base/digest.h"
#include "base/json.h"
#include "base/png.h"
#include "editor/produce/production_file.h"
#include "editor/produce/recipe.h"
#include "voxel/preview.h"

namespace kubra::editor {

namespace {

bool hex64(std::string_view s) { return s.size() == 64; }

bool knownStatus(std::string_view s) { return s == kReady || s == kReview || s == kFailed; }

constexpr int64_t kCoverWidth = 480, kCoverHeight = 270;

// Runs work on a thread of its own once one of the catalog's two turns is free, and sends
// its result; a load still waiting for its turn when the catalog is released never runs.
template <typename T, typename Work>
void catalogRead(const std::shared_ptr<base::Chan<T>>& out, const std::shared_ptr<std::counting_semaphore<2>>& gate,
                 const std::shared_ptr<std::atomic<bool>>& cancel, Work work) {
    // The thread is detached and may outlive the catalog, so it holds shared ownership of the
    // channel, gate and flag and refers to nothing in the catalog itself.
    std::thread([out, gate, cancel, work = std::move(work)]() mutable {
        using namespace std::chrono_literals;
        // Waiting in slices of 20 ms lets a queued load notice the stop flag without ever getting
        // a turn.
        while (!gate->try_acquire_for(20ms))
            if (cancel->load()) {
                out->close();
                return;
            }
        // The turn may have come just after the flag was raised, so the flag is read again and the
        // turn given back. Work that has already started is not interrupted.
        if (cancel->load()) {
            gate->release();
            out->close();
            return;
        }
        out->send(work());
        gate->release();
        out->close();
    }).detach();
}

}  // namespace

base::Result<productionCatalog> readCatalog(const std::string& folder) {
    auto root = TRY(productionFolder::Open(folder));
    const std::string bytes = TRY(readProductionFile(*root, "catalog.json", kMaxCatalogBytes));
    productionCatalog c;
    c.dir = folder;
    base::json::DecodeOptions loose;
    loose.allowUnknownMembers = true;
    // Undecodable, empty and oversized lists share one message.
    if (!base::json::DecodeOne(bytes, c.rows, loose) || c.rows.empty() || c.rows.size() > kMaxCatalogRows)
        return base::Error("制作結果は 1〜128 件の catalog.json を指定してください");
    std::set<std::string> keys;
    for (const auto& r : c.rows) {
        // A failed row needs no scene. Any other must name exactly its key plus the extension, so
        // a row cannot point to some other file.
        const bool saved = r.Status == kFailed || (r.Scene == r.Key + ".kubscene" && hex64(r.Sha256));
        // Keys are checked here because file names are later built from them; a repeated key would
        // make two rows share one record.
        if (!validKey(r.Key) || !keys.insert(r.Key).second || !hex64(r.RecordSha256) || !knownStatus(r.Status) || !saved)
            return base::Error("制作結果のキーまたは保存情報が不正です");
    }
    return c;
}

// The flag is raised before the pointer is dropped, and running threads keep their copy of it, so
// old loads stay cancelled when the next load makes a new flag. The gate is kept on purpose: loads
// still running go on counting towards the two turns.
void productionCatalog::release() {
    if (stop) stop->store(true);
    stop.reset();
    pending.reset();
    picture.reset();
    preview.reset();
    previewTexture.reset();
}

// Needs a record accepted by selectRow. A second call replaces the pending channel, and the result
// of the earlier load is then no longer looked at.
void productionCatalog::loadScene() {
    if (!record) return;
    if (!inflight) inflight = std::make_shared<std::counting_semaphore<2>>(2);
    if (!stop) stop = std::make_shared<std::atomic<bool>>(false);
    auto out = std::make_shared<base::Chan<catalogLoad>>(1);
    pending = out;
    // The thread holds only its own inputs: the folder, a copy of the record, its channel.
    catalogRead(out, inflight, stop, [folder = dir, rec = *record] {
        auto scene = readProducedScene(folder, rec);
        catalogLoad result;
        if (scene) result.scene = std::move(*scene);
        else result.error = scene.error().message();
        return result;
    });
}

void productionCatalog::loadCover() {
    if (!record) return;
    if (!inflight) inflight = std::make_shared<std::counting_semaphore<2>>(2);
    if (!stop) stop = std::make_shared<std::atomic<bool>>(false);
    auto out = std::make_shared<base::Chan<std::optional<base::Image>>>(1);
    picture = out;
    // The stored picture is preferred; without a usable one the main model is read from the scene
    // and rendered, which costs far more and is why this runs off the calling thread.
    catalogRead(out, inflight, stop, [folder = dir, rec = *record]() -> std::optional<base::Image> {
        auto root = productionFolder::Open(folder);
        if (!root) return std::nullopt;
        if (auto cover = readProductionCover(**root, rec.Key)) return std::move(cover->image);
        return catalogModel(**root, rec);
    });
}

void productionCatalog::selectRow(size_t index) {
    // An index out of range leaves the current selection and its loads untouched.
    if (index >= rows.size()) return;
    release();
    selected = index;
    record.reset();
    alert.clear();
    auto root = productionFolder::Open(dir);
    if (!root) {
        alert = "制作結果フォルダが見つかりません";
        return;
    }
    const productionResult& row = rows[index];
    // Read without blocking: a pipe or device in the folder is refused at once.
    auto bytes = readProductionFile(**root, row.Key + ".record.json", kMaxRecordBytes);
    productionResult rec;
    // The record must state the row's checksum and also hash to it. That covers the record but not
    // the row, so the fields the two share are compared one by one as well.
    const bool verified = bytes && base::json::DecodeOne(*bytes, rec) && rec.RecordSha256 == row.RecordSha256 &&
                          rec.checksum() == row.RecordSha256 && rec.Key == row.Key && rec.Scene == row.Scene &&
                          rec.Sha256 == row.Sha256 && rec.Status == row.Status && rec.Title == row.Title;
    if (!verified) {
        alert = "検品記録と一覧が一致しません。制作結果を再作成してください";
        return;
    }
    // Stored before the status is examined, so a failed item still shows its record beside the
    // alert; it just gets no cover.
    record = std::move(rec);
    if (record->Status == kFailed) {
        alert = record->Error;
        return;
    }
    if (!record->Report) {
        alert = "検品記録がありません";
        return;
    }
    loadCover();
}

// For an executable in Contents/MacOS of a macOS application bundle this looks in
// Contents/Resources/Production. Anywhere else, or when that catalog cannot be read, the result is
// an empty catalog and not an error.
productionCatalog bundledCatalog(const std::string& executable) {
    const std::filesystem::path dir = std::filesystem::path(executable).parent_path();
    if (dir.filename() != "MacOS") return {};
    auto c = readCatalog((dir / ".." / "Resources" / "Production").string());
    return c ? std::move(*c) : productionCatalog{};
}

std::optional<productionCover> readProductionCover(const productionFolder& root, const std::string& key) {
    auto bytes = readProductionFile(root, key + ".preview.png", kMaxCoverBytes);
    if (!bytes) return std::nullopt;
    const std::string& b = *bytes;
    static constexpr unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // A PNG starts with 8 signature bytes, then the header chunk's length and type, then width and
    // height at offsets 16 and 20. Those 24 bytes must be present before they are indexed.
    if (b.size() < 24 || b.compare(0, 8, reinterpret_cast<const char*>(signature), 8) != 0 || b.compare(12, 4, "IHDR") != 0)
        return std::nullopt;
    // Big-endian, as PNG stores it: 00 00 01 E0 gives 480. The cast to an unsigned byte stops
    // values from 0x80 up from turning negative.
    auto be32 = [&](size_t at) {
        return int64_t(uint8_t(b[at])) << 24 | int64_t(uint8_t(b[at + 1])) << 16 | int64_t(uint8_t(b[at + 2])) << 8 |
               int64_t(uint8_t(b[at + 3]));
    };
    // The declared size is checked before decoding, so a huge picture is never inflated.
    if (be32(16) != kCoverWidth || be32(20) != kCoverHeight) return std::nullopt;
    auto image = base::DecodePNG(b, kCoverWidth * kCoverHeight);
    if (!image || image->Width != kCoverWidth || image->Height != kCoverHeight) return std::nullopt;
    // The original bytes are returned beside the decoded image so that a build reusing the result
    // can copy the file unchanged.
    return productionCover{std::move(*bytes), std::move(*image)};
}

std::optional<base::Image> catalogModel(const productionFolder& root, const productionResult& record) {
    if (record.Scene.empty()) return std::nullopt;
    auto bytes = readProductionFile(root, record.Scene, kMaxProducedSceneBytes);
    if (!bytes) return std::nullopt;
    auto scene = readScene(std::move(*bytes));
    if (!scene) return std::nullopt;
    const int64_t main = scene->manifest.Main;
    // The main index comes from the file, so it is checked against the layers actually read.
    if (main < 0 || size_t(main) >= scene->layers.size()) return std::nullopt;
    return voxel::OrbitPreview(scene->layers[size_t(main)], 0);
}

base::Result<sceneArchive> readProducedScene(const std::string& folder, const productionResult& record) {
    auto root = productionFolder::Open(folder);
    if (!root) return base::Error("制作結果フォルダが見つかりません");
    auto bytes = readProductionFile(**root, record.Scene, kMaxProducedSceneBytes);
    // The hash is compared before the scene is parsed, so only the bytes the record describes are
    // opened. An unreadable file gives the same message as a changed one.
    if (!bytes || base::Sha256Hex(*bytes) != record.Sha256)
        return base::Error("出力と記録が異なります。手編集したシーンは単独で開けます");
    return readScene(std::move(*bytes));
}

}  // namespace kubra::editor
