/*
 * Checks that an export leaves either a complete new file or nothing, by giving writeNewExport
 * callbacks that succeed, give up or hit a size limit and then looking at the disk. The callback
 * writes through the open file, and its result decides whether that file stays. The tests start
 * from a fresh directory, so what is found there comes from the call.
 */
#include "gamepack/export_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/file_size_limit.h"
#include "support/scratch_dir.h"

namespace kubra::gamepack {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so absence has to be tested with
// fs::exists.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(WriteNewExport, CreatesOwnerOnlyFilesAndNeverReplacesOne) {
    const fs::path dir = kubra::testing::FreshDir("export-file");
    const std::string path = (dir / "out.txt").string();
    auto write = [](std::string text) {
        // The text is captured by value, because the inner lambda runs after write has returned.
        return [text](exportFile& f) { return f.Write(text); };
    };
    ASSERT_TRUE(writeNewExport(path, write("first")));
    EXPECT_EQ(slurp(path), "first");
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    auto again = writeNewExport(path, write("second"));
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message(), "open " + path + ": file exists");
    EXPECT_EQ(slurp(path), "first");
}

TEST(WriteNewExport, AFailedWriteLeavesNothingBehind) {
    const fs::path dir = kubra::testing::FreshDir("export-file");
    const std::string path = (dir / "half.png").string();
    auto r = writeNewExport(path, [](exportFile& f) -> base::Result<void> {
        // Some bytes are written before the callback fails, so there is a partial file to remove.
        TRY(f.Write("half of it"));
        return base::Error("encoder gave up");
    });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "encoder gave up");
    EXPECT_FALSE(fs::exists(path));
}

TEST(WriteNewExport, AWriteTheFileSystemRefusesNamesTheFileAndLeavesNothing) {
    const fs::path dir = kubra::testing::FreshDir("export-file");
    const std::string path = (dir / "full.kubscene").string();
    // A file size limit stands for a full disk: the write fails part way through.
    auto r = kubra::testing::withFileSizeLimit(
        1000, [&] { return writeNewExport(path, [](exportFile& f) { return f.Write(std::string(5000, 'z')); }); });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "write " + path + ": file too large");
    // Looking at the directory, not the path, also catches a leftover under another name.
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST(WriteNewExport, RelativePathsInsideTheApplicationBundleAreRefused) {
    const fs::path dir = kubra::testing::FreshDir("export-file");
    const fs::path resources = dir / "Kubra.app/Contents/Resources";
    fs::create_directories(resources);
    const fs::path before = fs::current_path();
    fs::current_path(resources);
    auto r = writeNewExport("out.png", [](exportFile& f) { return f.Write("x"); });
    auto absolute = writeNewExport((dir / "abs.png").string(), [](exportFile& f) { return f.Write("x"); });
    // The working directory belongs to the whole process, so it is put back before the first
    // ASSERT can leave the function.
    fs::current_path(before);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "アプリ外の出力先を絶対パスで指定してください");
    EXPECT_FALSE(fs::exists(resources / "out.png"));
    EXPECT_TRUE(absolute);
}

}  // namespace
}  // namespace kubra::gamepack
