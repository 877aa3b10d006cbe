/*
 * Reads and writes the motion set stored beside a model asset, using the SHA-256 of the file's
 * bytes as its revision. LoadActions hands out that revision with the unpacked library, and
 * SaveActions demands it back, so a save based on outdated contents is refused. Both go through
 * readActions, and both accept only libraries that pass onlyModelMotions.
 */
#include <algorithm>

#include "base/digest.h"
#include "base/files.h"
#include "studio/asset_id.h"
#include "studio/workspace.h"
#include "voxel/model_file.h"

namespace kubra::studio {

namespace {

constexpr std::string_view kTooLarge = "動作集が大きすぎます";

// An empty clip list passes.
bool onlyModelMotions(const animation::Library& lib) {
    const auto& clips = lib.ClipList();
    return std::all_of(clips.begin(), clips.end(), [](const animation::Clip& c) { return c.Role == 1; });
}

}  // namespace

Result<Workspace::StoredActions> Workspace::readActions(std::string_view id) const {
    if (!validID(id)) return Error("invalid asset id");
    // The limit is one byte above the largest allowed size, so a file of exactly that size is
    // accepted and a longer one can be told apart below.
    auto bytes = base::ReadRegularFileLimited(actionsPath(id), animation::kMaxMotionSetBytes + 1);
    if (!bytes) {
        // A missing file is not an error: the asset simply has no motion set yet, and Present
        // stays unset. Other read errors are passed on.
        if (bytes.error().is(base::ErrorKind::NotExist)) return StoredActions{};
        return bytes.error();
    }
    if (bytes->size() > animation::kMaxMotionSetBytes) return Error(std::string(kTooLarge));
    StoredActions s;
    // Hashed before the bytes are moved away.
    s.Revision = base::Sha256Hex(*bytes);
    s.Bytes = std::move(*bytes);
    s.Present = true;
    return s;
}

Result<Workspace::LoadedActions> Workspace::LoadActions(std::string_view id, std::array<int64_t, 3> size) const {
    const StoredActions stored = TRY(readActions(id));
    if (!stored.Present) return LoadedActions{};
    animation::Library lib = TRY(animation::Unpack(stored.Bytes, size));
    if (!onlyModelMotions(lib)) return Error("動作集に共通効果を保存できません");
    return LoadedActions{std::move(lib), stored.Revision};
}

Result<std::string> Workspace::SaveActions(std::string_view id, const std::string& expected,
                                           const animation::Library& lib) {
    std::string revision;
    // The revision check and the file replacement run inside one update callback, and every check
    // comes before the write, so a refused save leaves the stored set as it was.
    TRY(update([&](index& idx) -> Result<void> {
        auto asset = find(idx, id);
        if (!asset || asset->Scope != "project") return Error("プロジェクトの制作素材を指定してください");
        const StoredActions current = TRY(readActions(asset->ID));
        // If two editors load revision A and the first saves, the file becomes B; the second still
        // expects A and gets RevisionConflict.
        if (current.Revision != expected)
            return Error("別の編集で動作集が更新されました。シーンを保存してから素材を開き直してください",
                         base::ErrorKind::RevisionConflict);
        const std::string modelFile = modelPath(asset->ID);
        // The model is loaded for its size, against which the motions are packed. A model that
        // cannot be loaded blocks the save.
        const voxel::Document model = TRY(voxel::Load(modelFile));
        if (!onlyModelMotions(lib)) return Error("モデルの動作だけを登録できます");
        const std::string bytes = TRY(animation::Pack(lib, model.Size));
        // The same limit as in readActions, so a set that was saved can be read again.
        if (bytes.size() > animation::kMaxMotionSetBytes) return Error(std::string(kTooLarge));
        TRY(base::ReplaceFileVia(actionsPath(asset->ID), bytes, "actions-*.kubra-tmp-"));
        // Hash of the very bytes written, so the caller can pass it as `expected` for its next
        // save without reloading.
        revision = base::Sha256Hex(bytes);
        return {};  // the index itself is unchanged, so it is not rewritten
    }));
    return revision;
}

}  // namespace kubra::studio
