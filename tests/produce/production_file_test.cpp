/*
 * Checks how a file is read from a production folder: the folder is opened first, and names are
 * then resolved from it, with a size limit given by the caller. The main test fills a folder with
 * ordinary files, links, a pipe, a socket and a directory, and walks a table of names with the
 * text or the error expected. Two short tests cover a file exactly at the limit and a folder that
 * does not exist.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <fstream>

#include "editor/produce/production_file.h"
#include "support/odd_files.h"
#include "support/scratch_dir.h"

namespace kubra::editor {
namespace {

namespace fs = std::filesystem;

// Creates the parent folder first, since an ofstream does not make folders. The stream is a
// temporary, so the bytes are on disk when this returns.
void writeFile(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

TEST(ReadProductionFile, ReadsOnlyRegularFilesThatStayInsideTheFolder) {
    const fs::path outside = kubra::testing::FreshDir("produce-file-outside");
    writeFile(outside / "secret.json", "outside");
    const fs::path dir = kubra::testing::FreshDir("produce-file");
    writeFile(dir / "a.json", "abc");
    writeFile(dir / "sub" / "b.json", "bee");
    // 11 bytes, one more than the limit of 10 used in the loop below.
    writeFile(dir / "big.json", std::string(11, 'x'));
    fs::create_directories(dir / "folder.json");
    ASSERT_EQ(::mkfifo((dir / "pipe.json").c_str(), 0600), 0);
    fs::create_symlink(outside / "secret.json", dir / "out.json");
    // A link to a folder: "away/secret.json" looks local as text, and following the link is what
    // takes it outside.
    fs::create_symlink(outside, dir / "away");
    // A relative target is resolved from the link's own folder, so this one stays inside.
    fs::create_symlink("a.json", dir / "near.json");
    // Points at itself, so resolving it does not end at a file.
    fs::create_symlink("loop.json", dir / "loop.json");
    // An endless device; a reader that followed the link and read to the end would not finish.
    fs::create_symlink("/dev/zero", dir / "zero.json");
    kubra::testing::oddFile socket(dir / "socket.json", kubra::testing::oddKind::Socket);
    auto root = productionFolder::Open(dir.string());
    ASSERT_TRUE(root) << root.error().message();

    const std::string notLocal = "レシピと同じディレクトリ配下の相対パスを使ってください";
    struct Case {
        const char* name;
        const char* content;  // nullptr: refused
        std::string message;  // exact, or the start of a system error
        bool prefix = false;
    };
    // Names are judged by where they end up, not by containing "..": "sub/../a.json" comes back to
    // the folder and is read, while "sub/../../secret.json" climbs one level above it and is
    // refused.
    const Case cases[] = {
        {"a.json", "abc", ""},
        {"sub/b.json", "bee", ""},
        {"sub/../a.json", "abc", ""},
        {"./a.json", "abc", ""},
        {"near.json", "abc", ""},  // a link that stays inside is followed
        {"", nullptr, notLocal},
        {"../secret.json", nullptr, notLocal},
        {"sub/../../secret.json", nullptr, notLocal},
        {"/etc/passwd", nullptr, notLocal},
        {"pipe.json", nullptr, "pipe.json の種類またはサイズが不正です"},
        {"folder.json", nullptr, "folder.json の種類またはサイズが不正です"},
        {"big.json", nullptr, "big.json の種類またはサイズが不正です"},
        {"loop.json", nullptr, "loop.json の種類またはサイズが不正です"},
        {"socket.json", nullptr, "socket.json の種類またはサイズが不正です"},
        // A link that leads out is a path outside the folder, whatever its name.
        {"out.json", nullptr, notLocal},
        {"away/secret.json", nullptr, notLocal},
        {"zero.json", nullptr, notLocal},
        {"missing.json", nullptr, "open missing.json: no such file or directory"},
    };
    for (const auto& c : cases) {
        auto r = readProductionFile(**root, c.name, 10);
        if (c.content) {
            ASSERT_TRUE(r) << c.name << ": " << r.error().message();
            EXPECT_EQ(*r, c.content) << c.name;
            continue;
        }
        // Stops the test here if the read succeeded, because the error is looked at next and
        // exists only on failure.
        ASSERT_FALSE(r) << c.name << " was read";
        if (c.prefix)
            EXPECT_TRUE(r.error().message().starts_with(c.message)) << c.name << ": " << r.error().message();
        else
            EXPECT_EQ(r.error().message(), c.message) << c.name;
    }
}

// The limit is inclusive: 10 bytes pass with a limit of 10, while the 11 bytes of big.json above
// are refused.
TEST(ReadProductionFile, AFileExactlyAtTheLimitIsRead) {
    const fs::path dir = kubra::testing::FreshDir("produce-file-limit");
    writeFile(dir / "ten.json", std::string(10, 'y'));
    auto root = productionFolder::Open(dir.string());
    ASSERT_TRUE(root);
    auto r = readProductionFile(**root, "ten.json", 10);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->size(), 10u);
}

TEST(ReadProductionFile, AMissingFolderFailsToOpen) {
    // A missing folder is reported when it is opened, so a caller learns of it before asking for a
    // file.
    auto root = productionFolder::Open("/nonexistent-kubra-folder/x");
    ASSERT_FALSE(root);
    EXPECT_EQ(root.error().message(), "open /nonexistent-kubra-folder/x: no such file or directory");
}

}  // namespace
}  // namespace kubra::editor
