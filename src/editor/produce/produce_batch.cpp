/*
 * Builds the items on a pool of threads while the calling thread writes their records in item
 * order, however the builds happen to finish. Workers claim indices from a shared counter and
 * leave each result in its own slot; the caller waits for slot 0, then 1 and so on, adds the
 * checksum, writes the record and keeps a slimmer row for the catalog, which comes last. The
 * folder variant points the same batch at a draft folder and renames that into place once the
 * batch has returned without an error.
 */
#include "editor/produce/produce_batch.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "base/files.h"


namespace kubra::editor {

using base::Error;
using base::Result;

size_t availableCPUs() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The call also fails when the kernel's CPU mask is larger than this fixed-size set; the
    // answer is then one processor.
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return std::max(1, CPU_COUNT(&set));
}

namespace {

// The finished builds, handed from the workers to the thread that writes the records.
struct finished {
    // Guards results. A slot is empty until its item is built, and empty again once the caller has
    // taken the result.
    std::mutex mu;
    std::condition_variable ready;
    std::vector<std::optional<productionResult>> results;
};

}  // namespace

Result<batchOutcome> produceBatch(const productionSpec& spec, const buildPlace& place, const batchOptions& options) {
    const size_t n = spec.Items.size();
    size_t workers = options.workers ? options.workers : availableCPUs();
    // With no items the upper bound is still 1, which keeps the clamp's range valid. Three items
    // on 16 processors give 3 workers.
    workers = std::clamp<size_t>(workers, 1, std::max<size_t>(n, 1));

    // These outlive the inner block that owns the pool, because the workers use them by reference
    // until they are joined.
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
                    // Hands out each index once. The counter runs past n, as every worker draws
                    // one more number to learn that nothing is left.
                    const size_t i = next.fetch_add(1);
                    if (i >= n) return;
                    productionResult r = build(spec.Items[i], place);
                    // Taken after the build, so that builds overlap and only the hand-over is
                    // serial.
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
        // Silent for a batch of one item and during the first interval. With 1000 ms, a batch that
        // ends after 700 ms reports nothing; one that ends after 1300 ms gets its final call even
        // if the last one was 100 ms earlier.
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
                    // The timeout keeps progress moving while a long item builds. The lock is
                    // dropped around the callback so that workers can deliver results meanwhile.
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
            // Computed over the full record, audit included. The audit is dropped from the row
            // only after the record is written, so the row carries the checksum of the file and
            // not of itself.
            r.RecordSha256 = r.checksum();
            auto text = printJSON(r);
            if (!text) {
                failure = text.error();
                break;
            }
            if (auto w = writeProduced(place, r.Key + ".record.json", *text); !w) {
                failure = w.error();
                break;
            }
            // A failed item is counted and still gets its record and row; only a record that
            // cannot be encoded or written ends the loop.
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
        TRY(writeProduced(place, "catalog.json", catalog));
        return out;
    }
}

namespace {

constexpr std::string_view kDraftHead = ".kubra-produce-", kDraftTail = ".tmp";

// The draft folder of a batch: held (and so never taken for a killed batch's) until it is
// dropped, and removed then unless it was moved into place.
struct draftFolder {
    base::HeldDraft held;
    bool placed = false;
    // The folder is removed while the descriptor is still open, so the draft stays held until its
    // files are gone.
    ~draftFolder() {
        if (!placed) {
            std::error_code ec;
            std::filesystem::remove_all(held.path, ec);
        }
        ::close(held.fd);
    }
};

}  // namespace

Result<batchOutcome> produceFolder(const productionSpec& spec, buildPlace place, const std::string& out,
                                   const batchOptions& options) {
    struct stat st {};
    // lstat does not follow links, so even a dangling symbolic link counts as an existing name.
    if (::lstat(out.c_str(), &st) == 0) return base::sysError("mkdir", out, EEXIST);
    if (errno != ENOENT) return base::sysError("mkdir", out, errno);
    const std::string parent = base::DirOf(out);
    base::RemoveStaleDrafts(parent, kDraftHead, kDraftTail);
    auto held = base::CreateHeldDraftFolder(parent, kDraftHead, kDraftTail);
    if (!held) return held.error().sysErrno() ? base::sysError("mkdir", out, held.error().sysErrno()) : held.error();
    draftFolder draft{*held};
    // Files go to the draft while messages name the folder the user asked for.
    place.out = draft.held.path;
    place.shown = out;
    batchOutcome outcome = TRY(produceBatch(spec, place, options));
    // The flag makes the test for an existing name and the rename one step, so a name that
    // appeared while the batch ran gives EEXIST.
    int rc = ::renameat2(AT_FDCWD, draft.held.path.c_str(), AT_FDCWD, out.c_str(), RENAME_NOREPLACE);
    // A file system that cannot refuse a replacing rename is asked first.
    if (rc != 0 && errno == EINVAL) {
        // The comma expression sets errno, so that both ways of finding the name taken end in the
        // same error below.
        rc = ::lstat(out.c_str(), &st) == 0 ? (errno = EEXIST, -1) : ::rename(draft.held.path.c_str(), out.c_str());
    }
    if (rc != 0) return base::sysError("mkdir", out, errno);
    draft.placed = true;
    base::SyncFolder(parent);
    return outcome;
}

}  // namespace kubra::editor
