#pragma once
// A whole batch: every item of a checked recipe built on a pool of worker threads, the
// records written in recipe order, then the catalog. Whatever the number of workers, the
// output folder and the rows are the same byte for byte.

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "base/result.h"
#include "editor/produce/production_build.h"

namespace kubra::editor {

// The processors this process may run on (at least 1).
size_t availableCPUs();

struct batchOutcome {
    std::vector<productionResult> rows;  // as in catalog.json: without their audits
    size_t failed = 0;
};

struct batchOptions {
    size_t workers = 0;  // 0: one per available processor; never more than the items
    // Told the number of records written and of failed items: about once a second while
    // the batch runs (from its first second on) and once at the end when it ran that long.
    std::function<void(size_t done, size_t failed)> progress;
    std::chrono::milliseconds interval{1000};
};

// Builds every item into the folder place.out (which exists and is empty), writes each
// KEY.record.json in recipe order and then catalog.json. A record that cannot be written
// stops the batch: no further item starts, the running ones finish, no catalog is written.
base::Result<batchOutcome> produceBatch(const productionSpec& spec, const buildPlace& place, const batchOptions& options);

// The batch into the new folder out, which appears only with its catalog: everything is
// written into a hidden owner-only draft folder beside it, renamed to out once the catalog
// is written, never over an existing name ("mkdir OUT: file exists", at the start or at
// the rename). A batch that fails leaves no folder. The drafts of batches that were killed
// in the same parent folder are removed first; a running batch's draft is held.
// place.out and place.shown are set here.
base::Result<batchOutcome> produceFolder(const productionSpec& spec, buildPlace place, const std::string& out,
                                         const batchOptions& options);

}  // namespace kubra::editor
