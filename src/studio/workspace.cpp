/*
 * Keeps a catalog of voxel models on disk: one JSON index next to a models folder with a file per
 * asset id. Lookups read the index afresh on each call and take no lock. Changes to the catalog go
 * through update, which locks, reads the index again, runs a mutator on it and writes the file
 * back if something changed. Save touches a model file alone and leaves the index as it is. Open
 * comes first, since it creates the folder and the version 1 index with its starter models.
 */
#include "studio/workspace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "base/files.h"
#include "base/text.h"
#include "base/utf8.h"
#include "studio/asset_id.h"
#include "studio/starter_models.h"
#include "voxel/model_file.h"

namespace kubra::studio {

namespace {

// The index's temporary files; only an update that holds the index lock writes one.
constexpr std::string_view kIndexTemp = "index-*.kubra-tmp-";

// An existing folder is not an error for create_directories, so each Open can call this again.
// Mode 0700 leaves the folder to its owner.
Result<void> makeFolders(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec) return base::sysError("mkdir", path, ec.value());
    ::chmod(path.c_str(), 0700);
    return {};
}

std::string join(const std::string& a, std::string_view b) { return a + "/" + std::string(b); }

bool knownScope(std::string_view s) { return s == "project" || s == "library" || s == "pack"; }

}  // namespace

Result<std::string> cleanText(std::string_view name) {
    const std::string_view t = base::TrimSpace(name);
    const size_t n = base::RuneCount(t);
    // The length counts characters and not bytes, so 80 two-byte letters pass at 160 bytes. The
    // explicit length 3 keeps the NUL in the search set; built from the bare literal, the view
    // would end before it.
    if (n < 1 || n > 80 || t.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
        return Error("enter a name of 1 to 80 characters");
    return std::string(t);
}

Result<std::string> Workspace::DefaultRoot() {
    std::string config;
    // Only an absolute path counts; an empty or relative value falls through to HOME. With HOME at
    // /home/u the root becomes /home/u/.config/Kubra/Kubra Editor/Workspace.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg && xdg[0] == '/') {
        config = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        config = std::string(home) + "/.config";
    } else {
        return Error("neither $XDG_CONFIG_HOME nor $HOME is defined");
    }
    return base::CleanPath(config + "/Kubra/Kubra Editor/Workspace");
}

std::string Workspace::indexPath() const { return join(root_, "workspace.json"); }
// The id goes into the path as given. The callers here pass one that readIndex has checked with
// validID or that AssetID has just made, and new callers must do the same.
std::string Workspace::modelPath(std::string_view id) const { return join(root_, "models/" + std::string(id) + ".kubra"); }
std::string Workspace::actionsPath(std::string_view id) const {
    return join(root_, "models/" + std::string(id) + ".kubmotion");
}
std::string Workspace::artPresetPath(std::string_view id) const {
    return join(root_, "art-settings/" + std::string(id) + ".preset");
}

Result<index> Workspace::readIndex() const {
    auto bytes = base::ReadFileLimited(indexPath(), kMaxIndexBytes);
    if (!bytes) {
        // A missing file reads as an empty index whose Version is 0, which is how Open recognizes
        // a new workspace. Other read errors are passed on, so an unreadable index is not mistaken
        // for a new one.
        if (bytes.error().is(base::ErrorKind::NotExist)) return index{};
        return bytes.error();
    }
    index idx;
    base::json::Decoder d(*bytes, {});
    TRY(d.readValue(idx));
    // Text after the first JSON value is refused, so a file with leftover data at its end does not
    // load as if it were whole.
    if (!d.atEnd()) return Error("invalid workspace JSON");
    if (idx.Version != 1) return Error("unsupported workspace format");
    // Identifiers name files inside the folder; an entry that is not one is refused
    // rather than followed.
    for (const Asset& a : idx.Assets) {
        if (!validID(a.ID)) return base::errorf("workspace index lists an invalid asset id {}", base::Quote(a.ID));
        if (!knownScope(a.Scope)) return base::errorf("workspace index lists an unknown scope {}", base::Quote(a.Scope));
    }
    return idx;
}

// An error from the mutator returns before the write, so the stored index keeps its old content.
// The mutator must not call update itself, because the mutex and the lock file are both still held
// while it runs.
Result<void> Workspace::update(const std::function<Result<void>(index&)>& mutator) {
    // Taken before the lock file, so a second thread waits here instead of finding the file and
    // reporting the workspace as busy.
    std::lock_guard hold(mu);
    const std::string lockPath = indexPath() + ".kubra-lock";
    auto lock = base::LockFile::Acquire(lockPath);
    if (!lock) {
        // The lock file is another writer's, or was left by one that ended mid-update: it is
        // never ours to remove, but the user must learn which file it is.
        std::string why = lock.error().message();
        if (lock.error().is(base::ErrorKind::Exists))
            why += "; if no other Kubra Editor is using this workspace, remove " + lockPath;
        return base::wrap(Error(why, lock.error().kind()), "workspace is busy");
    }
    // Must follow the lock: temporary files are only written under it, so one found now belongs to
    // an update that has ended.
    base::RemoveStaleTemps(indexPath(), kIndexTemp);
    // Read again under the lock, so changes stored by another writer are kept and the mutator
    // checks names and limits against the current catalog.
    index idx = TRY(readIndex());
    const std::string before = TRY(base::json::Encode(idx));
    TRY(mutator(idx));
    const std::string indented = TRY(base::json::EncodeIndent(idx));
    const std::string after = TRY(base::json::Encode(idx));
    // Both sides are compact encodings of the same structure, so the layout of the file on disk
    // plays no part. A mutator that changes nothing causes no write.
    if (after == before) return {};
    return base::ReplaceFileVia(indexPath(), indented + "\n", kIndexTemp);
}

Result<std::shared_ptr<Workspace>> Workspace::Open(const std::string& rootArg) {
    std::string root = rootArg;
    if (root.empty()) root = TRY(DefaultRoot());
    std::error_code ec;
    // Made absolute once, so a later change of the working directory does not move the workspace.
    root = base::CleanPath(std::filesystem::absolute(root, ec).string());
    if (ec) return base::sysError("abs", rootArg, ec.value());
    std::shared_ptr<Workspace> ws(new Workspace(root));
    TRY(makeFolders(join(root, "models")));
    // Only a missing index needs the lock: an existing one is read as it is, so a lock
    // file left behind by a crash never stops the editor from starting.
    const index current = TRY(ws->readIndex());
    if (current.Version != 0) return ws;
    TRY(ws->update([&](index& idx) -> Result<void> {
        // Checked again because another editor may have created the index between the read above
        // and the lock. Returning success with the index untouched makes update skip the write.
        if (idx.Version != 0) return {};
        idx.Version = 1;
        idx.Projects = {std::string(kStarterProject)};
        TRY(ws->add(idx, "project", kStarterProject, "Harbor Cat", "", harborCat()));
        TRY(ws->add(idx, "pack", "", "Harbor Tree", kStarterPackID, harborTree()));
        return {};
    }));
    return ws;
}

std::vector<Asset> Workspace::List() const {
    // A failed read gives an empty list here and in Projects; Info is the call that reports the
    // error.
    auto idx = readIndex();
    return idx ? idx->Assets : std::vector<Asset>{};
}

std::vector<std::string> Workspace::Projects() const {
    auto idx = readIndex();
    if (!idx) return {};
    std::vector<std::string> names = idx->Projects;
    std::sort(names.begin(), names.end());
    return names;
}

Result<Asset> find(const index& idx, std::string_view id) {
    if (!validID(id)) return Error("unknown asset");
    for (const Asset& a : idx.Assets)
        if (a.ID == id) return a;
    return Error("unknown asset");
}

Result<Asset> Workspace::Info(std::string_view id) const {
    const index idx = TRY(readIndex());
    return find(idx, id);
}

namespace {

Result<void> mustBeRegular(const std::string& path) {
    // The entry itself is examined without following it, so a symbolic link is refused as not
    // regular even if it leads to a model.
    const auto type = TRY(base::StatNoFollow(path));
    if (type == base::FileType::Missing) return base::sysError("lstat", path, ENOENT);
    if (type != base::FileType::Regular) return Error("asset is not a regular file");
    return {};
}

}  // namespace

Result<std::string> Workspace::Path(std::string_view id) const {
    const Asset a = TRY(Info(id));
    const std::string path = modelPath(a.ID);
    TRY(mustBeRegular(path));
    return path;
}

Result<voxel::Document> Workspace::Load(std::string_view id) const {
    const std::string bytes = TRY(ReadModel(id));
    return voxel::Decode(bytes);
}

Result<std::string> Workspace::ReadModel(std::string_view id) const {
    const std::string path = TRY(Path(id));
    return base::ReadFileLimited(path, voxel::kMaxModelBytes + 1);
}

Result<void> Workspace::Save(std::string_view id, const voxel::Document& doc, const std::string& base) const {
    const Asset a = TRY(Info(id));
    // Pack assets are read-only; Copy is the way to get an editable one. The base revision handed
    // to SaveIf says which content the edit started from, so an empty one is refused before any
    // file is touched.
    if (a.Scope == "pack") return Error("copy this pack asset into a project before editing");
    if (base.empty()) return Error("expected base revision is missing");
    const std::string path = TRY(Path(id));
    return doc.SaveIf(path, base);
}

Result<void> Workspace::CreateProject(std::string_view rawName) {
    const std::string name = TRY(cleanText(rawName));
    return update([&](index& idx) -> Result<void> {
        // Compared without regard to case, so Boats and boats clash. The check runs inside the
        // mutator, on the index read under the lock, so two writers cannot both add the same name.
        for (const auto& p : idx.Projects)
            if (base::EqualFold(p, name)) return Error("project name already exists");
        if (idx.Projects.size() >= kMaxProjects) return Error("project limit reached");
        idx.Projects.push_back(name);
        return {};
    });
}

// Runs only inside an update mutator, as it changes the index in place. The model file is saved
// before the entry is added, and update writes the index last, so a stored entry refers to a model
// already on disk.
Result<Asset> Workspace::add(index& idx, std::string_view scope, std::string_view project, std::string_view name,
                             std::string_view packID, const voxel::Document& doc) {
    if (idx.Assets.size() >= kMaxAssets) return Error("asset catalog limit reached");
    const std::string id = TRY(AssetID());
    TRY(doc.SaveNew(modelPath(id)));
    Asset a{.ID = id, .Name = std::string(name), .Scope = std::string(scope), .Project = std::string(project),
            .PackID = std::string(packID)};
    idx.Assets.push_back(a);
    return a;
}

Result<Asset> Workspace::addProjectDocument(std::string_view project, std::string_view rawName,
                                            const voxel::Document& doc) {
    const std::string name = TRY(cleanText(rawName));
    // update returns no value, so the mutator hands the asset out through this variable. It
    // reaches the caller only after the index has been written too.
    Asset out;
    TRY(update([&](index& idx) -> Result<void> {
        if (std::find(idx.Projects.begin(), idx.Projects.end(), project) == idx.Projects.end())
            return Error("unknown project");
        out = TRY(add(idx, "project", project, name, "", doc));
        return {};
    }));
    return out;
}

Result<Asset> Workspace::NewProjectAsset(std::string_view project, std::string_view name) {
    return NewSizedProjectAsset(project, name, 16);
}

Result<Asset> Workspace::NewSizedProjectAsset(std::string_view project, std::string_view name, int64_t side) {
    // The side is used for all three axes, so 16 gives 4096 cells and 128 gives 2097152.
    if (side != 16 && side != 32 && side != 48 && side != 96 && side != 128)
        return Error("choose a 16, 32, 48, 96, or 128 voxel canvas");
    const voxel::Document doc = TRY(voxel::New(side, side, side));
    return addProjectDocument(project, name, doc);
}

Result<Asset> Workspace::ImportProjectAsset(std::string_view project, std::string_view name, std::string_view bytes) {
    // Decoded before update is called, so bytes that are not a model fail without taking the lock.
    const voxel::Document doc = TRY(voxel::Decode(bytes));
    return addProjectDocument(project, name, doc);
}

Result<Asset> Workspace::Copy(std::string_view id, std::string_view scope, std::string_view project) {
    if (scope != "project" && scope != "library") return Error("choose project or library");
    Asset out;
    TRY(update([&](index& idx) -> Result<void> {
        const Asset source = TRY(find(idx, id));
        // Stays empty for a library copy, even if the caller passed a project.
        std::string owner;
        if (scope == "project") {
            if (std::find(idx.Projects.begin(), idx.Projects.end(), project) == idx.Projects.end())
                return Error("unknown project");
            owner = std::string(project);
        }
        // Uses the source found in the locked index rather than calling Path, which would read the
        // index a second time.
        const std::string path = modelPath(source.ID);
        TRY(mustBeRegular(path));
        const voxel::Document doc = TRY(voxel::Load(path));
        // The copy gets a new id but keeps the name and PackID of its source, so names are not
        // unique and the pack origin can still be traced.
        out = TRY(add(idx, scope, owner, source.Name, source.PackID, doc));
        return {};
    }));
    return out;
}

}  // namespace kubra::studio
