#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/json.h"
#include "animation/library.h"
#include "studio/set_links.h"
#include "studio/side_files.h"
#include "base/result.h"
#include "voxel/document.h"

namespace kubra::studio {

using base::Error;
using base::Result;

inline constexpr size_t kMaxProjects = 100;
inline constexpr size_t kMaxAssets = 2400;
inline constexpr size_t kMaxIndexBytes = 8 * 1024 * 1024;
inline constexpr std::string_view kStarterProject = "Harbor Lab";
inline constexpr std::string_view kStarterPackID = "bundled-harbor-demo";

// One asset of the workspace.
struct Asset {
    std::string ID;       // 32 lowercase hexadecimal digits
    std::string Name;     // display name
    std::string Scope;    // "project", "library" or "pack"
    std::string Project;  // owning project, for scope "project"
    std::string PackID;   // the starter pack the asset came from
    static constexpr auto jsonFields() {
        using base::json::field;
        using base::json::OmitEmpty;
        return std::tuple{field("id", &Asset::ID), field("name", &Asset::Name), field("scope", &Asset::Scope),
                          field("project", &Asset::Project, OmitEmpty), field("pack_id", &Asset::PackID, OmitEmpty)};
    }
    friend bool operator==(const Asset&, const Asset&) = default;
};

// The content of "workspace.json".
struct index {
    int64_t Version = 0;
    std::vector<std::string> Projects;
    std::vector<Asset> Assets;
    static constexpr auto jsonFields() {
        using base::json::field;
        return std::tuple{field("version", &index::Version), field("projects", &index::Projects),
                          field("assets", &index::Assets)};
    }
};

// Trims the name and accepts 1 to 80 characters without line breaks or NUL.
Result<std::string> cleanText(std::string_view name);

// The local folder of projects and assets. One value per opened folder, shared by the
// window and the agent link; every index update runs under mu and the index lock file.
class Workspace {
public:
    // The per-user configuration folder, then "Kubra", "Kubra Editor", "Workspace".
    static Result<std::string> DefaultRoot();
    // Opens (and, when it has no index yet, seeds) the workspace at root; an empty root
    // opens the default one.
    static Result<std::shared_ptr<Workspace>> Open(const std::string& root);

    const std::string& Root() const { return root_; }

    std::vector<Asset> List() const;
    std::vector<std::string> Projects() const;
    Result<Asset> Info(std::string_view id) const;
    Result<std::string> Path(std::string_view id) const;
    Result<voxel::Document> Load(std::string_view id) const;
    // The model file's bytes as Load reads them, not yet decoded.
    Result<std::string> ReadModel(std::string_view id) const;
    Result<void> Save(std::string_view id, const voxel::Document& doc, const std::string& base) const;

    Result<void> CreateProject(std::string_view name);
    Result<Asset> NewProjectAsset(std::string_view project, std::string_view name);
    Result<Asset> NewSizedProjectAsset(std::string_view project, std::string_view name, int64_t side);
    Result<Asset> ImportProjectAsset(std::string_view project, std::string_view name, std::string_view bytes);
    Result<Asset> Copy(std::string_view id, std::string_view scope, std::string_view project);

    // The asset's art preset ("character", "character3d", "field", or empty for none).
    Result<std::string> ArtPreset(std::string_view id) const;
    Result<void> SetArtPreset(std::string_view id, std::string_view word);

    // The view preferences of "views.json" (empty when there is no file).
    Result<ViewPreferences> ViewPrefs() const;
    // Remembers the asset as the last one opened (of its project) and its look.
    Result<void> RememberView(std::string_view id, std::string_view look);
    // Remembers the scene archive a project used last.
    Result<void> RememberSet(std::string_view project, std::string_view file);

    // The asset's motion set: the library (none when there is no file) and the file's
    // revision, which a later SaveActions must pass back.
    struct LoadedActions {
        std::optional<animation::Library> Library;
        std::string Revision;
    };
    Result<LoadedActions> LoadActions(std::string_view id, std::array<int64_t, 3> size) const;
    // Stores the motion set while the file still has the expected revision ("" when there
    // is none yet); returns the new revision.
    Result<std::string> SaveActions(std::string_view id, const std::string& expected, const animation::Library& lib);

    // Set links: records of which asset and model each layer of a saved set came from.
    Result<void> RecordSet(const SetLinks& links);
    Result<SetLinks> SetRecord(std::string_view name) const;
    // The records that use the asset, newest set first.
    std::vector<SetLinks> SetUses(std::string_view id) const;

    // Paths of an asset's files (the identifier must be valid).
    std::string indexPath() const;
    std::string modelPath(std::string_view id) const;
    std::string actionsPath(std::string_view id) const;
    std::string artPresetPath(std::string_view id) const;

    // The only writer of the index: runs the mutator on the current index under mu and
    // the lock file, and writes the result when it differs.
    Result<void> update(const std::function<Result<void>(index&)>& mutator);
    Result<index> readIndex() const;

    // Held by every index update and every write of the view preferences.
    std::mutex mu;

private:
    explicit Workspace(std::string root) : root_(std::move(root)) {}
    Result<Asset> add(index& idx, std::string_view scope, std::string_view project, std::string_view name,
                      std::string_view packID, const voxel::Document& doc);
    Result<void> writeViews(const ViewPreferences& prefs);
    struct StoredActions {
        bool Present = false;
        std::string Bytes;
        std::string Revision;
    };
    Result<StoredActions> readActions(std::string_view id) const;
    Result<Asset> addProjectDocument(std::string_view project, std::string_view name, const voxel::Document& doc);

    std::string root_;
};

// The record with exactly this identifier.
Result<Asset> find(const index& idx, std::string_view id);

}  // namespace kubra::studio
