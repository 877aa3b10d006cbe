#include "base/files.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include "support/scratch_dir.h"

namespace fs = std::filesystem;

namespace kubra::base {
namespace {

TEST(CleanPath, RemovesRedundantElements) {
    struct Case { const char* in; const char* out; };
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

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = kubra::testing::FreshDir("kubra-files");
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string path(const char* name) const { return (dir_ / name).string(); }
    static std::string read(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    fs::path dir_;
};

TEST_F(FilesTest, CreateExclusiveNeverReplacesAndLeavesNoTemporaryFile) {
    const std::string out = path("out.png");
    ASSERT_TRUE(CreateExclusive(out, "first", ".tmp-"));
    auto again = CreateExclusive(out, "second", ".tmp-");
    ASSERT_FALSE(again);
    EXPECT_TRUE(again.error().is(ErrorKind::Exists));
    EXPECT_EQ(read(out), "first");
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

TEST_F(FilesTest, LockFileIsExclusiveAndRemovedWithItsHolder) {
    const std::string lock = path("x.lock");
    {
        auto held = LockFile::Acquire(lock);
        ASSERT_TRUE(held);
        auto second = LockFile::Acquire(lock);
        ASSERT_FALSE(second);
        EXPECT_TRUE(second.error().is(ErrorKind::Exists));
        EXPECT_TRUE(fs::exists(lock));
    }
    EXPECT_FALSE(fs::exists(lock));
}

TEST_F(FilesTest, ReadFileLimitedStopsAtTheLimit) {
    { std::ofstream(path("f")) << "0123456789"; }
    EXPECT_EQ(*ReadFileLimited(path("f"), 4), "0123");
    EXPECT_EQ(*ReadFileLimited(path("f"), 100), "0123456789");
    EXPECT_FALSE(ReadFileLimited(path("none"), 4));
}

}  // namespace
}  // namespace kubra::base
