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

}  // namespace kubra::editor
