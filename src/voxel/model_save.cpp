#include "base/files.h"
#include "voxel/model_file.h"

namespace kubra::voxel {

namespace {

// The one procedure behind Save, SaveNew and SaveIf: under a lock file beside the target,
// check what is there, then replace it through a temporary file and a rename.
Result<void> save(const Document& d, const std::string& path, const std::string& expectedRevision,
                  bool mustNotExist) {
    const std::string target = base::CleanPath(path);
    const std::string lockPath = target + ".kubra-lock";
    auto lock = base::LockFile::Acquire(lockPath);
    if (!lock) {
        // The lock is another save's, or was left by one that was killed: it is never ours to
        // remove, but the user must learn which file it is.
        if (!lock.error().is(base::ErrorKind::Exists)) return base::wrap(lock.error(), "lock " + target);
        return base::wrap(base::Error(lock.error().message() + "; if no other save of this file is running, remove " + lockPath,
                                      base::ErrorKind::Exists),
                          "lock " + target);
    }
    base::RemoveStaleTemps(target, base::BaseOf(target) + ".kubra-tmp-*");

    const auto type = TRY(base::StatNoFollow(target));
    if (type != base::FileType::Missing && type != base::FileType::Regular)
        return Error("refusing to replace a non-regular file");
    if (mustNotExist && type != base::FileType::Missing) return base::existsError();
    if (!expectedRevision.empty()) {
        const Document current = TRY(Load(target));
        if (current.Revision() != expectedRevision)
            return Error("revision conflict; re-inspect before applying", base::ErrorKind::RevisionConflict);
    }
    const std::string bytes = TRY(d.Encode());
    return base::ReplaceFile(target, bytes, ".kubra-tmp-");
}

}  // namespace

Result<void> Document::Save(const std::string& path) const { return save(*this, path, "", false); }

Result<void> Document::SaveNew(const std::string& path) const { return save(*this, path, "", true); }

Result<void> Document::SaveIf(const std::string& path, const std::string& revision) const {
    if (revision.empty()) return Error("expected revision is required");
    return save(*this, path, revision, false);
}

}  // namespace kubra::voxel
