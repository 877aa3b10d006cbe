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
#include "base/result.h"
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

struct productionCatalog {
    std::string dir;                       // the output folder
    std::vector<productionResult> rows;    // catalog.json, 1 to 128 rows
    size_t selected = 0;
    std::optional<productionResult> record;  // the selected row's verified record
    std::string alert;                     // shown instead of the record's details

    // The pending scene load; none when nothing is loading.
    std::shared_ptr<base::Chan<catalogLoad>> pending;
    // At most two loads of the catalog run at once; the stop flag is raised to cancel those
    // still waiting for their turn, and a new one is made for the next load.
    std::shared_ptr<std::counting_semaphore<2>> inflight;
    std::shared_ptr<std::atomic<bool>> stop;

    // Selects a row and verifies its record against it; out-of-range indexes are ignored.
    void selectRow(size_t index);
    // Starts loading the selected record's scene on a background thread.
    void loadScene();
    // Cancels waiting loads and forgets pending results; a load already running finishes
    // and its result is dropped.
    void release();
};

// The catalog of an output folder, every row checked.
base::Result<productionCatalog> readCatalog(const std::string& folder);
// The results shipped in the application bundle: "Production" in the bundle's "Resources",
// found from an executable folder named "MacOS"; empty when there is none or it is invalid.
productionCatalog bundledCatalog(const std::string& executable);
// The scene a record audited, refused when its bytes are no longer the ones recorded.
base::Result<sceneArchive> readProducedScene(const std::string& folder, const productionResult& record);

}  // namespace kubra::editor
