#pragma once
// A scene archive (".kubscene"): a ZIP whose first entry is the manifest "scene.json",
// followed by the layer models, the poses of the main layer and, in "kubra-scene/v2", the
// entries of the scene's animation library.
//
// Archives come from outside, so reading checks every rule and every size before it builds
// anything; writing checks the same rules and sizes, so that whatever is written can be
// read back. Scene files are never changed in place: a save writes a new file.

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "animation/library.h"
#include "base/files.h"
#include "base/result.h"
#include "editor/scene/scene_manifest.h"
#include "studio/set_links.h"
#include "voxel/document.h"

namespace kubra::editor {

inline constexpr std::string_view kManifestEntry = "scene.json";
// The whole archive file, and what all of its entries may inflate to together: enough for
// every layer and pose at the model's cell limit and the library's pose models at theirs.
inline constexpr size_t kMaxSceneBytes = 100'663'296;
inline constexpr uint64_t kMaxSceneInflated = 384ull << 20;
// scene.json, four layers, 31 poses, animation.json and the library's extra poses.
inline constexpr size_t kMaxSceneEntries = 1 + kMaxLayers + (kMaxFrames - 1) + 1 + animation::kMaxExtraPoses;

// The caps a reader enforces and a writer keeps to.
struct sceneLimits {
    size_t archive = kMaxSceneBytes;
    uint64_t inflated = kMaxSceneInflated;
};

// "model-%02d.json": the i-th model entry (layers first, then poses).
std::string modelEntryName(size_t i);

// A scene in memory, as written to or read from an archive.
struct sceneArchive {
    sceneManifest manifest;
    std::vector<voxel::Document> layers;  // one per manifest layer, in the same order
    std::vector<voxel::Document> poses;   // frames 1.. of the main layer's pose list
    // Layers linked to workspace assets; never stored in the archive (filled from the
    // workspace's set-links record), so a read archive has none.
    std::vector<kubra::studio::SourceLink> sources;

    // The archive's bytes, after every check of the manifest, the models and the library.
    // An archive that the reader would refuse as too large fails with "scene too large".
    Result<std::string> encode(const sceneLimits& limits = {}) const;
    // Writes the archive to the stream; nothing reaches the stream unless the whole archive
    // was built. The stream is not closed.
    Result<void> write(std::ostream& out) const;
    // The rule for the manifest's resume point against the scene's library and layers.
    Result<void> checkResume() const;
};

// Writes the archive as a new file (owner read and write only); an existing file is never
// replaced, and on failure no file is left at the path.
Result<void> writeNewScene(const std::string& path, const sceneArchive& archive);

// The bytes of a scene file the user names: only a regular file is read, up to one byte
// over the largest archive, so that a larger file is refused as too large rather than cut.
Result<std::string> readSceneFile(const std::string& path);
Result<std::string> readSceneFile(base::RegularFile& file);

// Reads one archive with every check; nothing is returned partly.
Result<sceneArchive> readScene(std::istream& in);
Result<sceneArchive> readScene(std::string bytes, const sceneLimits& limits = {});

}  // namespace kubra::editor
