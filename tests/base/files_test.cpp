/*
 * Checks the file helpers: path cleaning, whole-file replacement, exclusive creation, locks,
 * limited reads and the removal of leftover drafts. Each fixture test works in its own new folder
 * and often lists that folder afterwards, because a stray temporary file counts as a failure. New
 * files are written as drafts and get their name only at Commit, so a killed or losing writer
 * leaves no partial target. The parameterized tests run this path with unnamed and with named
 * drafts, chosen through the global fileFaults.
 */
#include "base/files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "support/file_size_limit.h"
#include "support/odd_files.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;

namespace kubra::base {
namespace {

TEST(CleanPath, RemovesRedundantElements) {
    struct Case { const char* in; const char* out; };
    // Cleaning works on the text alone. A parent step removes the element before it, is kept at
    // the front of a relative path and is dropped at the root: a/b/../../.. becomes .. while /../a
    // becomes /a.
    const Case cases[] = {
        {"", "."},           {".", "."},          {"a//b", "a/b"},      {"dir//./cat.kubra", "dir/cat.kubra"},
        {"a/b/../c", "a/c"}, {"../a", "../a"},    {"a/../..", ".."},    {"/../a", "/a"},
        {"/", "/"},          {"a/", "a"},         {"./a/./b/", "a/b"},  {"a/b/../../..", ".."},
    };
    for (const auto& c : cases) EXPECT_EQ(CleanPath(c.in), c.out) << c.in;
    EXPECT_EQ(DirOf("a/b/c.kubra"), "a/b");
    EXPECT_EQ(DirOf("c.kubra"), ".");
    EXPECT_EQ(DirOf("/c.kubra"), "/");
    EXPECT_EQ(BaseOf("a//b/c.kubra"), "c.kubra");
}

// Gives each test an empty folder and removes it with everything in it, so tests can reuse the
// same file names.
class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = kubra::testing::FreshDir("kubra-files");
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string path(const char* name) const { return (dir_ / name).string(); }
    // A file that cannot be opened reads as empty, so comparing with non-empty text also proves
    // that the file exists.
    static std::string read(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    fs::path dir_;
};

TEST_F(FilesTest, CreateExclusiveNeverReplacesAndLeavesNoTemporaryFile) {
    const std::string out = path("out.png");
    ASSERT_TRUE(CreateExclusive(out, "first"));
    auto again = CreateExclusive(out, "second");
    ASSERT_FALSE(again);
    EXPECT_TRUE(again.error().is(ErrorKind::Exists));
    EXPECT_EQ(read(out), "first");
    // One entry in the folder means that neither the successful call nor the refused one left a
    // temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(FilesTest, ReplaceFileSwapsContentWholly) {
    const std::string out = path("index.json");
    ASSERT_TRUE(ReplaceFile(out, "old", ".tmp-"));
    ASSERT_TRUE(ReplaceFile(out, "new content", ".tmp-"));
    EXPECT_EQ(read(out), "new content");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
    auto noFolder = ReplaceFile(path("missing/index.json"), "x", ".tmp-");
    ASSERT_FALSE(noFolder);
    EXPECT_TRUE(noFolder.error().is(ErrorKind::NotExist));
}

TEST_F(FilesTest, StaleTemporaryFilesOfTheTargetAloneAreRemoved) {
    struct Case {
        const char* name;
        bool removed;
    };
    // The star stands for exactly twelve lowercase hex digits, and the rest of the name must match
    // in full. Names that are shorter, longer, in upper case or of another target must survive.
    const Case cases[] = {
        {"cat.kubra.kubra-tmp-0123456789ab", true},
        {"cat.kubra.kubra-tmp-0123456789AB", false},   // not a random part this code makes
        {"cat.kubra.kubra-tmp-0123", false},
        {"cat.kubra.kubra-tmp-0123456789abc", false},
        {"dog.kubra.kubra-tmp-0123456789ab", false},   // another target's
        {"xcat.kubra.kubra-tmp-0123456789ab", false},
        {"cat.kubra", false},
        {"cat.kubra.kubra-lock", false},
        {"index-0123456789ab.kubra-tmp-", false},
    };
    for (const auto& c : cases) std::ofstream(path(c.name)) << "x";
    // A folder with a matching name stays, since only regular files are removed.
    fs::create_directory(path("cat.kubra.kubra-tmp-aaaaaaaaaaaa"));
    { std::ofstream(path("outside")) << "keep"; }
    // A matching link also stays, and the file it points to must keep its content.
    fs::create_symlink(path("outside"), path("cat.kubra.kubra-tmp-bbbbbbbbbbbb"));

    RemoveStaleTemps(path("cat.kubra"), "cat.kubra.kubra-tmp-*");
    for (const auto& c : cases) EXPECT_EQ(!fs::exists(path(c.name)), c.removed) << c.name;
    EXPECT_TRUE(fs::is_directory(path("cat.kubra.kubra-tmp-aaaaaaaaaaaa")));
    EXPECT_TRUE(fs::is_symlink(path("cat.kubra.kubra-tmp-bbbbbbbbbbbb")));
    EXPECT_EQ(read(path("outside")), "keep");

    // A pattern with its random part inside the name.
    { std::ofstream(path("index-0123456789ab.kubra-tmp-x")) << "x"; }
    // The first form of this name survived the sweep above, which used another pattern, and goes
    // now. The one with a trailing x stays, because the pattern must reach the end of the name.
    RemoveStaleTemps(path("index.json"), "index-*.kubra-tmp-");
    EXPECT_FALSE(fs::exists(path("index-0123456789ab.kubra-tmp-")));
    EXPECT_TRUE(fs::exists(path("index-0123456789ab.kubra-tmp-x")));
}

TEST_F(FilesTest, ReplacementsLeaveNothingButTheirTargets) {
    // Several rounds over both forms of name, each a fresh unnamed or named temporary file.
    for (int i = 0; i < 5; ++i) {
        // This call takes a full pattern with the random part inside it, while ReplaceFile below
        // takes only a piece of the temporary name.
        ASSERT_TRUE(ReplaceFileVia(path("views.json"), "v" + std::to_string(i), "views-*.kubra-tmp-"));
        ASSERT_TRUE(ReplaceFile(path("cat.kubra"), "c" + std::to_string(i), ".kubra-tmp-"));
    }
    ASSERT_TRUE(CreateExclusive(path("new.png"), "png"));
    std::vector<std::string> names;
    // Lists hidden entries as well, so a leftover draft cannot go unseen. The contents v4 and c4
    // come from the last of the five rounds.
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"cat.kubra", "new.png", "views.json"}));
    EXPECT_EQ(read(path("views.json")), "v4");
    EXPECT_EQ(read(path("cat.kubra")), "c4");
}

TEST_F(FilesTest, LockFileIsExclusiveAndRemovedWithItsHolder) {
    const std::string lock = path("x.lock");
    {
        auto held = LockFile::Acquire(lock);
        ASSERT_TRUE(held);
        // Even the same process cannot take the lock twice. The refused attempt must leave the
        // lock file of the holder in place.
        auto second = LockFile::Acquire(lock);
        ASSERT_FALSE(second);
        EXPECT_TRUE(second.error().is(ErrorKind::Exists));
        EXPECT_TRUE(fs::exists(lock));
    }
    EXPECT_FALSE(fs::exists(lock));
}

TEST_F(FilesTest, ReadFileLimitedStopsAtTheLimit) {
    { std::ofstream(path("f")) << "0123456789"; }
    // Reaching the limit cuts the content and is no error, so the caller cannot tell a cut file
    // from one of exactly that size.
    EXPECT_EQ(*ReadFileLimited(path("f"), 4), "0123");
    EXPECT_EQ(*ReadFileLimited(path("f"), 100), "0123456789");
    EXPECT_FALSE(ReadFileLimited(path("none"), 4));
}

TEST_F(FilesTest, OnlyARegularFileIsReadAndALinkOnlyWhereLinksAreFollowed) {
    { std::ofstream(path("f")) << "0123456789"; }
    // The link target is relative and resolves from the folder of the link, not from the working
    // directory.
    fs::create_symlink("f", path("link"));
    for (const Links links : {Links::Follow, Links::Refuse}) {
        const char* how = links == Links::Follow ? "following links" : "refusing links";
        auto file = OpenRegularFile(path("f"), links);
        ASSERT_TRUE(file) << how << ": " << file.error().message();
        EXPECT_EQ(file->size(), 10u);
        EXPECT_EQ(*file->Read(100), "0123456789") << how;
        auto missing = OpenRegularFile(path("none"), links);
        ASSERT_FALSE(missing);
        EXPECT_EQ(missing.error().message(), "open " + path("none") + ": no such file or directory");
        EXPECT_TRUE(missing.error().is(ErrorKind::NotExist));

        // What is neither a regular file nor missing gets the same message and the kind Unsafe,
        // whether links are followed or not.
        for (const auto kind : kubra::testing::kOddKinds) {
            const std::string p = path("odd");
            kubra::testing::oddFile odd(p, kind, "a writer's bytes");
            auto r = OpenRegularFile(p, links);
            ASSERT_FALSE(r) << how << ", " << kubra::testing::oddKindName(kind);
            EXPECT_EQ(r.error().message(), p + " is not a regular file") << how << ", " << kubra::testing::oddKindName(kind);
            EXPECT_TRUE(r.error().is(ErrorKind::Unsafe));
            // The bytes waiting in the FIFO must still be there, so the refusal comes before
            // anything is read from it.
            if (kind == kubra::testing::oddKind::FilledFifo) EXPECT_EQ(odd.unread(), "a writer's bytes") << how;
        }
    }
    // The two readers differ here: this one follows the link, the next one refuses it.
    EXPECT_EQ(*ReadFileLimited(path("link"), 100), "0123456789");
    auto refused = ReadRegularFileLimited(path("link"), 100);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), path("link") + " is not a regular file");

    // A descriptor the caller opened is checked the same way, and closed when refused.
    int ends[2];
    // The read end passes to CheckRegularFile, which closes it on refusal. The write end stays
    // with the test.
    ASSERT_EQ(::pipe(ends), 0);
    auto pipe = CheckRegularFile(ends[0], "the pipe");
    ASSERT_FALSE(pipe);
    EXPECT_EQ(pipe.error().message(), "the pipe is not a regular file");
    // fcntl fails on a closed descriptor, which shows that the refused one does not leak.
    EXPECT_EQ(::fcntl(ends[0], F_GETFD), -1) << "the refused descriptor stays open";
    ::close(ends[1]);
}

// --- new files that appear only whole

std::vector<std::string> namesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    // Directory order is unspecified, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
}

std::string pattern(size_t n) {
    std::string s(n, '\0');
    // The product repeats every 256 bytes, and the quotient shifts it a little every 251. Byte 0
    // is 0 but byte 256 is 1, so a lost or swapped piece shows up.
    for (size_t i = 0; i < n; ++i) s[i] = char((i * 7 + i / 251) & 0xff);
    return s;
}

// Writes bytes in three pieces, as streaming writers do, and names the file.
Result<void> writeNew(const std::string& target, std::string_view bytes) {
    NewFile f = TRY(NewFile::Create(target));
    // The last piece takes the remainder: 100,000 bytes split into 33,333, 33,333 and 33,334. An
    // input shorter than three bytes goes entirely into the last piece.
    const size_t third = bytes.size() / 3;
    TRY(f.Write(bytes.substr(0, third)));
    TRY(f.Write(bytes.substr(third, third)));
    TRY(f.Write(bytes.substr(2 * third)));
    // The target appears only here. A TRY that returns earlier drops the draft without creating
    // the name.
    return f.Commit();
}

struct NewFileTest : FilesTest, ::testing::WithParamInterface<bool> {
    void SetUp() override {
        FilesTest::SetUp();
        // When true, the unnamed kind of draft is refused, which forces the fallback to a draft
        // with a name.
        fileFaults.refuseUnnamed = GetParam();
    }
    void TearDown() override {
        // The switch is global, so leaving it set would change how later tests write their files.
        fileFaults.refuseUnnamed = false;
        FilesTest::TearDown();
    }
};

TEST_P(NewFileTest, AWriterKilledAtAnyMomentLeavesNoTargetAndTheNextWriteLeavesOnlyItsOwn) {
    const std::string bytes = pattern(100'000);
    const std::string target = path("out.kubscene");
    // The points cover a kill before the first byte, after one byte, at the end of the first piece
    // and one byte short of the end.
    for (const int64_t killAt : {int64_t(0), int64_t(1), int64_t(33'333), int64_t(99'999)}) {
        // The statement runs in a child process, so killAfter stays unset in this one. A write
        // that survives reaches _Exit(0), which does not count as killed and fails the test.
        EXPECT_EXIT(
            {
                fileFaults.killAfter = killAt;
                (void)writeNew(target, bytes);
                fileFaults.killAfter = -1;
                std::_Exit(0);
            },
            ::testing::KilledBySignal(SIGKILL), "")
            << killAt;
        EXPECT_FALSE(fs::exists(target)) << killAt;
        // The named draft of the killed writer is the next writer's to remove.
        ASSERT_TRUE(writeNew(target, bytes)) << killAt;
        EXPECT_EQ(read(target), bytes) << killAt;
        EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
        // With named drafts the killed run leaves one behind, and the following write must have
        // removed it.
        EXPECT_EQ(namesIn(dir_), std::vector<std::string>{"out.kubscene"}) << killAt;
        // The name must be free for the next round, since NewFile refuses an existing target.
        fs::remove(target);
    }
}

TEST_P(NewFileTest, AnExistingNameIsNeverReplacedAndTheLoserLeavesNothing) {
    const std::string target = path("sheet.png");
    // Taken before the write starts, even by a dangling link.
    std::ofstream(target) << "theirs";
    // A dangling link takes the name although fs::exists would report nothing there, so the check
    // must not follow links.
    fs::create_symlink(path("nowhere"), path("link.png"));
    for (const std::string& name : {target, path("link.png")}) {
        auto r = NewFile::Create(name);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), "open " + name + ": file exists");
        EXPECT_TRUE(r.error().is(ErrorKind::Exists));
    }
    // Taken while the bytes were written: another run won the race.
    const std::string raced = path("raced.png");
    {
        // The name is free at this point and Create succeeds. The rival takes it before Commit,
        // which therefore has to refuse an existing name itself.
        auto f = NewFile::Create(raced);
        ASSERT_TRUE(f) << f.error().message();
        ASSERT_TRUE(f->Write("mine"));
        std::ofstream(raced) << "winner";
        auto lost = f->Commit();
        ASSERT_FALSE(lost);
        EXPECT_EQ(lost.error().message(), "open " + raced + ": file exists");
    }
    EXPECT_EQ(read(raced), "winner");
    EXPECT_EQ(read(target), "theirs");
    // The losing writer has left its scope by now, so its draft must be gone too.
    EXPECT_EQ(namesIn(dir_), (std::vector<std::string>{"link.png", "raced.png", "sheet.png"}));
}

TEST_P(NewFileTest, AFailedWriteNamesTheFileAndLeavesNothing) {
    const std::string target = path("record.json");
    // The first piece is 333 bytes long and already passes the limit of 64. The error names the
    // target and not the draft.
    auto r = kubra::testing::withFileSizeLimit(64, [&] { return writeNew(target, pattern(1000)); });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "write " + target + ": file too large");
    EXPECT_TRUE(namesIn(dir_).empty());

    auto missing = writeNew(path("no/record.json"), "x");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "open " + path("no/record.json") + ": no such file or directory");
}

// Runs each parameterized test twice, where true stands for named drafts.
INSTANTIATE_TEST_SUITE_P(UnnamedAndNamed, NewFileTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "NamedDraft" : "Unnamed"; });

TEST_F(FilesTest, OnlyDraftsNoWriterHoldsAreStale) {
    // Both drafts stay open through the first sweep. An open descriptor marks a draft as still in
    // use.
    auto held = CreateHeldDraft(dir_.string(), ".kubra-x-", ".tmp");
    ASSERT_TRUE(held) << held.error().message();
    auto heldFolder = CreateHeldDraftFolder(dir_.string(), ".kubra-x-", ".tmp");
    ASSERT_TRUE(heldFolder) << heldFolder.error().message();
    EXPECT_EQ(fs::status(held->path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(heldFolder->path).permissions() & fs::perms::all, fs::perms::owner_all);
    std::ofstream(path(".kubra-x-17.tmp")) << "dead";
    fs::create_directory(path(".kubra-x-18.tmp"));
    // The stale folder has content, so the sweep must remove it with everything inside.
    std::ofstream(path(".kubra-x-18.tmp/catalog.json")) << "dead";
    // A draft name is the prefix, one or more decimal digits and the suffix, with nothing before
    // or after. Each of these breaks one part of that.
    const std::vector<std::string> lookalikes = {".kubra-x-.tmp", ".kubra-x-1a.tmp", ".kubra-x-19.tmpx", ".kubra-y-20.tmp",
                                                 "kubra-x-21.tmp"};
    for (const auto& name : lookalikes) std::ofstream(path(name.c_str())) << "keep";
    std::ofstream(path("outside")) << "keep";
    // The name fits, but a link is left alone and its target is not touched.
    fs::create_symlink(path("outside"), path(".kubra-x-22.tmp"));

    RemoveStaleDrafts(dir_.string(), ".kubra-x-", ".tmp");
    EXPECT_FALSE(fs::exists(path(".kubra-x-17.tmp")));
    EXPECT_FALSE(fs::exists(path(".kubra-x-18.tmp")));
    EXPECT_TRUE(fs::exists(held->path));
    EXPECT_TRUE(fs::is_directory(heldFolder->path));
    for (const auto& name : lookalikes) EXPECT_EQ(read(path(name.c_str())), "keep") << name;
    EXPECT_TRUE(fs::is_symlink(path(".kubra-x-22.tmp")));
    EXPECT_EQ(read(path("outside")), "keep");

    // Closed, they are a dead writer's.
    ::close(held->fd);
    ::close(heldFolder->fd);
    // The call is the same as before and only the descriptors have been closed, so holding them is
    // what kept the drafts.
    RemoveStaleDrafts(dir_.string(), ".kubra-x-", ".tmp");
    EXPECT_FALSE(fs::exists(held->path));
    EXPECT_FALSE(fs::exists(heldFolder->path));
}

}  // namespace
}  // namespace kubra::base
