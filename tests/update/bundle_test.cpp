/*
 * Builds signed app bundles on disk and checks that verifyBundle accepts a sound one and names the
 * fault in each damaged one; the last test hands manifest text straight to decodeManifest.
 * makeBundle lays out and signs a bundle from a BundleSpec, an optional step then spoils it, and
 * verifyBundle judges it against version 0.2.4 and the trust taken from one key. A fault can thus
 * sit in the signed content itself or come in after signing.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "support/scratch_dir.h"
#include "update/bundle.h"

namespace kubra::update {
namespace {

namespace fs = std::filesystem;
using kubra::testing::BundleSpec;
using kubra::testing::ReleaseKey;
using kubra::testing::writeFile;

TEST(VerifyBundle, AcceptsASignedBundleThatMatchesItsManifest) {
    const fs::path dir = kubra::testing::FreshDir("bundle-good");
    ReleaseKey key;
    // The spec sets no version, so this test relies on BundleSpec's default being the 0.2.4 asked
    // for below.
    const BundleSpec spec{.executable = kubra::testing::elfProgram(), .extra = {{"Contents/Resources/a.txt", "a"}}};
    const fs::path b = kubra::testing::makeBundle(dir, spec, key);
    auto r = verifyBundle(b, "0.2.4", key.trust());
    EXPECT_TRUE(r) << r.error().message();
}

// The message shows which check refused the bundle, so the rows also pin the order of the checks.
// Rows with a spoil step break a signed bundle; rows with an altered spec are signed correctly and
// have to be caught by what they contain.
TEST(VerifyBundle, RefusesEveryKindOfFault) {
    ReleaseKey key, otherKey;
    const std::string program = kubra::testing::elfProgram();
    struct Case {
        const char* name;
        // Left empty when the bundle is to be verified just as it was signed.
        std::function<void(const fs::path& bundle)> spoil;  // applied after signing
        BundleSpec spec;
        std::string message;
        // Null means the trusted key signs.
        const ReleaseKey* signer = nullptr;
    };
    const BundleSpec plain{.executable = program};
    auto sigOf = [](const fs::path& b) { return b / "Contents/bundle.sig"; };
    // The edited manifest claims 0.2.5 yet must fail as a bad signature, not as incorrect
    // metadata, so the signature is judged before the version. For a.txt, which holds "a", writing
    // "ab" changes the size, while "b" keeps one byte and leaves only the digest to differ.
    const Case cases[] = {
        {"signed with another key", {}, plain, "signature: bundle.sig does not verify", &otherKey},
        {"manifest edited after signing",
         [](const fs::path& b) {
             auto m = kubra::testing::slurp(b / "Contents/bundle.json");
             m.replace(m.find("0.2.4"), 5, "0.2.5");
             writeFile(b / "Contents/bundle.json", m);
         },
         plain, "signature: bundle.sig does not verify"},
        {"signature missing", [&](const fs::path& b) { fs::remove(sigOf(b)); }, plain,
         "signature: bundle.sig: open " + std::string() + "", nullptr},
        {"signature cut short", [&](const fs::path& b) { writeFile(sigOf(b), kubra::testing::slurp(sigOf(b)).substr(0, 63)); },
         plain, "signature: bundle.sig does not verify"},
        {"another identifier", {}, {.executable = program, .id = "app.other"},
         "signature: identifier \"app.other\" is not \"app.test.kubra\""},
        {"a file not listed", [](const fs::path& b) { writeFile(b / "Contents/Resources/added.txt", "new"); }, plain,
         "signature: Contents/Resources/added.txt is not listed"},
        {"a listed file missing", [](const fs::path& b) { fs::remove(b / "Contents/a.txt"); },
         {.executable = program, .extra = {{"Contents/a.txt", "a"}}}, "signature: Contents/a.txt is missing"},
        {"another mode", [](const fs::path& b) { fs::permissions(b / "Contents/a.txt", fs::perms(0664)); },
         {.executable = program, .extra = {{"Contents/a.txt", "a"}}}, "signature: Contents/a.txt has another mode"},
        {"another size", [](const fs::path& b) { writeFile(b / "Contents/a.txt", "ab"); },
         {.executable = program, .extra = {{"Contents/a.txt", "a"}}}, "signature: Contents/a.txt has another size"},
        {"another digest", [](const fs::path& b) { writeFile(b / "Contents/a.txt", "b"); },
         {.executable = program, .extra = {{"Contents/a.txt", "a"}}}, "signature: Contents/a.txt has another digest"},
        {"a link in place of a listed file",
         [](const fs::path& b) {
             // The link's target holds the same "a" as the listed file, so size and digest would
             // match if the link were followed; only the file type gives it away. The link is
             // relative to Contents and so leads to the bundle's top folder.
             writeFile(b / "elsewhere.txt", "a");
             fs::remove(b / "Contents/a.txt");
             fs::create_symlink("../elsewhere.txt", b / "Contents/a.txt");
         },
         {.executable = program, .extra = {{"Contents/a.txt", "a"}}}, "signature: Contents/a.txt is not a regular file"},
        {"a named pipe", [](const fs::path& b) { ::mkfifo((b / "Contents/pipe").c_str(), 0644); }, plain,
         "signature: Contents/pipe is not a regular file"},
        {"another version", {}, {.executable = program, .version = "0.2.5"}, "incorrect app metadata"},
        {"another executable name", {}, {.executable = program, .executableName = "other"}, "incorrect app metadata"},
        {"not a program", {}, {.executable = "#!/bin/sh\necho hi\n"}, "executable architecture mismatch"},
        {"a 32-bit program", {}, {.executable = kubra::testing::elfProgram(kubra::testing::kHostMachine, ELFCLASS32)},
         "executable architecture mismatch"},
        {"another processor", {}, {.executable = kubra::testing::elfProgram(EM_RISCV)},
         "executable architecture mismatch"},
    };
    for (const auto& c : cases) {
        // The same folder name comes back each round, and FreshDir empties it, so damage from one
        // row does not reach the next.
        const fs::path dir = kubra::testing::FreshDir("bundle-fault");
        const fs::path b = kubra::testing::makeBundle(dir, c.spec, c.signer ? *c.signer : key);
        // Runs after makeBundle, so manifest and signature still describe the bundle as it was
        // before the damage.
        if (c.spoil) c.spoil(b);
        // Trust comes from key whichever key signed, which is what makes the otherKey row fail.
        auto r = verifyBundle(b, "0.2.4", key.trust());
        ASSERT_FALSE(r) << c.name;
        // For this row only the beginning of the message is compared and the rest is left open.
        if (std::string_view(c.name) == "signature missing")
            EXPECT_TRUE(r.error().message().starts_with("signature: bundle.sig: ")) << r.error().message();
        else
            EXPECT_EQ(r.error().message(), c.message) << c.name;
    }
}

TEST(BundleManifest, IsDecodedStrictly) {
    const std::string file = kubra::testing::fileJson("Contents/MacOS/kubra-editor", "0755", "x");
    // Wraps the file entries in an otherwise complete manifest. The text in more goes in right
    // after the version, so it has to bring its own leading comma.
    auto manifest = [](const std::string& files, const std::string& more = "") {
        return "{\"schema\":\"kubra-bundle/v1\",\"identifier\":\"i\",\"executable\":\"kubra-editor\",\"version\":\"1.0.0\"" +
               more + ",\"files\":[" + files + "]}";
    };
    // Shows first that the helper's plain output decodes; otherwise the refusals below could come
    // from the helper and not from the rows' faults.
    EXPECT_TRUE(decodeManifest(manifest(file)));
    struct Case { const char* name; std::string bytes; };
    // Paths must rise strictly: b before a is refused, and so is the same path twice. Mode 4755
    // adds the setuid bit to an ordinary 0755. The uppercase digest has the right length of 64, so
    // only its letter case is wrong. The last row adds 1048576 spaces, which JSON allows after a
    // value, so it is the length that gets it refused.
    const Case cases[] = {
        {"unknown member", manifest(file, ",\"extra\":1")},
        {"another schema", "{\"schema\":\"kubra-bundle/v2\",\"files\":[]}"},
        {"unsorted", manifest(kubra::testing::fileJson("b", "0644", "") + "," + kubra::testing::fileJson("a", "0644", ""))},
        {"twice", manifest(file + "," + file)},
        {"climbing path", manifest(kubra::testing::fileJson("Contents/../../x", "0644", ""))},
        {"absolute path", manifest(kubra::testing::fileJson("/etc/passwd", "0644", ""))},
        {"lists its own manifest", manifest(kubra::testing::fileJson("Contents/bundle.json", "0644", ""))},
        {"odd mode", manifest(kubra::testing::fileJson("a", "4755", ""))},
        {"uppercase digest", manifest("{\"path\":\"a\",\"mode\":\"0644\",\"size\":0,\"sha256\":\"" + std::string(64, 'A') + "\"}")},
        {"negative size", manifest("{\"path\":\"a\",\"mode\":\"0644\",\"size\":-1,\"sha256\":\"" + std::string(64, 'a') + "\"}")},
        {"two values", manifest(file) + " {}"},
        {"too large", manifest(file) + std::string(1 << 20, ' ')},
    };
    for (const auto& c : cases) EXPECT_FALSE(decodeManifest(c.bytes)) << c.name;
}

}  // namespace
}  // namespace kubra::update
