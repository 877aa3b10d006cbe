/*
 * Keeps one small JSON record per saved set, naming the workspace asset, model revision and
 * optional motion bank behind its layers. RecordSet checks a record and creates its file under
 * "set-links"; SetRecord reads one back by name and applies the same valid() check. SetUses walks
 * the folder and passes the names it finds to SetRecord to answer which sets use an asset. A set's
 * file name is the key: it names the record file and is also stored inside it.
 */
#include "studio/set_links.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "base/files.h"
#include "studio/asset_id.h"
#include "studio/side_files.h"
#include "studio/workspace.h"

namespace kubra::studio {

namespace {

// 64 hexadecimal digits, either letter case.
bool hex64(std::string_view s) {
    if (s.size() != 64) return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

bool validBank(const animation::BankLink& b) {
    if (!b.Revision.empty() && !hex64(b.Revision)) return false;
    if (!hex64(b.Profile) || b.Items.size() > kMaxBankItems) return false;
    std::set<int64_t> sources, locals;
    for (const auto& item : b.Items) {
        if (item.Source < 1 || item.Source > 999'999 || item.Local < 1 || item.Local > 999'999) return false;
        // Sources and locals are each distinct on their own, so the pairing is one to one: 5→1
        // with 5→2 fails on the source, 5→1 with 6→1 on the local.
        if (!sources.insert(item.Source).second || !locals.insert(item.Local).second) return false;
        if (!hex64(item.Digest) || animation::PresetOf(item.Kind).Channel != "action") return false;
    }
    return true;
}

std::string setLinksFolder(const Workspace& ws) { return ws.Root() + "/set-links"; }

}  // namespace

bool SetLinks::valid() const {
    if (!ValidSetName(File) || !hex64(SHA256) || Layers.empty() || Layers.size() > 4) return false;
    std::set<int64_t> seen;
    for (const auto& l : Layers) {
        // Layers need not be in order or contiguous: 3 then 0 passes, while 1 then 1 fails on the
        // second insert.
        if (l.Layer < 0 || l.Layer > 3 || !seen.insert(l.Layer).second) return false;
        if (!validID(l.Asset) || !hex64(l.Model)) return false;
        if (l.Bank && !validBank(*l.Bank)) return false;
    }
    return true;
}

Result<void> Workspace::RecordSet(const SetLinks& links) {
    if (!links.valid()) return Error("保存セットの参照が不正です");
    for (const auto& l : links.Layers) {
        auto a = Info(l.Asset);
        // Checked at writing alone; SetRecord does not ask Info, so a record stays readable after
        // its asset has gone.
        if (!a || a->Scope != "project") return Error("制作素材を確認できません");
    }
    const std::string folder = setLinksFolder(*this);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return base::sysError("mkdir", folder, ec.value());
    ::chmod(folder.c_str(), 0700);
    const std::string line = TRY(base::json::Encode(links));
    // A record is never replaced: it is written aside and linked into place only when no
    // record of that name exists, so a failed write leaves nothing behind.
    return base::CreateExclusive(folder + "/" + links.File + ".json", line + "\n");
}

Result<SetLinks> Workspace::SetRecord(std::string_view name) const {
    if (!ValidSetName(name)) return Error("保存セット名が不正です");
    const std::string path = setLinksFolder(*this) + "/" + std::string(name) + ".json";
    struct stat st {};
    // lstat does not follow a symbolic link, so a link at this path fails the regular-file test.
    if (::lstat(path.c_str(), &st) != 0) return base::sysError("open", path, errno);
    if (!S_ISREG(st.st_mode) || size_t(st.st_size) > kMaxSetLinkBytes) return Error("保存セットの参照を読み込めません");
    // Asking for one byte past the limit lets the size test below notice a file that grew after
    // the lstat.
    auto bytes = base::ReadRegularFileLimited(path, kMaxSetLinkBytes + 1);
    if (!bytes) {
        if (bytes.error().is(base::ErrorKind::Unsafe)) return Error("保存セットの参照を読み込めません");
        return bytes.error();
    }
    if (bytes->size() > kMaxSetLinkBytes) return Error("保存セットの参照を読み込めません");
    SetLinks links;
    // The stored name must equal the requested one, so a record renamed to another set's file name
    // is refused.
    if (!base::json::DecodeOne(*bytes, links) || links.File != name || !links.valid())
        return Error("保存セットの参照が不正です");
    return links;
}

std::vector<SetLinks> Workspace::SetUses(std::string_view id) const {
    if (!validID(id)) return {};
    std::vector<std::string> names;
    std::error_code ec;
    // When the folder does not exist the iterator starts at its end, and the result is empty.
    for (const auto& e : std::filesystem::directory_iterator(setLinksFolder(*this), ec)) {
        const std::string file = e.path().filename().string();
        if (e.is_regular_file() && !e.is_symlink() && file.ends_with(".json")) names.push_back(file);
    }
    std::sort(names.begin(), names.end());
    std::vector<SetLinks> out;
    for (const auto& file : names) {
        auto rec = SetRecord(std::string_view(file).substr(0, file.size() - 5));
        // An unreadable or invalid record is skipped so that it does not hide the other uses.
        if (!rec) continue;
        if (std::any_of(rec->Layers.begin(), rec->Layers.end(), [&](const SourceLink& l) { return l.Asset == id; }))
            out.push_back(std::move(*rec));
    }
    // Valid names carry a fixed-width date and time, so ascending text order is oldest first and
    // the reversal puts the newest set first.
    std::reverse(out.begin(), out.end());
    return out;
}

}  // namespace kubra::studio
