/*
 * Checks how a posting manifest and its service settings are turned into a client, and which
 * message comes back when they are refused. One test passes the bytes, origin and session straight
 * to loadManifest as a table of cases; the other goes through Load, which reads a file and takes
 * both settings from the environment. Both build their input from one helper whose output loads as
 * it stands.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "posting/client.h"

namespace kubra::posting {
namespace {

// Puts extra just before the closing brace, after the regular members. A case that repeats a key
// there, such as "consent":false, counts on the later value not being ignored; if only the first
// were kept, the manifest would load.
std::string manifest(std::string_view extra = "", std::string_view title = "Dragon") {
    return fmt::format(
        R"({{"work":"dragon-01","base_revision":"{}","title":"{}","body":"A small dragon.","name":"Mika",)"
        R"("network":"X","handle":"mika","alt":"The dragon from the front","usage":"all voxels",)"
        R"("terms":"publishing-draft-2","consent":true{}}})",
        std::string(64, 'a'), title, extra);
}

TEST(PostingManifest, ChecksInOrder) {
    struct Case {
        const char* name;
        std::string bytes;
        // nullptr stands for a variable that is not set, "" for one that is set but empty; both
        // are refused.
        const char* origin;
        const char* session;
        const char* message;  // empty: loads
    };
    const std::string good = manifest();
    const Case cases[] = {
        {"complete", good, "https://posting.example", "s", ""},
        {"plain http on 127.0.0.1 with a port", good, "http://127.0.0.1:8123", "s", ""},
        {"https with a port", good, "https://posting.example:8443", "s", ""},
        {"two values", good + " {}", "https://p.example", "s", "invalid posting manifest, revision or consent"},
        {"unknown key", manifest(R"(,"extra":1)"), "https://p.example", "s",
         "invalid posting manifest, revision or consent"},
        {"terms of another version", manifest(R"(,"terms":"publishing-draft-1")"), "https://p.example", "s",
         "invalid posting manifest, revision or consent"},
        {"no consent", manifest(R"(,"consent":false)"), "https://p.example", "s",
         "invalid posting manifest, revision or consent"},
        {"upper-case revision",
         fmt::format(R"({{"work":"w","base_revision":"{}","terms":"publishing-draft-2","consent":true}})",
                     std::string(64, 'A')),
         "https://p.example", "s", "invalid posting manifest, revision or consent"},
        {"work id with a slash", manifest(R"(,"work":"a/b")"), "https://p.example", "s",
         "invalid posting manifest, revision or consent"},
        {"work id of 81 characters", manifest(fmt::format(R"(,"work":"{}")", std::string(81, 'w'))),
         "https://p.example", "s", "invalid posting manifest, revision or consent"},
        {"title of spaces", manifest("", "   "), "https://p.example", "s", "missing posting field"},
        {"origin unset", good, nullptr, "s", "invalid KUBRA_POSTING_ORIGIN"},
        {"origin empty", good, "", "s", "invalid KUBRA_POSTING_ORIGIN"},
        {"trailing slash", good, "https://p.example/", "s", "invalid KUBRA_POSTING_ORIGIN"},
        {"a path", good, "https://p.example/v1", "s", "invalid KUBRA_POSTING_ORIGIN"},
        {"a query", good, "https://p.example?x", "s", "invalid KUBRA_POSTING_ORIGIN"},
        {"user information", good, "https://u@p.example", "s", "invalid KUBRA_POSTING_ORIGIN"},
        {"plain http elsewhere", good, "http://p.example", "s", "invalid KUBRA_POSTING_ORIGIN"},
        {"plain http on localhost", good, "http://localhost:8000", "s", "invalid KUBRA_POSTING_ORIGIN"},
        {"plain http on 127.0.0.10", good, "http://127.0.0.10", "s", "invalid KUBRA_POSTING_ORIGIN"},
        {"another scheme", good, "ftp://p.example", "s", "invalid KUBRA_POSTING_ORIGIN"},
        {"no session", good, "https://p.example", nullptr, "missing KUBRA_POSTING_SESSION"},
        {"empty session", good, "https://p.example", "", "missing KUBRA_POSTING_SESSION"},
    };
    for (const auto& c : cases) {
        auto r = loadManifest(c.bytes, c.origin, c.session);
        if (*c.message == 0) {
            ASSERT_TRUE(r) << c.name << ": " << r.error().message();
            EXPECT_EQ(r->origin, c.origin) << c.name;
            EXPECT_EQ(r->post.Work, "dragon-01") << c.name;
            // No case sets a timeout; loadManifest has to leave the client with these 110 seconds.
            EXPECT_EQ(r->http.timeout, std::chrono::seconds(110)) << c.name;
        } else {
            ASSERT_FALSE(r) << c.name;
            EXPECT_EQ(r.error().message(), c.message) << c.name;
        }
    }
}

TEST(PostingManifest, ReadsUpToTheCapAndNoMore) {
    // Load finds origin and session in the environment, so both are set below before the first
    // call.
    const auto dir = std::filesystem::path(::testing::TempDir()) / "posting-manifest";
    std::filesystem::create_directories(dir);
    ::setenv("KUBRA_POSTING_ORIGIN", "https://p.example", 1);
    ::setenv("KUBRA_POSTING_SESSION", "s", 1);
    // 128 x 1024 = 131,072 bytes is the largest size that loads; the second size is one byte over.
    for (size_t size : {size_t(131072), size_t(131073)}) {
        std::string bytes = manifest();
        bytes.append(size - bytes.size(), ' ');  // trailing blank space is still one value
        const auto path = (dir / fmt::format("m{}.json", size)).string();
        // The temporary stream closes with this statement, so Load sees the complete file.
        std::ofstream(path, std::ios::binary) << bytes;
        auto r = Load(path);
        if (size == 131072) {
            EXPECT_TRUE(r) << r.error().message();
        } else {
            ASSERT_FALSE(r);
            // This shorter message is for the file itself, too large or absent, and differs from
            // the one for refused contents.
            EXPECT_EQ(r.error().message(), "invalid posting manifest");
        }
    }
    auto missing = Load((dir / "absent.json").string());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "invalid posting manifest");
}

}  // namespace
}  // namespace kubra::posting
