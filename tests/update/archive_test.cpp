/*
 * Feeds hand-made zip archives to unpack and checks what lands on disk: contents and modes for a
 * good archive, refusal for bad ones, and the limits on entry count and unpacked size. The tests
 * go through unpackInto, which puts the archive and the target folder side by side in a scratch
 * folder and lists that folder afterwards. An entry that climbs one level out of the target
 * therefore shows up in the list.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "support/scratch_dir.h"
#include "update/client.h"

namespace kubra::update {
namespace {

using kubra::testing::RawEntry;
using kubra::testing::RawZip;
namespace fs = std::filesystem;

// The file type bits are included, as an entry's unixMode carries them and modeOf returns them
// too.
constexpr uint32_t kFile = S_IFREG | 0644, kDir = S_IFDIR | 0755;
const std::string kExe = "Kubra Editor.app/Contents/MacOS/kubra-editor";

// Uses lstat, so a link is reported as a link and not as its target. For a missing path st stays
// zeroed and the result is 0, which equals none of the expected modes.
mode_t modeOf(const fs::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_mode;
}

// Unpacks the archive into <dir>/into, returning the result and what appeared beside it.
struct Unpacked {
    base::Result<void> result;
    // Sorted names found directly in the folder; "into" and "release.zip" when nothing escaped.
    std::vector<std::string> beside;
};
Unpacked unpackInto(const fs::path& dir, const std::string& archive, Limits limits = {}) {
    fs::create_directories(dir / "into");
    kubra::testing::writeFile(dir / "release.zip", archive);
    // The unpacking happens while u is initialised, so the listing below sees the folder as unpack
    // left it, after a refusal as well.
    Unpacked u{unpack((dir / "release.zip").string(), (dir / "into").string(), limits), {}};
    for (const auto& e : fs::directory_iterator(dir)) u.beside.push_back(e.path().filename().string());
    // directory_iterator gives no fixed order, and the tests compare the whole list.
    std::sort(u.beside.begin(), u.beside.end());
    return u;
}

TEST(Unpack, WritesFoldersAndNewFilesWithExactModes) {
    const fs::path dir = kubra::testing::FreshDir("unpack");
    // Under 077 a folder created with 0755 would end up as 0700. The umask belongs to the whole
    // process, so it is put back before the first ASSERT, which could leave the test early.
    const mode_t old = ::umask(077);  // modes are set exactly, whatever the umask
    auto u = unpackInto(dir, RawZip({
                                 {.name = "Kubra Editor.app/", .unixMode = kDir},
                                 {.name = kExe, .data = "program", .deflate = true, .unixMode = S_IFREG | 0700},
                                 {.name = "Kubra Editor.app/Contents/Resources/a.txt", .data = std::string(70000, 'a'), .deflate = true},
                                 {.name = "Kubra Editor.app/Contents/empty/", .unixMode = kDir},
                             }));
    ::umask(old);
    ASSERT_TRUE(u.result) << u.result.error().message();
    const fs::path b = dir / "into/Kubra Editor.app";
    EXPECT_EQ(kubra::testing::slurp(b / "Contents/MacOS/kubra-editor"), "program");
    // The entry says 0700 but the file must get 0755: the mode on disk is not copied from the
    // archive.
    EXPECT_EQ(modeOf(b / "Contents/MacOS/kubra-editor"), S_IFREG | 0755) << "the executable is executable";
    EXPECT_EQ(modeOf(b / "Contents/Resources/a.txt"), S_IFREG | 0644);
    EXPECT_EQ(kubra::testing::slurp(b / "Contents/Resources/a.txt"), std::string(70000, 'a'));
    // Contents and Contents/MacOS have no entry of their own, so folders made on the way to a file
    // need the right mode too.
    for (const auto& d : {b, b / "Contents", b / "Contents/MacOS", b / "Contents/empty"})
        EXPECT_EQ(modeOf(d), S_IFDIR | 0755) << d;
}

TEST(Unpack, RefusesHostileArchivesAndMakesNothingOutside) {
    // An acceptable path, so a row that uses it once is refused for its other fault.
    const std::string ok = "Kubra Editor.app/Contents/ok.txt";
    struct Case { const char* name; std::vector<RawEntry> entries; };
    // The size rows go both ways: 5000 bytes declared as 10, and 5 bytes declared as 500. The
    // folder and file rows set the mode against the trailing slash of the name.
    const Case cases[] = {
        {"climbs out", {{.name = "Kubra Editor.app/../../evil.txt", .data = "x"}}},
        {"climbs out at the end", {{.name = "Kubra Editor.app/Contents/..", .data = "x"}}},
        {"outside the bundle", {{.name = "Other.app/Contents/evil.txt", .data = "x"}}},
        {"the folder's own name only", {{.name = "Kubra Editor.app", .data = "x"}}},
        {"absolute", {{.name = "/Kubra Editor.app/Contents/x", .data = "x"}}},
        {"backslash", {{.name = "Kubra Editor.app\\..\\evil.txt", .data = "x"}}},
        {"colon", {{.name = "Kubra Editor.app/Contents/C:evil", .data = "x"}}},
        {"symbolic link", {{.name = "Kubra Editor.app/Contents/link", .data = "/etc/passwd", .unixMode = S_IFLNK | 0777}}},
        {"named pipe", {{.name = "Kubra Editor.app/Contents/fifo", .unixMode = S_IFIFO | 0644}}},
        {"device", {{.name = "Kubra Editor.app/Contents/dev", .unixMode = S_IFBLK | 0644}}},
        {"folder mode on a file name", {{.name = "Kubra Editor.app/Contents/f", .unixMode = kDir}}},
        {"file mode on a folder name", {{.name = "Kubra Editor.app/Contents/d/", .unixMode = kFile}}},
        {"the same file twice", {{.name = ok, .data = "a"}, {.name = ok, .data = "b"}}},
        {"a file where a folder must go", {{.name = ok, .data = "a"}, {.name = ok + "/x", .data = "b"}}},
        {"more data than declared", {{.name = ok, .data = std::string(5000, 'z'), .deflate = true, .declaredSize = 10}}},
        {"less data than declared", {{.name = ok, .data = "short", .declaredSize = 500}}},
        {"wrong CRC", {{.name = ok, .data = "content", .declaredCrc = 1234}}},
        {"not an archive at all", {}},
    };
    for (const auto& c : cases) {
        const fs::path dir = kubra::testing::FreshDir("unpack-hostile");
        // The row without entries stands for bytes that begin like a zip archive but hold none.
        const std::string bytes = c.entries.empty() ? std::string("PK not really") : RawZip(c.entries);
        auto u = unpackInto(dir, bytes);
        ASSERT_FALSE(u.result) << c.name;
        EXPECT_EQ(u.result.error().message(), "invalid service response") << c.name;
        // Starting from into, "Kubra Editor.app/../../evil.txt" resolves to evil.txt in dir, where
        // this list would show it. What a refused archive left inside into is not checked here.
        EXPECT_EQ(u.beside, (std::vector<std::string>{"into", "release.zip"})) << c.name << ": something was made outside";
        EXPECT_FALSE(fs::exists("/tmp/evil.txt")) << c.name;
    }
}

TEST(Unpack, KeepsToTheEntryCountAndTheDeclaredTotal) {
    const fs::path dir = kubra::testing::FreshDir("unpack-limits");
    std::vector<RawEntry> many;
    // Makes f0 to f4096, one more than the 4096 allowed; pop_back below takes f4096 off again.
    for (int i = 0; i < 4097; ++i) many.push_back({.name = "Kubra Editor.app/f" + std::to_string(i), .data = "x"});
    auto u = unpackInto(dir / "many", RawZip(many));
    ASSERT_FALSE(u.result);
    // An empty target shows that the entries are counted before the first one is written.
    EXPECT_TRUE(fs::is_empty(dir / "many/into")) << "refused before anything was extracted";
    many.pop_back();
    EXPECT_TRUE(unpackInto(dir / "enough", RawZip(many)).result) << "4096 entries are allowed";

    // The budget counts declared sizes: the entry that would pass it is refused.
    const std::vector<RawEntry> big = {{.name = "Kubra Editor.app/a", .data = std::string(600, 'a')},
                                       {.name = "Kubra Editor.app/b", .data = std::string(500, 'b')}};
    // 600 + 500 is exactly 1100 and fits. With 1099 there are 499 left after a, so b with its 500
    // is refused and must not exist.
    EXPECT_TRUE(unpackInto(dir / "fits", RawZip(big), {.unpacked = 1100}).result);
    auto over = unpackInto(dir / "over", RawZip(big), {.unpacked = 1099});
    ASSERT_FALSE(over.result);
    EXPECT_FALSE(fs::exists(dir / "over/into/Kubra Editor.app/b"));
}

}  // namespace
}  // namespace kubra::update
