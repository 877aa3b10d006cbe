/*
 * Checks the in-memory ZIP writer and reader against each other, and the reader against archives
 * the writer would not produce. Well-formed archives come from Writer; those with bad names, false
 * sizes or damaged bytes come from rawZip, some of them patched afterwards at fixed header
 * offsets. Each goes through Reader::Open and then Read with a size cap, and a refusal may be due
 * at either step. Where the step matters the test asserts it; elsewhere it accepts both.
 */
#include "base/zip.h"

#include <cstring>
#include <optional>

#include <gtest/gtest.h>
#include <zlib.h>

#include "support/raw_zip.h"

namespace kubra::base::zip {
namespace {

using kubra::testing::RawEntry;
const auto& rawZip = kubra::testing::RawZip;
const auto& rawDeflate = kubra::testing::RawDeflate;

TEST(Zip, RoundTripKeepsOrderContentAndBytes) {
    Writer w;
    ASSERT_TRUE(w.Add("animation.json", R"({"schema":"x"})"));
    ASSERT_TRUE(w.Add("poses/000012-02.json", std::string(5000, 'a'), Method::Deflate));
    ASSERT_TRUE(w.Add("図/名前.txt", "stored", Method::Store));
    ASSERT_TRUE(w.Add("empty", ""));
    const std::string bytes = *w.Finish();
    EXPECT_EQ(*w.Finish(), bytes) << "the same entries give the same bytes";
    EXPECT_LT(bytes.size(), 1000u) << "the long entry is deflated";

    auto r = Reader::Open(bytes);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->Names(), (std::vector<std::string>{"animation.json", "poses/000012-02.json", "図/名前.txt", "empty"}));
    Writer again;
    for (const auto& name : r->Names()) {
        auto data = r->Read(name, 1 << 20);
        ASSERT_TRUE(data) << name;
        // Rebuilding gives equal bytes only if order, names, content and methods all match, so the
        // one stored entry has to be stored again. The entries first added without a method match
        // the Deflate given here.
        ASSERT_TRUE(again.Add(name, *data, name == "図/名前.txt" ? Method::Store : Method::Deflate));
    }
    EXPECT_EQ(*r->Read("poses/000012-02.json", 1 << 20), std::string(5000, 'a'));
    EXPECT_EQ(*again.Finish(), bytes);

    auto empty = Reader::Open(*Writer().Finish());
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->Count(), 0u);
}

TEST(Zip, WriterRefusesUnsafeAndDuplicateNames) {
    // A new writer for each name keeps one refusal from influencing the next.
    for (const char* name : {"../x", "a/../b", "..", "/abs", "a\\b", ""}) {
        Writer w;
        auto r = w.Add(name, "x");
        ASSERT_FALSE(r) << name;
        EXPECT_TRUE(r.error().is(ErrorKind::Unsafe)) << name;
    }
    Writer w;
    ASSERT_TRUE(w.Add("a", "1"));
    auto r = w.Add("a", "2");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "duplicate zip entry \"a\"");
    EXPECT_EQ(w.Count(), 1u);
    // Two dots are refused as a whole path component, not as part of a longer name.
    EXPECT_TRUE(w.Add("a..b/c..", "dots inside a name are fine"));
}

TEST(Zip, ReaderRefusesUnsafeNames) {
    struct Case {
        std::vector<RawEntry> entries;
        const char* message;
    };
    const Case cases[] = {
        {{{"../evil", "x"}}, "unsafe zip entry name \"../evil\": parent folder"},
        {{{"ok", "x"}, {"poses/../../evil", "x"}}, "unsafe zip entry name \"poses/../../evil\": parent folder"},
        {{{"/etc/passwd", "x"}}, "unsafe zip entry name \"/etc/passwd\": absolute path"},
        {{{"poses\\a.json", "x"}}, "unsafe zip entry name \"poses\\\\a.json\": backslash"},
        {{{"animation.json", "a"}, {"animation.json", "b"}}, "zip archive has duplicate entry names"},
    };
    // One bad name refuses the whole archive at Open, even behind a good entry. The messages show
    // names as quoted literals, so the single backslash in the entry name appears doubled.
    for (const auto& c : cases) {
        auto r = Reader::Open(rawZip(c.entries));
        ASSERT_FALSE(r) << c.message;
        EXPECT_EQ(r.error().message(), c.message);
        EXPECT_TRUE(r.error().is(ErrorKind::Unsafe));
    }
}

// Names are compared byte for byte, without folding case or tidying paths. "./animation.json"
// passes Open but is found only under that spelling, and a doubled or trailing slash misses.
TEST(Zip, EntriesAreFoundByTheirExactNames) {
    auto r = Reader::Open(rawZip({{"./animation.json", "a"}, {"poses/x.json", "b"}}));
    ASSERT_TRUE(r) << r.error().message();
    for (const char* name : {"animation.json", "/animation.json", "ANIMATION.JSON", "poses//x.json", "poses/x.json/"}) {
        auto got = r->Read(name, 100);
        ASSERT_FALSE(got) << name;
        EXPECT_TRUE(got.error().is(ErrorKind::NotExist)) << name;
    }
    EXPECT_EQ(*r->Read("./animation.json", 100), "a");
    EXPECT_EQ(*r->Read("poses/x.json", 100), "b");
}

TEST(Zip, CapsApplyToTheInflatedStream) {
    const std::string big(4 << 20, '\0');  // deflates to a few kilobytes
    // An entry larger than its cap.
    auto r = Reader::Open(rawZip({{"a", big, true}}));
    ASSERT_TRUE(r);
    auto got = r->Read("a", 1 << 20);
    ASSERT_FALSE(got);
    EXPECT_TRUE(got.error().is(ErrorKind::TooLarge));
    // Headers that claim a small size do not let more through.
    r = Reader::Open(rawZip({{"a", big, true, 10}}));
    // Open may already refuse the false header; if it does not, Read has to.
    if (r) {
        got = r->Read("a", 1 << 20);
        ASSERT_FALSE(got);
    }
    // Nor do headers that claim a size under the cap for a stream over it.
    r = Reader::Open(rawZip({{"a", big, true, 100}}));
    if (r) EXPECT_FALSE(r->Read("a", 1000));
    // The whole archive has a cap over all reads.
    r = Reader::Open(rawZip({{"a", big, true}, {"b", big, true}}), Limits{.total = 6 << 20});
    ASSERT_TRUE(r);
    // The archive limit is 6 MiB. This read uses 4 MiB of it, so the 4 MiB of b exceed the 2 MiB
    // left although the entry cap of 8 MiB would allow them. That failure is Unsafe, where an
    // entry over its own cap is TooLarge.
    ASSERT_TRUE(r->Read("a", 8 << 20));
    got = r->Read("b", 8 << 20);
    ASSERT_FALSE(got);
    EXPECT_TRUE(got.error().is(ErrorKind::Unsafe));
    EXPECT_EQ(got.error().message(), "zip archive inflates to more than 6291456 bytes");
    // Too many entries.
    std::vector<RawEntry> many(20, RawEntry{"", "x"});
    // The names must differ, or the archive would be refused for duplicates and not for its count.
    // The limit is inclusive: 20 entries pass at 20 and fail at 19.
    for (size_t i = 0; i < many.size(); ++i) many[i].name = "e" + std::to_string(i);
    EXPECT_FALSE(Reader::Open(rawZip(many), Limits{.entries = 19}));
    EXPECT_TRUE(Reader::Open(rawZip(many), Limits{.entries = 20}));
}

TEST(Zip, AnEntryIsReadOnlyAtTheSizeItsHeadersDeclare) {
    std::string data(300'000, 'x');
    // Every seventh byte becomes a letter from a to m that depends on its position (index 7 gives
    // h, index 14 gives b), so misplaced data would not compare equal.
    for (size_t i = 0; i < data.size(); i += 7) data[i] = char('a' + i % 13);
    struct Case {
        const char* name;
        bool deflate;
        // The size written in the headers; nullopt leaves the true one.
        std::optional<uint32_t> declared;
        uint64_t cap;
        const char* message;  // nullptr: the entry reads whole
    };
    // Which error wins depends on the real stream, not on the claim. 300000 bytes under a cap of
    // 200000 are too large even when the headers say 1000, while a claim of 0x7fffffff under a cap
    // of 1 MiB is inconsistent. A size equal to the cap still reads.
    const Case cases[] = {
        {"deflated, true size", true, std::nullopt, 1 << 20, nullptr},
        {"stored, true size", false, std::nullopt, 1 << 20, nullptr},
        {"deflated, true size at the cap", true, std::nullopt, 300'000, nullptr},
        {"deflated, claims less", true, 1000, 1 << 20, "zip entry \"a\": zip archive inconsistent"},
        {"deflated, claims more", true, 400'000, 1 << 20, "zip entry \"a\": zip archive inconsistent"},
        {"deflated, claims more than the cap", true, 0x7fff'ffff, 1 << 20, "zip entry \"a\": zip archive inconsistent"},
        {"stored, claims less", false, 1000, 1 << 20, "zip entry \"a\": zip archive inconsistent"},
        {"deflated, over the cap, claims under it", true, 1000, 200'000, "zip entry \"a\" is larger than 200000 bytes"},
        {"deflated, over the cap, claims it", true, std::nullopt, 200'000, "zip entry \"a\" is larger than 200000 bytes"},
    };
    for (const auto& c : cases) {
        auto r = Reader::Open(rawZip({{"a", data, c.deflate, c.declared}}));
        // A false size does not stop Open here; the mismatch must come out in Read.
        ASSERT_TRUE(r) << c.name;
        auto got = r->Read("a", c.cap);
        if (!c.message) {
            ASSERT_TRUE(got) << c.name << ": " << got.error().message();
            EXPECT_EQ(*got, data) << c.name;
        } else {
            ASSERT_FALSE(got) << c.name;
            EXPECT_EQ(got.error().message(), c.message) << c.name;
        }
    }
    // A stream cut short ends before its claim: the entry is stored with the deflate method
    // and the whole data's size and checksum.
    const std::string stream = rawDeflate(data);
    std::string cut = rawZip({{"a", stream.substr(0, stream.size() / 2), false, uint32_t(data.size()),
                               std::nullopt, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())))}});
    // The archive ends in the 22-byte end record, whose directory offset starts 6 bytes before the
    // end. The three low bytes are joined, little-endian, which is enough below 16 MiB.
    const size_t central = uint8_t(cut[cut.size() - 6]) | size_t(uint8_t(cut[cut.size() - 5])) << 8 |
                           size_t(uint8_t(cut[cut.size() - 4])) << 16;
    // Sets the method to 8, deflate, in both places: byte 8 of the local header, which starts the
    // archive, and byte 10 of the directory record. The entry was built as stored so that the half
    // stream went in untouched.
    cut[8] = cut[central + 10] = 8;
    auto r = Reader::Open(cut);
    ASSERT_TRUE(r);
    auto got = r->Read("a", 1 << 20);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message(), "zip entry \"a\": zip archive inconsistent");
}

TEST(Zip, BrokenArchivesFail) {
    Writer w;
    ASSERT_TRUE(w.Add("a", std::string(1000, 'x')));
    const std::string good = *w.Finish();
    EXPECT_FALSE(Reader::Open(""));
    EXPECT_FALSE(Reader::Open("not a zip at all, really"));
    // Cuts into the 22-byte end record, without which the directory cannot be located.
    EXPECT_FALSE(Reader::Open(good.substr(0, good.size() - 10)));
    // A flipped byte inside the deflated data fails on read (or on open).
    std::string bad = rawZip({{"a", std::string(1000, 'x') + "tail", true}});
    // The fixed local header takes 30 bytes and the name one, so byte 40 lies behind both.
    bad[40] = char(bad[40] ^ 0x55);
    auto r = Reader::Open(bad);
    if (r) EXPECT_FALSE(r->Read("a", 1 << 20));
    // A stored entry whose checksum does not match.
    std::string crc = rawZip({{"a", "hello"}});
    // Byte 14 is where the local header's checksum begins; one flipped bit leaves the data itself
    // intact.
    crc[14] = char(crc[14] ^ 1);
    r = Reader::Open(crc);
    if (r) EXPECT_FALSE(r->Read("a", 100));
}

}  // namespace
}  // namespace kubra::base::zip
