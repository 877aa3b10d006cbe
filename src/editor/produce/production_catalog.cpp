#include "editor/produce/production_catalog.h"

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "base/digest.h"
#include "base/json.h"
#include "editor/produce/production_file.h"
#include "editor/produce/recipe.h"

namespace kubra::editor {

namespace {

bool hex64(std::string_view s) { return s.size() == 64; }

bool knownStatus(std::string_view s) { return s == kReady || s == kReview || s == kFailed; }

}  // namespace

base::Result<productionCatalog> readCatalog(const std::string& folder) {
    auto root = TRY(productionFolder::Open(folder));
    const std::string bytes = TRY(readProductionFile(*root, "catalog.json", kMaxCatalogBytes));
    productionCatalog c;
    c.dir = folder;
    base::json::DecodeOptions loose;
    loose.allowUnknownMembers = true;
    if (!base::json::DecodeOne(bytes, c.rows, loose) || c.rows.empty() || c.rows.size() > kMaxCatalogRows)
        return base::Error("制作結果は 1〜128 件の catalog.json を指定してください");
    std::set<std::string> keys;
    for (const auto& r : c.rows) {
        const bool saved = r.Status == kFailed || (r.Scene == r.Key + ".kubscene" && hex64(r.Sha256));
        if (!validKey(r.Key) || !keys.insert(r.Key).second || !hex64(r.RecordSha256) || !knownStatus(r.Status) || !saved)
            return base::Error("制作結果のキーまたは保存情報が不正です");
    }
    return c;
}

void productionCatalog::release() {
    if (stop) stop->store(true);
    stop.reset();
    pending.reset();
}

void productionCatalog::loadScene() {
    if (!record) return;
    if (!inflight) inflight = std::make_shared<std::counting_semaphore<2>>(2);
    if (!stop) stop = std::make_shared<std::atomic<bool>>(false);
    auto out = std::make_shared<base::Chan<catalogLoad>>(1);
    pending = out;
    // The thread holds only its own inputs: the folder, a copy of the record, its channel.
    std::thread([out, gate = inflight, cancel = stop, folder = dir, rec = *record] {
        using namespace std::chrono_literals;
        while (!gate->try_acquire_for(20ms))
            if (cancel->load()) {
                out->close();
                return;
            }
        if (cancel->load()) {
            gate->release();
            out->close();
            return;
        }
        auto scene = readProducedScene(folder, rec);
        catalogLoad result;
        if (scene) result.scene = std::move(*scene);
        else result.error = scene.error().message();
        out->send(std::move(result));
        gate->release();
        out->close();
    }).detach();
}

void productionCatalog::selectRow(size_t index) {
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
    const bool verified = bytes && base::json::DecodeOne(*bytes, rec) && rec.RecordSha256 == row.RecordSha256 &&
                          rec.checksum() == row.RecordSha256 && rec.Key == row.Key && rec.Scene == row.Scene &&
                          rec.Sha256 == row.Sha256 && rec.Status == row.Status && rec.Title == row.Title;
    if (!verified) {
        alert = "検品記録と一覧が一致しません。制作結果を再作成してください";
        return;
    }
    record = std::move(rec);
    if (record->Status == kFailed) {
        alert = record->Error;
        return;
    }
    if (!record->Report) alert = "検品記録がありません";
}

productionCatalog bundledCatalog(const std::string& executable) {
    const std::filesystem::path dir = std::filesystem::path(executable).parent_path();
    if (dir.filename() != "MacOS") return {};
    auto c = readCatalog((dir / ".." / "Resources" / "Production").string());
    return c ? std::move(*c) : productionCatalog{};
}

base::Result<sceneArchive> readProducedScene(const std::string& folder, const productionResult& record) {
    auto root = productionFolder::Open(folder);
    if (!root) return base::Error("制作結果フォルダが見つかりません");
    auto bytes = readProductionFile(**root, record.Scene, kMaxProducedSceneBytes);
    if (!bytes || base::Sha256Hex(*bytes) != record.Sha256)
        return base::Error("出力と記録が異なります。手編集したシーンは単独で開けます");
    return readScene(std::move(*bytes));
}

}  // namespace kubra::editor
