#pragma once
// The window's view of one output folder of the produce command: the rows of its
// catalog.json, and the verified record of the selected row. Every file is read below the
// folder opened once, without blocking, so a pipe or a device placed there never stalls the
// window; the scene opened from a row is only ever the byte-identical file its record audited.
#include <atomic>
#include <memory>
#include <semaphore>
#include <string>
#include <vector>

#include "base/channel.h"
#include "base/image.h"
#include "base/result.h"
#include "editor/produce/production_file.h"
#include "editor/produce/production_result.h"
#include "editor/scene/scene_archive.h"

namespace kubra::editor {

inline constexpr size_t kMaxCatalogRows = 128;
inline constexpr size_t kMaxProducedSceneBytes = 100'663'296;

// What a background scene load delivers: the archive or the error's text.
struct catalogLoad {
    std::optional<sceneArchive> scene;
    std::string error;
};

// A valid cover file: its bytes and the decoded picture.
struct productionCover {
    std::string bytes;
    base::Image image;
};

struct productionCatalog {
    std::string dir;                       // the output folder
    std::vector<productionResult> rows;    // catalog.json, 1 to 128 rows
    size_t selected = 0;
    std::optional<productionResult> record;  // the selected row's verified record
    std::string alert;                     // shown instead of the record's details

    // The pending scene load; none when nothing is loading.
    std::shared_ptr<base::Chan<catalogLoad>> pending;
    // The selected row's cover once loaded, its pending load, and the window's texture of it
    // (made by the panel on its first draw, freed with the cover).
    std::optional<base::Image> preview;
    std::shared_ptr<base::Chan<std::optional<base::Image>>> picture;
    std::shared_ptr<void> previewTexture;
    // At most two loads of the catalog run at once; the stop flag is raised to cancel those
    // still waiting for their turn, and a new one is made for the next load.
    std::shared_ptr<std::counting_semaphore<2>> inflight;
    std::shared_ptr<std::atomic<bool>> stop;

    // Selects a row and verifies its record against it; out-of-range indexes are ignored.
    void selectRow(size_t index);
    // Starts loading the selected record's scene on a background thread.
    void loadScene();
    // Starts loading the selected record's cover on a background thread.
    void loadCover();
    // Cancels waiting loads, forgets pending results and frees the cover; a load already
    // running finishes and its result is dropped.
    void release();
};

// The catalog of an output folder, every row checked.
base::Result<productionCatalog> readCatalog(const std::string& folder);
// The results shipped in the application bundle: "Production" in the bundle's "Resources",
// found from an executable folder named "MacOS"; empty when there is none or it is invalid.
productionCatalog bundledCatalog(const std::string& executable);
// The item's cover, "KEY.preview.png": at most 2 MiB, a PNG that declares exactly 480 × 270
// pixels and decodes; nothing otherwise.
std::optional<productionCover> readProductionCover(const productionFolder& root, const std::string& key);
// The Main model of a record's scene drawn as its turntable preview at turn 0; nothing when
// the scene cannot be read.
std::optional<base::Image> catalogModel(const productionFolder& root, const productionResult& record);
// The scene a record audited, refused when its bytes are no longer the ones recorded.
base::Result<sceneArchive> readProducedScene(const std::string& folder, const productionResult& record);

}  // namespace kubra::editor
