#include "editor/produce/produce_batch.h"

#include <sched.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "gamepack/export_file.h"

namespace kubra::editor {

using base::Error;
using base::Result;

size_t availableCPUs() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return std::max(1, CPU_COUNT(&set));
}

namespace {

Result<void> writeNew(const std::string& path, const std::string& bytes) {
    return gamepack::writeNewExport(path, [&](gamepack::exportFile& f) { return f.Write(bytes); });
}

// The finished builds, handed from the workers to the thread that writes the records.
struct finished {
    std::mutex mu;
    std::condition_variable ready;
    std::vector<std::optional<productionResult>> results;
};

}  // namespace

Result<batchOutcome> produceBatch(const productionSpec& spec, const buildPlace& place, const batchOptions& options) {
    const size_t n = spec.Items.size();
    size_t workers = options.workers ? options.workers : availableCPUs();
    workers = std::clamp<size_t>(workers, 1, std::max<size_t>(n, 1));

    finished done;
    done.results.resize(n);
    std::atomic<size_t> next{0};
    std::atomic<bool> stop{false};
    {
        std::vector<std::jthread> pool;
        pool.reserve(workers);
        for (size_t w = 0; w < workers; ++w)
            pool.emplace_back([&] {
                while (!stop.load()) {
                    const size_t i = next.fetch_add(1);
                    if (i >= n) return;
                    productionResult r = build(spec.Items[i], place);
                    std::lock_guard lock(done.mu);
                    done.results[i] = std::move(r);
                    done.ready.notify_all();
                }
            });

        batchOutcome out;
        std::optional<Error> failure;
        const auto start = std::chrono::steady_clock::now();
        auto lastShown = start;
        bool shown = false;
        auto tell = [&](bool end) {
            if (!options.progress || n < 2) return;
            const auto now = std::chrono::steady_clock::now();
            if (now - start < options.interval) return;
            if (!end && shown && now - lastShown < options.interval) return;
            options.progress(out.rows.size(), out.failed);
            lastShown = now;
            shown = true;
        };
        for (size_t i = 0; i < n && !failure; ++i) {
            productionResult r;
            {
                std::unique_lock lock(done.mu);
                while (!done.results[i]) {
                    done.ready.wait_for(lock, options.interval / 4);
                    if (!done.results[i]) {
                        lock.unlock();
                        tell(false);
                        lock.lock();
                    }
                }
                r = std::move(*done.results[i]);
                done.results[i].reset();
            }
            r.RecordSha256 = r.checksum();
            auto text = printJSON(r);
            if (!text) {
                failure = text.error();
                break;
            }
            if (auto w = writeNew(place.out + "/" + r.Key + ".record.json", *text); !w) {
                failure = w.error();
                break;
            }
            if (r.Status == kFailed) ++out.failed;
            r.Report.reset();
            out.rows.push_back(std::move(r));
            tell(false);
        }
        if (failure) {
            // No further item starts; the pool's threads finish what they hold and join.
            stop.store(true);
            return *failure;
        }
        pool.clear();
        tell(true);
        const std::string catalog = TRY(printJSON(out.rows));
        TRY(writeNew(place.out + "/catalog.json", catalog));
        return out;
    }
}

}  // namespace kubra::editor
