/*
 * Moves motion sets between the desk's library and the asset store, exported files and dropped
 * files. Loading and saving work on a role's non-stage bank slot and keep its revision and link in
 * step with the store. A dropped file goes through changeMotion as an edit, while a bank load
 * replaces desk.book directly and clears the history. Saving needs a slot whose actions were
 * loaded before.
 */
#include <filesystem>

#include <fmt/format.h>

#include "base/files.h"
#include "base/text.h"
#include "editor/motion/motion_studio.h"
#include "gamepack/export_file.h"

namespace kubra::editor {

using animation::Library;

namespace {

// The extension after the file name's last ".", compared without regard to letter case.
bool motionSetName(const std::string& path) {
    // Only the last dot counts, so "walk.v2.KUBMOTION" matches. A file named just ".kubmotion"
    // matches too, although std::filesystem's own extension() is empty for it.
    const std::string name = std::filesystem::path(path).filename().string();
    const size_t dot = name.rfind('.');
    return dot != std::string::npos && base::EqualFold(std::string_view(name).substr(dot), ".kubmotion");
}

}  // namespace

int motionStudio::loadActionBanks() {
    if (!store) return 0;
    int merged = 0;
    const animation::Roles roles = cast.sizes();
    for (bankSlot& layer : banks) {
        // A slot that loaded well is skipped by later calls; one that failed is tried again.
        if (layer.stage || layer.asset.empty() || *layer.actionsLoaded) continue;
        auto loaded = store->LoadActions(layer.asset, layer.size);
        if (!loaded) {
            status = "動作集を読み込めませんでした  " + loaded.error().message();
            continue;
        }
        *layer.actionRev = loaded->Revision;
        *layer.actionsLoaded = true;
        // A stored bank without a library counts as an empty one, so the refresh below still runs
        // with its revision.
        const Library bank = loaded->Library ? std::move(*loaded->Library) : Library{};
        auto refreshed = desk.library().RefreshBank(layer.role, nullptr, bank, loaded->Revision);
        base::Result<void> checked;
        if (!refreshed) {
            checked = refreshed.error();
        } else {
            // The refreshed library is checked as a whole before it reaches the desk. On failure
            // desk.book keeps the library it had, and clearing the flag lets the next call retry.
            checked = refreshed->first.Resolve(roles);
            if (checked) checked = refreshed->first.CheckModels(roles);
        }
        if (!checked) {
            status = checked.error().message();
            *layer.actionsLoaded = false;
            continue;
        }
        // A layer of a workspace asset need not be linked yet (the set made for Main is not).
        if (layer.link) *layer.link = refreshed->second;
        // An empty bank has updated the link by now, but it leaves the library and the undo
        // history alone and is not counted in merged.
        if (bank.ClipList().empty() && bank.Profiles.empty()) continue;

        // A bank load is no edit: it replaces the library and what the history knew of it.
        desk.book = std::make_shared<const Library>(std::move(refreshed->first));
        desk.clearHistory();
        if (desk.selection.page == pageNone && poses.models.empty()) {
            desk.selection.page = pageMotions;
            desk.selection.role = layer.role;
        }
        desk.normalize(cast);
        ++merged;
    }
    return merged;
}

bool motionStudio::saveActionBank() {
    if (!store || desk.selection.page != pageMotions) return false;
    const int64_t role = desk.selection.role;
    bankSlot* layer = nullptr;
    for (bankSlot& b : banks)
        if (!b.stage && b.role == role) {
            layer = &b;
            break;
        }
    if (!layer || layer->asset.empty() || !*layer->actionsLoaded) return false;
    auto [set, link] = desk.library().BankForSave(role, *layer->link ? &**layer->link : nullptr);
    // The revision kept from the last load or save goes along with the set, and the store's answer
    // replaces it for the next save.
    auto revision = store->SaveActions(layer->asset, *layer->actionRev, set);
    if (!revision) {
        status = revision.error().message();
        desk.errorText = status;
        return false;
    }
    *layer->actionRev = *revision;
    // The link has to take the new revision here, since it is known only once the store has
    // accepted the set.
    link.Revision = *revision;
    *layer->link = link;
    popup.clear();
    status = roleName(role) + " に動作集を登録しました。演出と効果はシーン一式に保存できます";
    return true;
}

base::Result<void> motionStudio::exportBank(const std::string& path) {
    // Role 0 extracts the role-less clips for the effects page. The model size packed with them is
    // still that of the selected role.
    const int64_t role = desk.selection.page == pageEffects ? 0 : desk.selection.role;
    const Library content = desk.library().Extract(role, true);
    popup.clear();
    const std::string bytes = TRY(animation::Pack(content, roleSize(desk.selection.role)));
    return gamepack::writeNewExport(path, [&](gamepack::exportFile& f) { return f.Write(bytes); });
}

// True means the drop was taken, even when reading it failed and status tells why. False leaves
// the paths to the caller.
bool motionStudio::dropBank(std::span<const std::string> paths) {
    if (paths.size() != 1) return false;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(paths[0], ec) || ec) return false;
    if (!motionSetName(paths[0])) return false;

    auto bytes = base::ReadFileLimited(paths[0], animation::kMaxMotionSetBytes + 1);
    if (!bytes) {
        status = bytes.error().message();
        return true;
    }
    // Must come before Unpack: it puts a listed actor into selection.role, and that actor's model
    // size is what the set is unpacked for.
    desk.normalize(cast);
    auto set = animation::Unpack(*bytes, roleSize(desk.selection.role));
    if (!set) {
        status = "動作集を開けませんでした  " + set.error().message();
        return true;
    }
    if (set->ClipList().empty()) {
        status = "動作集が空です";
        return true;
    }
    const size_t count = set->ClipList().size();
    const bool applied = changeMotion([&](Library& lib, motionSelection& sel) {
        const int64_t first = lib.Merge(*set, sel.role);
        // Merge returns the ID of a clip to show. Its role decides the page: nonzero opens the
        // motions of that actor, 0 the effects.
        if (const animation::Clip* c = lib.Clip(first)) {
            sel.tick = 0;
            if (c->Role != 0) {
                sel.page = pageMotions;
                sel.role = c->Role;
                sel.clip = c->ID;
            } else {
                sel.page = pageEffects;
                sel.effect = c->ID;
            }
        }
    });
    if (applied) status = fmt::format("{} 本を読み込みました。既存の名前がある場合は番号を付けています", count);
    return true;
}

}  // namespace kubra::editor
