/*
 * Saves voxel models into a scratch folder and checks what is on disk afterwards: bytes,
 * permission bits, lock files and temporary files. The failure tests first save a good model, then
 * provoke trouble with a stale revision, a lock file, a file size limit or a killed process, and
 * compare what is left with the bytes or revision noted before. The fixture's folder is the state
 * shared by the steps of a test. A planted lock blocks later saves, so a test has to remove it
 * before it can expect success again.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "base/files.h"
#include "voxel/model_file.h"
#include "support/file_size_limit.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;

namespace kubra::voxel {
namespace {

// Gives each test its own folder, deleted with its contents in TearDown, so a lock or temporary
// file from one test cannot block or confuse the next.
class ModelSave : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = kubra::testing::FreshDir("kubra-save");
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    // Binary mode keeps the bytes exact for comparison. A file that cannot be opened reads as an
    // empty string, so a comparison with known content fails instead of throwing.
    static std::string read(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Everything in the folder but the named files: leftovers of a save.
    std::vector<std::string> leftovers(std::initializer_list<std::string> keep) const {
        // Looks only at the top level of the folder and matches whole names. Directory order is
        // unspecified, so a caller expecting several leftovers would have to sort them before
        // comparing.
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir_)) {
            const std::string name = e.path().filename().string();
            if (std::find(keep.begin(), keep.end(), name) == keep.end()) out.push_back(name);
        }
        return out;
    }
    static unsigned mode(const std::string& p) {
        // Zeroed first, so a failing stat gives mode 0, which does not match the expected 0600.
        // The mask below drops the file type bits.
        struct stat st {};
        ::stat(p.c_str(), &st);
        return st.st_mode & 0777;
    }
    // Edits its by-value parameter, so the caller's document stays unchanged and can be the base
    // of several different edits.
    static Document edited(Document d, Pos p, int64_t color) {
        d.Cells.set(p, color);
        return d;
    }

    fs::path dir_;
};

TEST_F(ModelSave, WritesOwnerOnlyFilesAndLeavesNothingBehind) {
    const std::string cat = path("cat.kubra");
    const Document s = Sample();
    ASSERT_TRUE(s.Save(cat));
    EXPECT_EQ(read(cat), *s.Encode());
    EXPECT_EQ(mode(cat), 0600u);
    ::chmod(cat.c_str(), 0644);
    // The file was just widened to 0644, so a save that kept the mode of the file it replaces
    // would fail the next check.
    ASSERT_TRUE(edited(s, {0, 0, 0}, 1).Save(cat));
    EXPECT_EQ(mode(cat), 0600u);
    EXPECT_TRUE(leftovers({"cat.kubra"}).empty());
    auto back = Load(cat);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Cells.get({0, 0, 0}), 1);
}

TEST_F(ModelSave, SaveIfRefusesAFileThatChangedSinceItWasOpened) {
    const std::string cat = path("cat.kubra");
    const Document opened = Sample();
    ASSERT_TRUE(opened.Save(cat));
    const std::string revision = opened.Revision();

    // Someone else saves a newer model.
    const Document newer = edited(opened, {1, 1, 1}, 5);
    // Passes because the file still holds the model that the revision was taken from; after this
    // line the same revision is stale.
    ASSERT_TRUE(newer.SaveIf(cat, revision));
    const std::string newerBytes = read(cat);

    // Changes another cell than the newer model did, so a wrongful overwrite would show up in the
    // bytes.
    auto conflict = edited(opened, {2, 2, 2}, 6).SaveIf(cat, revision);
    ASSERT_FALSE(conflict);
    EXPECT_EQ(conflict.error().message(), "revision conflict; re-inspect before applying");
    EXPECT_TRUE(conflict.error().is(base::ErrorKind::RevisionConflict));
    EXPECT_EQ(read(cat), newerBytes) << "the newer file must stay intact";
    EXPECT_TRUE(leftovers({"cat.kubra"}).empty());

    auto missing = opened.SaveIf(path("none.kubra"), revision);
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().is(base::ErrorKind::NotExist));

    // The file exists here, so the failure comes from the empty revision itself: it is an error,
    // not a request to save unconditionally.
    auto empty = opened.SaveIf(cat, "");
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().message(), "expected revision is required");
}

TEST_F(ModelSave, ALockHeldByAnotherWriterBlocksTheSave) {
    const std::string cat = path("cat.kubra");
    ASSERT_TRUE(Sample().Save(cat));
    const std::string before = read(cat);
    // A lock left by a writer that died: there is no expiry, the save fails until it goes.
    { std::ofstream(cat + ".kubra-lock"); }
    // The folder sub does not exist, so the path must be shortened as text before use. The error
    // below names the short path, which shows that both spellings share one lock.
    auto r = edited(Sample(), {0, 0, 0}, 1).Save(path("./sub/../cat.kubra"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "lock " + cat + ": open " + cat + ".kubra-lock: file exists; if no other save of this file is running, remove " + cat + ".kubra-lock");
    EXPECT_TRUE(r.error().is(base::ErrorKind::Exists));
    EXPECT_EQ(read(cat), before);
    EXPECT_TRUE(fs::exists(cat + ".kubra-lock")) << "someone else's lock is not ours to remove";
    fs::remove(cat + ".kubra-lock");
    EXPECT_TRUE(edited(Sample(), {0, 0, 0}, 1).Save(cat));
}

TEST_F(ModelSave, RefusesToReplaceNonRegularFiles) {
    fs::create_directories(path("folder.kubra"));
    ASSERT_TRUE(Sample().Save(path("real.kubra")));
    // The link points to a regular file, so a check that followed it would let the save through;
    // the link itself has to be examined.
    fs::create_symlink(path("real.kubra"), path("link.kubra"));
    for (const char* name : {"folder.kubra", "link.kubra"}) {
        auto r = Sample().Save(path(name));
        ASSERT_FALSE(r) << name;
        EXPECT_EQ(r.error().message(), "refusing to replace a non-regular file") << name;
    }
    EXPECT_TRUE(fs::is_symlink(path("link.kubra")));
    EXPECT_TRUE(leftovers({"folder.kubra", "real.kubra", "link.kubra"}).empty());
}

TEST_F(ModelSave, SaveNewNeverOverwrites) {
    const std::string cat = path("cat.kubra");
    ASSERT_TRUE(Sample().SaveNew(cat));
    const std::string before = read(cat);
    auto again = edited(Sample(), {0, 0, 0}, 1).SaveNew(cat);
    ASSERT_FALSE(again);
    EXPECT_TRUE(again.error().is(base::ErrorKind::Exists));
    EXPECT_EQ(again.error().message(), "file already exists");
    EXPECT_EQ(read(cat), before);
}

TEST_F(ModelSave, CleansThePathBeforeLockingAndReplacing) {
    fs::create_directories(path("dir"));
    const std::string messy = dir_.string() + "/dir//./cat.kubra";
    ASSERT_TRUE(Sample().Save(messy));
    EXPECT_TRUE(fs::exists(path("dir/cat.kubra")));
    // One entry means that the model is there and that neither its lock nor a temporary file
    // remains beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "dir"), fs::directory_iterator()), 1);
    // The lock of the cleaned path blocks the messy one.
    { std::ofstream(path("dir/cat.kubra.kubra-lock")); }
    EXPECT_FALSE(Sample().Save(messy));
}

TEST_F(ModelSave, AFailedWriteKeepsTheOldFile) {
    const std::string cat = path("cat.kubra");
    const Document old = Sample();
    ASSERT_TRUE(old.Save(cat));
    const std::string before = read(cat);

    // Make every write past 64 bytes fail, so the save fails after its temporary file
    // exists and part of the text is in it.
    Document big = *New(64, 64, 8);
    ASSERT_TRUE(big.Apply(std::vector<Op>{{.Material = "", .Kind = "fill", .At = {0, 0, 0}, .To = {63, 63, 7}, .Color = 1}}));
    // The limit covers only this one save; the old file was written before it. The 64 × 64 × 8 =
    // 32,768 filled cells encode to far more than 64 bytes.
    auto r = kubra::testing::withFileSizeLimit(64, [&] { return big.Save(cat); });

    ASSERT_FALSE(r);
    // Looks for the write step in the message, so that a failure in an earlier step, such as
    // taking the lock, cannot pass for the one wanted here.
    EXPECT_NE(r.error().message().find("write "), std::string::npos) << r.error().message();
    EXPECT_EQ(read(cat), before);
    EXPECT_TRUE(leftovers({"cat.kubra"}).empty()) << "temporary or lock file left behind";
    auto back = Load(cat);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Revision(), old.Revision());
}

TEST_F(ModelSave, ASaveRemovesTheLeftoversOfItsTargetOnlyWhileItHoldsTheLock) {
    const std::string cat = path("cat.kubra");
    ASSERT_TRUE(Sample().Save(cat));
    // The two names differ only in the model they belong to, so a cleanup that matched just the
    // temporary suffix would also delete the dog's file.
    const std::string mine = "cat.kubra.kubra-tmp-0123456789ab", other = "dog.kubra.kubra-tmp-0123456789ab";
    for (const auto& name : {mine, other}) std::ofstream(path(name)) << "dead copy";

    // Without the lock nothing is touched.
    { std::ofstream(cat + ".kubra-lock"); }
    ASSERT_FALSE(Sample().Save(cat));
    EXPECT_TRUE(fs::exists(path(mine)));
    fs::remove(cat + ".kubra-lock");

    ASSERT_TRUE(edited(Sample(), {0, 0, 0}, 1).Save(cat));
    EXPECT_EQ(leftovers({"cat.kubra"}), std::vector<std::string>{other});
}

TEST_F(ModelSave, AKilledSaveLeavesTheOldOrTheNewFileAndNoDebrisAfterTheNext) {
    const std::string cat = path("cat.kubra");
    const std::string lock = cat + ".kubra-lock";
    // Kills land anywhere in a save of 24,576 cells: in encoding, writing, syncing or renaming.
    Document a = *New(32, 32, 24);
    ASSERT_TRUE(a.Apply(std::vector<Op>{{.Material = "", .Kind = "fill", .At = {0, 0, 0}, .To = {31, 31, 23}, .Color = 1}}));
    // One cell differs, so a and b have different revisions and the loaded file can be matched to
    // one of them.
    const Document b = edited(a, {0, 0, 0}, 2);
    ASSERT_TRUE(a.Save(cat));
    const auto t0 = std::chrono::steady_clock::now();
    // Timed while replacing an existing file, as the children do, so the measured time fits the
    // saves that get killed.
    ASSERT_TRUE(b.Save(cat));
    const auto oneSave = std::chrono::steady_clock::now() - t0;

    std::mt19937 rng(1103);
    // Delays run from zero to twice one save: if a save takes 3 ms, kills fall between 0 and 6 ms
    // after the fork.
    std::uniform_int_distribution<int64_t> when(0, 2 * std::chrono::duration_cast<std::chrono::microseconds>(oneSave).count());
    constexpr int kKills = 40;
    int debris = 0;
    for (int i = 0; i < kKills; ++i) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Starts with b at n = 0, then alternates. The loop has no exit, so the child cannot
            // return into the fixture and delete the folder; only the signal ends it.
            for (int n = 0;; ++n) (void)(n % 2 ? a : b).Save(cat);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(when(rng)));
        ::kill(child, SIGKILL);
        // The child is reaped before the file is read, so no save is still running during the
        // checks.
        int status = 0;
        ::waitpid(child, &status, 0);

        auto back = Load(cat);
        ASSERT_TRUE(back) << "kill " << i << " left a torn model: " << back.error().message();
        EXPECT_TRUE(back->Revision() == a.Revision() || back->Revision() == b.Revision()) << "kill " << i;
        // A writer that died holding the lock blocks the path until the lock is removed by hand.
        if (fs::exists(lock)) {
            EXPECT_FALSE(a.Save(cat)) << "kill " << i;
            // Without this, the saves of the next children would all be refused and the remaining
            // rounds would test nothing.
            fs::remove(lock);
        }
        for (const auto& name : leftovers({"cat.kubra"}))
            if (name.starts_with("cat.kubra.kubra-tmp-")) ++debris;
    }
    // Only a kill in the instant between naming and renaming can leave a temporary file.
    EXPECT_LE(debris, kKills / 10);
    ASSERT_TRUE(a.Save(cat));
    EXPECT_TRUE(leftovers({"cat.kubra"}).empty());
}

TEST_F(ModelSave, LoadReportsOpenAndDecodeErrors) {
    auto missing = Load(path("none.kubra"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "open " + path("none.kubra") + ": no such file or directory");
    { std::ofstream(path("two.kubra")) << "{}{}"; }
    // Each of the two values would be valid alone, so the error comes from the text after the
    // first one.
    auto two = Load(path("two.kubra"));
    ASSERT_FALSE(two);
    EXPECT_EQ(two.error().message(), "expected one JSON value");
    {
        // The inner block closes the stream, so the whole text is on disk before Load opens it. It
        // is one byte over the limit, the smallest size that must be refused.
        std::ofstream big(path("big.kubra"));
        big << std::string(kMaxModelBytes + 1, ' ');
    }
    auto over = Load(path("big.kubra"));
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().message(), "input exceeds size limit");
}

}  // namespace
}  // namespace kubra::voxel
